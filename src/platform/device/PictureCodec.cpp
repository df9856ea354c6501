#include "platform/device/PictureCodec.h"

#include <cairo.h>
#include <sched.h>
#include <zlib.h>
#include <jpeglib.h>
#include <png.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace device {
namespace {

// Bitmaps are Cairo ARGB32 words; on a little-endian machine their bytes are the
// B, G, R, A order that libjpeg-turbo's extended colour spaces read and write.
static_assert(std::endian::native == std::endian::little, "ARGB32 words are read as BGRA bytes");

// A side beyond this is refused before any pixel memory is taken.
constexpr unsigned kMaxSide = 20000;

// A progressive JPEG may hold any number of scans, and each one is a pass over the
// whole picture however few bytes it takes: a few megabytes of tiny scans keep a
// decoder busy for minutes. libjpeg's own progressive script writes 10 scans, and even
// a script that sends every coefficient of every colour alone stays under 200; a
// picture with more is refused (for a 4096 x 4096 picture this is about a second).
constexpr int kMaxJpegScans = 256;

// ---- PNG through Cairo ----

struct PngSource {
    std::span<const uint8_t> data;
    std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* src = static_cast<PngSource*>(closure);
    if (length > src->data.size() - src->offset) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, src->data.data() + src->offset, length);
    src->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// ---- PNG rows through libpng ----

// Where the rows of a PNG read one at a time go, as 8-bit RGBA with straight alpha (the
// expansions Cairo's reader makes: palette and grey to RGB, tRNS to alpha, 16 bits to 8).
// `start` is called with the size once the header is read and returns the row buffer
// (`width` * 4 bytes; null refuses); `row` is then called with each row in order. For an
// interlaced picture the rows come once per pass, each pass's pixels put in over the
// last's, and `passes` tells how many there are.
struct PngRows {
    unsigned char* (*start)(PngRows* rows, unsigned width, unsigned height, int passes);
    void (*row)(PngRows* rows, unsigned y, const unsigned char* rgba);
};

struct PngReadError {
    std::jmp_buf jump;
};

void pngFail(png_structp png, png_const_charp) {
    std::longjmp(static_cast<PngReadError*>(png_get_error_ptr(png))->jump, 1);
}
void pngQuiet(png_structp, png_const_charp) {}

struct PngRead {
    std::span<const uint8_t> data;
    std::size_t offset = 0;
};

void pngReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngRead*>(png_get_io_ptr(png));
    if (length > src->data.size() - src->offset) png_error(png, "short");
    std::memcpy(out, src->data.data() + src->offset, length);
    src->offset += length;
}

