#pragma once
// A frame's pixels in memory the X server shares (MIT-SHM): the server reads them where
// they lie, so putting a frame costs no copy through the connection. Neither a completion
// event (it would wake the loop after every frame) nor a round trip a frame is waited for:
// the server reads the memory when it comes to a put, and a frame writes only the pixels
// its own puts then send, in order. A server still behind by a frame shows those pixels
// as the newer frame has them a moment early, and the newer frame's puts leave them so:
// no pixel is left stale or mixed. Going (a new size, the window gone), the memory is
// let go of only after a round trip. Main thread.

#include <gdk/gdk.h>

#include <memory>

namespace display {

class SharedPicture {
public:
    // A picture of `width` × `height` 32-bit pixels for `window`; none where the server
    // cannot share memory with us (a remote display, no extension, no segment to be had).
    static std::unique_ptr<SharedPicture> make(GdkWindow* window, int width, int height);
    ~SharedPicture();
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Copies the `w` × `h` pixels at (x, y) of `pixels` (a picture of this size, `stride`
    // bytes a row) in and puts them at (x + dx, y + dy) of the window with `gc`.
    void put(const unsigned char* pixels, int stride, int x, int y, int w, int h, int dx, int dy, void* gc);

private:
    struct Native;
    SharedPicture(GdkWindow* window, int width, int height);

    GdkWindow* window_;
    int width_, height_;
    std::unique_ptr<Native> native_;
};

}  // namespace display
