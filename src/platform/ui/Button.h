#pragma once
// A push button: per-state title, title colour, picture and background
// picture; its title label and image view are real subviews, laid out as on
// the phone (picture left of the title, the two centred as a group by
// default, moved by the edge insets) and readable right after any change.

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;
class ImageView;
class Label;

enum class ButtonType {
    Custom,  // white title, no tint
    System,  // tint-coloured title that fades while pressed
    // The round "i" info glyph in the tint colour, centred in the bounds (22 x 22
    // at its natural size); table rows give it a 30 x 30 frame. Fades while pressed.
    InfoLight,
};

class Button : public Control {
public:
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, Rect frame = {});
    explicit Button(ButtonType type = ButtonType::Custom, Rect frame = {}) : Control(frame), type_(type) {}

    ButtonType buttonType() const { return type_; }

    // Per state (ControlState bits: Normal, Highlighted, Selected, Disabled or a
    // combination). A state with nothing of its own shows the normal state's
    // value; none removes the state's own value.
    void setTitle(const std::optional<std::string>& title, unsigned state = ControlStateNormal);
    void setTitleColor(const std::optional<Color>& color, unsigned state = ControlStateNormal);
    void setImage(const std::shared_ptr<Image>& image, unsigned state = ControlStateNormal);
    void setBackgroundImage(const std::shared_ptr<Image>& image, unsigned state = ControlStateNormal);

    std::optional<std::string> titleForState(unsigned state) const;
    Color titleColorForState(unsigned state) const;
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title font (the title label's font); default system 15.
    const Font& font() const;
    void setFont(const Font& font);

    const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    // Darkens the picture while pressed when no highlighted picture is set. Default on.
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on);

    // The subviews, laid out for the current state and bounds.
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    Rect contentRectForBounds(const Rect& bounds) const;
    Rect titleRectForContentRect(const Rect& contentRect) const;
    Rect imageRectForContentRect(const Rect& contentRect) const;

    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) override;
    void setContentVerticalAlignment(ContentVerticalAlignment a) override;

    void layoutSubviews() override;
    // Picture and title side by side plus the content insets.
    Size sizeThatFits(Size size) const override;
    std::optional<Size> intrinsicContentSize() const override;
    // The background picture, stretched to the bounds; the info glyph of an info button.
    void draw(Painter& painter, const Rect& bounds) const override;

protected:
    void setup() override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
    // Puts the current state's title, colour and picture into the subviews and lays them out.
    void updateContent();
    Size titleSize() const;
    Size imageSize() const;

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace ui
