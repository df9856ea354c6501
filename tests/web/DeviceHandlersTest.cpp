// The page bridge's device and media handlers: the document camera and the album
// with its crop step (one image callback, the side named last), the contact pickers
// by system version with the number clean-up, the position and the city, the hotline
// and the pasteboard.

#include "web/WebFixture.h"

#include "platform/crypto/Base64.h"
#include "platform/device/Authorization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "support/FakeLocation.h"
#include "support/InMemoryAddressBook.h"
#include "support/PickerScript.h"
#include "web/IndexDeviceBridge.h"

namespace kvntest {
namespace {

using Block = std::function<void(const std::optional<std::string>&)>;

// Fixture showing the idPhotos page, with the registry's CameraViewController entry swapped for a
// plain controller whose setBlock operation appends each callback it receives to cameraBlocks.
// Tests deliver camera pictures by calling a stored block, then read what reached the page through
// pageCalls. TearDown puts the saved entry back, or removes the test's entry if there was none,
// and clears any alerts.
class DeviceHandlersTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        // Kept as an optional so TearDown can tell "no entry before" from an existing one to
        // restore.
        saved = ui::ClassRegistry::shared().entry("CameraViewController");
        // A camera screen that keeps the callback it is given.
        ui::ClassRegistry::Operations operations;
        // Looked up by the name setBlock with this exact signature; every callback handed to a
        // camera screen lands in cameraBlocks in order.
        operations.named["setBlock"] = std::function<void(ui::ViewController&, Block)>(
            [this](ui::ViewController&, Block block) { cameraBlocks.push_back(std::move(block)); });
        ui::ClassRegistry::Entry entry;
        // A plain controller can be presented without any camera, which keeps the presentation
        // checks working.
        entry.viewController = [] { return ui::ViewController::create(); };
        entry.operations = operations;
        ui::ClassRegistry::shared().registerClass("CameraViewController", entry);
        screen = pushPage(page("xq/html/idPhotos.html"));
    }
    void TearDown() override {
        if (saved) ui::ClassRegistry::shared().registerClass("CameraViewController", *saved);
        else ui::ClassRegistry::shared().unregisterClass("CameraViewController");
        // Alerts are global; clearing them keeps one test's alerts out of the next.
        ui::AlertView::removeAllVisibleAlerts();
        WebFixture::TearDown();
    }
    // The page handlers the app called: {name, data}.
    std::vector<std::pair<std::string, fnd::Json>> pageCalls() const {
        std::vector<std::pair<std::string, fnd::Json>> calls;
        for (const auto& call : web(*screen).pageCalls())
            calls.emplace_back(call.value("handlerName", ""), call.contains("data") ? call["data"] : fnd::Json());
        return calls;
    }
    void dismissPresented() {
        // Only dismisses when something is up; settle then runs the queued work so the next call
        // starts with nothing presented.
        if (screen->presentedViewController()) screen->dismissViewController(false);
        settle();
    }

    std::optional<ui::ClassRegistry::Entry> saved;
    std::vector<Block> cameraBlocks;
    std::shared_ptr<kvn::IndexViewController> screen;
};

