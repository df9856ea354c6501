// The feedback form (limit and counter, trimming, the return key, submit sequences,
// the contact information, camera and album access) on a scripted feedback kit, and
// the local feedback kit against the sandbox's feedback service.

#include "chat/KVNFeedbackViewController.h"
#include "platform/device/Authorization.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/text.h"
#include "platform/kits/LocalFeedbackClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sandbox/SandboxServer.h"
#include "support/LoopbackServer.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using kvn::KVNFeedbackViewController;

// Answers each call with the next scripted error code (0: success), recording the calls.
struct ScriptedFeedback : kit::FeedbackClient {
    // Each call is kept as text such as "userinfo none", "photo" or "text 意见", so tests can
    // compare whole sequences.
    std::vector<std::string> calls;
    // 0: no error; kZeroCode: an error whose code is 0; else an error with that code.
    static constexpr int kZeroCode = -100;
    // Answer scripts are consumed from the front; an empty post script answers success.
    std::deque<int> userInfoAnswers, postAnswers;
    // Used once the user-info script runs dry, so every unscripted contact update can be made to
    // fail.
    int userInfoDefault = 0;
    void setAppkey(const std::string&) override {}
    void updateUserInfo(const std::optional<fnd::Json>& info, Completion completion) override {
        calls.push_back("userinfo " + (info ? info->dump() : std::string("none")));
        // Refilling with the default means each user-info call past the script keeps getting that
        // answer.
        if (userInfoAnswers.empty()) userInfoAnswers.push_back(userInfoDefault);
        answer(userInfoAnswers, std::move(completion));
    }
    void post(const kit::FeedbackPost& post, Completion completion) override {
        // A post with an image is recorded as "photo" alone, its text ignored; otherwise as its
        // content, empty if absent.
        calls.push_back(post.mediaImage ? "photo" : "text " + post.content.value_or(""));
        answer(postAnswers, std::move(completion));
    }
    static void answer(std::deque<int>& script, Completion completion) {
        int code = 0;
        if (!script.empty()) {
            code = script.front();
            script.pop_front();
        }
        // The answer goes through the main run loop, so the completion never runs inside the kit
        // call and a test must advance the clock to see it.
        fnd::RunLoop::main().post([completion, code] {
            if (code == 0) return completion(std::nullopt);
            // kZeroCode becomes an error object whose code is 0, which lets a test check how such
            // errors are treated.
            completion(kit::FeedbackError{code == kZeroCode ? 0 : code, "answered"});
        });
    }
};

// Shows the form pushed on a navigation stack in a visible window, with camera and album access
// authorized, the scripted kit shared and logs discarded. One virtual second passes after the push
// before a test starts.
class FeedbackFormTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        fnd::AppLog::setSink([](const std::string&) {});
        kit::FeedbackClient::setShared(kit);
        settings.set("CameraAccess", "authorized");
        settings.set("PhotoLibraryAccess", "authorized");
        window = ui::Window::create();
        nav = ui::NavigationController::create(kvn::MySuperViewController::create());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        form = KVNFeedbackViewController::create();
        nav->pushViewController(form, false);
        clock.advance(1);
    }
    // Removes leftover alerts and sheets and the shared kit so nothing carries into the next test.
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        ui::ActionSheet::removeAllVisibleSheets();
        kit::FeedbackClient::setShared(nullptr);
        fnd::AppLog::setSink({});
    }
    // Sets the text and then calls the change handler by hand, as typing would, so the limit and
    // the counter run.
    void type(const std::string& text) {
        form->txtView()->setText(text);
        form->textViewDidChange(*form->txtView());
    }
    // Returns the text of the progress HUD on the form's view, or an empty string when none is
    // shown.
    std::string hint() {
        auto hud = ui::ProgressHUD::HUDForView(form->view());
        return hud ? hud->labelText() : "";
    }
    // Half a virtual second lets the scripted answers, posted to the run loop, arrive before the
    // test checks.
    void submit() {
        form->submit();
        clock.advance(0.5);
    }
    // Hands the form a 40×30 red image as if picked in the image picker.
    void attachPhoto() {
        ui::ImagePickerInfo info;
        info.originalImage = ui::Image::filled(ui::Color::red(), {40, 30});
        form->imagePickerControllerDidFinishPickingMedia(*form->picker(), info);
    }

    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    std::shared_ptr<ScriptedFeedback> kit = std::make_shared<ScriptedFeedback>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<KVNFeedbackViewController> form;
};

