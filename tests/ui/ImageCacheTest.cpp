/*
 * Tests the shared image cache against a loopback HTTP server, driven by a virtual clock. A
 * picture is fetched once, kept in memory and written to a folder under the app caches directory,
 * and later loads are served from memory or from disk. Requests for one URL share one fetch,
 * failures leave no copy behind, and a disk copy that will not decode is removed and fetched
 * again. Further tests cover the memory limit and its eviction order, how ImageView uses
 * placeholders and cache answers, and disk size accounting. ImageCache::shared() persists across
 * tests, so the fixture clears its memory both before and after each test.
 */
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"

#include "platform/foundation/AppPaths.h"
#include "support/HostilePayloads.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace {

using namespace ui;

// Paints a w×h ARGB32 surface in one opaque colour and returns its PNG encoding as bytes. The
// result serves as a server response body and as a hand-made disk copy.
std::string pngText(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    // The lambda captures nothing, so it converts to cairo's plain write function pointer. The
    // closure argument carries the output string, and each chunk cairo emits is appended to it in
    // order.
    cairo_surface_write_to_png_stream(
        s,
        [](void* c, const unsigned char* d, unsigned n) {
            static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

class ImageCacheTest : public ::testing::Test {
protected:
    ImageCacheTest() {
        ImageCache::shared().clearMemory();
        // Serves a 40×20 PNG under an @2x name. The first test expects it back at scale 2 and
        // 20×10 points, which is the pixel size halved.
        server.on("GET", "/logo@2x.png", [](const kvntest::RecordedRequest&) {
            return kvntest::LoopbackResponse{200, {{"Content-Type", "image/png"}}, pngText(40, 20)};
        });
        // Returns status 200 with a body that is not a picture, so the failure test covers a fetch
        // that succeeds but cannot decode.
        server.on("GET", "/page.html", [](const kvntest::RecordedRequest&) {
            return kvntest::LoopbackResponse{200, {{"Content-Type", "text/html"}}, "<html></html>"};
        });
    }
    // Clears memory again so that pictures loaded here cannot answer another test's load from
    // memory.
    ~ImageCacheTest() override { ImageCache::shared().clearMemory(); }

    // Loads through the cache and waits for the answer.
    std::shared_ptr<Image> load(const std::string& url) {
        bool done = false;
        std::shared_ptr<Image> result;
        // The callback writes to locals by reference, and runUntil below keeps advancing the
        // virtual clock until it has run.
        ImageCache::shared().loadImage(url, [&](std::shared_ptr<Image> image) {
            result = image;
            done = true;
        });
        // Uses EXPECT rather than ASSERT because the helper returns a value. On a timeout the
        // result stays null, and the caller's own checks report the failure.
        EXPECT_TRUE(clock.runUntil([&] { return done; }));
        return result;
    }

    kvntest::TempHome home;
    kvntest::VirtualClock clock;
    kvntest::LoopbackServer server;
};

// Three loads in a row: a download, then a memory hit, then a disk hit after memory is cleared.
// The single server request at the end proves the last two never reached the network.
TEST_F(ImageCacheTest, DownloadsOnceThenServesFromMemoryAndDisk) {
    const std::string url = server.url("/logo@2x.png");
    auto image = load(url);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size{20, 10}));
    EXPECT_TRUE(fnd::AppPaths::fileExists(ImageCache::shared().diskPath(url)));
    EXPECT_EQ(ImageCache::shared().diskPath(url).parent_path(), fnd::AppPaths::caches() / "ImageCache");

    // Identical shared_ptr, not merely an equal picture, so the second load did not decode again.
    EXPECT_EQ(load(url), image) << "memory copy not used";
    ImageCache::shared().clearMemory();
    auto fromDisk = load(url);
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(fromDisk->size(), (Size{20, 10}));
    EXPECT_EQ(server.requests().size(), 1u);
}

// All three loadImage calls are made before the clock runs, so the later two can only join the
// pending download.
TEST_F(ImageCacheTest, RequestsForOneUrlShareTheDownload) {
    const std::string url = server.url("/logo@2x.png");
    int answers = 0;
    for (int i = 0; i < 3; ++i)
        ImageCache::shared().loadImage(url, [&](std::shared_ptr<Image> image) { answers += image ? 1 : 100; });
    EXPECT_EQ(ImageCache::shared().pendingCount(), 1u);
    ASSERT_TRUE(clock.runUntil([&] { return answers >= 3; }));
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Covers a 404, a body that is not a picture, a malformed URL, an empty string and a loopback port
// other than the server's. Each must answer null and leave nothing in memory or on disk.
TEST_F(ImageCacheTest, FailuresGiveNoneAndAreNotKept) {
    for (const std::string& url : {server.url("/missing.png"), server.url("/page.html"), std::string("not a url"),
                                   std::string(""), std::string("http://127.0.0.1:1/x.png")}) {
        EXPECT_FALSE(load(url)) << url;
        EXPECT_FALSE(ImageCache::shared().imageFromMemory(url)) << url;
        EXPECT_FALSE(fnd::AppPaths::fileExists(ImageCache::shared().diskPath(url))) << url;
    }
    // Loading a URL that just failed must reach the server again, so a failure is not remembered.
    const auto before = server.requests().size();
    EXPECT_FALSE(load(server.url("/missing.png")));
    EXPECT_EQ(server.requests().size(), before + 1) << "a failure is tried again";
}

// Puts garbage at the exact disk path before the first load. The load must reject it, fetch once,
// and replace it with the downloaded bytes.
TEST_F(ImageCacheTest, BrokenDiskCopyIsFetchedAgain) {
    const std::string url = server.url("/logo@2x.png");
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(ImageCache::shared().diskPath(url), "not a picture"));
    auto image = load(url);
    ASSERT_TRUE(image);
    EXPECT_EQ(server.requests().size(), 1u);
    ImageCache::shared().clearMemory();
    // Reads from disk only, so this passes only if the fetched copy overwrote the garbage.
    EXPECT_TRUE(ImageCache::shared().imageFromDisk(url)) << "good copy not written back";
}

// Disk copies are decoded on a worker; one that is refused (a progressive JPEG of
// endless scans) leaves the cache and the picture is fetched again.
TEST_F(ImageCacheTest, DiskCopiesAreDecodedOffTheMainLoopAndARefusedOneIsRemoved) {
    const std::string good = pngText(8, 6), hostile = kvntest::progressiveJpeg(16, 16, 11);
    // Each case gives the path, the bytes planted on disk, whether a picture is expected and the
    // file contents expected afterwards (nullopt means the file is gone). The server has no route
    // for /kept.png, so an answer there can only come from disk.
    const struct { std::string path, stored; bool answered; std::optional<std::string> kept; } cases[] = {
        {"/kept.png", good, true, good},                      // served from disk, no request
        {"/logo@2x.png", hostile, true, pngText(40, 20)},     // fetched again, the good copy stored
        {"/missing.png", hostile, false, std::nullopt},       // nothing to fetch: no copy left
    };
    for (const auto& c : cases) {
        const std::string url = server.url(c.path);
        const auto disk = ImageCache::shared().diskPath(url);
        ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(disk, c.stored));
        const auto before = server.requests().size();
        bool done = false;
        std::shared_ptr<Image> answer;
        ImageCache::shared().loadImage(url, [&](std::shared_ptr<Image> image) {
            answer = image;
            done = true;
        });
        // Checked right after loadImage returns and before any clock step. A synchronous decode,
        // even of the good copy, would already have set done.
        EXPECT_FALSE(done) << c.path << ": decoded on the main loop";
        ASSERT_TRUE(clock.runUntil([&] { return done; })) << c.path;
        EXPECT_EQ(answer != nullptr, c.answered) << c.path;
        EXPECT_EQ(fnd::AppPaths::readFile(disk), c.kept) << c.path;
        // A good copy costs no request. A hostile copy costs exactly one, including for
        // /missing.png, whose fetch fails and leaves the copy deleted.
        EXPECT_EQ(server.requests().size() - before, c.stored == good ? 0u : 1u) << c.path;
    }
}

