#pragma once
// A frame's pixels in memory the X server shares (MIT-SHM): the server reads them where
// they lie, so putting a frame costs no copy through the connection. No completion
// event is asked for (it would wake the loop after every frame); instead, before the
// next frame writes into the memory, a round trip makes sure the server is done with
// the last. Main thread.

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
    // Once a frame, before its first put: waits for the server to have read the last
    // frame's pixels.
    void beginFrame();
    // Copies the `w` × `h` pixels at (x, y) of `pixels` (a picture of this size, `stride`
    // bytes a row) in and puts them at (x + dx, y + dy) of the window with `gc`.
    void put(const unsigned char* pixels, int stride, int x, int y, int w, int h, int dx, int dy, void* gc);

private:
    struct Native;
    SharedPicture(GdkWindow* window, int width, int height);

    GdkWindow* window_;
    int width_, height_;
    std::unique_ptr<Native> native_;
    bool pending_ = false;
};

}  // namespace display