// Reads every row and the end of the file into `rows`, which lives in the caller's frame:
// only C objects live in this frame across the setjmp, so the long jump skips no
// destructor. False when the bytes are no PNG, damaged or cut short, or the target refuses.
bool readPngRows(std::span<const uint8_t> bytes, PngRows* rows) {
    PngReadError err;
    PngRead src{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngFail, pngQuiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(err.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, pngReadBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    unsigned char* row = nullptr;
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4 ||
        (row = rows->start(rows, width, height, passes)) == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            rows->row(rows, y, row);
        }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Every row read into one buffer and let go: the file is checked, nothing is kept.
struct PngCheck : PngRows {
    std::vector<unsigned char> buffer;
};

unsigned char* pngCheckStart(PngRows* rows, unsigned width, unsigned, int) {
    auto* check = static_cast<PngCheck*>(rows);
    check->buffer.assign(static_cast<std::size_t>(width) * 4, 0);
    return check->buffer.data();
}

void pngCheckRow(PngRows*, unsigned, const unsigned char*) {}

// Premultiplied as Cairo's reader does it.
inline uint32_t premultiplied(unsigned alpha, unsigned color) {
    const unsigned t = alpha * color + 0x80;
    return (t + (t >> 8)) >> 8;
}

// Each block of `across` x `down` pixels of the picture made one pixel, the mean of its
// premultiplied pixels (the blocks on the right and bottom edges may be smaller).
struct PngReduce : PngRows {
    unsigned across = 1;
    unsigned down = 1;
    unsigned width = 0;
    unsigned height = 0;
    unsigned outWidth = 0;
    cairo_surface_t* surface = nullptr;   // the caller's once made
    std::vector<unsigned char> buffer;
    std::vector<std::uint64_t> sums;      // B, G, R, A of each block of the current band
    bool interlaced = false;
};

unsigned char* pngReduceStart(PngRows* rows, unsigned width, unsigned height, int passes) {
    auto* r = static_cast<PngReduce*>(rows);
    // An interlaced picture's rows come back in every pass: it is decoded whole instead.
    r->interlaced = passes != 1;
    if (r->interlaced) return nullptr;
    r->width = width;
    r->height = height;
    r->outWidth = (width + r->across - 1) / r->across;
    const unsigned outHeight = (height + r->down - 1) / r->down;
    r->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(r->outWidth), static_cast<int>(outHeight));
    if (cairo_surface_status(r->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(r->surface);
    r->buffer.assign(static_cast<std::size_t>(width) * 4, 0);
    r->sums.assign(static_cast<std::size_t>(r->outWidth) * 4, 0);
    return r->buffer.data();
}

void pngReduceRow(PngRows* rows, unsigned y, const unsigned char* rgba) {
    auto* r = static_cast<PngReduce*>(rows);
    const unsigned across = r->across, down = r->down;
    for (unsigned ox = 0; ox < r->outWidth; ++ox) {
        std::uint64_t* s = r->sums.data() + static_cast<std::size_t>(ox) * 4;
        const unsigned columns = std::min(across, r->width - ox * across);
        for (unsigned k = 0; k < columns; ++k, rgba += 4) {
            const unsigned a = rgba[3];
            if (a == 0xFF) {
                s[0] += rgba[2];
                s[1] += rgba[1];
                s[2] += rgba[0];
            } else if (a != 0) {
                s[0] += premultiplied(a, rgba[2]);
                s[1] += premultiplied(a, rgba[1]);
                s[2] += premultiplied(a, rgba[0]);
            }
            s[3] += a;
        }
    }
    if ((y + 1) % down != 0 && y + 1 != r->height) return;
    // The band of blocks is complete: each block's mean, rounded.
    const unsigned bandRows = y % down + 1;
    auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(r->surface) +
                                            static_cast<std::size_t>(y / down) * cairo_image_surface_get_stride(r->surface));
    for (unsigned ox = 0; ox < r->outWidth; ++ox) {
        const std::uint64_t* s = r->sums.data() + static_cast<std::size_t>(ox) * 4;
        const std::uint64_t count = static_cast<std::uint64_t>(std::min(across, r->width - ox * across)) * bandRows;
        const auto mean = [count](std::uint64_t total) { return static_cast<uint32_t>((total + count / 2) / count); };
        out[ox] = mean(s[3]) << 24 | mean(s[2]) << 16 | mean(s[1]) << 8 | mean(s[0]);
    }
    std::fill(r->sums.begin(), r->sums.end(), std::uint64_t{0});
}

// The largest whole number of pixels of a side `side` long that, made one pixel each,
// still give at least `least` pixels (1 when none does, or for no least size).
unsigned blockCovering(unsigned side, unsigned least) {
    if (least == 0) return 1;
    unsigned block = std::max(1u, side / least);
    while (block > 1 && (side + block - 1) / block < least) --block;
    return block;
}

// ---- JPEG through libjpeg ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}
void jpegNoMessage(j_common_ptr) {}

void quietErrors(JpegError& err) {
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    err.mgr.output_message = jpegNoMessage;
}

// libjpeg calls its progress monitor at every row of every scan it reads; past the
// scan limit the monitor ends the decoding as an error would.
void jpegScanLimit(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        cinfo->err->error_exit(cinfo);
}

// Where decoded JPEG rows go: `rows` is called once the output size is known and
// returns the first row and the distance between rows in bytes (null refuses). With a
// least size, the picture is decoded at the smallest of libjpeg's eighths (1/8 to 8/8)
// whose pixels still cover it.
struct JpegTarget {
    unsigned char* (*rows)(JpegTarget* target, unsigned width, unsigned height, std::size_t* stride);
    // When set, called with each row as it is decoded (into the rows given, `stride` apart).
    void (*placeRow)(JpegTarget* target, unsigned y, const unsigned char* row) = nullptr;
    unsigned minWidth = 0;
    unsigned minHeight = 0;
};

// The eighths a picture of `width` x `height` is decoded at to cover the least size.
unsigned eighthsCovering(unsigned width, unsigned height, unsigned minWidth, unsigned minHeight) {
    for (unsigned n = 1; n < 8; ++n)
        if ((width * n + 7) / 8 >= minWidth && (height * n + 7) / 8 >= minHeight) return n;
    return 8;
}

// Decodes into the target, which lives in the caller's frame: only C objects live in
// this frame across the setjmp, so the long jump skips no destructor.
bool decodeJpegInto(const uint8_t* data, std::size_t size, JpegTarget* target) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    quietErrors(err);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegScanLimit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxSide ||
        cinfo.image_height > kMaxSide) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    if (target->minWidth > 0 || target->minHeight > 0) {
        cinfo.scale_num = eighthsCovering(cinfo.image_width, cinfo.image_height, target->minWidth, target->minHeight);
        cinfo.scale_denom = 8;
    }
    jpeg_start_decompress(&cinfo);
    const unsigned w = cinfo.output_width, h = cinfo.output_height;
    std::size_t stride = 0;
    unsigned char* first = nullptr;
    if (w == 0 || h == 0 || cinfo.output_components != 4 || w > kMaxSide || h > kMaxSide ||
        (first = target->rows(target, w, h, &stride)) == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // A short file still yields every row: the memory source ends it with a fake end marker.
    while (cinfo.output_scanline < h) {
        const unsigned y = cinfo.output_scanline;
        JSAMPROW row = first + static_cast<std::size_t>(y) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (target->placeRow != nullptr) target->placeRow(target, y, row);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct BitmapTarget : JpegTarget {
    Bitmap* bitmap;
};

unsigned char* bitmapRows(JpegTarget* target, unsigned width, unsigned height, std::size_t* stride) {
    Bitmap* out = static_cast<BitmapTarget*>(target)->bitmap;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    *stride = static_cast<std::size_t>(width) * 4;
    return reinterpret_cast<unsigned char*>(out->pixels.data());
}

struct SurfaceTarget : JpegTarget {
    cairo_surface_t* surface = nullptr;
};

unsigned char* surfaceRows(JpegTarget* target, unsigned width, unsigned height, std::size_t* stride) {
    auto* t = static_cast<SurfaceTarget*>(target);
    t->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(t->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(t->surface);
    *stride = static_cast<std::size_t>(cairo_image_surface_get_stride(t->surface));
    return cairo_image_surface_get_data(t->surface);
}

// Rows decoded one at a time into `row`, each written turned to its upright place in
// `surface` (an EXIF orientation of 2-8).
struct UprightTarget : SurfaceTarget {
    int orientation = 1;
    unsigned width = 0;    // stored layout
    unsigned height = 0;
    std::vector<unsigned char> row;
};

unsigned char* uprightRows(JpegTarget* target, unsigned width, unsigned height, std::size_t* stride) {
    auto* t = static_cast<UprightTarget*>(target);
    const bool swap = t->orientation >= 5;
    t->width = width;
    t->height = height;
    t->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(swap ? height : width),
                                            static_cast<int>(swap ? width : height));
    if (cairo_surface_status(t->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(t->surface);
    t->row.assign(static_cast<std::size_t>(width) * 4, 0);
    *stride = 0;
    return t->row.data();
}

// The inverse of orientBitmap's turn: stored pixel (sx, sy) goes to upright (x, y).
void placeUprightRow(JpegTarget* target, unsigned sy, const unsigned char* row) {
    auto* t = static_cast<UprightTarget*>(target);
    const std::size_t out = static_cast<std::size_t>(cairo_image_surface_get_width(t->surface));
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(t->surface));
    const auto* in = reinterpret_cast<const uint32_t*>(row);
    const std::size_t w = t->width, h = t->height;
    for (std::size_t sx = 0; sx < w; ++sx) {
        std::size_t x = sx, y = sy;
        switch (t->orientation) {
            case 2: x = w - 1 - sx; break;
            case 3: x = w - 1 - sx; y = h - 1 - sy; break;
            case 4: y = h - 1 - sy; break;
            case 5: x = sy; y = sx; break;
            case 6: x = h - 1 - sy; y = sx; break;
            case 7: x = h - 1 - sy; y = w - 1 - sx; break;
            case 8: x = sy; y = w - 1 - sx; break;
        }
        pixels[y * out + x] = in[sx];
    }
}

// The JPEG decoded into the target's new surface; null (and nothing kept) when it fails.
cairo_surface_t* decodeJpegSurface(std::span<const uint8_t> bytes, SurfaceTarget& target, int minWidth, int minHeight) {
    target.minWidth = static_cast<unsigned>(std::max(0, minWidth));
    target.minHeight = static_cast<unsigned>(std::max(0, minHeight));
    const bool decoded = decodeJpegInto(bytes.data(), bytes.size(), &target);
    if (target.surface == nullptr) return nullptr;
    if (!decoded || cairo_surface_status(target.surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target.surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(target.surface);
    return target.surface;
}

void releaseSurface(void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

const cairo_user_data_key_t kStorageKey{};

// A PNG decoded by Cairo as an ARGB32 surface. Opaque pictures come as RGB24 words
// whose top byte is made 0xFF here, in place, and are then seen through an ARGB32
// surface over the same memory; anything else is drawn into a new ARGB32 surface.
cairo_surface_t* pngSurface(std::span<const uint8_t> bytes) {
    PngSource src{bytes};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readPng, &src);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    cairo_surface_flush(decoded);
    const int w = cairo_image_surface_get_width(decoded), h = cairo_image_surface_get_height(decoded);
    const cairo_format_t format = cairo_image_surface_get_format(decoded);
    unsigned char* data = cairo_image_surface_get_data(decoded);
    if (w < 1 || h < 1 || data == nullptr) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    if (format == CAIRO_FORMAT_ARGB32) return decoded;
    cairo_surface_t* out = nullptr;
    const int stride = cairo_image_surface_get_stride(decoded);
    if (format == CAIRO_FORMAT_RGB24) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
        cairo_surface_mark_dirty(decoded);
        out = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
        if (cairo_surface_status(out) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_set_user_data(out, &kStorageKey, decoded, releaseSurface) == CAIRO_STATUS_SUCCESS)
            return out;
    } else {
        out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(out);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, decoded, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out);
        if (cairo_surface_status(out) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(decoded);
            return out;
        }
    }
    cairo_surface_destroy(out);
    cairo_surface_destroy(decoded);
    return nullptr;
}

// Reads only the header; as above, no C++ object in this frame.
bool jpegHeaderSize(const uint8_t* data, std::size_t size, unsigned* width, unsigned* height) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    quietErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    *width = cinfo.image_width;
    *height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Where the encoder reads its rows (ARGB32, top to bottom): `row(context, y)`.
struct JpegRows {
    const unsigned char* (*row)(void* context, int y);
    void* context;
};

struct StoredRows {
    const unsigned char* data;
    std::size_t stride;
};

const unsigned char* storedRow(void* context, int y) {
    const auto* rows = static_cast<const StoredRows*>(context);
    return rows->data + static_cast<std::size_t>(y) * rows->stride;
}

// Encodes into `out` (the caller's); as above, no C++ object in this frame.
bool encodeJpegInto(JpegRows rows, int width, int height, int quality, const uint8_t* exif, std::size_t exifSize,
                    fnd::Bytes* out) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    quietErrors(err);
    // libjpeg grows the output buffer through these two; their addresses escape, so
    // they hold their latest values after a long jump.
    unsigned char* dest = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(dest);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &dest, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;   // premultiplied colour over black; alpha ignored
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (exifSize > 0) cinfo.write_JFIF_header = FALSE;   // the EXIF APP1 follows SOI directly
    jpeg_start_compress(&cinfo, TRUE);
    if (exifSize > 0) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, static_cast<unsigned>(exifSize));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.row(rows.context, static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out->assign(dest, dest + size);
    jpeg_destroy_compress(&cinfo);
    std::free(dest);
    return true;
}

// ---- EXIF through libexif ----

ExifEntry* addEntry(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (entry != nullptr) return entry;
    entry = exif_entry_new();
    if (entry == nullptr) return nullptr;
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_initialize(entry, tag);
    exif_entry_unref(entry);   // the content keeps it
    return entry;
}

void setText(ExifData* data, ExifIfd ifd, ExifTag tag, const std::string& text) {
    if (text.empty()) return;
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(mem);
    if (entry != nullptr) {
        const std::size_t size = text.size() + 1;
        entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, static_cast<ExifLong>(size)));
        if (entry->data != nullptr) {
            std::memcpy(entry->data, text.c_str(), size);
            entry->tag = tag;
            entry->format = EXIF_FORMAT_ASCII;
            entry->components = size;
            entry->size = static_cast<unsigned>(size);
            if (ExifEntry* old = exif_content_get_entry(data->ifd[ifd], tag)) exif_content_remove_entry(data->ifd[ifd], old);
            exif_content_add_entry(data->ifd[ifd], entry);
        }
        exif_entry_unref(entry);
    }
    exif_mem_unref(mem);
}

void setShort(ExifData* data, ExifIfd ifd, ExifTag tag, int value) {
    ExifEntry* entry = addEntry(data, ifd, tag);
    if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_SHORT) return;
    exif_set_short(entry->data, exif_data_get_byte_order(data), static_cast<ExifShort>(value));
}

