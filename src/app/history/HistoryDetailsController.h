#pragma once

#include "app/base/ActionTable.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/kit/Responder.h"
#include "platform/kit/Window.h"

#include <memory>
#include <string>
#include <string_view>

template <class Owner> class ActionTable;

class OVEntity;
class OVModelCallHistoryItem;
class OVPresenceData;
class QXToolWindow;
namespace platform {
class Button;
class ImageView;
class TextField;
class View;
} // namespace platform

// The details bubble of a history row: the party's name, avatar and presence (for a contact),
// number, date, account, duration, kind and outcome of the call, and a button that calls the
// party back with the default call action. One bubble serves every row; it hides when it stops
// being the key window.
class HistoryDetailsController : public platform::Object,
                                 public TableActionTarget<HistoryDetailsController>,
                                 public platform::WindowDelegate {
public:
    // Made on first use.
    static HistoryDetailsController& sharedHistoryDetailsController();
    static bool sharedHistoryDetailsControllerExists();
    // Closes and releases the shared bubble (at shutdown).
    static void reset();

    HistoryDetailsController();
    ~HistoryDetailsController() override;
    HistoryDetailsController(const HistoryDetailsController&) = delete;
    HistoryDetailsController& operator=(const HistoryDetailsController&) = delete;

    // Shows the bubble for the item, anchored at `pos` (a point of `window`'s base coordinates).
    void openForCallItem(const std::shared_ptr<OVModelCallHistoryItem>& item,
                         platform::Window* window, platform::Point pos);
    void hide();
    void forceClose();
    void shuttingDown() { hide(); }
    // The call button: calls back by the setting "defaultCallAction" (1 video, 0 audio, any
    // other a conference), then hides. The done button hides.
    void call(platform::Object* sender);
    void done(platform::Object* sender);

    void windowDidResignKey(platform::Window& window) override;

    const std::shared_ptr<OVModelCallHistoryItem>& callHistoryItem() const {
        return _callHistoryItem;
    }
    bool allowToCall() const { return _allowToCall; }
    const std::string& addressToDisplay() const { return _addressToDisplay; }
    QXToolWindow* bubble() const { return _theBubble.get(); }
    bool isVisible() const;
    platform::Button* callButton() const { return _ibCall.get(); }
    platform::Button* doneButton() const { return _ibDone.get(); }
    // The texts the bubble shows: name, number, date, account, duration, type, status.
    std::string displayName() const;
    std::string number() const;
    std::string date() const;
    std::string account() const;
    std::string duration() const;
    std::string type() const;
    std::string statusMessage() const;
    bool avatarShown() const;

private:
    friend class TableActionTarget<HistoryDetailsController>;
    static const ActionTable<HistoryDetailsController>& actions();
    void buildView();

    std::shared_ptr<OVModelCallHistoryItem> _callHistoryItem;
    std::shared_ptr<QXToolWindow> _theBubble;
    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TextField> _ibDisplayName;
    std::shared_ptr<platform::ImageView> _ibAvatar;
    std::shared_ptr<platform::TextField> _ibDate;
    std::shared_ptr<platform::TextField> _ibNumber;
    std::shared_ptr<platform::TextField> _ibAccount;
    std::shared_ptr<platform::TextField> _ibDuration;
    std::shared_ptr<platform::TextField> _ibType;
    std::shared_ptr<platform::Button> _ibCall;
    std::shared_ptr<platform::Button> _ibDone;
    std::shared_ptr<platform::TextField> _statusMessage;
    std::shared_ptr<platform::ImageView> _statusImage;
    bool _allowToCall = false;
    std::string _addressToDisplay;
    std::shared_ptr<OVEntity> _contact;
    std::shared_ptr<OVPresenceData> _presenceData;
};