TEST_F(DeviceHandlersTest, CameraSidesGoToTheirPageHandlersAndTheLastSideWins) {
    // getCamera gives the page no synchronous answer; the picture arrives later through
    // setFrontPic.
    EXPECT_TRUE(call(*screen, "getCamera", fnd::Json("front")).empty()) << "no answer";
    ASSERT_EQ(cameraBlocks.size(), 1u);
    EXPECT_TRUE(screen->presentedViewController());
    // The string is passed to the page unchanged, CR LF included.
    cameraBlocks[0](std::string("QUJD\r\nREVG"));
    settle();
    ASSERT_EQ(pageCalls().size(), 1u);
    EXPECT_EQ(pageCalls()[0].first, "setFrontPic");
    EXPECT_EQ(pageCalls()[0].second, fnd::Json("QUJD\r\nREVG"));
    // A second camera while one is presented opens none, but its side is the one a picture now goes to.
    call(*screen, "getCamera", fnd::Json("back"));
    // The second request opens no camera, so there is still one block, yet it now routes to the
    // back side.
    EXPECT_EQ(cameraBlocks.size(), 1u);
    cameraBlocks[0](std::string("QUJD"));
    settle();
    ASSERT_EQ(pageCalls().size(), 2u);
    EXPECT_EQ(pageCalls()[1].first, "setBackPic");
    // A shot without picture: the page handler gets no data.
    cameraBlocks[0](std::nullopt);
    settle();
    EXPECT_TRUE(pageCalls().back().second.is_null());
    dismissPresented();

    const struct {
        fnd::Json side;
        const char* handler;   // none: nothing is called
    } sides[] = {{"back", "setBackPic"}, {"hand", "setHandPic"}, {"left", nullptr}, {fnd::Json(3), nullptr},
                 {fnd::Json(), nullptr}};
    for (const auto& c : sides) {
        const auto before = pageCalls().size();
        call(*screen, "getCamera", c.side);
        // The latest stored block is called; for sides with no handler the call count must not
        // change.
        cameraBlocks.back()(std::string("AAAA"));
        settle();
        if (c.handler) {
            ASSERT_EQ(pageCalls().size(), before + 1) << c.side;
            EXPECT_EQ(pageCalls().back().first, c.handler);
        } else {
            EXPECT_EQ(pageCalls().size(), before) << c.side;
        }
        dismissPresented();
    }

    // The album with another side replaces the callback the camera calls.
    call(*screen, "getCamera", fnd::Json("front"));
    const auto block = cameraBlocks.back();
    dismissPresented();
    // The album answers an empty string at once, and naming the hand side redirects even the
    // earlier camera's block, so its picture goes to setHandPic.
    EXPECT_EQ(answer(*screen, "getPhotoAlbum", fnd::Json("hand")), fnd::Json(""));
    block(std::string("BBBB"));
    settle();
    EXPECT_EQ(pageCalls().back().first, "setHandPic");

    // A picture arriving after the screen has gone is dropped.
    dismissPresented();
    const auto calls = pageCalls().size();
    std::weak_ptr<kvn::IndexViewController> weak = screen;
    // Keeps the web view alive so its recorded calls can still be read after the screen is freed.
    auto view = std::static_pointer_cast<ScriptedWebView>(screen->indexWebView());
    rootNav()->popToRootViewController(false);
    settle();
    // Drops the fixture's last reference; the weak pointer confirms the screen is gone before the
    // late picture arrives.
    screen.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    block(std::string("CCCC"));
    settle();
    // The late picture adds no page call.
    EXPECT_EQ(view->pageCalls().size(), calls);
}