void setLongOrShort(ExifData* data, ExifIfd ifd, ExifTag tag, int value) {
    ExifEntry* entry = addEntry(data, ifd, tag);
    if (entry == nullptr || entry->data == nullptr) return;
    if (entry->format == EXIF_FORMAT_LONG)
        exif_set_long(entry->data, exif_data_get_byte_order(data), static_cast<ExifLong>(value));
    else if (entry->format == EXIF_FORMAT_SHORT)
        exif_set_short(entry->data, exif_data_get_byte_order(data), static_cast<ExifShort>(value));
}

}  // namespace

PictureFormat pictureFormat(std::span<const uint8_t> bytes) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return PictureFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

std::optional<std::pair<int, int>> pictureSize(std::span<const uint8_t> bytes) {
    const auto big32 = [&](std::size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    switch (pictureFormat(bytes)) {
        case PictureFormat::Png: {
            // The header chunk comes first.
            if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
            const uint32_t w = big32(16), h = big32(20);
            if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
            return std::make_pair(static_cast<int>(w), static_cast<int>(h));
        }
        case PictureFormat::Jpeg: {
            unsigned w = 0, h = 0;
            if (!jpegHeaderSize(bytes.data(), bytes.size(), &w, &h) || w == 0 || h == 0) return std::nullopt;
            return std::make_pair(static_cast<int>(w), static_cast<int>(h));
        }
        case PictureFormat::Unknown: break;
    }
    return std::nullopt;
}

std::optional<Bitmap> decodePicture(std::span<const uint8_t> bytes) {
    switch (pictureFormat(bytes)) {
        case PictureFormat::Png: return decodePng(bytes);
        case PictureFormat::Jpeg: return decodeJpeg(bytes);
        case PictureFormat::Unknown: break;
    }
    return std::nullopt;
}

std::optional<Bitmap> decodeJpeg(std::span<const uint8_t> bytes, int minWidth, int minHeight) {
    if (bytes.empty()) return std::nullopt;
    Bitmap bitmap;
    BitmapTarget target;
    target.rows = bitmapRows;
    target.minWidth = static_cast<unsigned>(std::max(0, minWidth));
    target.minHeight = static_cast<unsigned>(std::max(0, minHeight));
    target.bitmap = &bitmap;
    if (!decodeJpegInto(bytes.data(), bytes.size(), &target)) return std::nullopt;
    return bitmap;
}

std::optional<Bitmap> decodePng(std::span<const uint8_t> bytes) {
    cairo_surface_t* surface = pngSurface(bytes);
    if (surface == nullptr) return std::nullopt;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    Bitmap bitmap{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.pixels.data() + static_cast<std::size_t>(y) * w, rows + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(w) * 4);
    cairo_surface_destroy(surface);
    return bitmap;
}

bool pngDecodes(std::span<const uint8_t> bytes) {
    if (pictureFormat(bytes) != PictureFormat::Png) return false;
    PngCheck check;
    check.start = pngCheckStart;
    check.row = pngCheckRow;
    return readPngRows(bytes, &check);
}

cairo_surface_t* decodePictureSurface(std::span<const uint8_t> bytes, int minWidth, int minHeight) {
    switch (pictureFormat(bytes)) {
        case PictureFormat::Png: {
            const auto size = pictureSize(bytes);
            const auto block = [](int side, int least) {
                return blockCovering(static_cast<unsigned>(side), static_cast<unsigned>(std::max(0, least)));
            };
            const unsigned across = size ? block(size->first, minWidth) : 1;
            const unsigned down = size ? block(size->second, minHeight) : 1;
            if (across < 2 && down < 2) return pngSurface(bytes);
            PngReduce reduce;
            reduce.start = pngReduceStart;
            reduce.row = pngReduceRow;
            reduce.across = across;
            reduce.down = down;
            const bool read = readPngRows(bytes, &reduce);
            if (read && cairo_surface_status(reduce.surface) == CAIRO_STATUS_SUCCESS) {
                cairo_surface_mark_dirty(reduce.surface);
                return reduce.surface;
            }
            if (reduce.surface != nullptr) cairo_surface_destroy(reduce.surface);
            return reduce.interlaced ? pngSurface(bytes) : nullptr;
        }
        case PictureFormat::Jpeg: {
            SurfaceTarget target;
            target.rows = surfaceRows;
            return decodeJpegSurface(bytes, target, minWidth, minHeight);
        }
        case PictureFormat::Unknown: break;
    }
    return nullptr;
}

cairo_surface_t* decodeJpegUpright(std::span<const uint8_t> bytes, int orientation, int minWidth, int minHeight) {
    if (orientation < 2 || orientation > 8) return decodePictureSurface(bytes, minWidth, minHeight);
    if (pictureFormat(bytes) != PictureFormat::Jpeg) return nullptr;
    if (orientation >= 5) std::swap(minWidth, minHeight);
    UprightTarget target;
    target.rows = uprightRows;
    target.placeRow = placeUprightRow;
    target.orientation = orientation;
    return decodeJpegSurface(bytes, target, minWidth, minHeight);
}

int exifOrientation(std::span<const uint8_t> jpeg) {
    if (pictureFormat(jpeg) != PictureFormat::Jpeg) return 1;
    ExifData* data = exif_data_new();
    if (data == nullptr) return 1;
    // Read the block as stored: no repairs that could invent or change a tag.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, jpeg.data(), static_cast<unsigned>(std::min<std::size_t>(jpeg.size(), 0xFFFFFFFFu)));
    int orientation = 1;
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data != nullptr &&
        entry->size >= 2) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
        if (value >= 1 && value <= 8) orientation = value;
    }
    exif_data_unref(data);
    return orientation;
}

