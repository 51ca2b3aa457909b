/*
 * Builds and drives the presence controls of one source and the introduction sheet behind Create
 * Contact. setupPresenceSection picks the controls to show from the entity's protocol and enables
 * the check box from the accounts that are up. enablePresence and the pop-up set _defaultPresence,
 * which the editor reads in updateDisplay. createContact opens the sheet; Continue or Cancel ends
 * it with code 1 or 0, and startDidEnd then either asks to merge a contact that already has the
 * chat address or asks the editor to create a roster contact. _introShowing stops a second sheet
 * from opening while one is up.
 */
#include "app/base/Features.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactContentController.h"
#include "app/contacts/ContactEditorController.h"
#include "engine/AccountService.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <algorithm>

// The presence section of a source: which of its addresses the contact's presence is watched
// through (a softphone address in a pop-up, or for a roster source its chat address with a
// check box), and the Create Contact button that turns a chat address typed into another
// source into a roster source of this contact, after an introduction the user writes.

namespace {

// Gives an empty list when no phone is current, so every any_of over it answers false and the
// controls that need an account stay off.
std::vector<std::shared_ptr<OVAccount>> allAccounts() {
    const auto phone = currentPhone();
    return phone ? phone->getAccountService()->accounts()
                 : std::vector<std::shared_ptr<OVAccount>>{};
}

std::string domainPart(const std::string& address) {
    const auto at = address.find('@');
    return at == std::string::npos ? address : address.substr(at + 1);
}

bool isXmpp(const OVEntity& entity) {
    return entity.providerProtocol() == OVProviderProtocol::protocolXmpp;
}

} // namespace

// Must run after _view exists, because the three section controls are added to it here. The check
// box and the Create Contact button send their actions to this controller by selector name, and
// Create Contact starts hidden until updateCreateButton shows it.
void ContactContentController::makePresenceSection() {
    _presenceTextField = platform::make<platform::TextField>(platform::Rect());
    _presenceTextField->setEditable(false);
    _presenceTextField->setEnabled(false);
    _presenceEnableCheckBox = platform::make<platform::Button>(platform::Rect());
    _presenceEnableCheckBox->setButtonType(platform::SwitchButton);
    _presenceEnableCheckBox->setTitle("");
    _presenceEnableCheckBox->setTarget(this);
    _presenceEnableCheckBox->setAction("enablePresence:");
    _createContactButton = platform::make<platform::Button>(platform::Rect());
    _createContactButton->setTitle(QXLS("msg.contact.button.create_contact", "Create Contact"));
    _createContactButton->setTarget(this);
    _createContactButton->setAction("createContact:");
    _createContactButton->setHidden(true);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _presenceTextField, _presenceEnableCheckBox, _createContactButton}) {
        _view->addSubview(view);
    }

    // The introduction sent with the roster request.
    _presenceIntroSheet =
        platform::make<platform::Panel>(platform::Rect(0, 0, 380, 150), platform::TitledWindowMask);
    auto* content = _presenceIntroSheet->contentView();
    auto prompt = platform::TextField::labelWithString(
        QXLS("msg.contact.intro.prompt", "Introduce yourself to the new contact:"),
        platform::Rect(16, 112, 348, 22));
    prompt->setSelectable(true);
    // startDidEnd reads this field's text and then clears it, so each opening of the sheet starts
    // empty.
    _presenceIntroTextView = platform::make<platform::TextField>(platform::Rect(16, 52, 348, 56));
    _introContinueButton = platform::make<platform::Button>(platform::Rect(270, 12, 94, 28));
    _introContinueButton->setTitle(QXLS("msg.contact.button.continue", "Continue"));
    _introContinueButton->setTarget(this);
    _introContinueButton->setAction("continueClick:");
    _introCancelButton = platform::make<platform::Button>(platform::Rect(170, 12, 94, 28));
    _introCancelButton->setTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    _introCancelButton->setTarget(this);
    _introCancelButton->setAction("cancelIntroClick:");
    content->addSubview(prompt);
    content->addSubview(_presenceIntroTextView);
    content->addSubview(_introCancelButton);
    content->addSubview(_introContinueButton);
}