// The limit counts UTF-16 units: 150 'a' are cut to 100, and the counter turns red at the limit
// and light gray below it.
TEST_F(FeedbackFormTest, TheTextIsCutToOneHundredUnitsAndCounted) {
    EXPECT_EQ(form->titleLab()->text(), "意见反馈");
    EXPECT_EQ(form->limiteLabel()->text(), "0/100");
    EXPECT_FALSE(form->placeHolderLabel()->isHidden());

    type(std::string(150, 'a'));
    EXPECT_EQ(form->txtView()->text(), std::string(100, 'a'));
    EXPECT_EQ(form->limiteLabel()->text(), "100/100");
    EXPECT_EQ(form->limiteLabel()->textColor(), ui::Color::red());
    EXPECT_TRUE(form->placeHolderLabel()->isHidden());

    type(std::string(99, 'b') + "😀");  // the pair would end at unit 101: it is left out
    EXPECT_EQ(form->txtView()->text(), std::string(99, 'b'));
    EXPECT_EQ(form->limiteLabel()->text(), "99/100");

    type("短");
    EXPECT_EQ(form->limiteLabel()->text(), "1/100");
    EXPECT_EQ(form->limiteLabel()->textColor(), ui::Color::lightGray());

    type(std::string(1 << 20, 'z'));  // a 1 MB paste
    EXPECT_EQ(fnd::utf16Length(form->txtView()->text()), 100u);
    submit();
    EXPECT_EQ(kit->calls.back(), "text " + std::string(100, 'z')) << "only the kept text is posted";
}

// Trimming strips tabs, spaces, the ideographic space and the no-break space at both ends but
// keeps newlines. A blank text shows the empty-content hint and sends nothing.
TEST_F(FeedbackFormTest, BlankTextIsRefusedAndTrimmingKeepsLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t\u3000 ", ""}, {"\u00a0意见\t ", "意见"}, {"\n意见\n", "\n意见\n"}, {"  a b  ", "a b"}};
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(KVNFeedbackViewController::trimmedText(text), trimmed) << text;
    type(" \t\u3000 ");
    submit();
    EXPECT_EQ(hint(), "反馈内容不能为空");
    EXPECT_TRUE(kit->calls.empty());
}

// A newline typed in the view is refused and submits instead. The contact number goes first as
// user info under "contact", then the text, and success empties the view.
TEST_F(FeedbackFormTest, TheReturnKeySubmitsAndInsertsNothing) {
    form->setLoginNum(std::string("17012345678"));
    type("好用");
    EXPECT_FALSE(form->shouldChangeTextInRange(*form->txtView(), {2, 0}, "\n"));
    clock.advance(0.5);
    EXPECT_EQ(form->txtView()->text(), "");
    EXPECT_EQ(kit->calls, (std::vector<std::string>{R"(userinfo {"contact":{"手机号码":"17012345678"}})", "text 好用"}));
}

// Each case scripts the post answers and checks the calls and the form state. The photo is posted
// before the text and a failed photo means no text post; an error with code 0 counts as success.
TEST_F(FeedbackFormTest, SubmitSequences) {
    const struct {
        const char* name;
        bool photo;
        std::deque<int> posts;
        std::vector<std::string> calls;
        bool succeeds;
    } cases[] = {
        {"photo fails", true, {5}, {"userinfo none", "photo"}, false},
        {"text fails", false, {5}, {"userinfo none", "text 意见"}, false},
        {"photo then text fail", true, {0, 5}, {"userinfo none", "photo", "text 意见"}, false},
        {"both succeed", true, {0, 0}, {"userinfo none", "photo", "text 意见"}, true},
        {"code 0 errors count as success", false, {ScriptedFeedback::kZeroCode}, {"userinfo none", "text 意见"}, true},
    };
    kit->userInfoDefault = 9;  // never taken: sent with every submission
    for (const auto& c : cases) {
        clock.advance(3);  // the last case's hint is gone
        kit->calls.clear();
        kit->postAnswers = c.posts;
        type("意见");
        if (c.photo) attachPhoto();
        submit();
        EXPECT_EQ(kit->calls, c.calls) << c.name;
        if (c.succeeds) {
            EXPECT_EQ(hint(), "已收到，感谢您的反馈") << c.name;
            EXPECT_EQ(form->txtView()->text(), "") << c.name;
            EXPECT_FALSE(form->image()) << c.name;
            EXPECT_TRUE(form->deleteBtn()->isHidden()) << c.name;
            EXPECT_EQ(form->limiteLabel()->text(), "0/100") << c.name;
            // The form stays on top while the success hint shows and is gone two seconds later, so
            // a new form is pushed for the next case.
            EXPECT_EQ(nav->topViewController(), form) << c.name;
            clock.advance(2);
            EXPECT_NE(nav->topViewController(), form) << c.name << ": back 2 s after the hint";
            form = KVNFeedbackViewController::create();
            nav->pushViewController(form, false);
            clock.advance(1);
        } else {
            EXPECT_EQ(hint(), "提交失败，请重新提交") << c.name;
            EXPECT_EQ(form->txtView()->text(), "意见") << c.name << ": the form keeps its text";
            EXPECT_EQ(bool(form->image()), c.photo) << c.name;
            form->onDeleteBtnPressed();
        }
    }
}