Bitmap orientBitmap(const Bitmap& stored, int orientation) {
    if (orientation < 2 || orientation > 8 || stored.width < 1 || stored.height < 1) return stored;
    const int w = stored.width, h = stored.height;
    const bool swap = orientation >= 5;
    Bitmap out{swap ? h : w, swap ? w : h, std::vector<uint32_t>(stored.pixels.size())};
    const uint32_t* in = stored.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        uint32_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;                  // mirrored
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // turned half
                case 4: sy = h - 1 - y; break;                  // mirrored upside down
                case 5: sx = y; sy = x; break;                  // transposed
                case 6: sx = y; sy = h - 1 - x; break;          // turned a quarter clockwise
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // transversed
                case 8: sx = w - 1 - y; sy = x; break;          // turned a quarter anticlockwise
            }
            row[x] = in[static_cast<std::size_t>(sy) * w + sx];
        }
    }
    return out;
}

fnd::Bytes exifBlock(const ExifFacts& facts) {
    ExifData* data = exif_data_new();
    if (data == nullptr) return {};
    exif_data_set_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    exif_data_fix(data);
    setShort(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION, facts.orientation);
    setText(data, EXIF_IFD_0, EXIF_TAG_MAKE, facts.make);
    setText(data, EXIF_IFD_0, EXIF_TAG_MODEL, facts.model);
    setText(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME, facts.dateTime);
    setText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, facts.dateTime);
    if (facts.pixelWidth > 0) setLongOrShort(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, facts.pixelWidth);
    if (facts.pixelHeight > 0) setLongOrShort(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, facts.pixelHeight);
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &saved, &size);
    fnd::Bytes block;
    if (saved != nullptr) block.assign(saved, saved + size);
    std::free(saved);
    exif_data_unref(data);
    // An APP1 segment holds at most 65533 bytes of payload.
    if (block.size() < 6 || block.size() > 65533 || std::memcmp(block.data(), "Exif\0\0", 6) != 0) return {};
    return block;
}

