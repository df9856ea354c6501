// Enciphering a request body: DES-ECB then Base64, against OpenSSL's own DES-ECB on the same
// bytes. The "ratio" counter is our throughput over the raw cipher's, measured in this run
// (goal: at least 0.95).

#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr size_t kBodySize = size_t{1} << 20;

const std::vector<uint8_t>& body() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(kBodySize);
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 131 + 7);
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t> kKey = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};

// The baseline: DES-ECB straight through EVP, cipher fetched once, output buffer reused.
class RawDes {
public:
    RawDes() {
        context_ = OSSL_LIB_CTX_new();
        legacy_ = OSSL_PROVIDER_load(context_, "legacy");
        default_ = OSSL_PROVIDER_load(context_, "default");
        cipher_ = EVP_CIPHER_fetch(context_, "DES-ECB", nullptr);
        out_.resize(kBodySize + 8);
        if (!cipher_) {
            std::fprintf(stderr, "DES-ECB is not available\n");
            std::exit(1);
        }
    }
    ~RawDes() {
        EVP_CIPHER_free(cipher_);
        OSSL_PROVIDER_unload(default_);
        OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(context_);
    }
    RawDes(const RawDes&) = delete;
    RawDes& operator=(const RawDes&) = delete;

    size_t encrypt(const std::vector<uint8_t>& in) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        int tail = 0;
        EVP_EncryptInit_ex2(ctx, cipher_, kKey.data(), nullptr, nullptr);
        EVP_EncryptUpdate(ctx, out_.data(), &n, in.data(), static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(ctx, out_.data() + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out_.data());
        return static_cast<size_t>(n + tail);
    }

private:
    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
    std::vector<uint8_t> out_;
};

RawDes& rawDes() {
    static RawDes raw;
    return raw;
}

void BM_RawEvpDesEcb(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rawDes().encrypt(body()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_RawEvpDesEcb)->Unit(benchmark::kMillisecond)->UseRealTime();

// This thread's CPU time: other processes on a busy machine disturb it far less than the
// wall clock, and the cipher runs on this thread alone.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration also runs the raw cipher on the same body, timed apart, so both sides of the
// ratio see the same machine load; the reported time and bytes_per_second are ours alone (wall
// clock), the ratio is of thread CPU time.
void BM_DesEcbThenBase64(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double rawTime = 0;
    double ourTime = 0;
    rawDes().encrypt(body());  // warm up the baseline's cipher outside the timing
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        benchmark::DoNotOptimize(rawDes().encrypt(body()));
        const double cpuMiddle = threadSeconds();
        const auto middle = Clock::now();
        auto text = crypto::desEcbEncryptBase64(kKey, body());
        if (!text) {
            state.SkipWithError("DES-ECB failed");
            break;
        }
        benchmark::DoNotOptimize(text->data());
        const auto end = Clock::now();
        const double cpuEnd = threadSeconds();
        rawTime += cpuMiddle - cpuStart;
        ourTime += cpuEnd - cpuMiddle;
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    const double bytes = static_cast<double>(state.iterations() * kBodySize);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (ourTime > 0 && rawTime > 0) {
        state.counters["raw_bytes_per_second"] = bytes / rawTime;
        // Same bytes on both sides: (our bytes/s) / (raw bytes/s) is raw time over our time.
        state.counters["ratio"] = rawTime / ourTime;
    }
}
BENCHMARK(BM_DesEcbThenBase64)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
