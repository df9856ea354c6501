#pragma once
// The emoji key grid of the face panel: 8 columns by 5 rows of the view's own frame,
// the 35 emoji first, the send key in the seventh and the delete key in the last cell
// of the last row.

#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
}

namespace kvn {

class FacialViewDelegate {
public:
    virtual ~FacialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& /*face*/) {}
    virtual void deleteSelected(const std::shared_ptr<ui::View>& /*sender*/) {}
    virtual void sendFace() {}
};

class FacialView : public ui::View {
public:
    static constexpr int kDeleteTag = 10000;
    // The send key has no tag of its own; it is found by this one.
    static constexpr int kSendTag = 10001;

    static std::shared_ptr<FacialView> create(ui::Rect frame = {});
    explicit FacialView(ui::Rect frame = {});

    const std::vector<std::string>& faces() const { return faces_; }
    std::weak_ptr<FacialViewDelegate> delegate;

    // Lays the keys out over the view's frame; both arguments are ignored.
    void loadFacialView(int page, ui::Size size);
    void selected(ui::View& key);
    void sendAction(ui::View& key);

private:
    const std::vector<std::string> faces_;
};

}  // namespace kvn
