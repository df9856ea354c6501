#pragma once
// A chat test with a visible window whose root is a navigation controller, the app
// user and the chat account logged in, and helpers that make messages and models.

#include "ChatFixture.h"

#include "chat/MessageModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace kvntest {

class ChatScreenTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::Keyboard::reset();
        ui::EditMenu::shared().reset();
        window = ui::Window::create();
        rootScreen = ui::ViewController::create();
        nav = ui::NavigationController::create(rootScreen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        if (auto responder = ui::View::currentFirstResponder()) responder->forceResignFirstResponder();
        ui::AlertView::removeAllVisibleAlerts();
        ui::EditMenu::shared().reset();
        ui::Keyboard::reset();
        window.reset();
        nav.reset();
        rootScreen.reset();
        fnd::RunLoop::main().runPending();
        ChatTest::TearDown();
    }

    // The app user and the chat account logged in.
    void signIn() {
        logIn();
        ASSERT_TRUE(chatLogin());
    }

    // A message from the customer service, `secondsAgo` before now.
    std::shared_ptr<kit::Message> incoming(const std::string& text, fnd::Json ext = fnd::Json::object(),
                                           double at = 0) {
        const auto ms = static_cast<std::int64_t>((at ? at : VirtualClock::now()) * 1000);
        return im->deliverIncoming(kService, kit::MessageBody::makeText(text), std::move(ext), ms);
    }

    // A model of a message that is not in any store.
    static std::shared_ptr<kvn::MessageModel> model(int type, bool sender, const std::string& content = "",
                                                    fnd::Json ext = fnd::Json::object()) {
        auto message = std::make_shared<kit::Message>();
        message->from = sender ? "me" : "kvnservice";
        message->ext = std::move(ext);
        kit::MessageBody body;
        body.type = type;
        body.text = content;
        message->messageBodies.push_back(body);
        auto made = std::make_shared<kvn::MessageModel>();
        made->message = message;
        made->type = type;
        made->isSender = sender;
        made->content = content;
        return made;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> rootScreen;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace kvntest
