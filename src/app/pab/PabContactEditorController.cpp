/*
 * Keeps the personal address book's contact editors. Class-side functions find, open, cascade and
 * close editors through one shared list. Each editor fills its form from the contact's first
 * source, shows the chosen group in a pop-up menu it rebuilds, and saves or cancels. showEditor
 * either brings a matching editor forward or creates one through newController and openForContact,
 * which lists it and calls showForContact. Contact-change notifications and account callbacks can
 * raise a sheet whose OK cancels the edit. closeEditor, guarded by _closed so it runs once, stops
 * listening and hands the editor out of the list.
 */
#include "app/pab/PabContactEditorController.h"

#include "app/base/ActionTable.h"
#include "app/base/DeferredRelease.h"
#include "app/base/Features.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactOperations.h"
#include "app/pab/PabContactListController.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/Notifications.h"

#include <algorithm>

namespace {

// The name under which the window's definition is registered, loaded and unregistered.
constexpr std::string_view kDefinition = "PabContactEditor";

// The open editors, in the order they opened. The list owns them, so the raw pointers the lookups
// return stay valid while an editor is listed.
std::vector<std::shared_ptr<PabContactEditorController>>& controllers() {
    static std::vector<std::shared_ptr<PabContactEditorController>> list;
    return list;
}

// Where the next window cascades from. It is reset to the origin whenever no editor is open.
platform::Point& topLeftPoint() {
    static platform::Point point;
    return point;
}

// Shared by all editors, so a group picked in one becomes the default in the next.
std::string& defaultGroupName() {
    static std::string name;
    return name;
}

// The source the form shows and edits: the contact's first physical contact, or the contact
// itself when the store keeps it as one source of its own. nullptr for anything else.
std::shared_ptr<OVEntity> firstSource(const std::shared_ptr<OVEntity>& contact) {
    if (!contact || contact->type() == OVEntity::typeGroup) {
        return nullptr;
    }
    const auto& sources = contact->entitiesAll();
    return sources.empty() ? contact : sources.front();
}

std::string withoutSip(std::string text) {
    // Removes every occurrence, not just a leading one: "sip:alice@host" gives "alice@host".
    for (auto at = text.find("sip:"); at != std::string::npos; at = text.find("sip:")) {
        text.erase(at, 4);
    }
    return text;
}

// What the address is compared as: without "sip:" and what comes before it, and without a
// port or anything else after a further ":".
std::string normalisedAddress(std::string_view address) {
    std::string text(address);
    // If "sip:" appears anywhere, everything up to the first colon goes. The second step then
    // drops a port: "sip:bob@host:5060" becomes "bob@host:5060" and then "bob@host".
    if (text.find("sip:") != std::string::npos) {
        text.erase(0, text.find(':') + 1);
    }
    if (const auto colon = text.find(':'); colon != std::string::npos) {
        text.erase(colon);
    }
    return text;
}

std::shared_ptr<OVEntity> veyraRoot(const std::shared_ptr<PhoneService>& phone) {
    // A missing phone or contact manager gives nullptr, so callers treat it as "no groups".
    const auto manager = phone ? phone->getContactManager() : nullptr;
    return manager ? manager->getVeyraRoot() : nullptr;
}

} // namespace

// Class side.

const std::vector<std::shared_ptr<PabContactEditorController>>&
PabContactEditorController::openControllers() {
    return controllers();
}

std::string PabContactEditorController::stringForContactAddressType(std::string_view fieldName) {
    return ContactOperations::addressTypeLabel(fieldName);
}

void PabContactEditorController::setDefaultGroup(const std::string& group) {
    defaultGroupName() = group;
}

const std::string& PabContactEditorController::defaultGroup() {
    return defaultGroupName();
}

bool PabContactEditorController::canAddOrEditContact() {
    // False while the list controller does not exist.
    const auto* list = PabContactListController::sharedController();
    return list && list->canAddOrEditContact();
}

