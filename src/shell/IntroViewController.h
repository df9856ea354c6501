#pragma once
// The intro pages: four full-screen pictures swiped through on the first launch
// of each app version, with a skip button on the first three and "立即体验" on
// the last. The intro ends by either button or by dragging the last page more
// than 80 points into the bounce area; ending stores the running version as the
// one whose intro was seen and hands over to the main tab shell, once.
//
// A MySuperViewController that builds no bar; it is the window's root without a
// navigation controller. The version is stored by PushManager::saveAppNewVersion;
// the shell is reached through RoutingServices' enterBeginPage.

#include "platform/ui/ScrollView.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class PageControl;
}  // namespace ui

namespace kvn {

// Its scroll view's delegate through the base screen's table delegate (a scroll
// view delegate).
class IntroViewController : public MySuperViewController {
public:
    static constexpr int kPageCount = 4;

    // What a screen size gives the pages.
    struct ScreenClass {
        std::string imagePattern;   // with one %d for the page number 1 to 4
        double buttonWidth = 0;
        double buttonHeight = 0;
        double buttonBottom = 0;    // the start button's bottom inset
        double buttonFontSize = 0;
    };
    // 320 × 480 and 320 × 568 (both sides exact), else the 375 × 667 class.
    static ScreenClass screenClass(double width, double height);
    // The page picture of page `n` (1 to 4) for a screen class.
    static std::string pageImageName(const ScreenClass& screen, int n);
    // The page the indicator follows at a horizontal offset on a screen `width`
    // wide: floor((offset - 80) / width) + 1 (4 past the last page's bounce).
    static long pageForOffset(double offset, double width);

    static std::shared_ptr<IntroViewController> create();
    IntroViewController() = default;

    // --- the views; none until the view loads ---
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& pageViews() const { return pageViews_; }
    // The skip buttons of pages 1 to 3.
    const std::vector<std::shared_ptr<ui::Button>>& skipButtons() const { return skipButtons_; }
    // The "立即体验" button of page 4.
    const std::shared_ptr<ui::Button>& startButton() const { return startButton_; }
    bool hasEnded() const { return ended_; }

    // The end action of both buttons and of the drag past the last page. Only the
    // first call does anything.
    void btnCliked();

    void viewDidLoad() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    std::shared_ptr<ui::Button> makeSkipButton();
    std::shared_ptr<ui::Button> makeStartButton(const ScreenClass& screen);

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> contentView_;
    std::vector<std::shared_ptr<ui::ImageView>> pageViews_;
    std::vector<std::shared_ptr<ui::Button>> skipButtons_;
    std::shared_ptr<ui::Button> startButton_;
    std::shared_ptr<ui::PageControl> pageControl_;
    bool ended_ = false;
};

}  // namespace kvn