TEST_F(DeviceHandlersTest, AlbumPictureIsWatermarkedCroppedAndSentAtAThird) {
    EXPECT_EQ(answer(*screen, "getPhotoAlbum", fnd::Json("back")), fnd::Json(""));
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), ui::ImagePickerSourceType::PhotoLibrary);
    // The album opens on the photo library with editing allowed.
    EXPECT_TRUE(picker->allowsEditing());
    ASSERT_TRUE(PickerScript::chooseFromAlbum(*picker, 0));
    settle();
    // The picker goes first; the crop screen comes in its own navigation controller.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(navigation);
    auto crop = std::dynamic_pointer_cast<ui::ImageCropViewController>(navigation->topViewController());
    ASSERT_TRUE(crop);
    // The crop screen already holds an image, while nothing has been sent to the page.
    const auto marked = crop->image();
    ASSERT_TRUE(marked);
    EXPECT_TRUE(pageCalls().empty());
    crop->doneButton()->simulateTap();
    settle();
    // Tapping done closes the crop screen and sends the picture in one call.
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_EQ(pageCalls().size(), 1u);
    EXPECT_EQ(pageCalls()[0].first, "setBackPic");
    // 64-character lines joined by CR LF; the picture a third of the crop.
    std::string text = pageCalls()[0].second.get<std::string>();
    std::size_t start = 0;
    // Every line before a CR LF must be exactly 64 characters; e.g. 150 base64 characters give
    // lines of 64, 64 and a last one of 22.
    for (auto end = text.find("\r\n"); end != std::string::npos; start = end + 2, end = text.find("\r\n", start))
        EXPECT_EQ(end - start, 64u);
    // Only the last line may be shorter.
    EXPECT_LE(text.size() - start, 64u);
    std::string joined;
    for (char c : text)
        if (c != '\r' && c != '\n') joined += c;
    // With CR and LF stripped, the text must decode as base64 and then load as an image.
    const auto jpeg = crypto::base64Decode(joined);
    ASSERT_TRUE(jpeg);
    const auto sent = ui::Image::fromData(*jpeg);
    ASSERT_TRUE(sent);
    const auto cropRect = crop->cropRect();
    // The sent picture is a third of the crop, within one pixel; a 900×600 crop gives about
    // 300×200.
    EXPECT_NEAR(sent->pixelWidth(), cropRect.width() / 3, 1);
    EXPECT_NEAR(sent->pixelHeight(), cropRect.height() / 3, 1);

    // The album's crop screen for a side, a picture chosen.
    const auto cropScreenFor = [&](const char* side) -> std::shared_ptr<ui::ImageCropViewController> {
        call(*screen, "getPhotoAlbum", fnd::Json(side));
        auto chooser = std::dynamic_pointer_cast<ui::ImagePickerController>(screen->presentedViewController());
        // Returns null when no picker is presented or choosing the first picture fails, so the
        // callers' assertions fail cleanly.
        if (!chooser || !PickerScript::chooseFromAlbum(*chooser, 0)) return nullptr;
        settle();
        auto shown = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
        return shown ? std::dynamic_pointer_cast<ui::ImageCropViewController>(shown->topViewController()) : nullptr;
    };

    // A camera asked for another side while the crop screen is up: the cropped picture goes to that side.
    auto late = cropScreenFor("back");
    ASSERT_TRUE(late);
    call(*screen, "getCamera", fnd::Json("front"));
    // With the crop screen up, a camera request presents nothing but switches the side the cropped
    // picture goes to.
    EXPECT_EQ(screen->presentedViewController(), late->navigationController()) << "no camera over the crop screen";
    late->doneButton()->simulateTap();
    settle();
    ASSERT_EQ(pageCalls().size(), 2u);
    // So the picture picked for back is sent as setFrontPic.
    EXPECT_EQ(pageCalls()[1].first, "setFrontPic");

    // Cancelling the crop sends nothing.
    auto cancelled = cropScreenFor("front");
    ASSERT_TRUE(cancelled);
    cancelled->cancelButton()->simulateTap();
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    // Cancelling closes the screen and the count stays at the two earlier pictures.
    EXPECT_EQ(pageCalls().size(), 2u);
}