std::shared_ptr<PabContactEditorController> PabContactEditorController::newController() {
    // The definition is registered on first use and stays until cleanup.
    if (!platform::InterfaceDefinition::isRegistered(kDefinition)) {
        platform::InterfaceDefinition::registerDefinition(
            std::string(kDefinition), &PabContactEditorController::buildDefinition);
    }
    // Key is a private type, so only the class itself can construct editors, always behind a
    // shared_ptr that weak_from_this relies on.
    auto editor = std::make_shared<PabContactEditorController>(Key());
    // A definition that fails to load, or that sets no window, gives no editor.
    if (!platform::InterfaceDefinition::load(kDefinition, editor.get()) || !editor->_window) {
        return nullptr;
    }
    // The observer holds only a weak reference, so a notification arriving after the editor is
    // gone does nothing.
    std::weak_ptr<PabContactEditorController> weak = editor;
    platform::NotificationCenter::defaultCenter().addObserver(
        editor.get(), ContactChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) {
                self->contactChanged();
            }
        });
    return editor;
}

std::shared_ptr<PabContactEditorController>
PabContactEditorController::openForContact(const std::shared_ptr<OVEntity>& contact) {
    // A group is no contact: there is no form for it.
    if (!contact || contact->type() == OVEntity::typeGroup) {
        return nullptr;
    }
    auto editor = newController();
    if (!editor) {
        return nullptr;
    }
    // The first editor after all were closed cascades from the origin again; each later one moves
    // on from the point the previous one returned.
    if (controllers().empty()) {
        topLeftPoint() = platform::Point();
    }
    topLeftPoint() = editor->_window->cascadeTopLeftFromPoint(topLeftPoint());
    controllers().push_back(editor);
    editor->showForContact(contact);
    return editor;
}