// Clears the buttons' targets so a click that arrives after this controller is gone reaches
// nothing. The sheet is deregistered here only while it is still up, because startDidEnd
// deregisters it once it has ended.
void ContactContentController::dropPresenceSection() {
    for (const auto& b : {_presenceEnableCheckBox, _createContactButton, _introContinueButton,
                          _introCancelButton}) {
        if (b) {
            b->setTarget(nullptr);
        }
    }
    if (_introShowing && _presenceIntroSheet) {
        SheetsTracker::sharedController().deRegisterSheet(_presenceIntroSheet.get(), this);
    }
}

// A roster source shows its chat address, read-only, and the check box, whose state follows
// whether _defaultPresence is set. Every other source shows the pop-up instead.
void ContactContentController::setupPresenceSection() {
    const bool xmpp = isXmpp(*_entity);
    _presenceTextField->setHidden(!xmpp);
    _presenceEnableCheckBox->setHidden(!xmpp);
    _defaultPresencePopup->setHidden(xmpp);
    if (xmpp) {
        _presenceTextField->setStringValue(_jidPresenceAddress ? _jidPresenceAddress->addressValue
                                                               : std::string());
        _presenceEnableCheckBox->setState(_defaultPresence ? platform::OnState
                                                           : platform::OffState);
        // Switched only while an account of the roster's server is up for chats.
        const std::string domain =
            _jidPresenceAddress ? domainPart(_jidPresenceAddress->addressValue) : std::string();
        const auto accounts = allAccounts();
        _presenceEnableCheckBox->setEnabled(
            std::any_of(accounts.begin(), accounts.end(), [&](const auto& account) {
                return account->protocol() == OVAccountProtocol::XMPPprotocol &&
                       account->status() == OVAccount::statusEnabled &&
                       account->isFeatureEnabled(OVAccount::featureIM) &&
                       account->domain() == domain;
            }));
    }
    // This feature hides every presence control, the label included, whatever the source's
    // protocol.
    if (featureOn("connectServiceEnabled")) {
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                 _presenceTextField, _presenceEnableCheckBox, _defaultPresencePopup,
                 _presenceLabel}) {
            view->setHidden(true);
        }
    }
}

// Turning the box off clears _defaultPresence. The editor's updateDisplay then gathers the
// sources' presence rows again, so its own presence pop-up follows the change.
void ContactContentController::enablePresence(bool on) {
    _defaultPresence = on ? _jidPresenceAddress : nullptr;
    _presenceEnableCheckBox->setState(on ? platform::OnState : platform::OffState);
    if (_parentController) {
        _parentController->updateDisplay();
    }
}

EditableAddressPtr ContactContentController::chatRowForContact() const {
    // The chat address the button works on: the source's first.
    for (const auto& row : _rows) {
        // nullptr when no row is a chat address; updateCreateButton then hides the button and
        // startDidEnd does nothing.
        if (row->addressType == OVField::fieldJidAddr) {
            return row;
        }
    }
    return nullptr;
}

// Any one of these hides the button: no chat row, an empty value, a roster source, no XMPP account
// enabled, a read-only source, or a marked source. Unlike the check box, it needs any enabled XMPP
// account, whatever its domain or chat setting.
void ContactContentController::updateCreateButton() {
    const auto row = chatRowForContact();
    const auto accounts = allAccounts();
    const bool xmppUp = std::any_of(accounts.begin(), accounts.end(), [](const auto& account) {
        return account->protocol() == OVAccountProtocol::XMPPprotocol &&
               account->status() == OVAccount::statusEnabled;
    });
    _createContactButton->setHidden(!row || row->addressValue.empty() || isXmpp(*_entity) ||
                                    !xmppUp || isReadOnly() || _showMarkedArea);
}