// The cache counts what its pictures hold beside the shared bound on decoded pixels,
// which governs their pixels already: the bytes they keep to decode them again. A big
// picture counted at its full pixel size would push the others out, to be read from disk
// and decoded again.
TEST_F(ImageCacheTest, MemoryLimitCountsWhatThePicturesHoldBesideTheBoundAndDropsTheOldest) {
    ImageCache& cache = ImageCache::shared();
    const std::string png = pngText(512, 512);   // a MiB of pixels in a few kB
    const fnd::Bytes data(png.begin(), png.end());
    // 512×512×4 is 1,048,576 decoded bytes, more than eight times the PNG size. A limit of two PNG
    // sizes is therefore far below one picture counted by its pixels.
    ASSERT_LT(data.size() * 8, std::size_t{512 * 512 * 4});
    // Sets the limit so that exactly two of these pictures fit when they are counted by their
    // stored bytes.
    cache.setMemoryLimit(2 * data.size());
    // The keys are never fetched. storeImageData decodes the given bytes and files them under the
    // URL in memory and on disk.
    ASSERT_TRUE(cache.storeImageData("http://a/1.png", data));
    ASSERT_TRUE(cache.storeImageData("http://a/2.png", data));
    EXPECT_TRUE(cache.imageFromMemory("http://a/1.png")) << "counted at its full pixel size";
    // The cache counts the stored bytes, not the decoded pixels: two pictures at data.size() each.
    EXPECT_EQ(cache.memoryBytes(), 2 * data.size());
    // A third picture raises the total to three sizes. The oldest (1.png) goes, bringing the total
    // back to two sizes.
    ASSERT_TRUE(cache.storeImageData("http://a/3.png", data));
    EXPECT_FALSE(cache.imageFromMemory("http://a/1.png"));
    EXPECT_TRUE(cache.imageFromMemory("http://a/3.png"));
    EXPECT_EQ(cache.memoryBytes(), 2 * data.size());
    EXPECT_TRUE(cache.imageFromDisk("http://a/1.png")) << "disk copy kept";
    // Three bytes that do not decode are refused and stored nowhere.
    EXPECT_FALSE(cache.storeImageData("http://a/4.png", fnd::Bytes{1, 2, 3}));
    // Restores a 64 MiB limit because the shared cache outlives this test and the fixture only
    // clears memory.
    cache.setMemoryLimit(64u << 20);
}

