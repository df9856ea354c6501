// The password reset: the form's rules and countdown on the virtual clock, the
// screen's replies per request against a scripted carrier, and the whole reset of a
// subscriber who is not real-named and of one who is, against the sandbox.

#include "ActivationFixture.h"
#include "realname/VerifyPhoneView.h"
#include "realname/VerifyPhoneViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <source_location>
#include <string>

namespace {

using kvn::VerifyPhoneView;
using kvn::VerifyPhoneViewController;

// Returns the label of a HUD only while one is showing on the key window. An empty string in the
// assertions therefore means no visible HUD.
std::string hudText() {
    auto window = ui::Application::shared().keyWindow();
    auto hud = window ? ui::ProgressHUD::HUDForView(window) : nullptr;
    return hud && hud->isShowing() ? hud->labelText() : std::string();
}

// Forms are added to the top controller's view so their HUDs land in the key window. The two
// blocks only count code requests and submits, so no network is involved.
class VerifyPhoneFormTest : public activationtest::ActivationTest {
protected:
    // Type 0 is the identity form: a phone field, a code field and a code button. Type 1 is the
    // password form with two secure fields and no code button.
    std::shared_ptr<VerifyPhoneView> form(int type) {
        auto made = VerifyPhoneView::create(ui::Rect::make(0, 64, 375, 603), type);
        navigation->topViewController()->view()->addSubview(made);
        made->getCodeBtnBlock = [this] { ++codeRequests; };
        made->submitBtnBlock = [this] { ++submits; };
        return made;
    }
    // Sending EditingChanged after setText runs the form's validation just as a user's edit would.
    static void type(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        field->setText(text);
        field->sendActions(ui::ControlEventEditingChanged);
    }
    // The title is read from the disabled state because the button is disabled while counting.
    // After a reset, that slot shows the default title again.
    std::string countdownTitle(const VerifyPhoneView& f) const {
        return f.getCodeBtn()->titleForState(ui::ControlStateDisabled).value_or("");
    }
    int codeRequests = 0;
    int submits = 0;
};

TEST_F(VerifyPhoneFormTest, IdentityRulesAndTheCountdown) {
    auto f = form(0);
    // The button sits at x = 375 − 16 − 88 = 271 and y = 16 + 56.5 + 12 = 84.5. The code field
    // ends at 375 − 114 = 261, leaving a 10-point gap before the button.
    EXPECT_EQ(f->getCodeBtn()->frame(), ui::Rect::make(375 - 16 - 88, 16 + 56.5 + 12, 88, 32));
    EXPECT_EQ(f->veriCodeTextField()->frame().maxX(), 375 - 114);
    EXPECT_FALSE(f->getCodeBtn()->isEnabled());
    EXPECT_FALSE(f->submitBtn()->isEnabled());
    EXPECT_FALSE(f->veriCodeTextField()->isEnabled());

    // Ten digits enable the code field but not the button. Eleven digits enable the button even
    // with a leading 2, yet the tap is refused with the 11-digit prompt. A ten-digit number gets
    // the format message instead.
    type(f->phoneTextField(), "2701234567");
    EXPECT_TRUE(f->veriCodeTextField()->isEnabled());
    EXPECT_FALSE(f->getCodeBtn()->isEnabled());
    type(f->phoneTextField(), "27012345678");
    EXPECT_TRUE(f->getCodeBtn()->isEnabled()) << "eleven units, whatever the first digit";
    f->getCodeBtnCliked();
    EXPECT_EQ(hudText(), "请输入正确的11位手机号码");
    EXPECT_EQ(codeRequests, 0);
    type(f->phoneTextField(), "1701234567");
    f->getCodeBtnCliked();
    EXPECT_EQ(hudText(), "手机号码格式不正确");
    type(f->phoneTextField(), "17012345678");
    f->getCodeBtnCliked();
    EXPECT_EQ(codeRequests, 1);
    // After an accepted tap, beginTimer is true but the button stays enabled until startTimer
    // runs. A phone edit during that window disables it.
    EXPECT_TRUE(f->beginTimer());
    EXPECT_TRUE(f->getCodeBtn()->isEnabled()) << "enabled until the countdown starts";
    type(f->phoneTextField(), "17012345679");
    EXPECT_FALSE(f->getCodeBtn()->isEnabled()) << "an edit while a code is asked for";

    // The countdown: 60 at the start, 59 after one second, reset after sixty ticks.
    f->startTimer();
    EXPECT_FALSE(f->getCodeBtn()->isEnabled());
    EXPECT_EQ(countdownTitle(*f), "重发(60s)");
    // One second gives 59, 58 more give 1, and the sixtieth restores the default title. That last
    // tick also re-enables the button, clears beginTimer and zeroes codeCount.
    clock.advance(1);
    EXPECT_EQ(countdownTitle(*f), "重发(59s)");
    clock.advance(58);
    EXPECT_EQ(countdownTitle(*f), "重发(1s)");
    clock.advance(1);
    EXPECT_EQ(countdownTitle(*f), "获取验证码");
    EXPECT_TRUE(f->getCodeBtn()->isEnabled());
    EXPECT_FALSE(f->beginTimer());
    EXPECT_EQ(f->codeCount(), 0);
    // With the timer stopped, ten seconds change nothing.
    clock.advance(10);
    EXPECT_EQ(countdownTitle(*f), "获取验证码") << "paused";
    // Resumed, it ticks at once.
    f->startTimer();
    // On this restart the first tick fires with zero elapsed time, so the title skips 60 and reads
    // 59. Three more seconds give 56.
    clock.advance(0);
    EXPECT_EQ(countdownTitle(*f), "重发(59s)");
    clock.advance(3);
    EXPECT_EQ(countdownTitle(*f), "重发(56s)");
    // restTimer stops the countdown and zeroes the count. Five further seconds leave it at 0.
    f->restTimer();
    clock.advance(5);
    EXPECT_EQ(f->codeCount(), 0);

    // Submit: eleven units and four code units enable it; a pending submit ignores taps.
    type(f->veriCodeTextField(), "123");
    EXPECT_FALSE(f->submitBtn()->isEnabled());
    type(f->veriCodeTextField(), "1357");
    EXPECT_TRUE(f->submitBtn()->isEnabled());
    f->submitBtnCliked();
    // The second tap is ignored because the first set isCloseNextBtn. restNextBtn with a text
    // clears that flag and shows the text as a HUD, so the third tap submits.
    f->submitBtnCliked();
    EXPECT_EQ(submits, 1);
    EXPECT_TRUE(f->isCloseNextBtn());
    f->restNextBtn(std::string("失败了"));
    EXPECT_FALSE(f->isCloseNextBtn());
    EXPECT_EQ(hudText(), "失败了");
    f->submitBtnCliked();
    EXPECT_EQ(submits, 2);

    // A new HUD replaces the old at once; text HUDs go after 1.5 s, the spinner stays.
    f->showHubText("正在处理...", VerifyPhoneView::HubSpinner, false);
    // The spinner HUD is kept so the test can see that showHubOnlyText detached it.
    // hideAllHUDsForView returning 1 confirms that only one HUD remains.
    const auto spinner = f->hud();
    f->showHubOnlyText("验证码已发送");
    EXPECT_FALSE(spinner->superview());
    EXPECT_EQ(f->hud()->minSize(), (ui::Size{150, 48}));
    EXPECT_EQ(ui::ProgressHUD::hideAllHUDsForView(ui::Application::shared().keyWindow(), false), 1);
    f->showHubText("正在处理...", VerifyPhoneView::HubSpinner, false);
    // The spinner survives five seconds, unlike a text HUD. restNextBtn(nullopt) then hides it
    // within a second.
    clock.advance(5);
    EXPECT_EQ(hudText(), "正在处理...");
    f->restNextBtn(std::nullopt);
    clock.advance(1);
    EXPECT_EQ(hudText(), "");
}

TEST_F(VerifyPhoneFormTest, PasswordRuleInItsOrder) {
    auto f = form(1);
    EXPECT_FALSE(f->getCodeBtn());
    EXPECT_EQ(f->hintLabel()->text(), "密码为6-18位数字、字母组合");
    EXPECT_TRUE(f->phoneTextField()->isSecureTextEntry());
    // Per this table, the button is enabled only when both texts have the same length of at least
    // six units. The 19-unit pair shows that the length and character rule is checked before the
    // match.
    const struct {
        const char* first;
        const char* second;
        bool enabled;
        const char* refusal;   // none: submitted
    } cases[] = {
        {"abc12", "abc12", false, "密码为6-18位数字、字母组合"},
        {"abc123", "abc123", true, nullptr},
        {"abc123", "abc124", true, "密码不一致"},
        {"abc123", "abc1234", false, "密码不一致"},
        {"123456", "123456", true, "密码为6-18位数字、字母组合"},
        {"abcdef", "abcdef", true, "密码为6-18位数字、字母组合"},
        {"abc12345678901234x", "abc12345678901234x", true, nullptr},
        {"abc123456789012345x", "abc123456789012345y", true, "密码为6-18位数字、字母组合"},
        {"abc12!", "abc12!", true, "密码为6-18位数字、字母组合"},
        {"abc１２３", "abc１２３", true, "密码为6-18位数字、字母组合"},
        {"ab c123", "ab c123", true, "密码为6-18位数字、字母组合"},
    };
    for (const auto& c : cases) {
        type(f->phoneTextField(), c.first);
        type(f->veriCodeTextField(), c.second);
        EXPECT_EQ(f->submitBtn()->isEnabled(), c.enabled) << c.first;
        const int before = submits;
        // Clearing any pending submit first means every tap in the loop is judged on its own.
        f->restNextBtn(std::nullopt);
        f->submitBtnCliked();
        if (c.refusal) {
            EXPECT_EQ(submits, before) << c.first;
            EXPECT_EQ(hudText(), c.refusal) << c.first;
        } else {
            EXPECT_EQ(submits, before + 1) << c.first;
        }
    }
}

// ---- the screen against a scripted carrier ----

class VerifyPhoneScreenTest : public activationtest::ActivationTest {
protected:
    void SetUp() override {
        ActivationTest::SetUp();
        // Requests from the screen go to the scripted carrier server for the rest of the test.
        useCarrier(carrier);
    }
    std::shared_ptr<VerifyPhoneViewController> push(int type = 0) {
        auto screen = VerifyPhoneViewController::create(type);
        navigation->pushViewController(screen, false);
        // One clock second lets the push settle before the test reads the screen.
        clock.advance(1);
        return screen;
    }
    void reply(const std::string& path, std::function<kvntest::LoopbackResponse()> make) {
        // The handler copies `make`, so it outlives the caller's argument. Each call replaces the
        // handler registered earlier for that path.
        carrier.on("POST", path, [make](const kvntest::RecordedRequest&) { return make(); });
    }
    void replyEnvelope(const std::string& path, const fnd::Json& envelope) {
        reply(path, [envelope] { return activationtest::carrierReply(envelope); });
    }
    static fnd::Json ok(const fnd::Json& data) {
        // Wraps data in a success envelope: CODE "0000", a MESSAGE and rspData.
        return fnd::Json::object({{"CODE", "0000"}, {"MESSAGE", "成功"}, {"rspData", data}});
    }
    // Runs the loop until `done` holds; a failure, naming `what`, when it does not.
    void waitFor(const std::function<bool()>& done, const std::string& what,
                 const std::source_location& where = std::source_location::current()) {
        EXPECT_TRUE(clock.runUntil(done, 30, where)) << what << " (awaited at line " << where.line() << ")";
    }
    std::vector<kvntest::RecordedRequest> sent(const std::string& path) const {
        std::vector<kvntest::RecordedRequest> matching;
        for (const auto& request : carrier.requests())
            if (request.path == path) matching.push_back(request);
        return matching;
    }
    // Calls textFieldDidChange directly, not through control actions, so both fields are validated
    // in one step.
    static void fill(VerifyPhoneViewController& screen, const std::string& first, const std::string& second) {
        screen.verifyPhoneView->phoneTextField()->setText(first);
        screen.verifyPhoneView->veriCodeTextField()->setText(second);
        screen.verifyPhoneView->textFieldDidChange();
    }