PabContactEditorController*
PabContactEditorController::showEditor(const std::shared_ptr<OVEntity>& contact,
                                       const PabContactEditorPrefill& prefill) {
    if (contact) {
        // An editor already showing the contact only comes forward; no permission check is needed
        // for that.
        if (doesDisplay(contact)) {
            return findControllerForContact(contact);
        }
        return canAddOrEditContact() ? openForContact(contact).get() : nullptr;
    }
    // A prefilled address that an open editor already holds brings that editor forward instead of
    // making a second new contact.
    if (!prefill.address.empty() && doesAdding(prefill.address)) {
        return findControllerForAddress(prefill.address);
    }
    if (!canAddOrEditContact()) {
        return nullptr;
    }
    const auto phone = currentPhone();
    if (!phone) {
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    // Without an address the new contact gets only the display name; with one, ContactOperations
    // builds the name and address fields.
    if (prefill.address.empty()) {
        fields.emplace_back(std::string(OVField::fieldDisplayName), prefill.displayName);
    } else {
        fields = ContactOperations::quickContactFields(prefill.displayName, prefill.address,
                                                       prefill.addressField);
    }
    if (!prefill.group.empty()) {
        // The group travels to the new entity as the field "groupToAdd", which showForContact
        // reads back as the first selected group.
        fields.emplace_back("groupToAdd", prefill.group);
    }
    auto created = phone->getContactManager()->createLogicalEntityWithFields(fields);
    // The returned pointer stays valid because openForContact keeps the shared_ptr in
    // controllers().
    return openForContact(created).get();
}

PabContactEditorController*
PabContactEditorController::findControllerForAddress(std::string_view address) {
    const std::string wanted = normalisedAddress(address);
    if (wanted.empty()) {
        return nullptr;
    }
    // Without '@', find gives npos and the substring is the whole address, so the user part equals
    // the full one.
    const std::string user = wanted.substr(0, wanted.find('@'));
    for (const auto& editor : controllers()) {
        for (const auto& field : editor->_contact->addresses()) {
            // As the form shows it: the store keeps "sip:" in front of a softphone address.
            const std::string shown = withoutSip(field->valueStrToDisplay());
            // Matches either the full address or its user part: "bob@host" finds an editor whose
            // field shows "bob@host" or just "bob".
            if (shown == wanted || shown == user) {
                return editor.get();
            }
        }
    }
    return nullptr;
}

PabContactEditorController*
PabContactEditorController::findControllerForContact(const std::shared_ptr<OVEntity>& contact) {
    // The same entity, or one of the same display name (the book's contact and the physical
    // contact another list hands over for it), or, when neither has an address, any one.
    if (!contact) {
        return nullptr;
    }
    // A contact kept as one source has no display-name field: its name is the entity's.
    const auto displayNameOf = [](const OVEntity& entity) -> std::string {
        const auto field = entity.getFieldByName(OVField::fieldDisplayName);
        return field ? field->valueStr() : entity.displayName();
    };
    // Computed once; each open editor's name is compared against it in turn, and the first match
    // wins.
    const std::string wanted = displayNameOf(*contact);
    const bool wantedHasAddress = !contact->addresses().empty();
    for (const auto& editor : controllers()) {
        const OVEntity& open = *editor->_contact;
        if (open.isEqualToInterface(*contact) || displayNameOf(open) == wanted) {
            return editor.get();
        }
        // With the loop order, the first listed address-less editor is returned for an
        // address-less contact even when its names differ.
        if (!wantedHasAddress && open.addresses().empty()) {
            return editor.get();
        }
    }
    return nullptr;
}

bool PabContactEditorController::doesAdding(std::string_view address) {
    // These lookups also bring the editor forward, so a true answer means the user already sees
    // it.
    if (auto* editor = findControllerForAddress(address)) {
        editor->_window->makeKeyAndOrderFront(nullptr);
        return true;
    }
    return false;
}

bool PabContactEditorController::doesDisplay(const std::shared_ptr<OVEntity>& contact) {
    if (auto* editor = findControllerForContact(contact)) {
        editor->_window->makeKeyAndOrderFront(nullptr);
        return true;
    }
    return false;
}

void PabContactEditorController::close(const std::shared_ptr<OVEntity>& contact) {
    if (auto* editor = findControllerForContact(contact)) {
        editor->closeEditor();
    }
}

void PabContactEditorController::cleanup() {
    // Loops over a copy, so the loop does not depend on the list that closeEditor passes to
    // releaseOnNextPass.
    for (const auto& editor : std::vector(controllers())) {
        // A sheet still on the window is ended with code 0, which alertDidEnd does not treat as a
        // cancel.
        if (platform::Window* sheet = editor->_window->attachedSheet()) {
            platform::Application::sharedApplication().endSheet(*sheet, 0);
        }
        // A contact made for the editor and never saved goes, as with Cancel.
        if (editor->_isNewContact && editor->_contact) {
            editor->_contact->deleteCommand();
        }
        editor->closeEditor();
    }
    // Clearing the list afterwards makes sure no editor stays listed, whatever closeEditor left.
    controllers().clear();
    if (platform::InterfaceDefinition::isRegistered(kDefinition)) {
        platform::InterfaceDefinition::unregisterDefinition(kDefinition);
    }
}

// Instance side.

PabContactEditorController::PabContactEditorController(Key /*key*/) {
    _phoneService = currentPhone();
    // _account may stay null here; accountAdded fills it once the book's account appears, and
    // until then OK stays off.
    _accountService = _phoneService ? _phoneService->getAccountService() : nullptr;
    if (_accountService) {
        _accountService->setDelegate(this);
        _account = _accountService->sopiPabGabAccount();
    }
}

PabContactEditorController::~PabContactEditorController() {
    // Each hook into this object is cut before the members go, so that neither the window, the
    // menu, its items nor the buttons call back into it.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_accountService) {
        _accountService->removeDelegate(this);
    }
    if (_window) {
        _window->setDelegate(nullptr);
        _window->orderOut(nullptr);
    }
    if (_popUpGroups) {
        _popUpGroups->menu()->setDelegate(nullptr);
        for (const auto& item : _popUpGroups->itemArray()) {
            item->setTarget(nullptr);
        }
    }
    for (const auto& button : {_okButton, _cancelButton}) {
        if (button) {
            button->setTarget(nullptr);
        }
    }
}

void PabContactEditorController::awake() {
    _okButton->setEnabled(canAddOrEditContact());
}

void PabContactEditorController::showForContact(const std::shared_ptr<OVEntity>& contact) {
    _contact = contact;
    // A snapshot of the parents that contactChanged compares against to notice moves made behind
    // the editor.
    _parents = contact->parentEntities();
    const auto source = firstSource(contact);
    // A source whose provider is not the book's counts as a new contact that the save moves into
    // the book. With no account, bookProvider is "" and any source with a provider counts as new.
    const std::string bookProvider = _account ? _account->providerId() : std::string();
    _isNewContact = source && source->provider() != bookProvider;
    _selectedGroups.clear();
    // The group asked for at creation comes first, followed by the group parents the contact
    // already has.
    if (!contact->groupToAdd().empty()) {
        _selectedGroups.push_back(contact->groupToAdd());
    }
    for (const auto& parent : _parents) {
        if (parent->type() == OVEntity::typeGroup) {
            _selectedGroups.push_back(parent->displayName());
        }
    }
    // editCommand runs before the form is filled from the contact.
    contact->editCommand();
    updateDisplay();
    if (!_window->isVisible()) {
        _window->makeKeyAndOrderFront(nullptr);
    }
    _window->makeFirstResponder(_nickNameField.get());
}

