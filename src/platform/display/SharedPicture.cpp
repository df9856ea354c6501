/*
 * Puts frame pixels on an X11 window through a shared memory segment that the server attaches.
 * make builds the XImage, gets, maps and attaches the segment, and returns null when any step
 * fails. The half-built picture it then drops is torn down by the destructor, which undoes each
 * stage by its own flag or pointer. put copies one rectangle into the segment and asks the server
 * to draw it. Without X11 support, make always returns null.
 */
#include "platform/display/SharedPicture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

// Last: Xlib's macros (None, Status, ...) must not meet the headers above.
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gdk/gdkx.h>
#endif

namespace display {

#ifdef GDK_WINDOWING_X11

// Each part is set only once its step succeeds, and the destructor checks each one.
struct SharedPicture::Native {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
};

SharedPicture::SharedPicture(GdkWindow* window, int width, int height)
    : window_(window), width_(width), height_(height), native_(std::make_unique<Native>()) {}

std::unique_ptr<SharedPicture> SharedPicture::make(GdkWindow* window, int width, int height) {
    if (!window || !GDK_IS_X11_WINDOW(window) || width <= 0 || height <= 0) return nullptr;
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    ::Display* display = GDK_WINDOW_XDISPLAY(window);
    if (!XShmQueryExtension(display)) return nullptr;
    std::unique_ptr<SharedPicture> picture(new SharedPicture(window, width, height));
    Native& n = *picture->native_;
    n.image = XShmCreateImage(display, GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)), 24, ZPixmap, nullptr,
                              &n.segment, unsigned(width), unsigned(height));
    // put copies 4 bytes a pixel, so only a 32-bit layout is taken.
    if (!n.image || n.image->bits_per_pixel != 32) return nullptr;
    // Sized by the image's own row length, which may exceed width × 4.
    n.segment.shmid = shmget(IPC_PRIVATE, std::size_t(n.image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
    if (n.segment.shmid < 0) return nullptr;
    void* memory = shmat(n.segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(n.segment.shmid, IPC_RMID, nullptr);
        n.segment.shmid = -1;
        return nullptr;
    }
    // Xlib's image and the segment record point at the same memory.
    n.segment.shmaddr = n.image->data = static_cast<char*>(memory);
    n.segment.readOnly = False;
    // A server that cannot reach our memory (another machine's) refuses the attach with
    // an error; it comes back with the round trip.
    gdk_x11_display_error_trap_push(gdkDisplay);
    XShmAttach(display, &n.segment);
    // The round trip makes a refused attach show up in this trap rather than later.
    XSync(display, False);
    n.attached = gdk_x11_display_error_trap_pop(gdkDisplay) == 0;
    // The segment goes once both sides have let go of it, also if we end abruptly.
    shmctl(n.segment.shmid, IPC_RMID, nullptr);
    if (!n.attached) return nullptr;
    return picture;
}

SharedPicture::~SharedPicture() {
    Native& n = *native_;
    if (n.attached) {
        ::Display* display = GDK_WINDOW_XDISPLAY(window_);
        // Detached with a round trip, so the server is done with the segment before shmdt unmaps
        // it.
        XShmDetach(display, &n.segment);
        XSync(display, False);
    }
    if (n.image) {
        // Cleared so XDestroyImage does not free the shared memory as its own.
        n.image->data = nullptr;   // the segment's, not Xlib's to free
        XDestroyImage(n.image);
    }
    if (n.segment.shmaddr) shmdt(n.segment.shmaddr);
}

void SharedPicture::put(const unsigned char* pixels, int stride, int x, int y, int w, int h, int dx, int dy, void* gc) {
    Native& n = *native_;
    // A rectangle not wholly inside the picture is dropped without drawing.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return;
    const std::size_t bytes = std::size_t(w) * 4;
    // Rows are copied at the same (x, y) in both pictures; a 64-pixel-wide tile moves 256 bytes a
    // row.
    for (int row = y; row < y + h; ++row)
        std::memcpy(n.image->data + std::size_t(row) * std::size_t(n.image->bytes_per_line) + std::size_t(x) * 4,
                    pixels + std::size_t(row) * std::size_t(stride) + std::size_t(x) * 4, bytes);
    // The last False asks for no completion event.
    XShmPutImage(GDK_WINDOW_XDISPLAY(window_), GDK_WINDOW_XID(window_), static_cast<GC>(gc), n.image, x, y, x + dx,
                 y + dy, unsigned(w), unsigned(h), False);
}

#else

struct SharedPicture::Native {};
SharedPicture::SharedPicture(GdkWindow* window, int width, int height) : window_(window), width_(width), height_(height) {}
// Without X11 there is never a shared picture, so callers need another path.
std::unique_ptr<SharedPicture> SharedPicture::make(GdkWindow*, int, int) { return nullptr; }
SharedPicture::~SharedPicture() = default;
void SharedPicture::put(const unsigned char*, int, int, int, int, int, int, int, void*) {}

#endif

}  // namespace display
