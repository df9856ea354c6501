#pragma once
// A decoded picture (PNG or JPEG) kept as premultiplied 32-bit ARGB pixels in a
// Cairo image surface that the picture owns and the painter draws from directly.
// Its size is in points: pixels divided by its scale ("@2x" files have scale 2).
// A resizable copy carries cap insets: the caps keep their size when the
// picture is drawn larger and the middle stretches.
//
// A JPEG is turned upright by its EXIF orientation when it is decoded, unless the
// caller keeps the stored layout (Orientation::Ignore); pictures made here carry
// no orientation of their own.

#include "platform/foundation/Bytes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {
struct Bitmap;
}

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// What decoding does with a JPEG's EXIF orientation.
enum class Orientation { Apply, Ignore };

class Image {
public:
    // Looks the name up in the image folders (resources/images, then the
    // generated stand-ins), with or without extension; "@2x" variants are
    // preferred. Found pictures are kept, so a name is decoded once. Large ones
    // (a screenful) are decoded when first drawn and kept only while in use.
    static std::shared_ptr<Image> named(const std::string& name);
    // Decodes PNG or JPEG bytes; none for anything else, broken data, or a picture
    // whose header gives more than maxPixels() pixels (nothing is decoded then). A large
    // JPEG (a photo) is read only as far as its header: it is decoded when first drawn,
    // at about the size drawn, and whole only for a use that needs every pixel. So is a
    // PNG whose pixels alone would pass the bound on decoded pictures (below), once read
    // through to check that it decodes, nothing of it kept.
    static std::shared_ptr<Image> fromData(const fnd::Bytes& data, double scale = 1,
                                           Orientation orientation = Orientation::Apply);
    static std::shared_ptr<Image> fromFile(const std::string& path, Orientation orientation = Orientation::Apply);
    // Takes the pixels of a decoded or drawn bitmap; none for an empty one.
    static std::shared_ptr<Image> fromBitmap(device::Bitmap&& bitmap, double scale = 1);
    // A picture of one colour, `size` points at `scale`.
    static std::shared_ptr<Image> filled(const Color& color, Size size, double scale = 2);

    // Folders searched by named(), first match wins; the app adds its bundle here.
    static void addSearchDirectory(const std::string& directory);
    static std::vector<std::string> searchDirectories();
    static void clearNamedCache();
    // The most pixels a picture may have: the "MaxPicturePixels" setting, else 4096 x 4096.
    static std::int64_t maxPixels();

    // Pictures decoded from bytes (fromData, fromFile, named) keep their bytes and share
    // one bound on the memory their pixels take, wherever they are held (the picture
    // cache, views): past it, the least recently drawn let their pixels go at the next
    // turn of the main loop and are decoded again when next drawn. Pictures drawn since
    // the last such trim (in sight) keep theirs; when they alone pass the bound, those
    // drawn smaller than they are are decoded again at the size drawn, as large photos
    // are (a PNG, which decodes only whole, is brought to that size from the pixels it
    // has). The picture drawn last keeps its pixels, however big. Pictures made by
    // drawing are not counted.
    static constexpr std::size_t kDefaultDecodedBudget = std::size_t{256} << 20;
    static std::size_t decodedBytes();
    // How many times pictures' bytes have been decoded (whole or smaller) in this run; and
    // how many of those the calling thread did.
    static std::uint64_t decodings();
    static std::uint64_t decodingsOnThisThread();
    static void setDecodedBudget(std::size_t bytes);