// Returns at once without an editor or while the sheet is already up. The sheet is registered with
// SheetsTracker, so the editor's closeSheetsForCreator can close it along with the editor.
void ContactContentController::createContact() {
    if (!_parentController || _introShowing) {
        return;
    }
    _introShowing = true;
    auto& window = _parentController->window();
    platform::Application::sharedApplication().beginSheet(*_presenceIntroSheet, window,
                                                          [this](int code) { startDidEnd(code); });
    SheetsTracker::sharedController().registerSheet(_presenceIntroSheet, this);
    updateCreateButton();
}

// Ends the sheet with 1, the only code on which startDidEnd goes on to create or merge.
void ContactContentController::continueClick() {
    if (_introShowing) {
        platform::Application::sharedApplication().endSheet(*_presenceIntroSheet, 1);
    }
}

// Ends the sheet with 0, so startDidEnd only tidies up.
void ContactContentController::cancelIntroClick() {
    if (_introShowing) {
        platform::Application::sharedApplication().endSheet(*_presenceIntroSheet, 0);
    }
}

// Tidies up first on every code. On Continue it takes the chat row as it stands now. If a contact
// with that address exists and is not yet in this editor, the user is asked to merge it.
// Otherwise, whether nothing was found or the found contact is already here, the editor creates a
// roster contact. The row is removed only when that creation succeeds, so a failure leaves the
// typed address in place.
void ContactContentController::startDidEnd(int returnCode) {
    _introShowing = false;
    SheetsTracker::sharedController().deRegisterSheet(_presenceIntroSheet.get(), this);
    _presenceIntroSheet->orderOut(nullptr);
    if (returnCode != 1 || !_parentController) {
        return;
    }
    const std::string message = _presenceIntroTextView->stringValue();
    _presenceIntroTextView->setStringValue("");
    const auto row = chatRowForContact();
    if (!row || row->addressValue.empty()) {
        return;
    }
    const std::string address = row->addressValue;
    std::vector<std::shared_ptr<OVEntity>> found;
    // Without a current phone nothing is found, and a roster contact is created for the address.
    if (const auto phone = currentPhone()) {
        found = phone->getContactManager()->lookup("", address, "");
    }
    if (!found.empty() && !_parentController->isContactAdded(found.front())) {
        askToMerge(found.front(), address, row);
        return;
    }
    if (_parentController->createXmppContact(displayName(), address, message)) {
        removeAddress(row);
    }
}

// The completion holds the found contact and the row only weakly, so it does nothing with either
// once they are gone. Only 1000, the answer of the first button (Yes), adds the found contact's
// sources to this editor. The chat row is then removed, since the merged contact brings that
// address.
void ContactContentController::askToMerge(const std::shared_ptr<OVEntity>& found,
                                          const std::string& address,
                                          const EditableAddressPtr& row) {
    std::weak_ptr<OVEntity> weakFound = found;
    std::weak_ptr<EditableContactAddress> weakRow = row;
    // The editor owns this source; it outlives the question it shows.
    auto alert = platform::Alert::alert();
    alert->setMessageText(QXLS("msg.opt.dialog.caption.merge", "Merge Contacts"));
    alert->setInformativeText(platform::formatString(
        QXLS("msg.opt.dialog.message.mergeExisting",
             "A contact already exist with %@! Do you want to merge the existing contact with "
             "this one?"),
        address));
    alert->setAlertStyle(platform::AlertStyle::Informational);
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.yes", "Yes"));
    OrvantaExtensions::addButton(*alert, QXLS("msg.opt.dialog.button.no", "No"));
    _parentController->beginAlertSheet(alert, [this, weakFound, weakRow](int returnCode) {
        auto contact = weakFound.lock();
        auto chosen = weakRow.lock();
        if (returnCode != 1000 || !contact || !_parentController) {
            return;
        }
        _parentController->addContact(contact);
        if (chosen) {
            removeAddress(chosen);
        }
    });
}