    kvntest::LoopbackServer carrier;
};

TEST_F(VerifyPhoneScreenTest, CodeRequestRepliesAndTheirDisplays) {
    auto screen = push();
    EXPECT_EQ(screen->titleLab()->text(), "身份验证");
    fill(*screen, "17011112222", "");
    auto& form = *screen->verifyPhoneView;
    const kvntest::LoopbackResponse empty{200, {}, ""};
    // Each case scripts the registration reply, plus an optional send-message reply, and states
    // the HUD expected and whether the countdown runs.
    const struct {
        std::function<kvntest::LoopbackResponse()> registered;
        std::function<kvntest::LoopbackResponse()> message;   // none: not asked
        const char* hud;
        bool counting;
    } cases[] = {
        {[this] { return activationtest::carrierReply(ok({{"rspData", "1"}})); }, nullptr, "该手机号未注册", false},
        {[this] { return activationtest::carrierReply(ok({{"rspData", 1}})); },
         [] { return activationtest::carrierReply({{"CODE", "0000"}, {"RESULT", "0"}}); }, "验证码已发送", true},
        {[this] { return activationtest::carrierReply(ok("1")); },
         [] { return activationtest::carrierReply({{"CODE", "0000"}, {"RESULT", 0}}); }, "验证码发送失败，请重试", false},
        {[] { return activationtest::carrierReply({{"CODE", "0000"}}); },
         [] { return activationtest::carrierReply({{"CODE", "1001"}, {"MESSAGE", "发送太频繁"}}); }, "发送太频繁", false},
        {[] { return activationtest::carrierReply({{"CODE", "9999"}}); }, nullptr, "系统繁忙，请稍后再试", false},
        {[] { return activationtest::carrierReply({{"CODE", 0}, {"MESSAGE", ""}}); }, nullptr, "系统繁忙，请稍后再试", false},
        {[] { return kvntest::LoopbackResponse{200, {}, "<html>502</html>"}; }, nullptr, "系统繁忙，请稍后再试", false},
        {[] { return kvntest::LoopbackResponse{500, {}, ""}; }, nullptr, "网络错误", false},
    };
    for (const auto& c : cases) {
        // A send-message handler from an earlier case stays registered when `message` is null. The
        // count taken before the tap proves it is not called.
        carrier.on("POST", VerifyPhoneViewController::kIsUserRegisterPath,
                   [make = c.registered](const kvntest::RecordedRequest&) { return make(); });
        if (c.message) reply(VerifyPhoneViewController::kSendMessagePath, c.message);
        const auto before = sent(VerifyPhoneViewController::kSendMessagePath).size();
        form.getCodeBtnCliked();
        waitFor([&] { return hudText() == c.hud; }, std::string("the HUD ") + c.hud);
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_EQ(sent(VerifyPhoneViewController::kSendMessagePath).size(), before + (c.message ? 1 : 0)) << c.hud;
        EXPECT_EQ(form.getCodeBtn()->isEnabled(), !c.counting) << c.hud;
        // Resetting the timer and waiting two seconds clears the countdown and outlasts a 1.5 s
        // text HUD before the next case.
        form.restTimer();
        clock.advance(2);
    }
    // The bodies: the typed number, keys in order, texts only.
    EXPECT_EQ(activationtest::sentText(sent(VerifyPhoneViewController::kIsUserRegisterPath).back()),
              R"({"baseMobile":"17011112222"})");
    EXPECT_EQ(activationtest::sentText(sent(VerifyPhoneViewController::kSendMessagePath).back()),
              R"({"number":"17011112222","type":"2"})");

    // No reply bytes: nothing shown, nothing sent further.
    reply(VerifyPhoneViewController::kIsUserRegisterPath, [empty] { return empty; });
    const auto requests = carrier.requests().size();
    form.getCodeBtnCliked();
    waitFor([&] { return carrier.requests().size() > requests; }, "the registration check's request");
    clock.advance(2);
    EXPECT_EQ(hudText(), "");
    EXPECT_EQ(carrier.requests().size(), requests + 1);
}

TEST_F(VerifyPhoneScreenTest, CheckStepsFailWithTheirTextsAndKeepTheFields) {
    auto screen = push();
    fill(*screen, "17011112222", "135790");
    auto& form = *screen->verifyPhoneView;
    const auto yes = [] { return activationtest::carrierReply(ok({{"yesorno", "0"}})); };
    const auto plain = [] { return activationtest::carrierReply(ok(fnd::Json::object())); };
    // Submit runs the code check, then the real-name check, then the user-id request. Each case
    // scripts one of them to fail.
    const struct {
        std::function<kvntest::LoopbackResponse()> code, realName, userId;
        const char* hud;
    } cases[] = {
        {[] { return activationtest::carrierReply({{"CODE", "0000"}, {"rspData", {{"yesorno", "1"}}}}); }, nullptr,
         nullptr, "手机号或验证码错误"},
        {[] { return activationtest::carrierReply({{"CODE", "0000"}, {"MESSAGE", ""}, {"rspData", {{"yesorno", 0}}}}); },
         nullptr, nullptr, "手机号或验证码错误"},
        {[] { return activationtest::carrierReply(ok({{"yesorno", "1"}})); }, nullptr, nullptr, "成功"},
        {[] { return activationtest::carrierReply({{"CODE", "0000"}, {"MESSAGE", "验证码已过期"}, {"rspData", "x"}}); },
         nullptr, nullptr, "验证码已过期"},
        {[] { return activationtest::carrierReply({{"CODE", "3001"}}); }, nullptr, nullptr, "系统繁忙，请稍后再试"},
        {[] { return kvntest::LoopbackResponse{200, {}, ""}; }, nullptr, nullptr, "系统繁忙，请稍后再试"},
        {[] { return kvntest::LoopbackResponse{503, {}, ""}; }, nullptr, nullptr, "网络错误"},
        {yes, [] { return activationtest::carrierReply({{"CODE", "2"}, {"MESSAGE", "查询失败"}}); }, nullptr, "查询失败"},
        {yes, plain, [] { return kvntest::LoopbackResponse{200, {}, ""}; }, "系统繁忙，请稍后再试"},
    };
    for (const auto& c : cases) {
        // Handlers set by earlier cases stay in place for paths a case leaves unset.
        reply(VerifyPhoneViewController::kCheckSmsCodePath, c.code);
        if (c.realName) reply(VerifyPhoneViewController::kCheckRealNamePath, c.realName);
        if (c.userId) reply(VerifyPhoneViewController::kUserIdPath, c.userId);
        form.submitBtnCliked();
        // The spinner text shows at once, before any reply arrives.
        EXPECT_EQ(hudText(), "正在处理...");
        waitFor([&] { return hudText() == c.hud; }, std::string("the HUD ") + c.hud);
        EXPECT_EQ(hudText(), c.hud);
        // After each failure the submit is unblocked, both fields keep their text and the screen
        // stays on top.
        EXPECT_FALSE(form.isCloseNextBtn()) << c.hud;
        EXPECT_EQ(form.getPhoneText(), "17011112222");
        EXPECT_EQ(form.getVeriCodeText(), "135790");
        EXPECT_EQ(navigation->topViewController(), screen);
        clock.advance(2);
    }
    EXPECT_EQ(activationtest::sentText(sent(VerifyPhoneViewController::kCheckSmsCodePath).back()),
              R"({"baseMobile":"17011112222","smscode":"135790"})");

    // Not real-named, values of the wrong kind: the new-password step with empty texts and score 0.
    reply(VerifyPhoneViewController::kCheckSmsCodePath, yes);
    // A numeric isrealname 0 still counts as not real-named. The numeric idNumber becomes an empty
    // text and the score stays 0, shown as "0.00".
    replyEnvelope(VerifyPhoneViewController::kCheckRealNamePath, ok({{"isrealname", 0}, {"idNumber", 7}}));
    replyEnvelope(VerifyPhoneViewController::kUserIdPath, ok({{"userId", "900003"}}));
    form.submitBtnCliked();
    waitFor([&] { return navigation->topViewController() != screen; }, "the new-password step");
    auto next = std::dynamic_pointer_cast<VerifyPhoneViewController>(navigation->topViewController());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, 1);
    EXPECT_EQ(next->validatecode, "135790");
    EXPECT_EQ(next->userId, "900003");
    EXPECT_EQ(next->idNumber, "");
    EXPECT_EQ(next->cnName, "");
    EXPECT_EQ(next->scoreText(), "0.00");
    EXPECT_FALSE(screen->presentedViewController()) << "no liveness check";
}

