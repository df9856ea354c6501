/*
 * Turns a view's stored rules into a frame. Each rule reads one edge, size or centre from the
 * superview's rect or from a sibling's current frame, then scales it and adds a constant. The
 * values land in one slot per attribute. Each axis is then solved from whatever slots are filled,
 * and a slot left open falls back to the view's current frame or its intrinsic size. Setting a
 * rule asks the superview for a new layout pass.
 */
#include "platform/ui/Constraints.h"

#include <algorithm>

#include "platform/ui/View.h"

namespace ui {

// Clears any rule on the same attribute first, so each attribute holds at most one rule and the
// latest one wins.
Constraints& Constraints::set(const LayoutConstraint& rule) {
    remove(rule.attribute);
    rules_.push_back(rule);
    if (auto parent = owner_.superview()) parent->setNeedsLayout();
    return *this;
}

// A null item marks the rule as measured against the superview, so resolve uses the superview's
// rect instead of a sibling's frame.
Constraints& Constraints::equal(LayoutAttribute attribute, const std::shared_ptr<View>& item,
                                LayoutAttribute itemAttribute, double constant, double multiplier) {
    LayoutConstraint rule;
    rule.attribute = attribute;
    rule.item = item;
    rule.toSuperview = item == nullptr;
    rule.itemAttribute = itemAttribute;
    rule.multiplier = multiplier;
    rule.constant = constant;
    return set(rule);
}

Constraints& Constraints::edges(EdgeInsets insets) {
    return left(insets.left).right(insets.right).top(insets.top).bottom(insets.bottom);
}
Constraints& Constraints::left(double inset) {
    return equal(LayoutAttribute::Left, nullptr, LayoutAttribute::Left, inset);
}
// The inset is negated so that a positive value moves inwards. In a superview 320 wide, right(15)
// gives 320 * 1 - 15 = 305.
Constraints& Constraints::right(double inset) {
    return equal(LayoutAttribute::Right, nullptr, LayoutAttribute::Right, -inset);
}
Constraints& Constraints::top(double inset) {
    return equal(LayoutAttribute::Top, nullptr, LayoutAttribute::Top, inset);
}
Constraints& Constraints::bottom(double inset) {
    return equal(LayoutAttribute::Bottom, nullptr, LayoutAttribute::Bottom, -inset);
}
Constraints& Constraints::centerX(double offset) {
    return equal(LayoutAttribute::CenterX, nullptr, LayoutAttribute::CenterX, offset);
}
Constraints& Constraints::centerY(double offset) {
    return equal(LayoutAttribute::CenterY, nullptr, LayoutAttribute::CenterY, offset);
}
Constraints& Constraints::center(Point offset) { return centerX(offset.x).centerY(offset.y); }

Constraints& Constraints::width(double width) {
    // A constant: multiplier 0 over the superview.
    return equal(LayoutAttribute::Width, nullptr, LayoutAttribute::Width, width, 0);
}
Constraints& Constraints::height(double height) {
    return equal(LayoutAttribute::Height, nullptr, LayoutAttribute::Height, height, 0);
}
Constraints& Constraints::size(Size size) { return width(size.width).height(size.height); }

Constraints& Constraints::widthEqualTo(const std::shared_ptr<View>& item, double multiplier, double constant) {
    return equal(LayoutAttribute::Width, item, LayoutAttribute::Width, constant, multiplier);
}
Constraints& Constraints::heightEqualTo(const std::shared_ptr<View>& item, double multiplier, double constant) {
    return equal(LayoutAttribute::Height, item, LayoutAttribute::Height, constant, multiplier);
}

// Top = the sibling's bottom plus the spacing. A sibling framed at y 20 with height 30, and a
// spacing of 8, gives a top of 58.
Constraints& Constraints::below(const std::shared_ptr<View>& sibling, double spacing) {
    return equal(LayoutAttribute::Top, sibling, LayoutAttribute::Bottom, spacing);
}
Constraints& Constraints::above(const std::shared_ptr<View>& sibling, double spacing) {
    return equal(LayoutAttribute::Bottom, sibling, LayoutAttribute::Top, -spacing);
}
Constraints& Constraints::rightOf(const std::shared_ptr<View>& sibling, double spacing) {
    return equal(LayoutAttribute::Left, sibling, LayoutAttribute::Right, spacing);
}
Constraints& Constraints::leftOf(const std::shared_ptr<View>& sibling, double spacing) {
    return equal(LayoutAttribute::Right, sibling, LayoutAttribute::Left, -spacing);
}

// Rules on other attributes stay, in their order. This does not ask the superview for a new
// layout.
void Constraints::remove(LayoutAttribute attribute) {
    rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                                [attribute](const LayoutConstraint& r) { return r.attribute == attribute; }),
                 rules_.end());
}

