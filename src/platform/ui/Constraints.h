#pragma once
// A small constraint helper for screens laid out relative to their superview
// or a sibling. Each attribute holds one rule; setting it again replaces it.
// The rules are resolved when the superview lays out (View::layoutIfNeeded),
// siblings a view depends on first. An axis left open keeps the view's current
// position or size (its intrinsic size when it has one).
//
//     title->constraints().left(15).centerY().height(20);
//     detail->constraints().below(title, 8).left(15).right(15);

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

// attribute = item.itemAttribute * multiplier + constant; no item: the superview.
struct LayoutConstraint {
    LayoutAttribute attribute = LayoutAttribute::Left;
    std::weak_ptr<View> item;
    bool toSuperview = true;
    LayoutAttribute itemAttribute = LayoutAttribute::Left;
    double multiplier = 1;
    double constant = 0;
};

class Constraints {
public:
    explicit Constraints(View& owner) : owner_(owner) {}

    // The general rule; `item` null means the superview.
    Constraints& equal(LayoutAttribute attribute, const std::shared_ptr<View>& item,
                       LayoutAttribute itemAttribute, double constant = 0, double multiplier = 1);

    // Insets from the superview's edges, positive inwards.
    Constraints& edges(EdgeInsets insets = {});
    Constraints& left(double inset = 0);
    Constraints& right(double inset = 0);
    Constraints& top(double inset = 0);
    Constraints& bottom(double inset = 0);
    // Offsets from the superview's centre.
    Constraints& centerX(double offset = 0);
    Constraints& centerY(double offset = 0);
    Constraints& center(Point offset = {});
    Constraints& width(double width);
    Constraints& height(double height);
    Constraints& size(Size size);
    // Same size as another view (null: the superview), times `multiplier` plus `constant`.
    Constraints& widthEqualTo(const std::shared_ptr<View>& item, double multiplier = 1, double constant = 0);
    Constraints& heightEqualTo(const std::shared_ptr<View>& item, double multiplier = 1, double constant = 0);
    // Placement next to a sibling with a spacing.
    Constraints& below(const std::shared_ptr<View>& sibling, double spacing = 0);
    Constraints& above(const std::shared_ptr<View>& sibling, double spacing = 0);
    Constraints& rightOf(const std::shared_ptr<View>& sibling, double spacing = 0);
    Constraints& leftOf(const std::shared_ptr<View>& sibling, double spacing = 0);

    void remove(LayoutAttribute attribute);
    void clear();
    bool empty() const { return rules_.empty(); }
    const std::vector<LayoutConstraint>& rules() const { return rules_; }

    // The frame the rules give inside a superview of `superSize`; an item that
    // is gone or not a sibling is ignored.
    Rect resolve(Size superSize) const;

private:
    Constraints& set(const LayoutConstraint& rule);
    View& owner_;
    std::vector<LayoutConstraint> rules_;
};

}  // namespace ui
