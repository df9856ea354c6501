// The face-verification cloud client: the multipart layout byte for byte, the four
// tests on the replies (with hostile values), and the three operations end to end
// against the in-process sandbox, which checks the form, the credentials, the PNG and
// the liveness blob's MAC.

#include "realname/FaceCloudClient.h"

#include "platform/crypto/Base64.h"
#include "platform/foundation/Date.h"
#include "platform/kits/LivenessBlob.h"
#include "platform/net/MultipartBody.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "realname/RealNameSandbox.h"
#include "support/LoopbackServer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

using kvn::FaceCloudClient;
using fnd::Json;

// Checks the face-verification cloud client at three levels: the static form builders against
// exact bytes, the static reply readers against tables of good and hostile JSON, and the
// asynchronous operations end to end. FaceCloudEndToEndTest points the FaceCloudBase setting at
// the sandbox server. Each of its helpers starts one request, then runs the virtual clock until
// the callback has filled a Reply, so the operation has finished before the next line checks it.
// replyOf wraps text as the optional bytes a reply callback delivers. The last test covers the
// liveness blob container that the liveness operation uploads.
std::optional<fnd::Bytes> replyOf(const std::string& text) { return kvntest::bytesOf(text); }

// Pins the multipart layout exactly. The parts come in a fixed order with the file part first,
// each part ends with CRLF, and the body closes with the delimiter plus a trailing '--'. The file
// part is labelled image/jpeg whatever its bytes are. Any change to field order, boundary or
// headers shows up here.
TEST(FaceCloudForm, GoldenBytes) {
    const FaceCloudClient::Credentials credentials{"https://cloud.test", "id", "secret"};
    const auto ocr = FaceCloudClient::ocrBody(kvntest::bytesOf("PNG"), "front", credentials);
    const std::string boundary = "---------------------------14737809831466499882746641449";
    // The boundary begins with exactly 27 dashes. Each delimiter line adds two more in front of
    // it.
    EXPECT_EQ(boundary.find_first_not_of('-'), 27u);
    EXPECT_EQ(ocr.contentType(), "multipart/form-data; boundary=" + boundary);
    const std::string d = "--" + boundary;
    EXPECT_EQ(kvntest::bytesOf(d + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"file.png\"\r\n"
                               "Content-Type: image/jpeg\r\n\r\nPNG\r\n" +
                               d + "\r\nContent-Disposition: form-data; name=\"api_id\"\r\n\r\nid\r\n" +
                               d + "\r\nContent-Disposition: form-data; name=\"api_secret\"\r\n\r\nsecret\r\n" +
                               d + "\r\nContent-Disposition: form-data; name=\"auto_rotate\"\r\n\r\ntrue\r\n" +
                               d + "\r\nContent-Disposition: form-data; name=\"side\"\r\n\r\nfront\r\n" + d + "--\r\n"),
              ocr.bytes());

    // The liveness form puts the blob first as a file part, then the credentials, then the ID
    // number and the name. The name goes into the body as raw UTF-8 with no escaping.
    const auto live = FaceCloudClient::livenessBody(kvntest::bytesOf("BLOB"), "110", "张三", credentials);
    EXPECT_EQ(kvntest::bytesOf(
                  d + "\r\nContent-Disposition: form-data; name=\"liveness_data_file\"; filename=\"liveness_data_file.jpg\"\r\n"
                      "Content-Type: image/jpeg\r\n\r\nBLOB\r\n" +
                  d + "\r\nContent-Disposition: form-data; name=\"api_id\"\r\n\r\nid\r\n" +
                  d + "\r\nContent-Disposition: form-data; name=\"api_secret\"\r\n\r\nsecret\r\n" +
                  d + "\r\nContent-Disposition: form-data; name=\"id_number\"\r\n\r\n110\r\n" +
                  d + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n张三\r\n" + d + "--\r\n"),
              live.bytes());

    // The police check is a JSON body, not multipart. The quote inside the name comes out escaped
    // as \", so the name stays inside its string.
    EXPECT_EQ(FaceCloudClient::policeBody("110", "a\"b", credentials),
              R"({"api_id":"id","api_secret":"secret","id_number":"110","name":"a\"b"})");
}