TEST_F(DeviceHandlersTest, ContactNumbersAreCleanedAndOnlyElevenDigitsGoToThePage) {
    auto book = std::make_shared<InMemoryAddressBook>();
    // Installs the in-memory book for this test's scope, with access granted just below.
    ScopedAddressBook bookScope{book};
    setSetting("ContactsAccess", "authorized");
    const struct {
        const char* stored;
        const char* sent;   // none: refused
    } numbers[] = {
        {"+86 138-1234-5678", "13812345678"},
        {" 13812345678 ", "13812345678"},
        {"+86-139 0000 1111", "13900001111"},
        {"138123456789", nullptr},
        {"138\u00a01234\u00a05678", nullptr},
        {"(138)12345678", nullptr},
        {"8613812345678", nullptr},
    };
    // Named so that the picker lists them in the table's order.
    for (std::size_t i = 0; i < std::size(numbers); ++i) book->add(std::string(1, static_cast<char>('A' + i)), {numbers[i].stored});

    // Both versions get the newer contact picker, whose class is checked below.
    for (const char* version : {"10.3", "9.0"}) {
        setSetting("SystemVersion", version);
        for (std::size_t i = 0; i < std::size(numbers); ++i) {
            const auto before = pageCalls().size();
            EXPECT_TRUE(call(*screen, "phoneBook").empty());
            auto picker = std::dynamic_pointer_cast<ui::ContactPickerViewController>(screen->presentedViewController());
            ASSERT_TRUE(picker) << version;
            // Selects contact i, named by letter so its index matches the table row, then its only
            // number.
            ASSERT_TRUE(picker->simulateSelectContact(i));
            picker->simulateSelectPhone(0);
            settle();
            // The picker closes whether the number is accepted or refused.
            EXPECT_FALSE(screen->presentedViewController()) << "the contacts picker closes";
            // Spaces, dashes and a leading +86 are removed, and only exactly eleven digits pass:
            // "+86 138-1234-5678" becomes 13812345678. Twelve digits, non-breaking spaces,
            // parentheses or 86 without a plus are refused.
            if (numbers[i].sent) {
                ASSERT_EQ(pageCalls().size(), before + 1) << numbers[i].stored;
                EXPECT_EQ(pageCalls().back().first, "getContactNumber");
                EXPECT_EQ(pageCalls().back().second, fnd::Json(numbers[i].sent));
                EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
            } else {
                EXPECT_EQ(pageCalls().size(), before) << numbers[i].stored;
                // A refused number shows exactly one alert, with the fixed title and message
                // checked here.
                ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << numbers[i].stored;
                EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->title(), "错误提示");
                EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), "请选择正确手机号码");
                ui::AlertView::removeAllVisibleAlerts();
            }
        }
    }

    // Below 9 the address-book picker: a refused choice keeps it open, a good one closes it.
    setSetting("SystemVersion", "8.4");
    call(*screen, "phoneBook");
    // On 8.4 the older people picker is presented instead.
    auto people = std::dynamic_pointer_cast<ui::PeoplePickerNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(people);
    // Contact 3 holds a twelve-digit number, which is refused.
    ASSERT_TRUE(people->simulateSelectContact(3));
    people->simulateSelectPhone(0);
    settle();
    // Answering true keeps the people picker open after the refusal.
    EXPECT_EQ(people->lastPropertyAnswer(), true);
    EXPECT_EQ(screen->presentedViewController(), people);
    ui::AlertView::removeAllVisibleAlerts();
    // Choosing an email address instead of a phone also raises one alert.
    ASSERT_TRUE(people->simulateSelectOtherProperty("emailAddresses", "a@b.test"));
    settle();
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "not a phone number";
    ui::AlertView::removeAllVisibleAlerts();
    people->simulateBack();
    ASSERT_TRUE(people->simulateSelectContact(0));
    people->simulateSelectPhone(0);
    settle();
    // An accepted number answers false, the picker closes and the cleaned number reaches the page.
    EXPECT_EQ(people->lastPropertyAnswer(), false);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(pageCalls().back().second, fnd::Json("13812345678"));

    // Cancel dismisses.
    call(*screen, "phoneBook");
    auto list = std::dynamic_pointer_cast<ui::ContactListPicker>(screen->presentedViewController());
    ASSERT_TRUE(list);
    // The presented picker is also a ContactListPicker; its cancel closes it without a page call.
    list->simulateCancel();
    settle();
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(DeviceHandlersTest, PositionAnswersAtOnceAndTheCityFollowsOncePerFix) {
    FakeLocationInstalled location;
    setSetting("LocationAccess", "notDetermined");
    // The first two values are latitude and longitude; localInfo reports them in the other order.
    location.service().location = device::Location{31.2304, 121.4737, 10, 0};
    location.geocoder().answers.push_back({{device::Placemark{std::nullopt, std::string("上海市"), std::string("上海市"), std::nullopt}}, {}});

    // Before any fix, localInfo answers at once with zeros, longitude first, six decimals each.
    EXPECT_EQ(answer(*screen, "localInfo"), fnd::Json("0.000000, 0.000000"));
    const auto& manager = screen->device().locationManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->desiredAccuracy(), device::LocationManager::kAccuracyBest);
    EXPECT_EQ(manager->distanceFilter(), 1000);
    // The request asks for always-on location authorization.
    EXPECT_EQ(device::Authorization::requestedKind("Location"), "always");
    settle();
    // Once the fix and the geocoder answer arrive, the page gets the city as name|spelling through
    // getCityResult.
    EXPECT_EQ(web(*screen).scripts().back(), "getCityResult(\"上海市|shanghaishi\")");
    EXPECT_FALSE(manager->isUpdatingLocation()) << "stopped after the first fix";
    // The stored fix printed with six decimals: 121.4737 becomes 121.473700, longitude before
    // latitude.
    EXPECT_EQ(answer(*screen, "localInfo"), fnd::Json("121.473700, 31.230400"));
    // Repeated requests reuse the same manager.
    EXPECT_EQ(manager, screen->device().locationManager()) << "one manager";

    // getCity answers "" and the city follows: locality, else administrative area, else none.
    const struct {
        FakeGeocoder::Answer answer;
        const char* script;
    } cases[] = {
        {{{device::Placemark{std::nullopt, std::string("广州市"), std::string("广东省"), std::nullopt}}, {}},
         "getCityResult(\"广州市|guangzhoushi\")"},
        {{{device::Placemark{std::nullopt, std::nullopt, std::string("北京市"), std::nullopt}}, {}}, "getCityResult(\"北京市|beijingshi\")"},
        {{{device::Placemark{std::string("某地"), std::nullopt, std::nullopt, std::nullopt}}, {}}, "getCityResult(\"\")"},
        {{{}, device::LocationError{device::kLocationErrorGeocodeFoundNoResult, "none"}}, "getCityResult(\"\")"},
        {{{device::Placemark{}}, device::LocationError{2, "network"}}, "getCityResult(\"\")"},
    };
    for (const auto& c : cases) {
        location.geocoder().answers.push_back(c.answer);
        const auto before = web(*screen).scripts().size();
        EXPECT_EQ(answer(*screen, "getCity"), fnd::Json(""));
        settle();
        // Exactly one script per fix.
        ASSERT_EQ(web(*screen).scripts().size(), before + 1);
        EXPECT_EQ(web(*screen).scripts().back(), c.script);
    }

    // A failed fix sends the empty city at once; services switched off send nothing.
    location.service().location.reset();
    auto before = web(*screen).scripts().size();
    call(*screen, "getCity");
    settle();
    ASSERT_EQ(web(*screen).scripts().size(), before + 1);
    EXPECT_EQ(web(*screen).scripts().back(), "getCityResult(\"\")");
    location.service().enabled = false;
    setSetting("LocationServicesEnabled", false);
    before = web(*screen).scripts().size();
    // With location services off, localInfo still answers the last stored fix, while getCity
    // answers "" and sends no script.
    EXPECT_EQ(answer(*screen, "localInfo"), fnd::Json("121.473700, 31.230400"));
    EXPECT_EQ(answer(*screen, "getCity"), fnd::Json(""));
    settle();
    EXPECT_EQ(web(*screen).scripts().size(), before);
}

