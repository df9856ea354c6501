#pragma once
// The face panel below the chat input bar: one key grid inset 5 points, whose keys it
// passes on to the input bar.

#include "chat/FacialView.h"

#include <optional>

namespace kvn {

class DXFaceDelegate {
public:
    virtual ~DXFaceDelegate() = default;
    // A face key (isDelete false) or the delete key (no face, isDelete true).
    virtual void selectedFacialView(const std::optional<std::string>& face, bool isDelete) = 0;
    virtual void sendFace() = 0;
};

class DXFaceView : public ui::View, public FacialViewDelegate {
public:
    static std::shared_ptr<DXFaceView> initWithFrame(ui::Rect frame);
    explicit DXFaceView(ui::Rect frame = {}) : ui::View(frame) {}

    // True when `text` is exactly one of the 35 panel emoji.
    static bool stringIsFace(const std::string& text);

    std::weak_ptr<DXFaceDelegate> delegate;
    const std::shared_ptr<FacialView>& facialView() const { return facialView_; }

    void selectedFacialView(const std::string& face) override;
    void deleteSelected(const std::shared_ptr<ui::View>& sender) override;
    void sendFace() override;

protected:
    void setup() override;

private:
    std::shared_ptr<FacialView> facialView_;
};

}  // namespace kvn