TEST(FaceCloudForm, OnlySecureOrLoopbackBases) {
    const struct { const char* base; bool callable; } cases[] = {
        {"https://api.cloud.test", true}, {"HTTPS://api.cloud.test", true}, {"http://127.0.0.1:18080", true},
        {"http://localhost/x", true},     {"http://[::1]:80", true},         {"http://10.0.0.1", false},
        {"http://127.0.0.1.evil.test", false}, {"http://user@127.0.0.1", false}, {"ftp://127.0.0.1", false},
        {"", false},                      {"https://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FaceCloudClient::isCallableBase(c.base), c.callable) << c.base;
}

// For readFront, recognised is false without an info object (missing, null, text, or a top-level
// array), for non-JSON or empty text, and when name, number and address are all null. An empty
// info object still counts as recognised. Percent-encoded names are decoded, and text that fails
// to decode is kept as it is. Numbers become their text. Arrays and objects read as empty text.
TEST(FaceCloudTests, FrontRecognition) {
    const struct {
        const char* name;
        std::string reply;
        bool recognised;
        const char* personName;
        const char* number;
    } cases[] = {
        {"all texts", R"({"info":{"name":"%E5%BC%A0%E4%B8%89","number":"110","address":"x"}})", true, "张三", "110"},
        {"two null", R"({"info":{"name":null,"number":null,"address":"x"}})", true, nullptr, nullptr},
        {"all three null", R"({"info":{"name":null,"number":null,"address":null}})", false, "", ""},
        {"fields missing", R"({"info":{}})", true, "", ""},
        {"numbers as %@", R"({"info":{"name":3,"number":110101199001011234,"year":1990}})", true, "3", "110101199001011234"},
        {"undecodable text stays", R"({"info":{"name":"100%","number":"1"}})", true, "100%", "1"},
        {"lists read empty", R"({"info":{"name":["a"],"number":{"a":1}}})", true, "", ""},
        {"no info", R"({"error":"bad"})", false, "", ""},
        {"info null", R"({"info":null})", false, "", ""},
        {"info text", R"({"info":"x"})", false, "", ""},
        {"an array", R"([{"info":{}}])", false, "", ""},
        {"not JSON", "<html>", false, "", ""},
        {"empty", "", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto front = FaceCloudClient::readFront(replyOf(c.reply));
        EXPECT_EQ(front.recognised, c.recognised) << c.name;
        // Maps a null pointer in the table to nullopt. This lets the "two null" row check that a
        // JSON null leaves the field absent rather than empty.
        const auto expected = [&](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
        if (c.recognised) {   // null stays none, so the screen keeps the earlier value
            EXPECT_EQ(front.name, expected(c.personName)) << c.name;
            EXPECT_EQ(front.number, expected(c.number)) << c.name;
        }
    }
    // A missing reply is never recognised. Numeric date parts come back as plain text without
    // padding, so month 1 reads "1".
    EXPECT_FALSE(FaceCloudClient::readFront(std::nullopt).recognised);
    EXPECT_EQ(FaceCloudClient::readFront(replyOf(R"({"info":{"year":1990,"month":1,"day":"01"}})")).month, "1");
}

// For readBack, accepted needs a text timelimit that contains a dash, and a null authority is
// refused while a missing one is allowed. Expired compares the end date with today given as a
// yyyymmdd integer. End 20300101 is not expired on 20300101 but is on 20300102. The 长期 end never
// expires, but 长期x does. A short end such as 2030 is below today, so it is expired. The row with
// trailing letters after eight digits is not expired. An end too large for an integer is not
// expired.
TEST(FaceCloudTests, BackValidityAgainstToday) {
    const struct {
        std::string info;
        std::int64_t today;
        bool accepted, expired;
    } cases[] = {
        {R"({"timelimit":"20200101-20300101","authority":"x"})", 20300101, true, false},
        {R"({"timelimit":"20200101-20300101","authority":"x"})", 20300102, true, true},
        {R"({"timelimit":"20200101-长期","authority":"x"})", 99991231, true, false},
        {R"({"timelimit":"20200101-长期x","authority":"x"})", 20300101, true, true},
        {R"({"timelimit":"20200101-20300101abc"})", 20300101, true, false},
        {R"({"timelimit":"2020-2030"})", 20300101, true, true},
        {R"({"timelimit":"20200101","authority":"x"})", 20300101, false, false},
        {R"({"timelimit":null,"authority":"x"})", 20300101, false, false},
        {R"({"timelimit":"20200101-20300101","authority":null})", 20300101, false, false},
        {R"({"timelimit":20200101,"authority":"x"})", 20300101, false, false},
        {R"({"timelimit":"20200101-99999999999999999999999","authority":"x"})", 20300101, true, false},
        {R"("x")", 20300101, false, false},
    };
    for (const auto& c : cases) {
        const auto back = FaceCloudClient::readBack(replyOf(R"({"info":)" + c.info + "}"), c.today);
        EXPECT_EQ(back.accepted, c.accepted) << c.info << " " << c.today;
        EXPECT_EQ(back.expired, c.expired) << c.info << " " << c.today;
    }
    // The authority is percent-decoded the same way as the front's name.
    EXPECT_EQ(FaceCloudClient::readBack(replyOf(R"({"info":{"timelimit":"1-2","authority":"%E5%8C%97"}})"), 0).authority,
              "北");
}

// todayNumber reads the calendar date in the default time zone. The test therefore fixes the zone
// to UTC and resets it afterwards so later tests keep the normal zone.
TEST(FaceCloudTests, TodayIsTheLocalCalendarDate) {
    kvntest::VirtualClock clock;  // 2026-01-01 00:00 UTC
    fnd::TimeZone::setDefault(fnd::TimeZone::utc());
    EXPECT_EQ(FaceCloudClient::todayNumber(), 20260101);
    fnd::TimeZone::setDefault(std::nullopt);
}

// isNameMatch reads validity as an integer and matches only 1. A string is read by its leading
// digits after leading spaces. A fraction is truncated, so 1.9 reads 1 and 0.99 reads 0. true
// counts as 1. null, arrays, negatives and 1e300 do not match.
TEST(FaceCloudTests, NameMatchReadsValidityAsAnInteger) {
    const struct { const char* validity; bool match; } cases[] = {
        {"1", true}, {R"("1")", true}, {R"("1abc")", true}, {"1.9", true}, {R"(" 1")", true}, {"true", true},
        {"0", false}, {"2", false}, {R"("abc")", false}, {"null", false}, {"[1]", false}, {"-1", false},
        {"0.99", false}, {"1e300", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaceCloudClient::isNameMatch(replyOf(std::string(R"({"validity":)") + c.validity + "}")), c.match)
            << c.validity;
    // A reply that is not an object, has no validity, or is absent never matches.
    EXPECT_FALSE(FaceCloudClient::isNameMatch(replyOf("{}")));
    EXPECT_FALSE(FaceCloudClient::isNameMatch(replyOf("1")));
    EXPECT_FALSE(FaceCloudClient::isNameMatch(std::nullopt));
}

// The score is narrowed to float and must be strictly above 0.7. 0.7 narrows to the same float as
// the threshold and fails. 0.70000005 narrows to the next float up and passes. Numeric strings are
// read like numbers. Very large positive scores pass and very large negative ones fail.
TEST(FaceCloudTests, ScoreNarrowedToFloat) {
    const struct { const char* score; bool passed; } cases[] = {
        {"0.7", false}, {"0.71", true}, {R"("0.71")", true}, {R"("0.7")", false}, {"0.93", true}, {"1", true},
        {R"("abc")", false}, {"null", false}, {"[0.9]", false}, {"-0.9", false}, {"0.70000005", true},
        {"1e308", true}, {"-1e308", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaceCloudClient::isLivenessPassed(replyOf(std::string(R"({"verify_score":)") + c.score + "}")),
                  c.passed)
            << c.score;
    // verifyScore hands back the float value widened to double, so 0.7 returns 0.7f's value. A
    // missing score reads 0.
    EXPECT_EQ(FaceCloudClient::verifyScore(replyOf(R"({"verify_score":0.7})")), static_cast<double>(0.7f));
    EXPECT_EQ(FaceCloudClient::verifyScore(replyOf("{}")), 0);
    EXPECT_FALSE(FaceCloudClient::isLivenessPassed(replyOf("not json")));
}

// Runs each operation against the in-process sandbox. SetUp sets FaceCloudBase after the base
// SetUp, because server->url() needs the server that SetUp created.
class FaceCloudEndToEndTest : public realnametest::RealNameSandboxTest {
protected:
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        settings.set("FaceCloudBase", server->url());
    }

    // Records one callback: done flips when it fires, together with the bytes or the HTTP error it
    // delivered.
    struct Reply {
        bool done = false;
        std::optional<fnd::Bytes> bytes;
        std::optional<net::HttpError> error;
    };
    Reply recognize(const std::string& side) {
        Reply r;
        // recognizeIdCard takes an image, not bytes, so the helper supplies a plain 64x40 picture.
        const auto picture = ui::Image::filled(ui::Color::rgba(0.9, 0.9, 0.8, 1), {64, 40}, 1);
        FaceCloudClient::recognizeIdCard(picture, side, [&](const auto& bytes, const auto& error) {
            r = {true, bytes, error};
        });
        // Runs the virtual clock until the callback has fired, giving up after the limit in
        // seconds. The police check gets 35 instead of 15.
        EXPECT_TRUE(clock.runUntil([&] { return r.done; }, 15));
        return r;
    }
    Reply police(const std::string& idNumber, const std::string& name) {
        Reply r;
        // The only operation with separate success and failure callbacks. Both fill the same
        // Reply.
        FaceCloudClient::verifyIdNumber(
            idNumber, name, [&](const fnd::Bytes& bytes) { r = {true, bytes, std::nullopt}; },
            [&](const net::HttpError& error) { r = {true, std::nullopt, error}; });
        EXPECT_TRUE(clock.runUntil([&] { return r.done; }, 35));
        return r;
    }
    Reply liveness(const fnd::Bytes& blob, const std::string& idNumber, const std::string& name) {
        Reply r;
        FaceCloudClient::verifyLiveness(blob, idNumber, name, [&](const auto& bytes, const auto& error) {
            r = {true, bytes, error};
        });
        EXPECT_TRUE(clock.runUntil([&] { return r.done; }, 15));
        return r;
    }
    // Builds a sealed blob from the fixed 1, 3, 2, 4 sequence and `frames` copies of one JPEG.
    // Frame i is tagged with sequence entry i mod 4, so four frames carry 1, 3, 2, 4. The key is
    // read from the shared settings under the kit's key setting.
    static fnd::Bytes blob(std::size_t frames) {
        kit::LivenessBlob b;
        b.sequence = {1, 3, 2, 4};
        b.outputType = 1;
        b.complexity = 1;
        const auto frame = ui::Image::filled(ui::Color::rgba(0.8, 0.6, 0.5, 1), {24, 32}, 1)->jpegData(0.8).value();
        for (std::size_t i = 0; i < frames; ++i) b.frames.push_back({b.sequence[i % 4], frame});
        return b.write(fnd::Settings::shared().string(kit::LivenessBlob::kKeySetting));
    }
};

// Today is fixed at 20300101, so the default back side (ending 20400101) is valid. Each OCR mode
// switched on the sandbox is then checked for both sides.
TEST_F(FaceCloudEndToEndTest, RecognisesBothSidesAndHonoursTheSwitches) {
    const auto first = recognize("front");
    auto front = FaceCloudClient::readFront(first.bytes);
    EXPECT_TRUE(front.recognised) << (first.bytes ? std::string(first.bytes->begin(), first.bytes->end()) : "none");
    EXPECT_EQ(front.name, "沙盒用户");
    EXPECT_EQ(front.number, "110101199001011234");
    EXPECT_EQ(front.sex, "男");
    auto back = FaceCloudClient::readBack(recognize("back").bytes, 20300101);
    EXPECT_TRUE(back.accepted && !back.expired);
    EXPECT_EQ(back.endDate, "20400101");

    const struct {
        sandbox::OcrMode mode;
        bool frontRecognised, backAccepted, backExpired;
    } cases[] = {
        {sandbox::OcrMode::NoInfo, false, false, false},   {sandbox::OcrMode::AllNull, false, false, false},
        {sandbox::OcrMode::Expired, true, true, true},     {sandbox::OcrMode::LongTerm, true, true, false},
        {sandbox::OcrMode::NoDash, true, false, false},
    };
    for (const auto& c : cases) {
        server->setOcrMode(c.mode);
        EXPECT_EQ(FaceCloudClient::readFront(recognize("front").bytes).recognised, c.frontRecognised);
        back = FaceCloudClient::readBack(recognize("back").bytes, 20300101);
        EXPECT_EQ(back.accepted, c.backAccepted);
        EXPECT_EQ(back.expired, c.backExpired);
    }
}

// The registered pair matches whether the sandbox sends validity as a number or as a string. A
// wrong name fails. Changing the API secret setting fails too, because the sandbox checks
// credentials.
TEST_F(FaceCloudEndToEndTest, PoliceRegister) {
    EXPECT_TRUE(FaceCloudClient::isNameMatch(police("110101199001011234", "沙盒用户").bytes)) << "validity 1";
    EXPECT_TRUE(FaceCloudClient::isNameMatch(police("110101199001011242", "测试甲").bytes)) << "validity \"1\"";
    EXPECT_FALSE(FaceCloudClient::isNameMatch(police("110101199001011234", "别人").bytes));
    settings.set("FaceCloudApiSecret", std::string(32, '0'));
    EXPECT_FALSE(FaceCloudClient::isNameMatch(police("110101199001011234", "沙盒用户").bytes));
}

TEST_F(FaceCloudEndToEndTest, LivenessScoresTheRegisteredFace) {
    const auto good = blob(4);
    EXPECT_TRUE(FaceCloudClient::isLivenessPassed(liveness(good, "110101199001011234", "沙盒用户").bytes));
    EXPECT_FALSE(FaceCloudClient::isLivenessPassed(liveness(good, "110101199001011242", "测试甲").bytes)) << "0.7";
    EXPECT_TRUE(FaceCloudClient::isLivenessPassed(liveness(good, "110101199001011250", "测试乙").bytes)) << "0.71";
    EXPECT_FALSE(FaceCloudClient::isLivenessPassed(liveness(good, "110101199001011234", "别人").bytes));

    auto tampered = good;
    // Flipping one bit in the middle breaks the blob's MAC. The sandbox answers with an error
    // body, and that body never counts as passed.
    tampered[tampered.size() / 2] ^= 0x01;
    const auto refused = liveness(tampered, "110101199001011234", "沙盒用户");
    ASSERT_TRUE(refused.bytes);
    EXPECT_FALSE(FaceCloudClient::isLivenessPassed(refused.bytes));
    EXPECT_NE(std::string(refused.bytes->begin(), refused.bytes->end()).find("error"), std::string::npos);
    // Three frames, one short of the four-step sequence, are refused as well.
    EXPECT_FALSE(FaceCloudClient::isLivenessPassed(liveness(blob(3), "110101199001011234", "沙盒用户").bytes));

    // A wrong secret stops every operation. OCR then reads as not recognised.
    settings.set("FaceCloudApiSecret", std::string(32, '0'));
    EXPECT_FALSE(FaceCloudClient::isLivenessPassed(liveness(good, "110101199001011234", "沙盒用户").bytes));
    EXPECT_FALSE(FaceCloudClient::readFront(recognize("front").bytes).recognised) << "a wrong secret reads nothing";
}

// Plain http off loopback and an empty base must fail locally with an error before any traffic.
// recognize fails with code -1022. The recording loopback server must end with no requests.
TEST_F(FaceCloudEndToEndTest, PlainHttpOffLoopbackIsNeverCalled) {
    kvntest::LoopbackServer loopback;  // would record anything sent
    for (const char* base : {"http://10.0.0.1:1", ""}) {
        settings.set("FaceCloudBase", base);
        auto r = recognize("front");
        ASSERT_TRUE(r.error) << base;
        EXPECT_EQ(r.error->code, -1022);
        EXPECT_TRUE(police("1", "x").error) << base;
        EXPECT_TRUE(liveness(blob(4), "1", "x").error) << base;
    }
    EXPECT_TRUE(loopback.requests().empty());
}

// A blob opens with an eight-byte magic tag and reads back only with the same key. A good read
// keeps the sequence and each frame's motion and JPEG bytes. A wrong key, truncation at each
// listed length, and one extra trailing byte are all refused.
TEST(LivenessBlobFormat, RoundTripAndRefusals) {
    kit::LivenessBlob b;
    b.sequence = {1, 3, 2, 4};
    b.outputType = 1;
    b.complexity = 1;
    b.frames = {{1, kvntest::bytesOf("\xFF\xD8one")}, {3, kvntest::bytesOf("\xFF\xD8two!")}};
    const auto bytes = b.write("key");
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KVNLIVE1");
    const auto back = kit::LivenessBlob::read(bytes, "key");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sequence, b.sequence);
    ASSERT_EQ(back->frames.size(), 2u);
    EXPECT_EQ(back->frames[1].jpeg, b.frames[1].jpeg);
    EXPECT_EQ(back->frames[1].motion, 3);
    EXPECT_FALSE(kit::LivenessBlob::read(bytes, "other key"));
    for (std::size_t cut : {0u, 8u, 12u, 40u}) EXPECT_FALSE(kit::LivenessBlob::read(fnd::Bytes(bytes.begin(), bytes.begin() + cut), "key"));
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(kit::LivenessBlob::read(longer, "key"));
}

}  // namespace