void PabContactEditorController::setShowAvailibility(bool flag) {
    _showAvailability = flag;
    if (_showAvailabilityChk) {
        _showAvailabilityChk->setState(flag ? platform::OnState : platform::OffState);
    }
}

void PabContactEditorController::updateDisplay() {
    const auto source = firstSource(_contact);
    if (!source) {
        return;
    }
    // The avatar field holds the picture's raw bytes as a string. Without them, the sample image
    // is shown and the button is disabled.
    if (const auto picture = source->getFieldByName(OVField::fieldAvatar);
        picture && !picture->valueStr().empty()) {
        const auto& bytes = picture->valueStr();
        _avatar.assign(bytes.begin(), bytes.end());
        const std::vector<std::uint8_t> copy(_avatar.begin(), _avatar.end());
        _avatarBtn->setImage(platform::Image::imageWithData(copy));
        _avatarBtn->setEnabled(true);
    } else {
        _avatarBtn->setImage(platform::Image::imageNamed("AvatarSample"));
        _avatarBtn->setEnabled(false);
    }
    const auto shown = source->getFieldByName("Show Availability");
    // A new contact always starts with availability shown, whatever its field says.
    _showAvailability = (shown && shown->valueStr() == "true") || _isNewContact;

    // Only fields the source has overwrite a value, so one it lacks keeps what the editor held
    // before. display chooses the stored form or the form meant for display.
    const auto set = [&](std::optional<std::string>& property, std::string_view name,
                         bool display) {
        if (const auto field = source->getFieldByName(name)) {
            property = display ? field->valueStrToDisplay() : field->valueStr();
        }
    };
    set(_nickName, OVField::fieldDisplayName, false);
    set(_firstName, OVField::fieldFirstName, false);
    set(_lastName, OVField::fieldLastName, false);
    set(_displayName, OVField::fieldDisplayName, false);
    // The store lists a contact kept as one source under the entity's own name; that is its
    // display name when no field says otherwise.
    if (!source->getFieldByName(OVField::fieldDisplayName) && !source->displayName().empty()) {
        _nickName = source->displayName();
        _displayName = source->displayName();
    }
    if (const auto field = source->getFieldByName(OVField::fieldSoftphone)) {
        // The softphone value is stored with "sip:" in front, which the form never shows.
        _softphone = withoutSip(field->valueStr());
    }
    set(_email, OVField::fieldEmailAddr, false);
    set(_mobileNum, OVField::fieldMobileNum, true);
    set(_homeNum, OVField::fieldHomeNum, true);
    set(_businessNum, OVField::fieldWorkNum, true);
    set(_faxNum, OVField::fieldFaxNum, true);
    set(_pagerNum, OVField::fieldPagerNum, true);
    showValuesInFields();
    // The group menu is rebuilt last, after the groups were set in showForContact.
    menuNeedsUpdate(*_popUpGroups->menu());
}

void PabContactEditorController::showValuesInFields() {
    const std::pair<platform::TextField*, const std::optional<std::string>*> pairs[] = {
        {_displayNameField.get(), &_displayName}, {_nickNameField.get(), &_nickName},
        {_firstNameField.get(), &_firstName},     {_lastNameField.get(), &_lastName},
        {_softphoneField.get(), &_softphone},     {_emailField.get(), &_email},
        {_businessNumField.get(), &_businessNum}, {_homeNumField.get(), &_homeNum},
        {_mobileNumField.get(), &_mobileNum},     {_pagerNumField.get(), &_pagerNum},
        {_faxNumField.get(), &_faxNum},
    };
    for (const auto& [field, value] : pairs) {
        // A null value shows as an empty field.
        field->setStringValue(value->value_or(""));
    }
    _showAvailabilityChk->setState(_showAvailability ? platform::OnState : platform::OffState);
}