TEST_F(VerifyPhoneScreenTest, NewPasswordRepliesAndThePopTimer) {
    // The identity screen sits below, so the pops and back-button moves can be checked against it.
    auto identity = push();
    auto screen = push(1);
    screen->userId = "900003";
    screen->validatecode = "135790";
    screen->idNumber = "110101199001011234";
    screen->cnName = "名字\"引号";
    screen->score = 0.8f;
    EXPECT_EQ(screen->titleLab()->text(), "重置密码");
    fill(*screen, "abc\"123", "abc\"123");
    // Keys keep this order, quotes are escaped and the float score 0.8 is sent as the text "0.80".
    EXPECT_EQ(fnd::writeJson(screen->forgetPasswordBody()),
              R"({"userId":"900003","new_pwd":"abc\"123","validatecode":"135790","idNumber":"110101199001011234","cnName":"名字\"引号","score":"0.80"})");
    fill(*screen, "abc123", "abc123");
    auto& form = *screen->verifyPhoneView;
    const struct {
        std::function<kvntest::LoopbackResponse()> make;
        const char* hud;
    } failures[] = {
        {[] { return activationtest::carrierReply({{"CODE", "3001"}, {"MESSAGE", "验证码错误"}}); }, "验证码错误"},
        {[] { return activationtest::carrierReply({{"CODE", "3001"}}); }, "修改失败"},
        {[] { return kvntest::LoopbackResponse{200, {}, ""}; }, "系统繁忙，请稍后再试"},
        {[] { return kvntest::LoopbackResponse{502, {}, ""}; }, "网络错误"},
    };
    for (const auto& c : failures) {
        reply(VerifyPhoneViewController::kForgetPasswordPath, c.make);
        form.submitBtnCliked();
        waitFor([&] { return hudText() == c.hud; }, std::string("the HUD ") + c.hud);
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_FALSE(form.isCloseNextBtn());
        clock.advance(2);
    }

    replyEnvelope(VerifyPhoneViewController::kForgetPasswordPath, {{"CODE", "0000"}});
    form.submitBtnCliked();
    waitFor([&] { return hudText() == "修改成功"; }, "the HUD 修改成功");
    // After 1.5 s the HUD remains and the screen is still on top, so the pop waits longer than a
    // plain text HUD lasts.
    ASSERT_TRUE(screen->pushTimer());
    clock.advance(1.5);
    EXPECT_EQ(hudText(), "修改成功") << "the tick HUD stays";
    EXPECT_EQ(navigation->topViewController(), screen);
    // A second success while the timer runs pops at once.
    form.submitBtnCliked();
    waitFor([&] { return navigation->viewControllers().size() == 1; }, "the pop to the root");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    clock.advance(1);
    // Leaving the screen resets its form, which hides the success HUD.
    EXPECT_EQ(hudText(), "") << "the form reset on leaving hides it";

    // The back button: one screen from the identity check, to the root from the new password.
    navigation->pushViewController(identity, false);
    navigation->pushViewController(VerifyPhoneViewController::create(0), false);
    clock.advance(1);
    auto top = std::dynamic_pointer_cast<VerifyPhoneViewController>(navigation->topViewController());
    // The back button on a type 0 screen pops one level, back to the identity screen.
    top->leftBarButtonItemClick(*top->leftBtn());
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), identity);
    auto last = VerifyPhoneViewController::create(1);
    navigation->pushViewController(last, false);
    clock.advance(1);
    // The back button on a type 1 screen pops to the root.
    last->leftBarButtonItemClick(*last->leftBtn());
    clock.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// ---- the whole reset against the sandbox ----