    Size size() const { return Size{pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    // The whole picture drawn stretched into a new bitmap of `size` points at
    // `scale` (the aspect ratio is not kept); none for an empty or unusable size.
    std::shared_ptr<Image> redrawn(Size size, double scale = 1) const;

    // JPEG of quality round(quality × 100), kept within 1-100; transparent parts come
    // out black; no orientation tag. None when the encoder fails.
    std::optional<fnd::Bytes> jpegData(double quality) const;
    std::optional<fnd::Bytes> pngData() const;

    // A new scale-1 picture of this one's pixel size: this picture at the origin,
    // `mask` stretched over `rect` (pixels) and laid over it with normal blending.
    std::shared_ptr<Image> overlaid(const Image& mask, const Rect& rect) const;
    // The part of the bitmap inside `pixelRect` (widened to whole pixels), as a
    // scale-1 picture; none when it does not meet the picture.
    std::shared_ptr<Image> cropped(const Rect& pixelRect) const;

    // A copy that stretches between the caps (in points) when drawn larger.
    std::shared_ptr<Image> resizableImage(const EdgeInsets& capInsets) const;
    const std::optional<EdgeInsets>& capInsets() const { return capInsets_; }
    bool isResizable() const { return capInsets_.has_value(); }

    // The colour of one pixel (unpremultiplied); clear outside the picture.
    Color colorAt(int px, int py) const;

    // Premultiplied ARGB32 rows, `pixelWidth() * 4` bytes each.
    const uint32_t* pixels() const;
    // The ARGB32 image surface holding the pixels, for the painter (not to be drawn into).
    // A picture waiting to be drawn is decoded now; one that then fails to decode is clear.
    cairo_surface_t* surface() const;
    // A new reference to pixels of the whole picture for drawing it `pixelWidth` x
    // `pixelHeight` device pixels: its decoded pixels, or for a large JPEG or a PNG past
    // the bound not decoded whole, a decoding at about that size (a JPEG at the smallest
    // eighth of its size that covers it, a PNG at the largest whole-number fraction each
    // way that does), kept for later drawings and counted in the bound. Null when there
    // are none; the caller destroys it.
    cairo_surface_t* surfaceForDrawing(double pixelWidth, double pixelHeight) const;
    // Where an unturned rect lands on the device's pixel grid, in 64ths of a device pixel:
    // how far into the first pixel column and row it starts (0-63), and its width and
    // height. A rect on whole device pixels starts at 0, 0 and is a multiple of 64 each way.
    struct DevicePlacement {
        static constexpr int kSteps = 64;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        bool onWholePixels() const { return x == 0 && y == 0 && width % kSteps == 0 && height % kSteps == 0; }
        // The device pixels the rect touches, each way.
        int pixelWidth() const { return (x + width + kSteps - 1) / kSteps; }
        int pixelHeight() const { return (y + height + kSteps - 1) / kSteps; }
        bool operator==(const DevicePlacement&) const = default;
    };
    // A new reference to pixels of the whole picture already drawn over `placement`, for a
    // large named picture (a screenful: launch, intro and guide pictures) not decoded whole:
    // `placement.pixelWidth()` x `pixelHeight()` device pixels, to be drawn unscaled at the
    // first device pixel the rect touches, clipped to the rect. Every pixel the rect
    // touches holds the picture as the painter samples it there, those the rect covers in
    // part too (the clip covers them in part). Such a drawing is made once and kept, in
    // memory (counted in the bound) and under the app's caches folder, where later runs
    // take it instead of decoding and scaling the picture again; a kept drawing serves only
    // while its picture file keeps its size and modification time. Null for other pictures
    // (they are drawn through surfaceForDrawing), and where a drawing of the same size made
    // for another place this run serves instead (surfaceDrawnElsewhere): a picture that moves
    // by fractions of a pixel, as in a scroll, is not drawn ahead at each place.
    cairo_surface_t* surfaceDrawnAt(const DevicePlacement& placement) const;
    // For a large named picture not decoded whole, drawn where no drawing ahead serves (on
    // its way: scrolled, animated): a new reference to its drawing ahead made this run for a
    // place of the same size, `width` x `height` in 64ths of a device pixel, to be laid down
    // moved by what lies between the two places; `drawnAt` tells where it was made. The first
    // such drawing has the whole picture decoded on a worker, so that no frame waits for it:
    // once it is done, the next drawing (a move's next frame) is made from it, or, when none
    // comes soon, the main loop takes it in and has the picture drawn again. Null when the
    // whole is decoded, and when there is no such drawing.
    cairo_surface_t* surfaceDrawnElsewhere(int width, int height, DevicePlacement& drawnAt) const;
    // False while a large named picture or photo waits for its first drawing, and while
    // a picture whose pixels the bound let go waits for its next; a photo drawn from a
    // smaller decoding stays false.
    bool isDecoded() const;

    // Takes the pixels, `pixelWidth * pixelHeight` words, without copying them.
    Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<const std::vector<uint32_t>> pixels);
    // Takes over an ARGB32 image surface (the caller's reference).
    Image(cairo_surface_t* surface, double scale);

    struct Store;

private:
    Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<Store> store);
    // A picture of the given (header) size whose bytes are decoded when first drawn.
    static std::shared_ptr<Image> waitingForDrawing(fnd::Bytes&& data, int pixelWidth, int pixelHeight, double scale);
    static std::shared_ptr<Image> namedFromFile(const std::string& path);
    // A new reference to every pixel; a large photo not decoded whole is decoded for this
    // use alone. Null when there are none.
    cairo_surface_t* wholeSurface() const;

    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    double scale_ = 1;
    std::shared_ptr<Store> store_;   // shared by resizable copies
    std::optional<EdgeInsets> capInsets_;
};

}  // namespace ui
