/*
 * LoggingScreen objects append one "name.event" entry per view callback to a log they share
 * through a shared_ptr. UiTest makes every screen through screen(), so all of a test's screens
 * write into the fixture's single log, and take() drains that log so each check sees only what
 * happened since the previous one. The constructor fixes the main screen size before resetting the
 * application, and the destructor undoes both in reverse order.
 */
#pragma once
// Screens that write their appearance callbacks into one shared log, and a
// fixture with the virtual clock, a 375×667 screen and a fresh application.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "support/VirtualClock.h"

namespace uitest {

using Log = std::vector<std::string>;

class LoggingScreen : public ui::ViewController {
public:
    LoggingScreen(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewWillAppear(bool animated) override { write("willAppear", animated); }
    void viewDidAppear(bool animated) override { write("didAppear", animated); }
    void viewWillDisappear(bool animated) override { write("willDisappear", animated); }
    void viewDidDisappear(bool animated) override { write("didDisappear", animated); }
    const std::string& name() const { return name_; }

private:
    void write(const char* what, bool animated) {
        // An animated callback gets a trailing star, so the log can hold both "A.willAppear*" and
        // "A.willAppear"; didLoad takes no flag and never has one.
        log_->push_back(name_ + "." + what + (animated ? "*" : ""));
    }
    std::string name_;
    std::shared_ptr<Log> log_;
};

class UiTest : public kvntest::VirtualClockTest {
protected:
    UiTest() {
        ui::Screen::setMainSize({375, 667});
        ui::Application::shared().reset();
    }
    ~UiTest() override {
        ui::Application::shared().reset();
        ui::Screen::resetMainSize();
    }
    std::shared_ptr<LoggingScreen> screen(const std::string& name) {
        return ui::ViewController::make<LoggingScreen>(name, log);
    }
    // The log since the last call.
    Log take() {
        // The log is copied and then cleared, so a second take() with nothing new in between
        // returns an empty log.
        Log out = *log;
        log->clear();
        return out;
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

}  // namespace uitest