TEST_F(DeviceHandlersTest, HotlineIsDialledAfterTheUsersYesAndTextsGoToThePasteboard) {
    const auto opened = ui::Application::shared().openedURLs().size();
    EXPECT_TRUE(call(*screen, "openPhone").empty());
    // openPhone asks the user first, recording the number it wants to call without opening
    // anything.
    EXPECT_EQ(callsAsked(), std::vector<std::string>{"10958"});
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), opened);
    // Only after the confirming button is answered is the tel: URL opened.
    answerCall("呼叫");
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), opened + 1);
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "tel:10958");

    auto& board = ui::Pasteboard::general();
    board.setString("kept");
    const std::string longText(100000, 'x');
    const struct {
        fnd::Json data;
        const char* expected;
    } cases[] = {{"KVN-1", "KVN-1"}, {"", "KVN-1"}, {fnd::Json(), "KVN-1"}, {fnd::Json(42), "KVN-1"},
                 {fnd::Json::object({{"a", 1}}), "KVN-1"}, {"订单 2", "订单 2"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(call(*screen, "copyContentToPasteboard", c.data).empty());
        EXPECT_EQ(board.string(), std::optional<std::string>(c.expected)) << c.data;
    }
    call(*screen, "copyContentToPasteboard", fnd::Json(longText));
    // A 100000-character text is copied whole.
    EXPECT_EQ(board.string(), longText);
}

}  // namespace
}  // namespace kvntest