// On the first submit the contact update fails (7), the photo succeeds and the text fails (5). The
// second submit retries the contact, which now succeeds, and posts only the text, taking the last
// success answer.
TEST_F(FeedbackFormTest, ContactIsRetriedUntilTakenAndAPostedPhotoIsNotSentAgain) {
    form->setLoginNum(std::string("17012345678"));
    kit->userInfoAnswers = {7, 0};
    kit->postAnswers = {0, 5, 0};
    type("意见");
    attachPhoto();
    submit();
    EXPECT_FALSE(form->updatedUserInfo());
    submit();  // the photo went through before: only the text now
    EXPECT_TRUE(form->updatedUserInfo());
    EXPECT_EQ(kit->calls, (std::vector<std::string>{R"(userinfo {"contact":{"手机号码":"17012345678"}})", "photo",
                                                    "text 意见", R"(userinfo {"contact":{"手机号码":"17012345678"}})",
                                                    "text 意见"}));
}

// In the sheet, choice 0 is the camera and 1 the album. Undetermined access asks and opens the
// picker only when granted, and a refusal raises an alert naming the setting. An earlier denial or
// a restriction opens nothing and shows no alert, whatever the answer setting says.
TEST_F(FeedbackFormTest, EachSourceAsksForItsOwnAccess) {
    struct Case {
        const char* name;
        int choice;
        const char* setting;
        const char* access;
        const char* answer;
        bool opens;
        std::string alert;
    };
    const Case cases[] = {
        {"album granted", 1, "PhotoLibraryAccess", "notDetermined", "granted", true, ""},
        {"album refused", 1, "PhotoLibraryAccess", "notDetermined", "denied", false,
         "请在 “设置->隐私->照片” 选项中，允许应用访问你的手机照片"},
        {"camera refused", 0, "CameraAccess", "notDetermined", "denied", false,
         "请在 “设置->隐私->相机” 选项中，允许应用访问你的手机相机"},
        {"camera denied before", 0, "CameraAccess", "denied", "granted", false, ""},
        {"album restricted", 1, "PhotoLibraryAccess", "restricted", "granted", false, ""},
    };
    for (const auto& c : cases) {
        settings.set(c.setting, c.access);
        // The "Answer" setting is what the simulated access prompt replies.
        settings.set(std::string(c.setting) + "Answer", c.answer);
        form->onPhotoImgViewTapped();
        auto sheets = ui::ActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1u) << c.name;
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(sheets[0]->firstOtherButtonIndex()), "拍照");
        sheets[0]->simulateTapButton(sheets[0]->firstOtherButtonIndex() + c.choice);
        clock.advance(1);
        const bool opened = bool(form->presentedViewController());
        EXPECT_EQ(opened, c.opens) << c.name;
        const auto alerts = ui::AlertView::visibleAlerts();
        EXPECT_EQ(alerts.empty() ? "" : alerts[0]->message(), c.alert) << c.name;
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0]->title(), "没有权限");
        }
        if (opened) {
            form->picker()->dismissViewController(false);
        }
        clock.advance(1);
        ui::AlertView::removeAllVisibleAlerts();
        // Access goes back to authorized so each case depends only on its own setting.
        settings.set(c.setting, "authorized");
    }
}

