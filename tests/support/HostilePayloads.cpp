#include "support/HostilePayloads.h"

#include <zlib.h>


namespace kvntest {

namespace {

// Deflates `rows` copies of `row` (windowBits 15: zlib, 31: gzip).
std::string deflated(const std::string& row, std::size_t rows, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[1 << 16];
    for (std::size_t i = 0; i <= rows; ++i) {
        const bool last = i == rows;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                       static_cast<uInt>(body.size()))));
}

}  // namespace

std::string gzipOfZeros(std::size_t size) {
    constexpr std::size_t kPiece = 1 << 20;
    if (size >= kPiece && size % kPiece == 0) return deflated(std::string(kPiece, '\0'), size / kPiece, 31);
    return deflated(std::string(size, '\0'), 1, 31);
}

std::string bilevelPng(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    putChunk(out, "IHDR", header);
    // Each row: filter byte 0, then the bits (all zero: black).
    putChunk(out, "IDAT", deflated(std::string(1 + (width + 7) / 8, '\0'), height, 15));
    putChunk(out, "IEND", "");
    return out;
}

}  // namespace kvntest
