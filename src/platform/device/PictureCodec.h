#pragma once
// Picture files as the camera and the picture toolkit read and write them:
// JPEG through libjpeg, PNG through Cairo (and libpng for a PNG read a row at a time),
// the EXIF block through libexif.
//
// A Bitmap holds premultiplied 32-bit ARGB pixels, row after row (Cairo's
// ARGB32 layout). Decoders return the stored layout; exifOrientation() tells
// how a JPEG's stored pixels must be turned to stand upright, and
// orientBitmap() does that turn.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace device {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

enum class PictureFormat { Unknown, Png, Jpeg };

// The format the bytes start with.
PictureFormat pictureFormat(std::span<const uint8_t> bytes);

// The pixel size a PNG's or a JPEG's header gives (stored layout); nothing is decoded.
std::optional<std::pair<int, int>> pictureSize(std::span<const uint8_t> bytes);

// The stored pixels of a PNG or a JPEG; none for any other or damaged data.
std::optional<Bitmap> decodePicture(std::span<const uint8_t> bytes);
// A JPEG with a least size (stored layout) is decoded at the smallest of eight steps
// (1/8 to the whole) whose pixels still cover it; 0 x 0 decodes the whole.
std::optional<Bitmap> decodeJpeg(std::span<const uint8_t> bytes, int minWidth = 0, int minHeight = 0);
std::optional<Bitmap> decodePng(std::span<const uint8_t> bytes);
// The stored pixels of a PNG or a JPEG decoded straight into a new Cairo ARGB32 image
// surface (premultiplied, rows width * 4 bytes apart); null for any other or damaged
// data. The caller destroys it. A least size reduces a JPEG as decodeJpeg does, and a
// PNG each way by the largest whole number that still covers it: each pixel is the mean
// of the block of pixels it stands for (premultiplied), read a row at a time, so the
// whole is never held. A PNG that no whole number reduces, or an interlaced one, is
// decoded whole.
cairo_surface_t* decodePictureSurface(std::span<const uint8_t> bytes, int minWidth = 0, int minHeight = 0);
// True when every row of the PNG decodes: each is read and let go, nothing is kept.
bool pngDecodes(std::span<const uint8_t> bytes);

// A JPEG's pixels turned upright for an EXIF orientation (as orientBitmap turns them),
// decoded into a new Cairo ARGB32 image surface, each row written straight to its
// place: no second full-size copy. A least size (upright layout) reduces it as
// decodeJpeg does. Orientation 1 (or out of range) decodes as decodePictureSurface.
cairo_surface_t* decodeJpegUpright(std::span<const uint8_t> bytes, int orientation, int minWidth = 0,
                                   int minHeight = 0);

// The EXIF orientation tag of a JPEG (1-8); 1 when there is no EXIF block, no tag,
// a damaged block or a value out of range.
int exifOrientation(std::span<const uint8_t> jpeg);

// The stored pixels turned upright for an EXIF orientation: 2-8 mirror and turn,
// 5-8 swap width and height; 1 and anything else leave the bitmap as it is.
Bitmap orientBitmap(const Bitmap& stored, int orientation);

// Facts written into a camera shot's EXIF block.
struct ExifFacts {
    int orientation = 1;
    std::string make;
    std::string model;
    std::string dateTime;   // "YYYY:MM:DD HH:MM:SS"
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// The EXIF block for an APP1 segment: it starts with "Exif\0\0". Empty on failure.
fnd::Bytes exifBlock(const ExifFacts& facts);

// Baseline JPEG of `quality` (clamped to 1-100); transparent pixels come out as if
// laid on black. With an EXIF block it goes in APP1 right after SOI (no JFIF header).
// None for an empty bitmap or an encoder failure.
std::optional<fnd::Bytes> encodeJpeg(const Bitmap& bitmap, int quality, std::span<const uint8_t> exif = {});
// The same for ARGB32 rows `stride` bytes apart, without an EXIF block.
std::optional<fnd::Bytes> encodeJpeg(const unsigned char* data, int width, int height, int stride, int quality);
// The same as encodeJpeg(Bitmap) for a picture drawn a band of rows at a time, so that
// only one band is held, never the whole picture: `drawRows(firstRow, rows, band)` fills
// `band` with rows [firstRow, firstRow + rows) (`width` words each), top band first;
// a band has at most `bandRows` rows.
std::optional<fnd::Bytes> encodeJpegBands(int width, int height, int bandRows, int quality,
                                          std::span<const uint8_t> exif,
                                          const std::function<void(int firstRow, int rows, uint32_t* band)>& drawRows);
// PNG of premultiplied 32-bit ARGB pixels in native byte order (Cairo's ARGB32):
// RGB when every pixel is opaque, else RGBA with straight alpha. Rows are `stride`
// bytes apart. Bands of rows are compressed on several threads (a fast zlib level:
// screenshots favour speed). Empty bytes for an empty picture.
fnd::Bytes encodePng(const unsigned char* data, int width, int height, int stride);
// The same for a bitmap; none for an empty bitmap or an encoder failure.
std::optional<fnd::Bytes> encodePng(const Bitmap& bitmap);

}  // namespace device