void Constraints::clear() { rules_.clear(); }

namespace {

// Right and Bottom are the far edges, origin plus extent.
double attributeOf(const Rect& r, LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left: return r.x();
    case LayoutAttribute::Right: return r.x() + r.width();
    case LayoutAttribute::Top: return r.y();
    case LayoutAttribute::Bottom: return r.y() + r.height();
    case LayoutAttribute::Width: return r.width();
    case LayoutAttribute::Height: return r.height();
    case LayoutAttribute::CenterX: return r.midX();
    case LayoutAttribute::CenterY: return r.midY();
    }
    return 0;
}

// One axis: position from the leading edge, the trailing edge or the centre,
// length from the rule, from two positions, else the fallback.
void solveAxis(std::optional<double> lead, std::optional<double> trail, std::optional<double> mid,
               std::optional<double> length, double fallbackPos, double fallbackLength, double& pos, double& len) {
    // The length comes from an explicit rule first, then from two positions. For example, lead 10
    // with mid 60 gives 2 * (60 - 10) = 100. The position comes from lead, else from trail minus
    // the length, else from the centre minus half the length.
    if (length) len = *length;
    else if (lead && trail) len = *trail - *lead;
    else if (lead && mid) len = 2 * (*mid - *lead);
    else if (trail && mid) len = 2 * (*trail - *mid);
    else len = fallbackLength;
    if (lead) pos = *lead;
    else if (trail) pos = *trail - len;
    else if (mid) pos = *mid - len / 2;
    else pos = fallbackPos;
}

}  // namespace

// The result is relative to the superview's origin, since the superview's rect starts at 0,0.
Rect Constraints::resolve(Size superSize) const {
    const Rect superRect{{0, 0}, superSize};
    auto parent = owner_.superview();
    // One optional slot for each of the eight LayoutAttribute values, indexed by the enum's value.
    std::optional<double> values[8];
    for (const auto& rule : rules_) {
        Rect itemRect = superRect;
        if (!rule.toSuperview) {
            auto item = rule.item.lock();
            // A sibling rule is skipped when the item is gone, when the owner has no superview, or
            // when the item sits under another superview. That attribute is then left open.
            if (!item || !parent || item->superview() != parent) continue;
            itemRect = item->frame();
        }
        // For example, left(15) gives 0 * 1 + 15 = 15, and width(100) gives w * 0 + 100 = 100.
        values[static_cast<int>(rule.attribute)] = attributeOf(itemRect, rule.itemAttribute) * rule.multiplier + rule.constant;
    }
    auto v = [&](LayoutAttribute a) { return values[static_cast<int>(a)]; };
    const Rect current = owner_.frame();
    Size natural = current.size;
    // An open size falls back to the intrinsic size when the view has one, else to its current
    // size.
    if (auto intrinsic = owner_.intrinsicContentSize()) natural = *intrinsic;

    Rect out;
    double x = 0, w = 0, y = 0, h = 0;
    solveAxis(v(LayoutAttribute::Left), v(LayoutAttribute::Right), v(LayoutAttribute::CenterX), v(LayoutAttribute::Width),
              current.x(), natural.width, x, w);
    solveAxis(v(LayoutAttribute::Top), v(LayoutAttribute::Bottom), v(LayoutAttribute::CenterY), v(LayoutAttribute::Height),
              current.y(), natural.height, y, h);
    // Negative lengths become 0, e.g. left(200).right(200) in a superview 320 wide gives 120 - 200
    // = -80, so 0.
    out = Rect::make(x, y, std::max(0.0, w), std::max(0.0, h));
    return out;
}

}  // namespace ui
