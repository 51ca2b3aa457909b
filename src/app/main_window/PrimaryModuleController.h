#pragma once

#include "app/base/NQSystemIdleTimer.h"
#include "app/main_window/PrimaryModuleCallEntry.h"
#include "app/main_window/PrimaryModuleCommands.h"
#include "app/main_window/PrimaryModuleDialMenu.h"
#include "engine/OVCallEntryModel.h"
#include "engine/OVNotificationModel.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/AttributedString.h"
#include "platform/kit/Menu.h"
#include "platform/kit/Responder.h"
#include "platform/kit/TableView.h"
#include "platform/kit/View.h"
#include "widgets/QXSearchField.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

template <class Owner>
class ActionTable;

class ConversationService;
class OVAccount;
class OVEntity;
class PresenceInfoModifier;
class PresenceService;
class PrimaryModuleMessageArea;
class PrimaryModulePresence;
class QXBezierComboButton;
namespace platform {
class Button;
class MenuItem;
class Panel;
class PopUpButton;
struct Notification;
class TextField;
class TextView;
class Timer;
} // namespace platform

// The main window's primary module: the call entry field with its suggestions and redial
// drop-down (PrimaryModuleCallEntry), the dial button, its menu and the default call action
// (PrimaryModuleDialMenu), the message area under them (PrimaryModuleMessageArea), the
// account-for-calls line, the user's own presence (PrimaryModulePresence) and the module's
// toolbar and menu commands (PrimaryModuleCommands). The module owns its view stack and its
// actions, is the delegate the controls and the engine's models report to, and hands each
// report to the collaborator it concerns.
class DialpadViewController;
class PrimaryModuleController : public platform::Object,
                                public platform::ActionTarget,
                                public QXSearchFieldFilterDelegate,
                                public platform::TableViewDataSource,
                                public platform::MenuDelegate,
                                public OVCallEntryModelPro,
                                public OVNumberEntryModelPro,
                                public OVAutoCompleteModelPro,
                                public OVConversationServicePro,
                                public OVDialPlanServicePro,
                                public OVNotificationModelPro,
                                public NQSystemIdleTimerDelegate {
public:
    PrimaryModuleController();
    ~PrimaryModuleController() override;

    // Made on first use, with its interface definition "PrimaryModule" loaded.
    static PrimaryModuleController& sharedController();
    static void releaseSharedController();

    // The module's view (the stack of the call-entry area, the message area and what else is
    // shown), for the main window's module stack.
    std::shared_ptr<platform::View> theView();
    // Takes the engine's services and models into use once the engine has started.
    void setup();
    int setupCount() const { return _setupCount; }
    // Lets the engine go again, at logout and shutdown.
    void cleanup();
    // "ApplicationNotification": with ApplicationReady, the saved state is restored.
    void applicationEvent(const platform::Notification& notification);
    // The title of the presence menu item of that status, none for a status it has no item
    // for.
    std::optional<std::string> getPresenceMessage(int status) const;

    // Outlets, set by the interface definition.
    void setOutlets(std::shared_ptr<platform::View> cefView, std::shared_ptr<QXSearchField> cef,
                    std::shared_ptr<QXBezierComboButton> dialButton,
                    std::shared_ptr<platform::View> messageView,
                    std::shared_ptr<platform::TextView> messageTextView,
                    std::shared_ptr<platform::Button> dismissMessageButton,
                    std::shared_ptr<platform::TextField> accountInUseTextField);
    // The call entry field, nullptr before the definition was loaded.
    QXSearchField* getCallEntryField() const { return _callEntry->field(); }
    QXBezierComboButton* dialButton() const { return _dialMenu->button(); }
    platform::Menu* dialMenu() const { return _dialMenu->menu(); }
    platform::TextField* accountInUseTextField() const { return _accountInUseTextField.get(); }
    platform::View* messageView() const;
    const std::vector<std::shared_ptr<platform::View>>& views() const { return _views; }

    // The module's view stack, top to bottom; the module's height is the sum of theirs.
    void addView(const std::shared_ptr<platform::View>& view, long index);
    void removeView(const std::shared_ptr<platform::View>& view);
    void adjustHeightForView(platform::View& view, double height);

    // The message area under the call entry: the text shown there, an empty text blanking the
    // area, which keeps its height (the first time only after 2 seconds), the dismiss button
    // taking it away. Its links carry action names.
    void setStatusMessage(const platform::AttributedString& message);
    const platform::AttributedString& statusMessage() const;
    void dismissMessage(platform::Object* sender);
    // A link of the message was clicked; handled whatever it names: "viewAccount" opens the
    // account preferences, "retryAccount" retries the failed accounts, "retryDeskphone"
    // connects the deskphone again, "configureDeskphone" opens the device preferences and
    // "findFriends" asks the hosted service to find friends.
    bool statusMessageLinkClicked(std::string_view link);

    // The accounts changed: the account-for-calls line is refreshed.
    void accountChanged();
    // A menu item of the account options chose the account for calls (none: automatic).
    void toggleAccountForCall(platform::MenuItem* item);

    // Calls.
    void call(int kind);
    void callParticipant(platform::Object* sender);
    void redial(platform::Object* sender);
    int redialRequests() const { return _callEntry->redialRequests(); }
    int defaulCallMethod() const { return _dialMenu->defaultCallMethod(); }
    void contextSetAudioCallAsDefault(platform::Object* sender);
    void contextSetVideoCallAsDefault(platform::Object* sender);
    void contextSetConferenceCallAsDefault(platform::Object* sender);
    void contextCall(platform::MenuItem* item);

    // The dial button's menu: the kinds of call the features allow, each with its Alt
    // alternate that makes it the default, and the message entries for what was typed.
    void menuNeedsUpdate(platform::Menu& menu) override;
    std::optional<bool> validateMenuItem(platform::MenuItem& item) override;
    void contextAudioCall(platform::Object* sender);
    void contextVideoCall(platform::Object* sender);
    void contextStartConferenceCall(platform::Object* sender);
    // The item's account, when it carries one, calls its voicemail box.
    void contextCheckVoiceMail(platform::MenuItem* item);
    void contextSendInstantMessage(platform::Object* sender);
    void contextSendInstantMessageViaXMPP(platform::Object* sender);
    void contextSendInstantMessageViaSMS(platform::Object* sender);
    // The instant-message entry of the dial menu for the typed text (see PrimaryModuleDialMenu).
    using MessageEntry = PrimaryModuleDialMenu::MessageEntry;
    static std::string cleanedNumber(std::string_view entered) {
        return PrimaryModuleDialMenu::cleanedNumber(entered);
    }
    static std::optional<MessageEntry>
    instantMessageEntry(const std::string& cleaned, const std::shared_ptr<OVEntity>& contact,
                        const std::vector<std::shared_ptr<OVAccount>>& accounts) {
        return PrimaryModuleDialMenu::instantMessageEntry(cleaned, contact, accounts);
    }
    // Closes the suggestions and tells the engine so.
    void clearSuggestion();
    void restoreUserInterfaceStateUsingOVSettings();
    void saveUserInterfaceStateUsingOVSettings() {}
    // Converts the old "mainPhone.videoCallAsDefault" choice, once.
    void loadUserSetting();
    // Makes the call entry field first responder with the selection it had.
    void focusCallEntryField();

    // The engine models, null outside a session.
    const std::shared_ptr<OVCallEntryModel>& callEntryModel() const {
        return _callEntry->callEntryModel();
    }
    const std::shared_ptr<OVNumberEntryModel>& numberEntryModel() const {
        return _callEntry->numberEntryModel();
    }
    const std::shared_ptr<OVAutoCompleteModel>& autoCompleteModel() const {
        return _callEntry->autoCompleteModel();
    }
    const std::shared_ptr<OVNotificationModel>& notificationModel() const {
        return _notificationModel;
    }
    // The engine withdrew a notice: the message area's text is out of date and goes.
    void ovmdNotificationModelMessageRemoved(const std::string& message) override;
    const std::vector<std::shared_ptr<OVAutoCompleteItem>>& suggestions() const {
        return _callEntry->suggestions().items();
    }

    // Toolbar and menu commands of the module whose controls come with later parts of the
    // main window; so far each is recorded by its action name, in order. The last three are
    // spelled so.
    void toggleDialpad(platform::Object* sender);
    void toggleSpeakerPhone(platform::Object* sender);
    void toggleVideo(platform::Object* sender);
    void toggleDeskphone(platform::Object* sender);
    void voiceMailPressed(platform::Object* sender);
    void missedCallsPressed(platform::Object* sender);
    void togglAnonymousCalling(platform::Object* sender);
    void togglAutoAnswer(platform::Object* sender);
    void togglLettersToNumbers(platform::Object* sender);
    const std::vector<std::string>& performedCommands() const { return _commands->performed(); }
    // The menu item of a call-option toggle shows the engine's state; answers whether it may
    // be chosen, nullopt for any other item.
    std::optional<bool> validateToggle(platform::MenuItem& item) const;
    // The same for an item whose action is the toggle's under another name (the Phone menu's
    // items go through the application controller).
    std::optional<bool> validateToggle(platform::MenuItem& item, std::string_view action) const;
    // The engine's conversation service the module places calls through (null before the
    // engine has one).
    std::shared_ptr<ConversationService> conversationService() const;

    // Own presence: the status chosen on the toolbar's pop-up, the Dock menu or the custom
    // status sheet; a confirmation first for the statuses that silence calls.
    void presenceChanged(platform::Object* sender);
    void presenceAlertDidEnd(int returnCode);
    void customPresenceOK(platform::Object* sender);
    void customPresenceCancel(platform::Object* sender);
    void customPresenceSheetDidEnd(int returnCode);
    void customPresenceStatusChanged(platform::Object* sender);
    // Any text change of the application: the custom text is checked again.
    void textChanged(const platform::Notification& notification);
    // Whether the custom-presence sheet is on the screen.
    bool customPresenceSheetVisible() const;
    void setCustomPresenceSheetVisible(bool visible);
    // The engine reports the user's presence: the pop-up follows it.
    void selfPresenceChanged(const std::shared_ptr<PresenceInfoModifier>& presence);
    const std::shared_ptr<PresenceInfoModifier>& selfPresence() const;
    // Remembers the status and message and publishes them.
    void publishPresence(int status, const std::string& message);
    // Stops a running idle timer (undoing an idle presence) and starts one as the settings say.
    void refreshIdleInterval();
    void timerBeginsIdling(NQSystemIdleTimer& timer) override;
    void timerFinishedIdling(NQSystemIdleTimer& timer) override;
    // At shutdown: with the status pop-up disabled, the remembered presence is forgotten.
    void saveUserSetting();
    const std::shared_ptr<PresenceInfoModifier>& presenceInfo() const;
    bool presenceFeatureEnabled() const;
    const std::shared_ptr<NQSystemIdleTimer>& idleTimer() const;
    // Where idle timers read the idle time (the desktop's own when none is set).
    void setIdleTimeSource(std::shared_ptr<platform::IdleTimeSource> source);
    platform::MenuItem* customStatusMenuItem() const;
    platform::Panel* customPresenceSheet() const;
    platform::TextField* customPresenceTextField() const;
    platform::PopUpButton* customPresencePopupButton() const;
    platform::Button* customPresenceOKButton() const;

    // ActionTarget: the dial button and the menu items.
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;
    // The actions this controller answers, with what performs and validates each.
    static const ActionTable<PrimaryModuleController>& actions();

    // The call entry field.
    std::optional<bool> keyPressed(const platform::Event& event) override;
    std::optional<bool> keyReleased(const platform::Event& event) override;
    void textDidChange(const platform::Notification& notification) override;
    void clearPressed() override;
    void textFieldGotFocus(QXTextField& field) override;
    void textFieldLostFocus(QXTextField& field) override;
    void rowEntryPicked(long row) override;
    void rowEntryDoubleClicked(long row) override;
    void dropDownMenuWillShowMenu(QXTextField& field, platform::Menu& menu) override;
    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;

    // The engine.
    void ovmdNumberEntryPropertyChanged(const std::string& propertyName) override;
    void ovmdNumberEntryFocusRequested(OVNumberEntryModel& model) override;
    void ovmdNumberEntryTextSelectionStateRequested(int state) override;
    void ovmdNumberEntryUpdateTextSelectionState(int state, long start, long length) override;
    void ovmdAutoCompletePropertyChanged(const std::string& propertyName) override;
    void ovmdAutoCompleteListCollectionChanged() override;
    void newConversationAllowed(bool allowed) override;

private:
    void styleFieldAndButton();
    void takeEngineModels(const std::shared_ptr<PhoneService>& phone);
    void fixModuleHeight();
    void layoutViews();
    void setModuleHeight(double height);

    std::shared_ptr<platform::View> _theView;
    std::shared_ptr<platform::View> _cefView;
    std::shared_ptr<platform::TextField> _accountInUseTextField;
    std::vector<std::shared_ptr<platform::View>> _views;

    std::shared_ptr<OVNotificationModel> _notificationModel;
    std::shared_ptr<ConversationService> _conversationService;

    std::unique_ptr<PrimaryModuleCallEntry> _callEntry;
    std::unique_ptr<PrimaryModuleDialMenu> _dialMenu;
    std::unique_ptr<PrimaryModuleCommands> _commands;
    std::unique_ptr<PrimaryModuleMessageArea> _messageArea;
    std::unique_ptr<PrimaryModulePresence> _presence;
    int _setupCount = 0;

public:
    DialpadViewController* dockedDialpad() const { return _commands->dockedDialpad(); }
};
