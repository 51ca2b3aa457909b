#pragma once

#include <memory>
#include <string>

class ConversationViewController;
class OVConversationModel;
class OVEntity;
class OVModelCallHistoryItem;

namespace platform {
class Menu;
class MenuItem;
class Value;
} // namespace platform

// What a call panel does with what is dropped on it: a contact row or entity, a call-history
// row or an address text goes into the number entry while a target is being entered, and is
// otherwise called and added to the call where the call allows it. A contact with several
// numbers (where the primary number is not used) offers a menu of them at the pointer.
class CallPanelDrops {
public:
    explicit CallPanelDrops(ConversationViewController& panel) : _panel(panel) {}

    void receive(const platform::Value& item);
    // An address of the menu of a dropped contact's numbers was chosen.
    void callDroppedAddress(const platform::MenuItem& item);
    // The menu of a dropped contact's numbers shown last.
    std::shared_ptr<platform::Menu> lastMenu() const { return _menu; }

    // A target is being entered: forwarding, inviting or transferring.
    static bool inTargetEntry(const OVConversationModel* model);

private:
    void receiveText(const std::string& text, bool targetEntry, bool conferenceAdd);
    // False when the contact's numbers were offered in a menu instead.
    bool receiveContact(const std::shared_ptr<OVEntity>& entity, bool targetEntry,
                        bool conferenceAdd);
    void receiveHistoryEntry(const OVModelCallHistoryItem& entry, bool targetEntry,
                             bool conferenceAdd);
    // The number entry takes the focus.
    void focusNumberEntry();
    void offerNumbersOf(const std::shared_ptr<OVEntity>& entity);

    ConversationViewController& _panel;
    std::shared_ptr<platform::Menu> _menu;
};
