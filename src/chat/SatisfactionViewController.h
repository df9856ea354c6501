#pragma once
// The rating form for one invitation of the customer service: the service's picture,
// two lines of text, the five stars, a comment and the commit button. Commit builds
// the rating reply and hands it to the delegate, which sends it.

#include "chat/CWStarRateView.h"
#include "chat/MessageModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextView.h"
#include "shell/MySuperViewController.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
}

namespace kvn {

class SatisfactionDelegate {
public:
    virtual ~SatisfactionDelegate() = default;
    // The reply's "weichat" content and the invitation's model.
    virtual void commitSatisfactionWithExt(const fnd::Json& ext, const std::shared_ptr<MessageModel>& messageModel) = 0;
};

class SatisfactionViewController : public MySuperViewController, public ui::TextViewDelegate {
public:
    static constexpr double kKeyboardLift = -190;

    static std::shared_ptr<SatisfactionViewController> create();

    std::shared_ptr<MessageModel> messageModel;
    std::weak_ptr<SatisfactionDelegate> delegate;

    const std::shared_ptr<ui::View>& bgView() const { return bgView_; }
    const std::shared_ptr<ui::ImageView>& headImage() const { return headImage_; }
    const std::shared_ptr<ui::Label>& nickLabel() const { return nickLabel_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<CWStarRateView>& starRateView() const { return starRateView_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Button>& commitBtn() const { return commitBtn_; }

    void commit();
    void viewDidLoad() override;

    // A line break ends editing instead of being typed.
    bool shouldChangeTextInRange(ui::TextView& textView, fnd::TextRange range, const std::string& text) override;

private:
    void keyboardWillChangeFrame(const fnd::Notification& notification);

    std::shared_ptr<ui::View> bgView_;
    std::shared_ptr<ui::ImageView> headImage_;
    std::shared_ptr<ui::Label> nickLabel_, textLabel_;
    std::shared_ptr<CWStarRateView> starRateView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> commitBtn_;
    fnd::ObserverToken keyboardObserver_;
};

}  // namespace kvn