TEST_F(ImageCacheTest, ImageViewKeepsThePlaceholderUnlessTheDownloadSucceeds) {
    auto placeholder = Image::named("placeholder");
    ASSERT_TRUE(placeholder);

    auto failing = ImageView::create(Rect::make(0, 0, 50, 50));
    bool failed = false;
    failing->setImageWithURL(server.url("/missing.png"), placeholder,
                             [&](std::shared_ptr<Image> image) { failed = !image; });
    // The placeholder is set synchronously, before the clock has run.
    EXPECT_EQ(failing->image(), placeholder) << "placeholder not shown at once";
    ASSERT_TRUE(clock.runUntil([&] { return failed; }));
    // After the failed download the view still shows the placeholder rather than nothing.
    EXPECT_EQ(failing->image(), placeholder);

    auto loading = ImageView::create(Rect::make(0, 0, 50, 50));
    loading->setImageWithURL(server.url("/logo@2x.png"), placeholder);
    EXPECT_EQ(loading->image(), placeholder);
    // Waits until the view swaps the placeholder for the downloaded picture.
    ASSERT_TRUE(clock.runUntil([&] { return loading->image() != placeholder; }));
    ASSERT_TRUE(loading->image());
    EXPECT_EQ(loading->image()->size(), (Size{20, 10}));

    // From memory the picture shows at once.
    auto again = ImageView::create();
    again->setImageWithURL(server.url("/logo@2x.png"), placeholder);
    // No clock step here: the same object that the earlier view received comes straight from
    // memory.
    EXPECT_EQ(again->image(), loading->image());
}

TEST_F(ImageCacheTest, LaterPictureWinsOverALoadStillRunning) {
    auto view = ImageView::create();
    auto mine = Image::filled(Color::red(), Size{5, 5});
    bool answered = false;
    // With a null placeholder the view stays empty until the answer arrives.
    view->setImageWithURL(server.url("/logo@2x.png"), nullptr, [&](std::shared_ptr<Image>) { answered = true; });
    EXPECT_FALSE(view->image());
    // An explicit picture set while the download is running must survive the download's arrival.
    // The completion callback still fires, and that is what the wait below watches.
    view->setImage(mine);
    ASSERT_TRUE(clock.runUntil([&] { return answered; }));
    EXPECT_EQ(view->image(), mine);

    // A view gone before the answer is left alone.
    bool answered2 = false;
    // Clears memory so the next load cannot be answered from memory and goes through the loader.
    ImageCache::shared().clearMemory();
    {
        // The view is destroyed at the end of this scope while its request is still running. The
        // callback must still be reached without touching the dead view.
        auto gone = ImageView::create();
        gone->setImageWithURL(server.url("/page.html"), nullptr, [&](std::shared_ptr<Image>) { answered2 = true; });
    }
    EXPECT_TRUE(clock.runUntil([&] { return answered2; }));
}

}  // namespace

namespace {

TEST_F(ImageCacheTest, DiskSizeCountsTheStoredCopies) {
    // Nothing has been stored yet in this test, so the size is zero.
    EXPECT_EQ(ImageCache::shared().diskSize(), 0u) << "no folder yet";
    const std::string url = server.url("/logo@2x.png");
    ASSERT_TRUE(load(url));
    // After one download the folder holds exactly one file, so the totals must match byte for
    // byte.
    const auto stored = std::filesystem::file_size(ImageCache::shared().diskPath(url));
    EXPECT_EQ(ImageCache::shared().diskSize(), stored);
    EXPECT_TRUE(ImageCache::shared().clearDisk());
    EXPECT_EQ(ImageCache::shared().diskSize(), 0u);
}

}  // namespace