std::optional<fnd::Bytes> encodeJpeg(const Bitmap& bitmap, int quality, std::span<const uint8_t> exif) {
    if (bitmap.width < 1 || bitmap.height < 1 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height ||
        bitmap.width > 65500 || bitmap.height > 65500 || exif.size() > 65533)
        return std::nullopt;
    fnd::Bytes out;
    StoredRows stored{reinterpret_cast<const unsigned char*>(bitmap.pixels.data()),
                      static_cast<std::size_t>(bitmap.width) * 4};
    if (!encodeJpegInto({storedRow, &stored}, bitmap.width, bitmap.height, std::clamp(quality, 1, 100), exif.data(),
                        exif.size(), &out))
        return std::nullopt;
    return out;
}

std::optional<fnd::Bytes> encodeJpeg(const unsigned char* data, int width, int height, int stride, int quality) {
    if (data == nullptr || width < 1 || height < 1 || width > 65500 || height > 65500 || stride < width * 4)
        return std::nullopt;
    fnd::Bytes out;
    StoredRows stored{data, static_cast<std::size_t>(stride)};
    if (!encodeJpegInto({storedRow, &stored}, width, height, std::clamp(quality, 1, 100), nullptr, 0, &out))
        return std::nullopt;
    return out;
}

namespace {

// One band of a picture drawn band by band, drawn when the encoder first reads one of its rows.
struct DrawnRows {
    const std::function<void(int, int, uint32_t*)>* draw;
    int width;
    int height;
    int bandRows;
    int first;   // the band's first row; -1 before the first band
    std::vector<uint32_t> band;
};

const unsigned char* drawnRow(void* context, int y) {
    auto* rows = static_cast<DrawnRows*>(context);
    if (rows->first < 0 || y < rows->first || y >= rows->first + rows->bandRows) {
        rows->first = y - y % rows->bandRows;
        (*rows->draw)(rows->first, std::min(rows->bandRows, rows->height - rows->first), rows->band.data());
    }
    return reinterpret_cast<const unsigned char*>(rows->band.data() +
                                                  static_cast<std::size_t>(y - rows->first) * rows->width);
}

}  // namespace

