#pragma once

#include "app/base/ActionTable.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Menu.h"
#include "platform/kit/Responder.h"
#include "platform/kit/Window.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

template <class Owner> class ActionTable;

class PhoneService;

namespace platform {
class Alert;
class Button;
class InterfaceDefinitionLoad;
class MenuItem;
class PopUpButton;
class TextField;
} // namespace platform

// What a new contact of the personal address book is opened with: the name, one address (kept
// in the field `addressField`) and the group it goes into when saved. All may be empty.
struct PabContactEditorPrefill {
    std::string displayName;
    std::string address;
    std::string addressField = std::string(OVField::fieldSoftphone);
    std::string group;
};

// The window in which one contact of the personal address book is added or edited: a fixed
// form (nickname, first and last name, softphone address, e-mail, business, home, mobile,
// pager and fax numbers), the contact's picture (shown, not changed here), "Show
// Availability" and the one group it is in. Several may be open, one per contact; the class
// keeps the open ones, so that asking again for a contact (or an address being added) brings
// its window forward, and cascades each new window from the last.
//
// The window is the interface definition "PabContactEditor" (PabContactEditorWindow.cpp);
// the checks of the form are PabContactEditorValidation.cpp, writing it into the contact
// store PabContactEditorSave.cpp.
class PabContactEditorController : public platform::Object,
                                   public TableActionTarget<PabContactEditorController>,
                                   public platform::WindowDelegate,
                                   public platform::MenuDelegate,
                                   public OVAccountServicePro,
                                   public std::enable_shared_from_this<PabContactEditorController> {
    struct Key {
        explicit Key() = default;
    };

public:
    // The one way in for the rest of the program. With a contact: an editor already showing
    // it comes to the front, else one opens on it. Without one: a new contact, prefilled as
    // given; when an open editor is already adding the prefilled address, that one comes to
    // the front instead. Nothing opens while the address book may not be edited (its account
    // is not enabled). Answers the editor on screen, or nullptr.
    static PabContactEditorController* showEditor(const std::shared_ptr<OVEntity>& contact,
                                                  const PabContactEditorPrefill& prefill = {});

    // Opens a new editor on the contact, cascaded from the one opened before.
    static std::shared_ptr<PabContactEditorController>
    openForContact(const std::shared_ptr<OVEntity>& contact);
    // Whether an open editor holds the address; that editor comes to the front.
    static bool doesAdding(std::string_view address);
    // Whether an open editor shows the contact; that editor comes to the front.
    static bool doesDisplay(const std::shared_ptr<OVEntity>& contact);
    // Closes the contact's editor, if one is open.
    static void close(const std::shared_ptr<OVEntity>& contact);
    // The first open editor one of whose contact's addresses shows as the address: "sip:" and
    // a port or parameters left out, with or without the part from "@".
    static PabContactEditorController* findControllerForAddress(std::string_view address);
    // The first open editor of the same contact: the same entity, one showing the same
    // display name, or, when the contact has no address, one whose contact has none either.
    // nullptr when there is none.
    static PabContactEditorController*
    findControllerForContact(const std::shared_ptr<OVEntity>& contact);
    // Application shutdown: every editor closes; a contact that was being added and never
    // saved is deleted as Cancel deletes it.
    static void cleanup();
    static const std::vector<std::shared_ptr<PabContactEditorController>>& openControllers();
    // The group chosen last in any editor ("" when none).
    static void setDefaultGroup(const std::string& group);
    static const std::string& defaultGroup();
    // The label of a kind of address ("Mobile" for the mobile number); "" for other fields.
    static std::string stringForContactAddressType(std::string_view fieldName);

    explicit PabContactEditorController(Key key);
    ~PabContactEditorController() override;
    PabContactEditorController(const PabContactEditorController&) = delete;
    PabContactEditorController& operator=(const PabContactEditorController&) = delete;

    const std::shared_ptr<OVEntity>& contact() const { return _contact; }
    platform::Window& window() const { return *_window; }
    bool isNewContact() const { return _isNewContact; }
    const std::vector<std::string>& selectedGroups() const { return _selectedGroups; }
    const std::shared_ptr<OVAccount>& account() const { return _account; }

    // The form's values: null when the field holds nothing.
    const std::optional<std::string>& displayName() const { return _displayName; }
    const std::optional<std::string>& nickName() const { return _nickName; }
    const std::optional<std::string>& firstName() const { return _firstName; }
    const std::optional<std::string>& lastName() const { return _lastName; }
    const std::optional<std::string>& softphone() const { return _softphone; }
    const std::optional<std::string>& email() const { return _email; }
    const std::optional<std::string>& businessNum() const { return _businessNum; }
    const std::optional<std::string>& homeNum() const { return _homeNum; }
    const std::optional<std::string>& mobileNum() const { return _mobileNum; }
    const std::optional<std::string>& pagerNum() const { return _pagerNum; }
    const std::optional<std::string>& faxNum() const { return _faxNum; }
    bool showAvailibility() const { return _showAvailability; }
    void setShowAvailibility(bool flag);
    const std::vector<unsigned char>& avatar() const { return _avatar; }

    // Controls, for tests and the tour.
    platform::TextField& displayNameField() const { return *_displayNameField; }
    platform::TextField& nickNameField() const { return *_nickNameField; }
    platform::TextField& firstNameField() const { return *_firstNameField; }
    platform::TextField& lastNameField() const { return *_lastNameField; }
    platform::TextField& softphoneField() const { return *_softphoneField; }
    platform::TextField& emailField() const { return *_emailField; }
    platform::TextField& businessNumField() const { return *_businessNumField; }
    platform::TextField& homeNumField() const { return *_homeNumField; }
    platform::TextField& mobileNumField() const { return *_mobileNumField; }
    platform::TextField& pagerNumField() const { return *_pagerNumField; }
    platform::TextField& faxNumField() const { return *_faxNumField; }
    platform::Button& showAvailabilityCheckBox() const { return *_showAvailabilityChk; }
    platform::PopUpButton& groupsPopUp() const { return *_popUpGroups; }
    platform::Button& avatarButton() const { return *_avatarBtn; }
    platform::Button& okButton() const { return *_okButton; }
    platform::Button& cancelButton() const { return *_cancelButton; }
    // The alert shown on the window now, or nullptr.
    platform::Alert* shownAlert() const;
    bool alertUp() const { return _alertUp; }

    void showForContact(const std::shared_ptr<OVEntity>& contact);
    // Shows the contact's first source in the form.
    void updateDisplay();
    // OK: checks the form, saves it into the contact store and closes; a warning instead when
    // the book may not be edited or a field is wrong, and when the store refuses the save (the
    // editor then stays open with what was typed).
    void okClick();
    // Cancel (and the close box): a contact that was being added is deleted; the window closes.
    void cancelClick();
    void closeBtnAction() { cancelClick(); }
    // The first field that is wrong gets the keyboard; its message, or nullopt.
    std::optional<std::string> validateFields();
    // The group menu's choice.
    void updateGroupsForContact(platform::MenuItem* item);
    // The group chosen last when it is still a group of the book, else the first group's (or
    // the fallback group's) name, which becomes the default.
    std::string getDefaultGroup() const;
    // The contact's groups may have changed behind the editor.
    void contactChanged();
    // "Changes to this contact could not be applied." as a sheet; OK cancels the editor.
    void postCantSaveContactWarning();
    void alertDidEnd(int returnCode);

    // Account callbacks: the OK button follows the address book's account.
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override;
    void accountAdded(const std::shared_ptr<OVAccount>& account) override;
    void accountRemoved(const std::shared_ptr<OVAccount>& account) override;

    void menuNeedsUpdate(platform::Menu& menu) override;
    bool windowShouldClose(platform::Window& window) override;
    void windowWillClose(platform::Window& window) override;

    // The interface definition "PabContactEditor", built for the editor that loads it.
    static void buildDefinition(platform::InterfaceDefinitionLoad& load);
    // Once the definition has set the outlets: OK is enabled while the book may be edited.
    void awake();

private:
    static std::shared_ptr<PabContactEditorController> newController();
    friend class TableActionTarget<PabContactEditorController>;
    static const ActionTable<PabContactEditorController>& actions();
    void groupMenuNeedsUpdate(platform::Menu& menu);
    // Takes the form's fields into the values (the field being edited has committed).
    void takeValuesFromFields();
    // Shows the values in the form's fields.
    void showValuesInFields();
    // Writes the form into the contact store (PabContactEditorSave.cpp): nullopt once it is
    // kept, else why the store refused it.
    std::optional<std::string> save();
    // The steps of `save`, each answering the store's first refusal. A new contact moves into
    // the book's provider.
    std::optional<std::string> moveIntoBook(const std::shared_ptr<OVEntity>& contact,
                                            const std::shared_ptr<OVEntity>& source,
                                            OVContactManager& manager,
                                            const std::string& provider);
    void writeFields(OVEntity& contact, OVEntity& source);
    // The softphone address becomes the contact's primary one, for presence too while its
    // availability is shown.
    void writeSoftphone(OVEntity& contact, OVEntity& source, const std::string& address);
    static void takeOffAlertList(OVEntity& contact);
    std::optional<std::string> leaveUnchosenGroups(const std::shared_ptr<OVEntity>& contact);
    std::optional<std::string> joinChosenGroups(const std::shared_ptr<OVEntity>& contact,
                                                OVContactManager& manager,
                                                const std::string& provider, bool writableGroup);
    // The store refused the save: said on the window, the form kept for another OK.
    void postNotSavedWarning(const std::string& reason);
    // Orders the window out, stops listening and leaves the list of open editors.
    void closeEditor();
    static bool canAddOrEditContact();

    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<AccountService> _accountService;
    std::shared_ptr<OVEntity> _contact;
    std::vector<std::shared_ptr<OVEntity>> _parents;
    std::vector<std::string> _selectedGroups;
    bool _isNewContact = false;
    bool _alertUp = false;
    bool _closed = false;
    std::shared_ptr<OVAccount> _account;
    std::weak_ptr<platform::Alert> _shownAlert;

    std::vector<unsigned char> _avatar;
    std::optional<std::string> _displayName;
    std::optional<std::string> _nickName;
    std::optional<std::string> _firstName;
    std::optional<std::string> _lastName;
    std::optional<std::string> _softphone;
    std::optional<std::string> _email;
    std::optional<std::string> _businessNum;
    std::optional<std::string> _homeNum;
    std::optional<std::string> _mobileNum;
    std::optional<std::string> _pagerNum;
    std::optional<std::string> _faxNum;
    bool _showAvailability = false;

    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<platform::Button> _avatarBtn;
    std::shared_ptr<platform::TextField> _displayNameField;
    std::shared_ptr<platform::TextField> _nickNameField;
    std::shared_ptr<platform::TextField> _firstNameField;
    std::shared_ptr<platform::TextField> _lastNameField;
    std::shared_ptr<platform::TextField> _softphoneField;
    std::shared_ptr<platform::TextField> _emailField;
    std::shared_ptr<platform::TextField> _businessNumField;
    std::shared_ptr<platform::TextField> _homeNumField;
    std::shared_ptr<platform::TextField> _mobileNumField;
    std::shared_ptr<platform::TextField> _pagerNumField;
    std::shared_ptr<platform::TextField> _faxNumField;
    std::shared_ptr<platform::Button> _showAvailabilityChk;
    std::shared_ptr<platform::PopUpButton> _popUpGroups;
    std::shared_ptr<platform::Button> _okButton;
    std::shared_ptr<platform::Button> _cancelButton;
};