void PabContactEditorController::takeValuesFromFields() {
    // An empty field holds nothing (the value is null); the display name is only shown.
    const std::pair<platform::TextField*, std::optional<std::string>*> pairs[] = {
        {_nickNameField.get(), &_nickName}, {_firstNameField.get(), &_firstName},
        {_lastNameField.get(), &_lastName}, {_softphoneField.get(), &_softphone},
        {_emailField.get(), &_email},       {_businessNumField.get(), &_businessNum},
        {_homeNumField.get(), &_homeNum},   {_mobileNumField.get(), &_mobileNum},
        {_pagerNumField.get(), &_pagerNum}, {_faxNumField.get(), &_faxNum},
    };
    for (const auto& [field, value] : pairs) {
        const std::string text = field->stringValue();
        // A field the user emptied becomes null, so a cleared value reads the same as one never
        // set. The display name is absent from this table because the form only shows it.
        if (text.empty()) {
            value->reset();
        } else {
            *value = text;
        }
    }
    _showAvailability = _showAvailabilityChk->state() == platform::OnState;
}

// The group pop-up.

void PabContactEditorController::menuNeedsUpdate(platform::Menu& menu) {
    // Only the group pop-up's own menu is rebuilt; any other menu this object delegates for is
    // left alone.
    if (_popUpGroups && &menu == _popUpGroups->menu().get()) {
        groupMenuNeedsUpdate(menu);
    }
}

void PabContactEditorController::groupMenuNeedsUpdate(platform::Menu& menu) {
    OrvantaExtensions::removeAllItems(menu);
    std::vector<std::shared_ptr<OVEntity>> groups;
    if (const auto root = veyraRoot(_phoneService)) {
        // Only groups the user may write to are offered.
        for (const auto& entity : root->entities()) {
            if (!entity->isReadOnly()) {
                groups.push_back(entity);
            }
        }
    }
    std::string title;
    for (const auto& name : _selectedGroups) {
        title += name + ", ";
    }
    // The title lists the selected groups separated by ", ": {"Family", "Work"} gives "Family,
    // Work, ", trimmed to "Family, Work".
    if (title.size() >= 2) {
        title.erase(title.size() - 2);
    } else if (groups.empty()) {
        title = QXLS("msg.phone.fallback_group", "Other Contacts");
    } else {
        title = getDefaultGroup();
        _selectedGroups.push_back(title);
    }
    // The first item has no action; it carries the title that the pop-up shows as selected.
    OrvantaExtensions::addItemWithTitle(menu, title, this, "", "");
    for (const auto& group : groups) {
        const std::string& name = group->displayName();
        auto item = OrvantaExtensions::addItemWithTitle(
            menu, name, this, "updateGroupsForContact:", "", platform::Value(name));
        const bool chosen = std::find(_selectedGroups.begin(), _selectedGroups.end(), name) !=
                            _selectedGroups.end();
        // Each group item is checked when it is one of the selected groups.
        item->setState(chosen ? platform::OnState : platform::OffState);
    }
    _popUpGroups->synchronizeTitleAndSelectedItem();
}

void PabContactEditorController::updateGroupsForContact(platform::MenuItem* item) {
    const platform::Value represented = item ? item->representedObject() : platform::Value();
    if (represented.isString()) {
        const std::string name = represented.stringValue();
        // Choosing a group that is already selected changes nothing and returns before the
        // rebuild.
        if (std::find(_selectedGroups.begin(), _selectedGroups.end(), name) !=
            _selectedGroups.end()) {
            return;
        }
        // A new choice replaces the whole selection with that one group and makes it the default
        // for later editors.
        _selectedGroups = {name};
        setDefaultGroup(name);
    }
    menuNeedsUpdate(*_popUpGroups->menu());
}