class VerifyPhoneSandboxTest : public activationtest::ActivationTest {
protected:
    // Pushes an identity screen, types the number and asks for a code. It waits for either the
    // sent HUD or the unregistered HUD, then types the code.
    std::shared_ptr<VerifyPhoneViewController> start(const std::string& number, const std::string& code) {
        auto screen = VerifyPhoneViewController::create();
        navigation->pushViewController(screen, false);
        clock.advance(1);
        auto& form = *screen->verifyPhoneView;
        form.phoneTextField()->setText(number);
        form.textFieldDidChange();
        form.getCodeBtnCliked();
        EXPECT_TRUE(clock.runUntil([&] { return hudText() == "验证码已发送" || hudText() == "该手机号未注册"; }, 30))
            << "the code's HUD";
        form.veriCodeTextField()->setText(code);
        form.textFieldDidChange();
        return screen;
    }
    std::shared_ptr<VerifyPhoneViewController> newPassword(const std::shared_ptr<VerifyPhoneViewController>& from) {
        // Returns null if the new top is not a VerifyPhoneViewController.
        EXPECT_TRUE(clock.runUntil([&] { return navigation->topViewController() != from; }, 30)) << "the next step";
        return std::dynamic_pointer_cast<VerifyPhoneViewController>(navigation->topViewController());
    }
    // Types the same password into both fields and submits. The 2.5 s wait outlasts the pop timer,
    // after which callers expect only the root on the stack.
    void changeTo(VerifyPhoneViewController& step, const std::string& password) {
        step.verifyPhoneView->phoneTextField()->setText(password);
        step.verifyPhoneView->veriCodeTextField()->setText(password);
        step.verifyPhoneView->textFieldDidChange();
        step.verifyPhoneView->submitBtnCliked();
        EXPECT_TRUE(clock.runUntil([&] { return hudText() == "修改成功"; }, 30)) << "the HUD 修改成功";
        clock.advance(2.5);
    }
    std::string storedPassword(const std::string& number) {
        // Reads PWD from the sandbox account's login record, or an empty string when it is absent.
        return server->account(number).value()["loginRecord"].value("PWD", "");
    }
};