std::optional<fnd::Bytes> encodeJpegBands(int width, int height, int bandRows, int quality,
                                          std::span<const uint8_t> exif,
                                          const std::function<void(int firstRow, int rows, uint32_t* band)>& drawRows) {
    if (width < 1 || height < 1 || width > 65500 || height > 65500 || exif.size() > 65533 || !drawRows) return std::nullopt;
    bandRows = std::clamp(bandRows, 1, height);
    DrawnRows rows{&drawRows, width, height, bandRows, -1,
                   std::vector<uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(bandRows))};
    fnd::Bytes out;
    if (!encodeJpegInto({drawnRow, &rows}, width, height, std::clamp(quality, 1, 100), exif.data(), exif.size(), &out))
        return std::nullopt;
    return out;
}

namespace {

// Screenshots favour speed: the "up" filter and a fast zlib level; the picture
// is cut into bands of rows that are filtered and compressed on several threads at
// once, each band a run of deflate blocks ending on a byte boundary (a sync
// flush), so the bands joined make one zlib stream. Pictures stay ordinary PNGs.
constexpr int kZlibLevel = 1;
// A small match-finder hash (4,096 entries): it stays in the cache, and zlib's
// sliding of the window, which rewrites the whole hash every 32 KB, costs
// little; on screenshots it compresses as well as the default, in half the time.
constexpr int kMemLevel = 5;
constexpr int kMinRowsPerBand = 96;
constexpr int kMaxBands = 8;

// The cores this process may run on (a pinned process gets no more threads than cores).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

bool isOpaque(const unsigned char* data, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        uint32_t all = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x) all &= row[x];
        if ((all >> 24) != 0xFF) return false;
    }
    return true;
}

