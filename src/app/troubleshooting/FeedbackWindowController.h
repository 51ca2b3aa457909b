#pragma once

#include "app/base/ActionTable.h"
#include "engine/OVFeedback.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Control.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <memory>
#include <string>
#include <vector>

template <class Owner> class ActionTable;

namespace platform {
class Button;
class Panel;
class PopUpButton;
class ProgressIndicator;
class TextField;
class TextView;
} // namespace platform
class QXHyperlinkButton;

// One row of rating cells, the cell in column c standing for the score c + 1; none may be
// chosen. A click chooses the cell and sends the row's action to its target.
class FeedbackRatingView : public platform::View {
public:
    FeedbackRatingView(const platform::Rect& frame, int cells);
    // -1 when no cell is chosen.
    long selectedColumn() const;
    void selectCellAtColumn(long column);
    void deselectAllCells();
    const std::vector<std::shared_ptr<platform::Button>>& cells() const { return cells_; }
    void setTarget(platform::ActionTarget* target) { target_ = target; }
    void setAction(std::string action) { action_ = std::move(action); }

    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;

private:
    std::vector<std::shared_ptr<platform::Button>> cells_;
    platform::ActionTarget* target_ = nullptr;
    std::string action_;
};

// The feedback form: the user rates the product and its usefulness, picks a type, writes a
// comment and submits it to the support service. Each opening makes a new controller with a
// new engine feedback object; the controller lives while its window is open. A confirmation
// sheet follows the post: thanks when the service took it (Close closes the window), or why it
// did not (the form stays, with what the user wrote, to try again). While the post goes the
// sheet can be hidden, and the form closed: the controller listens on, and the result brings
// the sheet back (a failure also the form, as it was).
class FeedbackWindowController : public platform::Object,
                                 public TableActionTarget<FeedbackWindowController>,
                                 public platform::WindowDelegate,
                                 public OVFeedbackItemPro,
                                 public OVFeedbackPro {
public:
    // A new controller each time, kept until its window closes.
    static FeedbackWindowController& sharedFeedbackWindowController();
    // Whether a feedback window is open (made and not yet closed).
    static bool sharedFeedbackWindowControllerExists();
    // The controller made last, while it is kept; nullptr otherwise.
    static FeedbackWindowController* lastController();
    // Closes every feedback window and lets the controllers go.
    static void releaseSharedFeedbackWindowController();

    FeedbackWindowController();
    ~FeedbackWindowController() override;
    FeedbackWindowController(const FeedbackWindowController&) = delete;
    FeedbackWindowController& operator=(const FeedbackWindowController&) = delete;

    platform::Window* window();
    void windowDidLoad();
    // Centres the window on the screen and brings it to the front.
    void showFeedbackWindow();

    // Actions.
    void typeChanged();
    void feedbackChanged(platform::Object* sender);
    void submit();
    void close(platform::Object* sender);
    void confirmSheetDidEnd(int returnCode);

    void windowWillClose(platform::Window& window) override;
    void ovfbScoreSetEvent() override {}
    void ovfbSubmitComplete(bool success, int code) override;

    // The outlets.
    platform::Panel* confirmPanel() const { return _confirmPanel.get(); }
    platform::TextField* confirmText() const { return confirmText_.get(); }
    platform::Button* confirmButton() const { return confirmButton_.get(); }
    FeedbackRatingView* satificationRating() const { return _satificationRating.get(); }
    FeedbackRatingView* accomplishmentRating() const { return _accomplishmentRating.get(); }
    platform::PopUpButton* feedTypeButton() const { return _feedTypeButton.get(); }
    platform::TextView* commentText() const { return _commentText.get(); }
    platform::Button* commitButton() const { return _commitButton.get(); }
    QXHyperlinkButton* privacy1() const { return _privacy1.get(); }
    QXHyperlinkButton* privacy2() const { return _privacy2.get(); }
    const std::shared_ptr<OVFeedback>& feedback() const { return _feedback; }
    const std::vector<std::string>& feedbackTypes() const { return _feedbackTypeArray; }

private:
    friend class TableActionTarget<FeedbackWindowController>;
    static const ActionTable<FeedbackWindowController>& actions();
    void buildWindow();
    void buildConfirmPanel();
    void beginConfirmSheet();
    void setConfirmTitle(const std::string& title);
    std::shared_ptr<OVFeedbackItem> itemWithId(OVFeedbackItem::ItemId id) const;

    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<platform::Panel> _confirmPanel;
    std::shared_ptr<platform::TextField> confirmText_;
    std::shared_ptr<platform::ProgressIndicator> confirmProgress_;
    std::shared_ptr<platform::Button> confirmButton_;
    std::shared_ptr<FeedbackRatingView> _satificationRating;
    std::shared_ptr<FeedbackRatingView> _accomplishmentRating;
    std::shared_ptr<platform::PopUpButton> _feedTypeButton;
    std::shared_ptr<platform::TextView> _commentText;
    std::shared_ptr<platform::Button> _commitButton;
    std::shared_ptr<QXHyperlinkButton> _privacy1;
    std::shared_ptr<QXHyperlinkButton> _privacy2;
    std::shared_ptr<OVFeedback> _feedback;
    std::vector<std::shared_ptr<OVFeedbackItem>> _feedbackItemArray;
    std::vector<std::string> _feedbackTypeArray;
    bool loaded_ = false;
    bool submittedOK_ = false;
};
