/*
 * Builds small inputs that decode to large data: a gzip stream of zeros, a one-bit black PNG and a
 * many-scan progressive JPEG. A zlib helper deflates repeated rows into one stream, the PNG is
 * assembled from length-and-CRC chunks, and the JPEG is encoded in memory by libjpeg with its own
 * scan script.
 */
#include "support/HostilePayloads.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>


namespace kvntest {

namespace {

// Deflates `rows` copies of `row` (windowBits 15: zlib, 31: gzip).
std::string deflated(const std::string& row, std::size_t rows, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[1 << 16];
    // Runs rows + 1 passes: the last feeds no input and asks for Z_FINISH, so the end of stream is
    // written once after every row.
    for (std::size_t i = 0; i <= rows; ++i) {
        const bool last = i == rows;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status;
        // Deflate repeats while it fills the whole buffer, since more output may wait; the
        // finishing pass also repeats until Z_STREAM_END.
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
    // The CRC covers type and data but not the length, as PNG requires.
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                       static_cast<uInt>(body.size()))));
}

}  // namespace

std::string gzipOfZeros(std::size_t size) {
    constexpr std::size_t kPiece = 1 << 20;
    // Whole multiples of 1 MiB are built from 1 MiB rows, so 64 MiB takes 64 rows and never a 64
    // MiB buffer; other sizes deflate one row of the full size.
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

std::string progressiveJpeg(std::uint32_t width, std::uint32_t height, int scansPerCoefficient) {
    std::vector<jpeg_scan_info> script;
    script.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k < 64; ++k) {
            // Each AC coefficient k of each component first sends its bits from
            // scansPerCoefficient - 1 up, then the loop below refines one lower bit per scan down
            // to bit 0.
            script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, scansPerCoefficient - 1});
            for (int bit = scansPerCoefficient - 1; bit > 0; --bit)
                script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, bit, bit - 1});
        }
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The pattern changes with column and scanline; each value is truncated to a byte.
            row[x * 3] = static_cast<unsigned char>(x * 16);
            row[x * 3 + 1] = static_cast<unsigned char>(cinfo.next_scanline * 16);
            row[x * 3 + 2] = static_cast<unsigned char>((x ^ cinfo.next_scanline) * 8);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(mem), size);
    std::free(mem);
    return out;
}

}  // namespace kvntest
