#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVAccount;
class OVEntity;
class PrimaryModuleCallEntry;
class PrimaryModuleController;
class QXBezierComboButton;
class SettingBlock;
namespace platform {
class Menu;
class MenuItem;
class Object;
} // namespace platform

// The dial button beside the call entry and its menu: the button places the default kind of
// call; the menu offers the kinds of call the features allow, each with its Alt alternate that
// makes it the default, and the message entries for what was typed. The default is kept in the
// settings. The button and the items send their actions to the module.
class PrimaryModuleDialMenu {
public:
    PrimaryModuleDialMenu(PrimaryModuleController& owner, PrimaryModuleCallEntry& entry)
        : _owner(owner), _entry(entry) {}
    ~PrimaryModuleDialMenu();
    PrimaryModuleDialMenu(const PrimaryModuleDialMenu&) = delete;
    PrimaryModuleDialMenu& operator=(const PrimaryModuleDialMenu&) = delete;

    // The button the module's definition gave; its menu is made here, the module its delegate.
    void setButton(std::shared_ptr<QXBezierComboButton> button);
    QXBezierComboButton* button() const { return _button.get(); }
    platform::Menu* menu() const { return _menu.get(); }
    // The button's colours, as the brand's module section says, and its menu and title.
    void style(const platform::Value& brand);
    void cancelTracking();

    // Rebuilds the menu as it opens.
    void rebuild(platform::Menu& menu);
    // Whether the entry can place what the item offers; true for the items that need nothing.
    bool validate(const platform::MenuItem& item) const;

    // The default call action: 0 audio, 1 video, 2 conference; the button is titled after it.
    int defaultCallMethod() const { return _defaultCallMethod; }
    void setDefaultCallAction(int value);
    // Takes the default from the settings again.
    void restoreDefault();
    // Converts the old "mainPhone.videoCallAsDefault" choice, once.
    void convertOldDefault();
    void callWithDefault();

    void startConferenceCall();
    // The item's account, when it carries one, calls its voicemail box.
    static void checkVoiceMail(platform::MenuItem* item);
    void sendInstantMessage(platform::Object* sender, bool viaXMPP);
    void sendTextMessage(platform::Object* sender);

    // The instant-message entry for the typed text with every "(", ")", "+", "-" and blank
    // removed: a contact found for it offers its field (XMPP or the softphone address) when an
    // enabled account takes messages of that kind; else an address whose domain is that of an
    // enabled account offers the text itself.
    struct MessageEntry {
        bool viaXMPP = false;
        platform::Value represented;
    };
    static std::string cleanedNumber(std::string_view entered);
    static std::optional<MessageEntry>
    instantMessageEntry(const std::string& cleaned, const std::shared_ptr<OVEntity>& contact,
                        const std::vector<std::shared_ptr<OVAccount>>& accounts);

private:
    platform::MenuItem& addItem(platform::Menu& menu, std::string title, std::string action,
                                platform::Value represented = {});
    void addCallKind(platform::Menu& menu, std::string_view feature, int kind);
    void addMessageItems(platform::Menu& menu);
    std::shared_ptr<SettingBlock> defaultCallActionSetting() const;

    PrimaryModuleController& _owner;
    PrimaryModuleCallEntry& _entry;
    std::shared_ptr<QXBezierComboButton> _button;
    std::shared_ptr<platform::Menu> _menu;
    int _defaultCallMethod = 0;
};
