#pragma once
// The root tab controller's own tab bar. Main mode: five picture buttons on a
// white strip below a hairline, the centre one rising 18 points above it over
// the bar's transparent top strip, and a red dot on the My tab while the My-tab
// hint is armed. Sub-number mode: three buttons on a white bar. Buttons carry
// the tags 200 + index.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "shell/TabBarButton.h"

namespace kvn {

class TabBar;

// Both operations are optional: the defaults do nothing.
class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    // A button that was not selected became selected; `to` is its tag.
    virtual void tabBarSelectedFromTo(TabBar& /*bar*/, int /*from*/, int /*to*/) {}
    // Sub-number mode: the dial button (tag 200) was tapped while already selected.
    virtual void tabbarXHCall(TabBar& /*bar*/) {}
};

class TabBar : public ui::View {
public:
    static constexpr int kButtonTagBase = 200;
    static constexpr int kMainLineTag = 100;
    static constexpr int kSubNumberLineTag = 101;

    // The My-tab hint as the push store keeps it. The push store fills these
    // in; until then the hint is never armed and clearing it does nothing.
    struct MyTabHint {
        std::function<bool()> isNewMyVCIconHint;
        std::function<void()> clearNewMyVCIconHint;
    };
    static MyTabHint& myTabHint();
    static bool isNewMyVCIconHint();
    static void clearNewMyVCIconHint();

    static std::shared_ptr<TabBar> create(ui::Rect frame = {});
    explicit TabBar(ui::Rect frame = {}) : ui::View(frame) {}

    // The mode (0 main, 1 sub-number), set right after creation.
    int rootType() const { return rootType_; }
    void setRootType(int rootType) { rootType_ = rootType; }
    std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TabBarButton> selectedBtn() const { return selectedBtn_.lock(); }
    // The My-tab red dot (main mode), none before the bar is built.
    const std::shared_ptr<ui::View>& myVCHitView() const { return myVCHitView_; }

    // Builds the main-mode bar from the normal and selected picture names.
    void addTSVButtonWithImage(const std::vector<std::string>& images, const std::vector<std::string>& selectImages);
    // Builds the sub-number bar; the titles are kept but not shown.
    void addXHButtonWithImage(const std::vector<std::string>& images, const std::vector<std::string>& selectImages,
                              const std::vector<std::string>& titles);

    // The selection logic of a tapped button.
    void clickBtn(const std::shared_ptr<TabBarButton>& button);
    // As if the button of tag 200 + index were tapped; an unknown index does nothing.
    void changeSelectedIndexto(int index);
    // Shows the My-tab dot exactly while the hint is armed.
    void reloadMyVCHint();
    // The dial button's selected picture: "弹出拨号" when true, "收起拨号盘" when false.
    void changeXHCallImage(bool dialPadShown);

    // The button of tag 200 + index; none when there is no such button.
    std::shared_ptr<TabBarButton> buttonAtIndex(int index) const;
    const std::vector<std::shared_ptr<TabBarButton>>& buttons() const { return buttons_; }
    const std::vector<std::string>& titles() const { return titles_; }

private:
    std::shared_ptr<TabBarButton> makeButton(int index, const std::string& image, const std::string& selectImage);

    int rootType_ = 0;
    std::weak_ptr<TabBarDelegate> delegate_;
    std::weak_ptr<TabBarButton> selectedBtn_;
    std::shared_ptr<ui::View> myVCHitView_;
    std::vector<std::shared_ptr<TabBarButton>> buttons_;
    std::vector<std::string> titles_;
};

}  // namespace kvn