TEST_F(VerifyPhoneSandboxTest, ResetWithoutAndWithTheFaceCheckEndsAtTheRoot) {
    // An unregistered number and a wrong code.
    auto screen = start("17099998888", "135790");
    EXPECT_EQ(hudText(), "该手机号未注册");
    navigation->popToRootViewController(false);
    screen = start("17011112222", "000000");
    screen->verifyPhoneView->submitBtnCliked();
    EXPECT_TRUE(clock.runUntil([&] { return hudText() == "验证码错误"; }, 30)) << "the HUD 验证码错误";
    EXPECT_EQ(hudText(), "验证码错误");
    navigation->popToRootViewController(false);
    // Two seconds let the error HUD expire before the next run.
    clock.advance(2);

    // Not real-named: straight to the new password.
    screen = start("17011112222", "135790");
    screen->verifyPhoneView->submitBtnCliked();
    auto step = newPassword(screen);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->type, 1);
    changeTo(*step, "newpass1");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(storedPassword("17011112222"), "newpass1");

    // Real-named: the kit, the cloud check, the upload, the report and the certification check.
    kvntest::ScriptedLivenessCapture kits;
    screen = start("17012345678", "135790");
    screen->verifyPhoneView->submitBtnCliked();
    ASSERT_TRUE(clock.runUntil([&] { return !kits.kits().empty(); }, 30)) << "the liveness kit";
    ASSERT_EQ(kits.kits().size(), 1u);
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->isNavigationBarHidden());
    // Short frames: the face failure alert, the kit stays.
    kits.kits()[0]->succeed(3);
    clock.advance(1);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->title(), "人脸识别失败");
    ui::AlertView::removeAllVisibleAlerts();
    EXPECT_TRUE(screen->presentedViewController());
    // Once liveness passes, the new-password step is pushed and the presentation is dismissed
    // within a second. It carries the sandbox's id number and name and a score of at least 0.7.
    passLiveness(*kits.kits()[0]);
    step = newPassword(screen);
    ASSERT_TRUE(step);
    clock.advance(1);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(step->idNumber, "110101199001011234");
    EXPECT_EQ(step->cnName, "沙盒用户");
    EXPECT_GE(step->score, 0.7f);
    changeTo(*step, "kvn2026ok");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(storedPassword("17012345678"), "kvn2026ok");
}

}  // namespace