std::string PabContactEditorController::getDefaultGroup() const {
    const auto root = veyraRoot(_phoneService);
    const std::vector<std::shared_ptr<OVEntity>> entities =
        root ? root->entities() : std::vector<std::shared_ptr<OVEntity>>();
    const std::string& chosen = defaultGroup();
    // The remembered choice holds only while a group of that name is still among the root's
    // entities, writable or not.
    if (!chosen.empty() && std::any_of(entities.begin(), entities.end(), [&](const auto& entity) {
            return entity->displayName() == chosen;
        })) {
        return chosen;
    }
    // Otherwise the first entity's name becomes the default. With no entities, a non-empty earlier
    // choice stays as it was, and only an empty one falls back to the fixed name.
    if (!entities.empty()) {
        setDefaultGroup(entities.front()->displayName());
    }
    if (defaultGroup().empty()) {
        setDefaultGroup(QXLS("msg.phone.fallback_group", "Other Contacts"));
    }
    return defaultGroup();
}

// OK, Cancel and closing.

void PabContactEditorController::okClick() {
    // The permission is checked again at OK, since the account can change while the form is open.
    if (!canAddOrEditContact()) {
        postCantSaveContactWarning();
        return;
    }
    // Giving up first responder commits the field being edited, so takeValuesFromFields reads what
    // was typed.
    _window->makeFirstResponder(nullptr);
    takeValuesFromFields();
    if (auto message = validateFields()) {
        _shownAlert = OrvantaExtensions::sheetOK(_window.get(),
                                                 QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
                                                 *message, platform::AlertStyle::Critical);
        return;
    }
    // Sheets on this window that SheetsTracker knows of close before the store is written.
    SheetsTracker::sharedController().closeSheetsOnWindow(*_window);
    if (auto refused = save()) {
        // The groups the save moved the contact between are its own doing, not a change
        // behind the editor.
        _parents = _contact->parentEntities();
        postNotSavedWarning(*refused);
        return;
    }
    // Only a contact added here is announced, with the saved entity under the key NewContact.
    if (_isNewContact) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            ContactAddNewNotification, nullptr,
            platform::Value(platform::Value::Dictionary{
                {std::string(NewContact),
                 platform::Value(std::static_pointer_cast<platform::Object>(_contact))}}));
    }
    closeEditor();
}

void PabContactEditorController::cancelClick() {
    // After closing, Cancel must not run again; a second deleteCommand on the contact would follow
    // otherwise.
    if (_closed) {
        return;
    }
    if (_contact && _isNewContact) {
        _contact->deleteCommand();
    }
    closeEditor();
}

void PabContactEditorController::closeEditor() {
    // Runs once. The window's delegate is detached before close, so windowWillClose does not come
    // back here.
    if (_closed) {
        return;
    }
    _closed = true;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_accountService) {
        _accountService->removeDelegate(this);
    }
    _window->setDelegate(nullptr);
    _window->close();
    // The editor hands itself, with the list of open editors, to releaseOnNextPass instead of
    // leaving the list directly.
    releaseOnNextPass(controllers(), *this);
}

bool PabContactEditorController::windowShouldClose(platform::Window&) {
    // The close box is Cancel, which closes the window itself.
    closeBtnAction();
    // Returning false leaves the closing to cancelClick, which also deletes an unsaved new
    // contact.
    return false;
}

void PabContactEditorController::windowWillClose(platform::Window&) {
    // Any other close of the window also ends the editor, as a close without deleting anything.
    closeEditor();
}

// Warnings.

platform::Alert* PabContactEditorController::shownAlert() const {
    // The weak pointer does not keep the alert alive, and an alert that has finished counts as
    // none.
    const auto alert = _shownAlert.lock();
    return alert && alert->isShowing() ? alert.get() : nullptr;
}

void PabContactEditorController::contactChanged() {
    // While a warning is up, further changes add no second sheet.
    if (_alertUp || _closed || !_contact) {
        return;
    }
    const auto now = _contact->parentEntities();
    bool warn = false;
    // The editor warns when the number of parents differs. With the same non-zero count, only the
    // first parents are compared: a contact moved from "Family" to "Work" warns. With none then
    // and now, only an existing contact warns.
    if (now.size() != _parents.size()) {
        warn = true;
    } else if (!now.empty()) {
        warn = !now.front()->isEqualToInterface(*_parents.front());
    } else {
        warn = !_isNewContact;
    }
    if (warn) {
        postCantSaveContactWarning();
    }
}

