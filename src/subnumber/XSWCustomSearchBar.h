#pragma once
// The search bar under the red bar of the sub-number contact screens: a white rounded
// field with "取消" sliding in while it is edited, and a grey cover laid over the list
// below until something is typed. A pinyin composition over the whole field keeps
// the cover and tells nobody; the committed text reaches the delegate in one change.
//
// States: idle (empty, cancel off screen, no cover), editing (cover installed,
// shown while the field is empty) and submitted (after return: text and layout kept,
// cover hidden). Cancel tells the delegate first, then clears and resigns the field;
// a cancel while the field is focused therefore reaches the delegate twice (the field
// ends editing empty), so the delegates' handlers change nothing the second time.

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace kvn {

class XSWCustomSearchBar;

// Every operation is optional: the defaults stand for "not implemented".
class XSWCustomSearchBarDelegate {
public:
    virtual ~XSWCustomSearchBarDelegate() = default;
    // None: no answer (focus is granted).
    virtual std::optional<bool> customSearchBarTextShouldBeginEditing(XSWCustomSearchBar&) { return std::nullopt; }
    virtual void customSearchBarTextDidBeginEditing(XSWCustomSearchBar&) {}
    virtual void customSearchBar(XSWCustomSearchBar&, const std::string& /*text*/) {}
    virtual void customSearchBarSearchButtonClicked(XSWCustomSearchBar&) {}
    virtual void customSearchBarCancelButtonClicked(XSWCustomSearchBar&) {}
};

// The bar's field: a light-grey 15-point placeholder 5 points lower, a brand-red cursor.
class UCCustomSearchBarTextField : public ui::TextField {
public:
    explicit UCCustomSearchBarTextField(ui::Rect frame = {});
    ui::Rect placeholderRect() const override;
    void drawPlaceholder(ui::Painter& painter, const std::string& text, const ui::Rect& rect) const override;
};

class XSWCustomSearchBar : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 44;
    static constexpr double kPartTop = 7;
    static constexpr double kPartHeight = 30;
    static constexpr double kBackgroundX = 14;
    static constexpr double kFieldX = 42;
    static constexpr double kCancelWidth = 51;

    // What the interface file holds: the background, the field and the cancel button.
    static std::shared_ptr<XSWCustomSearchBar> create(ui::Rect frame = {});
    explicit XSWCustomSearchBar(ui::Rect frame = {}) : ui::View(frame) {}

    std::string placeHolder;
    std::weak_ptr<XSWCustomSearchBarDelegate> delegate;
    bool shouldHideCoverViewWhenEditing = false;
    bool shouldUseCoverView = false;

    // Idle sizes, both cover flags on, the cancel title, the field's delegate and
    // placeholder, the white rounded background and the cover (not yet in a view).
    void customInit();

    bool becomeFirstResponder() override;
    // The field's focus (hides the view's own).
    bool isFirstResponder() const;
    bool resignFirstResponder() override;
    std::string text() const;
    void resetSearchBar();
    void setFrame(const ui::Rect& frame) override;
    bool isSearching() const;
    bool coverViewHidden() const;

    // ---- wiring ----
    void searchTxtChanged();
    void cancelButtonClick();
    void coverButtonClick();
    void tapAction();

    // ui::TextFieldDelegate
    bool textFieldShouldBeginEditing(ui::TextField&) override;
    void textFieldDidBeginEditing(ui::TextField&) override;
    bool textFieldShouldReturn(ui::TextField&) override;
    void textFieldDidEndEditing(ui::TextField&) override;

    // ---- parts ----
    const std::shared_ptr<ui::ImageView>& txtViewBackgroundImg() const { return background_; }
    const std::shared_ptr<UCCustomSearchBarTextField>& searchTxtField() const { return field_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancel_; }
    const std::shared_ptr<ui::Button>& coverButton() const { return cover_; }

private:
    void build();
    void applySizes(bool editing);
    std::shared_ptr<XSWCustomSearchBarDelegate> owner() const { return delegate.lock(); }

    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<UCCustomSearchBarTextField> field_;
    std::shared_ptr<ui::Button> cancel_;
    std::shared_ptr<ui::Button> cover_;
};

}  // namespace kvn
