#pragma once

#include "app/calls/panel/CallPanelOutlets.h"

#include <memory>

class Conversation;
class OVConversationModel;

namespace platform {
class ActionTarget;
class Menu;
class MenuDelegate;
} // namespace platform

// A call panel's three menus, filled as they open: the "…" button's actions menu (the call's
// commands from the model, Transfer where the panel has no Transfer button), the quick-transfer
// list beside Transfer, and the number entry's split button (Call: an attended transfer).
class CallPanelMenus {
public:
    explicit CallPanelMenus(ConversationViewOutlets& outlets) : _o(outlets) {}
    // The menus stop tracking and let go of their delegate.
    ~CallPanelMenus();
    CallPanelMenus(const CallPanelMenus&) = delete;
    CallPanelMenus& operator=(const CallPanelMenus&) = delete;

    // Makes the menus and hangs them on their buttons; the delegate fills them as they open.
    void attach(platform::MenuDelegate& delegate);
    // The number entry's split button has its menu only while blind transfers are on.
    void followFeatures();

    std::shared_ptr<platform::Menu> actions() const { return _actions; }
    std::shared_ptr<platform::Menu> quickTransfer() const { return _quickTransfer; }
    std::shared_ptr<platform::Menu> numberEntryActions() const { return _numberEntryActions; }

    // Fills the menu (one of the three) afresh for the call; the items go to `target`. Only
    // the hidden title item without a model.
    void fill(platform::Menu& menu, platform::ActionTarget& target,
              const std::shared_ptr<OVConversationModel>& model,
              const std::shared_ptr<Conversation>& call) const;

private:
    void fillActions(platform::Menu& menu, platform::ActionTarget& target,
                     OVConversationModel& model, const Conversation* call) const;
    static void fillQuickTransfer(platform::Menu& menu, platform::ActionTarget& target);
    static void fillNumberEntryActions(platform::Menu& menu, platform::ActionTarget& target,
                                       OVConversationModel& model);

    ConversationViewOutlets& _o;
    std::shared_ptr<platform::Menu> _actions, _quickTransfer, _numberEntryActions;
};