void PabContactEditorController::postCantSaveContactWarning() {
    // Any sheet already on the window is ended with code 0 first, so the earlier alert's end does
    // not cancel the editor.
    if (platform::Window* sheet = _window->attachedSheet()) {
        platform::Application::sharedApplication().endSheet(*sheet, 0);
    }
    auto alert = platform::Alert::alert();
    alert->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
    alert->setInformativeText(QXLS("msg.opt.dialog.message.contacteditor.deleted",
                                   "Changes to this contact could not be applied."));
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    alert->setAlertStyle(platform::AlertStyle::Critical);
    _shownAlert = alert;
    std::weak_ptr<PabContactEditorController> weak = weak_from_this();
    // The completion holds only a weak reference, so ending the sheet after the editor is gone
    // does nothing.
    alert->beginSheetModalForWindow(*_window, [weak](int returnCode) {
        if (auto self = weak.lock()) {
            self->alertDidEnd(returnCode);
        }
    });
    if (platform::Panel* panel = alert->window()) {
        SheetsTracker::sharedController().registerSheet(
            std::shared_ptr<platform::Window>(alert, static_cast<platform::Window*>(panel)), this);
    }
    // Set after the sheet begins; alertDidEnd clears it again.
    _alertUp = true;
}

void PabContactEditorController::postNotSavedWarning(const std::string& reason) {
    // Unlike the can't-save warning, this sheet is neither tracked nor cancels, so the form stays
    // for another OK.
    _shownAlert = OrvantaExtensions::sheetOK(
        _window.get(), QXLS("msg.opt.dialog.caption.contact_not_saved", "Contact Not Saved"),
        platform::formatString(
            QXLS("msg.opt.dialog.message.contact_not_saved",
                 "The contact could not be saved (%@). What you typed is still here: free some "
                 "disk space or check the folder's permissions, then press OK again."),
            reason),
        platform::AlertStyle::Critical);
}

void PabContactEditorController::alertDidEnd(int returnCode) {
    _alertUp = false;
    const auto alert = _shownAlert.lock();
    if (alert && alert->window()) {
        // The sheet is taken off the tracker before it is hidden, so the tracker does not end it a
        // second time.
        SheetsTracker::sharedController().deRegisterSheet(alert->window(), this);
        alert->window()->orderOut(nullptr);
    }
    // OK (and the end of every sheet by SheetsTracker) gives up the edit; a sheet the editor
    // ends itself (code 0) does not.
    if (returnCode != 0) {
        cancelClick();
    }
}

// The address book's account.

void PabContactEditorController::accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                                                      OVAccountStatus /*status*/) {
    // Only changes to the book's own account matter, and none after the editor has closed.
    if (!_account || !_account->isEqualToInterface(account) || _closed) {
        return;
    }
    if (account->status() == OVAccount::statusEnabled) {
        _okButton->setEnabled(true);
        return;
    }
    _okButton->setEnabled(false);
    // An existing contact is only kept from saving, whereas a contact still being added gets the
    // warning, whose OK deletes it.
    if (_isNewContact) {
        postCantSaveContactWarning();
    }
}

void PabContactEditorController::accountAdded(const std::shared_ptr<OVAccount>& account) {
    // Only an editor that opened before the book's account existed adopts it, and only if the
    // added account is that book account.
    if (_account || !_accountService || _closed) {
        return;
    }
    const auto book = _accountService->sopiPabGabAccount();
    if (book && book->isEqualToInterface(account)) {
        _account = book;
        _okButton->setEnabled(true);
    }
}

void PabContactEditorController::accountRemoved(const std::shared_ptr<OVAccount>& account) {
    if (!_account || !_account->isEqualToInterface(account) || _closed) {
        return;
    }
    // Dropping the account leaves OK off until accountAdded brings it back.
    _account.reset();
    _okButton->setEnabled(false);
    if (_isNewContact) {
        postCantSaveContactWarning();
    }
}

// Actions.

const ActionTable<PabContactEditorController>& PabContactEditorController::actions() {
    static const ActionTable<PabContactEditorController> table{
        {"okClick:", &PabContactEditorController::okClick},
        {"cancelClick:", &PabContactEditorController::cancelClick},
        {"updateGroupsForContact:",
         [](PabContactEditorController& c, platform::Object* sender) {
             // A sender that is not a menu item becomes nullptr, which makes
             // updateGroupsForContact only rebuild the menu.
             c.updateGroupsForContact(dynamic_cast<platform::MenuItem*>(sender));
         }},
    };
    return table;
}