// A premultiplied pixel with the premultiplication undone as Cairo's own writer does.
uint32_t straightAlpha(uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 0xFF) return p;
    if (a == 0) return 0;
    const unsigned r = (((p >> 16) & 0xFF) * 255 + a / 2) / a, g = (((p >> 8) & 0xFF) * 255 + a / 2) / a,
                   b = ((p & 0xFF) * 255 + a / 2) / a;
    return a << 24 | r << 16 | g << 8 | b;
}

// One row of the surface as PNG samples, "up"-filtered against the row above
// (none for the picture's first row): RGB when opaque, else RGBA with straight alpha.
void filterRow(const uint32_t* row, const uint32_t* above, int width, bool opaque, unsigned char* o) {
    *o++ = 2;  // PNG filter type "up"
    if (opaque) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x], q = above ? above[x] : 0;
            o[0] = static_cast<unsigned char>((p >> 16) - (q >> 16));
            o[1] = static_cast<unsigned char>((p >> 8) - (q >> 8));
            o[2] = static_cast<unsigned char>(p - q);
            o += 3;
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const uint32_t p = straightAlpha(row[x]), q = above ? straightAlpha(above[x]) : 0;
        o[0] = static_cast<unsigned char>((p >> 16) - (q >> 16));
        o[1] = static_cast<unsigned char>((p >> 8) - (q >> 8));
        o[2] = static_cast<unsigned char>(p - q);
        o[3] = static_cast<unsigned char>((p >> 24) - (q >> 24));
        o += 4;
    }
}

struct Band {
    int firstRow = 0, endRow = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> deflated;
    std::size_t deflatedSize = 0;
    uLong adler = 1;
    uLong length = 0;  // filtered bytes
    bool ok = false;
};