// ---- the local kit and the sandbox ----------------------------------------------------------

class LocalFeedbackTest : public kvntest::TempHomeTest {
protected:
    // Starts the sandbox server from the shared settings, points the feedback base at it and sets
    // an app key. Every log line is kept so the key can be checked against them.
    void SetUp() override {
        fnd::AppLog::setSink([this](const std::string& line) { logs.push_back(line); });
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(server->start());
        settings.set("FeedbackBase", server->url());
        client->setAppkey("feedback-key-123");
    }
    void TearDown() override { fnd::AppLog::setSink({}); }
    // Runs one kit call and drives the virtual clock until its completion fires or 30 s pass. It
    // returns the error, which is empty on success.
    std::optional<kit::FeedbackError> run(const std::function<void(kit::FeedbackClient::Completion)>& call) {
        bool done = false;
        std::optional<kit::FeedbackError> result;
        call([&](const std::optional<kit::FeedbackError>& error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(clock.runUntil([&] { return done; }, 30));
        return result;
    }

    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    std::unique_ptr<sandbox::SandboxServer> server;
    std::shared_ptr<kit::LocalFeedbackClient> client = std::make_shared<kit::LocalFeedbackClient>();
    std::vector<std::string> logs;
};

// Two contact updates, a text post and a picture post all succeed and arrive in order. The null
// contact arrives as the text "null" and the picture as more than 100 bytes.
TEST_F(LocalFeedbackTest, TheServiceGetsContactTextAndPicture) {
    EXPECT_FALSE(run([&](auto done) { client->updateUserInfo(fnd::Json{{"contact", {{"手机号码", "170"}}}}, done); }));
    EXPECT_FALSE(run([&](auto done) { client->updateUserInfo(std::nullopt, done); }));
    EXPECT_FALSE(run([&](auto done) { client->post(kit::FeedbackPost{std::string("好用"), nullptr}, done); }));
    kit::FeedbackPost photo;
    photo.mediaImage = ui::Image::filled(ui::Color::red(), {40, 30});
    EXPECT_FALSE(run([&](auto done) { client->post(photo, done); }));
    const auto got = server->feedbackReceived();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].text, R"({"contact":{"手机号码":"170"}})");
    EXPECT_EQ(got[1].text, "null");
    EXPECT_EQ(got[2].kind, "content");
    EXPECT_EQ(got[2].text, "好用");
    EXPECT_EQ(got[3].kind, "media_image");
    EXPECT_GT(got[3].pictureBytes, 100u);
    // The app key must not appear in any log line.
    for (const auto& line : logs) EXPECT_EQ(line.find("feedback-key-123"), std::string::npos) << line;

    // With the service set to fail, a post must report an error whose code is not 0.
    server->setFeedbackFails(true);
    const auto failed = run([&](auto done) { client->post(kit::FeedbackPost{std::string("x"), nullptr}, done); });
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->code, 0);
}

// A reply that is not JSON, is not an object, or carries its code as a string all become errors
// with a non-zero code. A kit with no app key gets 401.
TEST_F(LocalFeedbackTest, GarbageRepliesAndNoKeyAreErrors) {
    kvntest::LoopbackServer garbage;
    for (const auto& [path, body] : std::vector<std::pair<std::string, std::string>>{
             {"/a/feedback/post", "not json"}, {"/b/feedback/post", "[0]"}, {"/c/feedback/post", R"({"code":"0"})"}}) {
        garbage.on("POST", path, [body](const kvntest::RecordedRequest&) {
            return kvntest::LoopbackResponse{200, {}, body};
        });
    }
    for (const char* base : {"/a", "/b", "/c"}) {
        settings.set("FeedbackBase", garbage.url(base));
        const auto error = run([&](auto done) { client->post(kit::FeedbackPost{std::string("x"), nullptr}, done); });
        ASSERT_TRUE(error) << base;
        EXPECT_NE(error->code, 0) << base;
    }
    settings.set("FeedbackBase", server->url());
    auto keyless = std::make_shared<kit::LocalFeedbackClient>();
    const auto error = run([&](auto done) { keyless->post(kit::FeedbackPost{std::string("x"), nullptr}, done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 401);
}

}  // namespace