// Filters the band's rows a few at a time (the pieces stay in the cache) and
// deflates them raw into one buffer.
void compressBand(const unsigned char* data, int width, int stride, bool opaque, Band& band) {
    const std::size_t lineBytes = static_cast<std::size_t>(width) * (opaque ? 3 : 4) + 1;
    const int rows = band.endRow - band.firstRow;
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, (64 * 1024) / lineBytes));
    const auto piece = std::make_unique_for_overwrite<unsigned char[]>(lineBytes * static_cast<std::size_t>(rowsPerPiece));
    auto rowAt = [&](int y) { return reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride); };

    z_stream z{};
    if (deflateInit2(&z, kZlibLevel, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) return;
    band.length = static_cast<uLong>(lineBytes * static_cast<std::size_t>(rows));
    const std::size_t capacity = deflateBound(&z, band.length) + 16;
    band.deflated = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    z.next_out = band.deflated.get();
    z.avail_out = static_cast<uInt>(capacity);
    bool ok = true;
    for (int y = band.firstRow; ok && y < band.endRow; y += rowsPerPiece) {
        const int end = std::min(band.endRow, y + rowsPerPiece);
        unsigned char* o = piece.get();
        for (int r = y; r < end; ++r, o += lineBytes) filterRow(rowAt(r), r > 0 ? rowAt(r - 1) : nullptr, width, opaque, o);
        const auto filtered = static_cast<uInt>(o - piece.get());
        band.adler = adler32(band.adler, piece.get(), filtered);
        z.next_in = piece.get();
        z.avail_in = filtered;
        const bool final = end == band.endRow;
        const int rc = deflate(&z, !final ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = z.avail_in == 0 && (final && band.last ? rc == Z_STREAM_END : rc == Z_OK);
    }
    band.ok = ok;
    band.deflatedSize = z.total_out;
    deflateEnd(&z);
}

void putUint32(fnd::Bytes& out, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.insert(out.end(), b, b + 4);
}

// Appends a chunk whose type and data were already placed at `start` (after the
// length's 4 bytes): fills in the length and appends the CRC.
void closeChunk(fnd::Bytes& out, std::size_t start) {
    const std::size_t dataLength = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<unsigned char>(dataLength >> (24 - 8 * i));
    putUint32(out, static_cast<uint32_t>(crc32(0L, out.data() + start + 4, static_cast<uInt>(dataLength + 4))));
}

void openChunk(fnd::Bytes& out, const char* type) {
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), type, type + 4);
}

}  // namespace

fnd::Bytes encodePng(const unsigned char* data, int width, int height, int stride) {
    if (!data || width <= 0 || height <= 0 || stride < width * 4) return {};
    const bool opaque = isOpaque(data, width, height, stride);
    const int threads = std::clamp(usableCores(), 1, kMaxBands);
    const int count = std::clamp(height / kMinRowsPerBand, 1, threads);
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bands[i].firstRow = static_cast<int>(static_cast<long>(height) * i / count);
        bands[i].endRow = static_cast<int>(static_cast<long>(height) * (i + 1) / count);
        bands[i].last = i == count - 1;
    }
    {
        std::vector<std::jthread> workers;
        for (int i = 1; i < count; ++i) {
            try {
                workers.emplace_back([&, i] { compressBand(data, width, stride, opaque, bands[i]); });
            } catch (const std::system_error&) {
                compressBand(data, width, stride, opaque, bands[i]);  // no thread to be had: do it here
            }
        }
        compressBand(data, width, stride, opaque, bands[0]);
    }

    std::size_t deflated = 0;
    for (const Band& band : bands) {
        if (!band.ok) return {};
        deflated += band.deflatedSize;
    }
    // A single IDAT chunk holds at most 2^31 - 1 bytes; a screenshot is far below.
    if (deflated + 6 > 0x7FFFFFFFu) return {};
    fnd::Bytes out;
    out.reserve(deflated + 64);
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);

    std::size_t chunk = out.size();
    openChunk(out, "IHDR");
    putUint32(out, static_cast<uint32_t>(width));
    putUint32(out, static_cast<uint32_t>(height));
    const unsigned char header[5] = {8, static_cast<unsigned char>(opaque ? 2 : 6), 0, 0, 0};  // depth, colour, methods
    out.insert(out.end(), header, header + 5);
    closeChunk(out, chunk);

    chunk = out.size();
    openChunk(out, "IDAT");
    out.push_back(0x78);  // deflate, 32 KB window
    out.push_back(0x01);  // the fastest level; the check bits make 0x7801 a multiple of 31
    uLong adler = 1;
    for (const Band& band : bands) {
        out.insert(out.end(), band.deflated.get(), band.deflated.get() + band.deflatedSize);
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    putUint32(out, static_cast<uint32_t>(adler));
    closeChunk(out, chunk);

    chunk = out.size();
    openChunk(out, "IEND");
    closeChunk(out, chunk);
    return out;
}

std::optional<fnd::Bytes> encodePng(const Bitmap& bitmap) {
    if (bitmap.width < 1 || bitmap.height < 1 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height)
        return std::nullopt;
    fnd::Bytes png = encodePng(reinterpret_cast<const unsigned char*>(bitmap.pixels.data()), bitmap.width,
                               bitmap.height, bitmap.width * 4);
    if (png.empty()) return std::nullopt;
    return png;
}

}  // namespace device
