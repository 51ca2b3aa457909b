/*
 * Edits one source entity of a contact inside the contact editor. The constructor builds the
 * controls: a kind label, a picture button, three name fields, one row per address (kind pop-up,
 * value field and "-" button), a new-address line, a presence line, and an overlay that marks the
 * source for deletion or split. setup() fills the controls from the entity and reports the default
 * call, SMS and presence rows to the parent editor. User actions arrive by selector name through
 * the action table. collect() copies what the controls show into the editable rows, validate()
 * checks them, and save() writes names, picture and addresses back to the entity. _rows and
 * _rowControls are kept in step, one entry each per address, and layout() is re-run whenever their
 * number changes.
 */
#include "app/contacts/ContactContentController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Labels.h"
#include "app/contacts/ContactAddressRules.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/SimpleAddress.h"
#include "engine/AccountService.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace {

// Layout measures in points: the outer margin, the height given to each line of the form, and the
// width of the presence label column.
constexpr double kMargin = 12;
constexpr double kRowHeight = 28;
constexpr double kLabelWidth = 90;

// Without a current phone this gives an empty list, so callers can iterate without checking for a
// phone.
std::vector<std::shared_ptr<OVAccount>> accounts() {
    const auto phone = currentPhone();
    return phone ? phone->getAccountService()->accounts()
                 : std::vector<std::shared_ptr<OVAccount>>{};
}

// The domain of the first enabled account of the protocol, or "".
std::string firstEnabledDomain(OVAccountProtocol protocol) {
    // The account service's order decides which domain wins when several enabled accounts share
    // the protocol.
    for (const auto& account : accounts()) {
        if (account->status() == OVAccount::statusEnabled && account->protocol() == protocol) {
            return account->domain();
        }
    }
    return {};
}

std::string domainOf(const std::string& address) {
    const auto at = address.find('@');
    return at == std::string::npos ? address : address.substr(at + 1);
}

// Strips any of the given characters from both ends, and text made only of them gives "". For
// example, "(a@b )" trimmed of "( )" gives "a@b".
std::string trimmedOf(std::string_view text, std::string_view characters) {
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(characters);
    // end is the index of the last kept character, so end - begin + 1 is the kept length.
    return std::string(text.substr(begin, end - begin + 1));
}

} // namespace

// The view starts 200 points high; layout() sets its real height once the number of rows is known.
ContactContentController::ContactContentController(std::shared_ptr<OVEntity> entity,
                                                   ContactEditorController* editor)
    : _entity(std::move(entity)), _parentController(editor),
      _view(platform::make<platform::View>(platform::Rect(0, 0, width, 200))) {
    // Each address kind paired with the feature that gates it; a null gate means the kind is
    // always offered. The order of _choices comes from this list, and so does the index that every
    // kind pop-up's items map to.
    const std::pair<std::string_view, const char*> choices[] = {
        {OVField::fieldSoftphone, "contact_method_softphone"},
        {OVField::fieldJidAddr, "contact_method_jabber"},
        {OVField::fieldHomeNum, nullptr},
        {OVField::fieldWorkNum, nullptr},
        {OVField::fieldMobileNum, nullptr},
        {OVField::fieldPagerNum, nullptr},
        {OVField::fieldFaxNum, nullptr},
        {OVField::fieldEmailAddr, nullptr},
        {OVField::fieldWebAddress, "contact_method_web"},
        {OVField::fieldOtherAddress, "contact_method_other"},
    };
    for (const auto& [name, gate] : choices) {
        if (!gate || featureOn(gate)) {
            _choices.emplace_back(name);
        }
    }
    _typeName = textField({}, false);
    _firstNameTextField = textField({}, true);
    _firstNameTextField->setPlaceholderString(QXLS("msg.contact.first_name", "First name"));
    _lastNameTextField = textField({}, true);
    _lastNameTextField->setPlaceholderString(QXLS("msg.contact.last_name", "Last name"));
    _displayNameTextField = textField({}, true);
    _displayNameTextField->setPlaceholderString(QXLS("msg.contact.display_name", "Display name"));
    _addressTextField = textField({}, true);
    // The new-address pop-up lists the same titles in the same order as _choices, so its selected
    // index can be used as an index into _choices.
    _addressTypePopup = platform::make<platform::PopUpButton>(platform::Rect());
    for (const auto& choice : _choices) {
        _addressTypePopup->addItemWithTitle(
            ContactEditorController::stringForContactAddressType(choice));
    }
    // The action table maps this selector to updateExampleText, so picking another kind changes
    // the placeholder example.
    _addressTypePopup->setTarget(this);
    _addressTypePopup->setAction("newAddressTypeChanged:");
    _addButton = pushButton({}, QXLS("msg.contact.button.add", "Add"), "addNewAddress:", this);
    _presenceLabel = textField({}, false);
    _presenceLabel->setStringValue(QXLS("msg.contact.presence", "Presence:"));
    _defaultPresencePopup = platform::make<platform::PopUpButton>(platform::Rect());
    // The picture button shows only its image, scaled proportionally to fit.
    _avatarButton = pushButton({}, "", "avatarClicked:", this);
    _avatarButton->setImagePosition(platform::CellImagePosition::ImageOnly);
    _avatarButton->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
    _resetAvatarButton = pushButton({}, "\u00d7", "resetAvatar:", this);
    _resetAvatarButton->setToolTip(QXLS("msg.contact.button.reset_picture", "No picture"));
    makePresenceSection();
    // Remove and Split start hidden. updateRemoveButton decides whether Remove shows, and setup()
    // keeps Split hidden.
    _removeButton = pushButton({}, QXLS("msg.contact.button.remove", "Remove"), "remove:", this);
    _removeButton->setHidden(true);
    _splitButton = pushButton({}, QXLS("msg.contact.button.split", "Split"), "split:", this);
    _splitButton->setHidden(true);
    // The marked area lies over the whole source while it is marked: its text and a button
    // that takes the mark back.
    _markedArea = platform::make<platform::Box>(platform::Rect());
    _markedArea->setBoxType(platform::BoxType::Custom);
    _markedArea->setBorderType(platform::BorderType::LineBorder);
    _markedArea->setBorderColor(platform::Color::grayColor());
    _markedArea->setFillColor(platform::Color(0.93, 0.92, 0.92, 0.94));
    _markedArea->setTitlePosition(platform::TitlePosition::NoTitle);
    _deleteSplitTextField = textField({}, false);
    _deleteSplitTextField->setAlignment(platform::TextAlignment::Center);
    _deleteSplitTextField->setTextColor(platform::Color::darkGrayColor());
    _cancelMarkButton = pushButton({}, QXLS("msg.opt.dialog.button.cancel", "Cancel"), "cancel:", this);
    _markedArea->addSubview(_deleteSplitTextField);
    _markedArea->addSubview(_cancelMarkButton);
    _markedArea->setHidden(true);
    // The marked area is added last so that it lies above the other controls. revealMarkedArea
    // re-adds it so it also covers rows added later.
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _typeName, _avatarButton, _resetAvatarButton, _removeButton, _splitButton,
             _firstNameTextField, _lastNameTextField, _displayNameTextField, _addressTextField,
             _addressTypePopup, _addButton, _presenceLabel, _defaultPresencePopup, _markedArea}) {
        _view->addSubview(view);
    }
}

// Clears the target of every control that points back to this controller, including each row's
// remove button and each presence menu item, so that no action reaches it after destruction. Then
// it takes the view out of its superview.
ContactContentController::~ContactContentController() {
    _addressTypePopup->setTarget(nullptr);
    dropPresenceSection();
    for (const auto& b : {_addButton, _removeButton, _splitButton, _cancelMarkButton, _avatarButton,
                          _resetAvatarButton}) {
        b->setTarget(nullptr);
    }
    for (const auto& controls : _rowControls) {
        controls.remove->setTarget(nullptr);
    }
    for (const auto& item : _defaultPresencePopup->itemArray()) {
        item->setTarget(nullptr);
    }
    _view->removeFromSuperview();
}

// Read-only when the entity says so, and also for every XMPP roster, directory or Mac address book
// source, whatever the entity's own flag says.
bool ContactContentController::isReadOnly() const {
    const auto protocol = _entity->providerProtocol();
    return _entity->isReadOnly() || protocol == OVProviderProtocol::protocolXmpp ||
           protocol == OVProviderProtocol::protocolLdap ||
           protocol == OVProviderProtocol::protocolMacAddressBook;
}

void ContactContentController::setup() {
    switch (_entity->providerProtocol()) {
    case OVProviderProtocol::protocolXmpp:
        _typeName->setStringValue(QXLS("msg.contacts.editor.typename_XMPP", "XMPP"));
        break;
    case OVProviderProtocol::protocolMacAddressBook:
        _typeName->setStringValue(QXLS("msg.contacts.editor.typename_MacADR", "MAC Address Book"));
        break;
    case OVProviderProtocol::protocolLdap:
        _typeName->setStringValue(QXLS("msg.contacts.editor.typename_Ldap", "Directory"));
        break;
    default:
        _typeName->setStringValue(QXLS("msg.contacts.editor.typename_Contact", "Contact"));
        break;
    }
    // A missing field reads as an empty string.
    const auto value = [&](std::string_view name) {
        const auto field = _entity->getFieldByName(name);
        return field ? field->valueStr() : std::string();
    };
    _firstNameTextField->setStringValue(value(OVField::fieldFirstName));
    _lastNameTextField->setStringValue(value(OVField::fieldLastName));
    // A contact of its own keeps its name on the entity; a source of a merged one in its
    // field.
    std::string display = value(OVField::fieldDisplayName);
    if (display.empty()) {
        display = _entity->displayName();
    }
    _displayNameTextField->setStringValue(display);

    // The merged contact shown by the editor; null without a parent.
    const auto contact = _parentController ? _parentController->contact() : nullptr;
    // The stored picture bytes are copied as they are. This source becomes the editor's default
    // picture only when the contact's primary avatar is this very field object, compared by
    // pointer.
    if (const auto picture = _entity->getFieldByName(OVField::fieldAvatar);
        picture && !picture->valueStr().empty()) {
        const auto& bytes = picture->valueStr();
        _avatar.assign(bytes.begin(), bytes.end());
        if (_parentController && contact &&
            contact->getPrimary(OVField::fieldPrimaryTypeAvatar) == picture) {
            _parentController->setDefaultAvatar(this);
        }
    }
    // Falls back to the sample image when no bytes were found.
    showAvatar();
    _avatarButton->setEnabled(!isReadOnly());
    _resetAvatarButton->setHidden(isReadOnly());
    const auto primaryPresence =
        contact ? contact->getPrimary(OVField::fieldPrimaryTypePresence) : nullptr;
    // Each address field becomes a row. Without a parent no defaults are reported, but the rows
    // are still made.
    for (const auto& field : _entity->addresses()) {
        auto row = appendRow(field->name(), field->valueStr(), field);
        if (!_parentController) {
            continue;
        }
        if (contact && field == contact->getPrimary(OVField::fieldPrimaryTypeCall)) {
            _parentController->setDefaultCallAddress(row);
        }
        if (contact && field == contact->getPrimary(OVField::fieldPrimaryTypeSMS)) {
            _parentController->setDefaultSMSAddress(row);
        }
        // Unlike the call and SMS defaults, the presence default is also kept here, because it
        // drives which item the presence pop-up selects.
        if (field == primaryPresence) {
            _defaultPresence = row;
            _parentController->setDefaultPresenceAddress(row);
        }
    }
    const bool xmpp = _entity->providerProtocol() == OVProviderProtocol::protocolXmpp;
    for (const auto& row : _rows) {
        if (row->addressType != OVField::fieldJidAddr) {
            continue;
        }
        // A roster source's last chat address is its own; elsewhere the first.
        if (xmpp || !_jidPresenceAddress) {
            _jidPresenceAddress = row;
        }
    }
    if (xmpp) {
        // Watched on its chat address when that is the source's presence address.
        const auto own = _entity->getPrimary(OVField::fieldPrimaryTypePresence);
        // Only applies when no row matched the merged contact's primary presence above.
        if (!_defaultPresence && _jidPresenceAddress && own && own == _jidPresenceAddress->field) {
            _defaultPresence = _jidPresenceAddress;
        }
    } else if (!_defaultPresence) {
        // Fallback for other sources: the first softphone row becomes the presence default. For
        // example, rows home, softphone "a", softphone "b" pick "a".
        for (const auto& row : _rows) {
            if (row->addressType == OVField::fieldSoftphone) {
                _defaultPresence = row;
                break;
            }
        }
    }
    // A read-only source hides the new-address line and its names cannot be edited.
    const bool readOnly = isReadOnly();
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _addressTextField, _addressTypePopup, _addButton}) {
        view->setHidden(readOnly);
    }
    for (const auto& field : {_firstNameTextField, _lastNameTextField, _displayNameTextField}) {
        field->setEditable(!readOnly);
    }
    // These run after the rows and defaults are known. rebuildPresenceMenu reads _defaultPresence,
    // and layout() comes last because it measures every pop-up and places every row.
    updateExampleText();
    _splitButton->setHidden(true);
    updateRemoveButton();
    rebuildPresenceMenu();
    setupPresenceSection();
    updateCreateButton();
    layout();
}

// Decoded from the kept bytes on each call; null when there is no picture.
std::shared_ptr<platform::Image> ContactContentController::avatarImage() const {
    return _avatar.empty() ? nullptr : platform::Image::imageWithData(_avatar);
}

// The reset button is enabled only for a real picture. With the sample image the tooltip is
// cleared.
void ContactContentController::showAvatar() {
    auto image = avatarImage();
    _resetAvatarButton->setEnabled(image != nullptr);
    if (!image) {
        image = platform::Image::imageNamed("AvatarSample");
        _avatarButton->setToolTip("");
    }
    _avatarButton->setImage(image);
}

void ContactContentController::avatarClicked() {
    // Ignored when read-only, without a parent (the sheet needs its window), or while a panel is
    // already open; a non-null _avatarPanel marks an open sheet.
    if (isReadOnly() || !_parentController || _avatarPanel) {
        return;
    }
    _avatarPanel = platform::OpenPanel::openPanel();
    _avatarPanel->setMessage(QXLS("msg.contact.select.title", "Select Image File"));
    _avatarPanel->okButton()->setTitle(QXLS("msg.contact.button.select", "Select"));
    // Only PNG and JPEG files can be chosen, and the panel starts in the home directory when HOME
    // is set.
    _avatarPanel->setAllowedFileTypes({"png", "jpg", "jpeg"});
    if (const char* home = std::getenv("HOME")) {
        _avatarPanel->setDirectory(home);
    }
    auto& window = _parentController->window();
    _avatarPanel->beginSheetModalForWindow(window, [this, &window](int result) {
        // Moving the panel out resets _avatarPanel to null, so a later click can open a new panel
        // whatever the outcome of this one.
        auto panel = std::move(_avatarPanel);
        // The panel goes on the next pass, after its own call has returned.
        platform::RunLoop::main().performAfterDelay(0, [panel] {});
        if (result != platform::FileHandlingPanelOKButton) {
            return;
        }
        // The window comes to the front before loading, because loadAvatar may show a message in
        // it.
        window.makeKeyAndOrderFront(nullptr);
        loadAvatar(panel->filename());
    });
}

bool ContactContentController::loadAvatar(const std::filesystem::path& file) {
    const auto image = platform::Image::imageWithContentsOfFile(file);
    // A file that cannot be read as an image, or has no pixels, keeps the current picture. The
    // message goes through the parent when there is one, and the call answers false.
    if (!image || image->pixelsWide() <= 0 || image->pixelsHigh() <= 0) {
        if (_parentController) {
            _parentController->showMessage(
                QXLS("msg.contact.picture.unreadable.caption", "Picture Not Changed"),
                platform::formatString(QXLS("msg.contact.picture.unreadable",
                                            "%@ cannot be read as a picture. Choose a PNG or "
                                            "JPEG file."),
                                       file.filename().string()));
        }
        return false;
    }
    // Kept small: scaled to fit the picture square, never enlarged.
    const double w = image->pixelsWide();
    const double h = image->pixelsHigh();
    // Scale is at most 1. With avatarSide 100, a 1000×500 picture gets scale 0.1 and size 100×50,
    // while an 80×60 picture keeps its size.
    const double scale = std::min(1.0, avatarSide / std::max(w, h));
    // The floor of one pixel keeps a very thin picture from rounding to zero width or height.
    const platform::Size size(std::max(1.0, std::round(w * scale)),
                              std::max(1.0, std::round(h * scale)));
    // Draws the original into a new image of the reduced size. The kept bytes are that image's PNG
    // form, whatever the file's format was.
    auto small = std::make_shared<platform::Image>(size);
    small->lockFocus();
    image->drawInRect(platform::Rect(0, 0, size.width, size.height));
    small->unlockFocus();
    auto bytes = small->pngRepresentation();
    // An empty PNG leaves the old picture in place and shows no message.
    if (bytes.empty()) {
        return false;
    }
    _avatar = std::move(bytes);
    showAvatar();
    _avatarButton->setToolTip(file.filename().string());
    if (_parentController) {
        _parentController->updateDisplay();
    }
    return true;
}

void ContactContentController::resetAvatar() {
    if (isReadOnly()) {
        return;
    }
    // Empty bytes make save() drop the avatar field.
    _avatar.clear();
    showAvatar();
    if (_parentController) {
        _parentController->updateDisplay();
    }
}

void ContactContentController::updateRemoveButton() {
    // Remove shows only when the editor has at least two sources, this source is not the contact
    // itself, the source is writable, it has content, and it is not already marked. A contact with
    // one source never shows it.
    const bool several = _parentController && _parentController->sources().size() >= 2;
    const bool itself = _parentController && _parentController->contact() == _entity;
    _removeButton->setHidden(!several || itself || isReadOnly() || !hasContent() ||
                             _showMarkedArea);
}

void ContactContentController::remove() {
    // A source added in this editor is dropped from the editor at once. Any other source is only
    // marked here; the mark shows through callAddresses and snapshot.
    if (_isNew) {
        // Made here: nothing of it is stored yet, it simply goes.
        if (_parentController) {
            _parentController->removeContentController(this);
        }
        return;
    }
    std::string text = QXLS("msg.contact.marked_for_deletion", "Marked For Deletion");
    double size = 26;
    // An XMPP source whose last chat address belongs to the domain of an enabled XMPP account gets
    // a longer warning in 15-point type. Any other source shows the short mark in 26-point type.
    if (_entity->providerProtocol() == OVProviderProtocol::protocolXmpp) {
        const auto jids = _entity->imAddresses();
        const std::string domain = jids.empty() ? std::string() : domainOf(jids.back()->valueStr());
        const auto all = accounts();
        if (std::any_of(all.begin(), all.end(), [&](const auto& account) {
                return account->protocol() == OVAccountProtocol::XMPPprotocol &&
                       account->status() == OVAccount::statusEnabled && account->domain() == domain;
            })) {
            text = QXLS("msg.contact.removexmpp_warning",
                        "If you delete this address from the contact it will also be removed "
                        "from your XMPP account roster on the server.");
            size = 15;
        }
    }
    // layout() reads this font size to choose the height of the text.
    _deleteSplitTextField->setFont(platform::Font::fontWithName("Lucida Grande", size));
    _deleteSplitTextField->setStringValue(text);
    _markedDelete = true;
    revealMarkedArea();
    updateRemoveButton();
    layout();
    if (_parentController) {
        _parentController->updateDisplay();
    }
}

// Split marks the source like removal, with the large font, and has no shortcut for new sources.
void ContactContentController::split() {
    _deleteSplitTextField->setFont(platform::Font::fontWithName("Lucida Grande", 26));
    _deleteSplitTextField->setStringValue(QXLS("msg.contact.marked_for_split", "Marked For Split"));
    _markedSplit = true;
    revealMarkedArea();
    updateRemoveButton();
    layout();
    if (_parentController) {
        _parentController->updateDisplay();
    }
}

// Sets the flag before layout() so that updateRemoveButton, called after this by remove and split,
// sees the mark.
void ContactContentController::revealMarkedArea() {
    _showMarkedArea = true;
    // Above every row, also those added after it.
    _markedArea->removeFromSuperview();
    _view->addSubview(_markedArea);
    _markedArea->setHidden(false);
    layout();
}

// Clears both marks and hides the overlay. Its text and font stay until the next mark, and no
// layout() is needed because the area is only hidden.
void ContactContentController::cancel() {
    _markedDelete = false;
    _markedSplit = false;
    _showMarkedArea = false;
    _markedArea->setHidden(true);
    updateRemoveButton();
    if (_parentController) {
        _parentController->updateDisplay();
    }
}

// The given value is both kept and shown at first. A row typed by the user has a null field. The
// controls are added to the view but not placed, so callers call layout() afterwards, as setup()
// and addNewAddress do.
EditableAddressPtr ContactContentController::appendRow(std::string type, std::string value,
                                                       std::shared_ptr<OVField> field) {
    auto row = std::make_shared<EditableContactAddress>();
    row->addressType = std::move(type);
    row->addressValue = value;
    row->addressValueToDisplay = std::move(value);
    row->field = std::move(field);
    _rows.push_back(row);

    RowControls controls;
    controls.row = row;
    controls.type = platform::make<platform::PopUpButton>(platform::Rect());
    for (const auto& choice : _choices) {
        controls.type->addItemWithTitle(
            ContactEditorController::stringForContactAddressType(choice));
    }
    // A kind that is not offered (its feature is off) shows as the first choice.
    const auto choice = std::find(_choices.begin(), _choices.end(), row->addressType);
    // collect() later reads this index back, so a row of a kind that is not offered takes the
    // first kind offered.
    controls.type->selectItemAtIndex(choice == _choices.end() ? 0 : choice - _choices.begin());
    controls.value = textField({}, !isReadOnly());
    controls.value->setStringValue(row->addressValueToDisplay);
    // Every row's "-" button shares one action; the action table finds the row by comparing the
    // sender with each row's button.
    controls.remove = pushButton({}, "-", "removeAddress:", this);
    controls.type->setEnabled(!isReadOnly());
    controls.remove->setHidden(isReadOnly());
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             controls.type, controls.value, controls.remove}) {
        _view->addSubview(view);
    }
    _rowControls.push_back(std::move(controls));
    return row;
}

double ContactContentController::height() const {
    // Kind and names, the rows, the new-address line and the presence line.
    return kMargin * 2 + kRowHeight * (4 + static_cast<double>(_rows.size()));
}

void ContactContentController::layout() {
    const double h = height();
    _view->setFrameSize(platform::Size(width, h));
    // y runs downward from the top line. With h at 192, the kind line sits at 152 and each further
    // line is 28 lower.
    double y = h - kMargin - kRowHeight;
    // The three name fields share the width right of the 58-point picture column, less two 4-point
    // gaps.
    const double fieldWidth = (width - 2 * kMargin - 58 - 8) / 3;
    // The picture stands left of the kind and the names.
    _avatarButton->setFrame(platform::Rect(kMargin, y - kRowHeight + 2, 50, 50));
    _resetAvatarButton->setFrame(platform::Rect(kMargin + 36, y + 10, 16, 16));
    const double left = kMargin + 58;
    _typeName->setFrame(platform::Rect(left, y + 4, width - left - kMargin - 150, 20));
    _splitButton->setFrame(platform::Rect(width - kMargin - 146, y + 2, 70, 24));
    _removeButton->setFrame(platform::Rect(width - kMargin - 72, y + 2, 72, 24));
    const double below = y;
    y -= kRowHeight;
    _firstNameTextField->setFrame(platform::Rect(left, y, fieldWidth, 24));
    _lastNameTextField->setFrame(platform::Rect(left + fieldWidth + 4, y, fieldWidth, 24));
    _displayNameTextField->setFrame(platform::Rect(left + 2 * (fieldWidth + 4), y, fieldWidth, 24));
    // The type pop-ups are as wide as their longest title ("Instant Message") needs.
    double typeWidth = 130;
    // Takes the widest of 130 points and every pop-up's natural width, so all value fields start
    // at the same x.
    for (const auto& controls : _rowControls)
        typeWidth = std::max(typeWidth, std::ceil(controls.type->cell()->cellSize().width));
    typeWidth = std::max(typeWidth, std::ceil(_addressTypePopup->cell()->cellSize().width));
    for (const auto& controls : _rowControls) {
        y -= kRowHeight;
        controls.type->setFrame(platform::Rect(kMargin, y, typeWidth, 24));
        controls.value->setFrame(platform::Rect(kMargin + typeWidth + 6, y,
                                                width - 2 * kMargin - typeWidth - 6 - 32, 24));
        controls.remove->setFrame(platform::Rect(width - kMargin - 28, y, 28, 24));
    }
    y -= kRowHeight;
    _addressTypePopup->setFrame(platform::Rect(kMargin, y, typeWidth, 24));
    _addressTextField->setFrame(platform::Rect(kMargin + typeWidth + 6, y,
                                               width - 2 * kMargin - typeWidth - 6 - 64, 24));
    _addButton->setFrame(platform::Rect(width - kMargin - 60, y, 60, 24));
    y -= kRowHeight;
    // The pop-up, and the check box with its text field, are framed in the same place after the
    // label.
    _presenceLabel->setFrame(platform::Rect(kMargin, y + 2, kLabelWidth, 20));
    const double presenceWidth = width - 2 * kMargin - kLabelWidth - 132;
    _defaultPresencePopup->setFrame(platform::Rect(kMargin + kLabelWidth, y, presenceWidth, 24));
    _presenceEnableCheckBox->setFrame(platform::Rect(kMargin + kLabelWidth, y + 2, 20, 20));
    _presenceTextField->setFrame(
        platform::Rect(kMargin + kLabelWidth + 24, y, presenceWidth - 24, 24));
    _createContactButton->setFrame(platform::Rect(width - kMargin - 126, y, 126, 24));
    // Over everything below the kind line.
    const platform::Rect area(kMargin / 2, kMargin / 2, width - kMargin, below - kMargin / 2);
    _markedArea->setFrame(area);
    // The 26-point mark texts get 36 points of height, and the 15-point XMPP warning gets 44.
    const double textHeight = _deleteSplitTextField->font().pointSize() > 20 ? 36 : 44;
    _deleteSplitTextField->setFrame(
        platform::Rect(8, area.size.height / 2 - 4, area.size.width - 16, textHeight));
    _cancelMarkButton->setFrame(
        platform::Rect(area.size.width / 2 - 42, area.size.height / 2 - 40, 84, 28));
}

std::string ContactContentController::firstName() const {
    return _firstNameTextField->stringValue();
}

std::string ContactContentController::lastName() const {
    return _lastNameTextField->stringValue();
}

std::string ContactContentController::displayName() const {
    return _displayNameTextField->stringValue();
}

void ContactContentController::setDisplayName(const std::string& name) {
    _displayNameTextField->setStringValue(name);
}

bool ContactContentController::hasContent() const {
    // The new-address field does not count; only the names and the rows' value fields, trimmed,
    // decide.
    const auto filled = [](std::string_view text) { return !contact_rules::trimmed(text).empty(); };
    if (filled(displayName()) || filled(firstName()) || filled(lastName())) {
        return true;
    }
    return std::any_of(_rowControls.begin(), _rowControls.end(),
                       [&](const auto& c) { return filled(c.value->stringValue()); });
}

// The domain used to complete softphone and chat addresses; other kinds get "".
std::string ContactContentController::defaultDomain(const std::string& fieldName) const {
    if (fieldName == OVField::fieldSoftphone) {
        return firstEnabledDomain(OVAccountProtocol::SIPprotocol);
    }
    if (fieldName == OVField::fieldJidAddr) {
        return firstEnabledDomain(OVAccountProtocol::XMPPprotocol);
    }
    return {};
}

void ContactContentController::collect() {
    // The kind comes from the pop-up, and an out-of-range index keeps the old kind. The stored
    // value is recomputed only when the shown text changed, from the text, the previous stored
    // value and the default domain. An untouched row keeps its stored value exactly.
    for (const auto& controls : _rowControls) {
        auto& row = *controls.row;
        const long index = controls.type->indexOfSelectedItem();
        if (index >= 0 && index < static_cast<long>(_choices.size())) {
            row.addressType = _choices[static_cast<std::size_t>(index)];
        }
        const std::string shown = controls.value->stringValue();
        if (shown != row.addressValueToDisplay) {
            row.addressValueToDisplay = shown;
            row.addressValue = contact_rules::completedValue(
                row.addressType, shown, row.addressValue, defaultDomain(row.addressType));
        }
    }
}

std::vector<EditableAddressPtr> ContactContentController::callAddresses() const {
    std::vector<EditableAddressPtr> out;
    // A source marked for deletion or split offers no rows for a default call address.
    if (_markedDelete || _markedSplit) {
        return out;
    }
    for (const auto& row : _rows) {
        const auto& t = row->addressType;
        // Softphone and the phone kinds count; email, web, chat and other addresses do not.
        if (t == OVField::fieldSoftphone || t == OVField::fieldMobileNum ||
            t == OVField::fieldWorkNum || t == OVField::fieldHomeNum || t == OVField::fieldFaxNum ||
            t == OVField::fieldPagerNum) {
            out.push_back(row);
        }
    }
    return out;
}

void ContactContentController::updateExampleText() {
    const long index = _addressTypePopup->indexOfSelectedItem();
    // With no valid selection the kind is "", and the generic example is shown.
    const std::string type =
        index >= 0 && index < static_cast<long>(_choices.size()) ? _choices[index] : std::string();
    const std::string domain = defaultDomain(type);
    if (type == OVField::fieldSoftphone && !domain.empty()) {
        _addressTextField->setPlaceholderString(
            platform::formatString(QXLS("msg.contact.example.softphone", "user@%@"), domain));
    } else if (type == OVField::fieldJidAddr && !domain.empty()) {
        _addressTextField->setPlaceholderString(
            platform::formatString(QXLS("msg.contact.example.jid", "user@%@"), domain));
    } else {
        _addressTextField->setPlaceholderString(
            QXLS("msg.contact.example.others", "Enter number or address here"));
    }
}

void ContactContentController::addNewAddress() {
    // Input that is blank after trimming is ignored, as is everything on a read-only source or
    // when no kind is selected.
    std::string text = contact_rules::trimmed(_addressTextField->stringValue());
    if (text.empty() || isReadOnly()) {
        return;
    }
    const long index = _addressTypePopup->indexOfSelectedItem();
    if (index < 0 || index >= static_cast<long>(_choices.size())) {
        return;
    }
    const std::string type = _choices[static_cast<std::size_t>(index)];
    // A chat address is completed first so that it can be checked against the presence addresses
    // already in the editor; a duplicate is reported and not added.
    if (type == OVField::fieldJidAddr && _parentController) {
        const std::string value =
            contact_rules::completedValue(type, text, "", defaultDomain(type));
        if (_parentController->presenceAddressExist(value)) {
            _parentController->showAddressExists(value);
            return;
        }
    }
    // appendRow keeps the typed text as the value; the next step replaces it with the completed
    // one while the typed text stays on screen.
    auto row = appendRow(type, text, nullptr);
    row->addressValue = contact_rules::completedValue(type, text, "", defaultDomain(type));
    // The new row becomes the presence or chat default only when none is set.
    if (!_defaultPresence && type == OVField::fieldSoftphone) {
        _defaultPresence = row;
    }
    if (!_jidPresenceAddress && type == OVField::fieldJidAddr) {
        _jidPresenceAddress = row;
    }
    updateCreateButton();
    _addressTextField->setStringValue("");
    layout();
    rebuildPresenceMenu();
    if (_parentController) {
        _parentController->sourceChanged();
    }
}

void ContactContentController::removeAddress(const EditableAddressPtr& row) {
    const auto it = std::find_if(_rowControls.begin(), _rowControls.end(),
                                 [&](const auto& c) { return c.row == row; });
    // An unknown row, or any row of a read-only source, is left alone.
    if (it == _rowControls.end() || isReadOnly()) {
        return;
    }
    if (_defaultPresence == row) {
        _defaultPresence.reset();
    }
    if (_jidPresenceAddress == row) {
        _jidPresenceAddress.reset();
    }
    // A row read from the store queues its field for save() to remove; a row typed in this editor
    // leaves nothing behind.
    if (row->field) {
        _removedFields.push_back(row->field);
    }
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>>{it->type, it->value, it->remove}) {
        view->removeFromSuperview();
    }
    it->remove->setTarget(nullptr);
    _rowControls.erase(it);
    // Rows and controls are erased together, keeping them in step.
    std::erase(_rows, row);
    layout();
    rebuildPresenceMenu();
    updateCreateButton();
    if (_parentController) {
        _parentController->sourceChanged();
    }
}

std::optional<std::string> ContactContentController::validate() {
    // collect() runs first so the checks see what the controls show. The first failing row's
    // message is returned; nullopt means every row passed.
    collect();
    // The store keeps one address of a kind; a second, different one would be lost.
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& controls : _rowControls) {
        const auto& row = *controls.row;
        // Blank only when both the shown text and the stored value are empty. A value of spaces
        // alone is skipped without a message.
        if (controls.value->stringValue().empty() && row.addressValue.empty()) {
            return QXLS("msg.contact.validation.blank_address",
                        "Number or address must not be blank");
        }
        const std::string value = trimmedOf(row.addressValue, " ");
        if (value.empty()) {
            continue;
        }
        if (auto message = contact_rules::validationMessage(row.addressType, value)) {
            return message;
        }
        const auto same = std::find_if(seen.begin(), seen.end(),
                                       [&](const auto& s) { return s.first == row.addressType; });
        // Two home numbers "1" and "2" give a message naming "2". The same value twice passes
        // here, and save() writes it once.
        if (same != seen.end() && same->second != value) {
            return platform::formatString(
                QXLS("msg.contact.validation.one_per_kind",
                     "%@ : a contact keeps one address of each kind; choose another kind."),
                value);
        }
        seen.emplace_back(row.addressType, value);
    }
    return std::nullopt;
}

void ContactContentController::rebuildPresenceMenu() {
    if (_entity->providerProtocol() == OVProviderProtocol::protocolXmpp) {
        // A roster source watches its chat address, switched with the check box.
        return;
    }
    // Items are about to be discarded, so their targets are cleared first.
    for (const auto& item : _defaultPresencePopup->itemArray()) {
        item->setTarget(nullptr);
    }
    _defaultPresencePopup->removeAllItems();
    const auto all = accounts();
    long selected = -1;
    long tag = 0;
    // Each item's tag is its row's position in _rows plus one, and 0 stands for None. For example,
    // rows [home, softphone "(a@x)"] with an account of domain x give the item "a@x" with tag 2.
    for (const auto& row : _rows) {
        // Incremented before the kind check, so the tag stays equal to position plus one for every
        // row, skipped ones included.
        ++tag;
        if (row->addressType != OVField::fieldSoftphone) {
            continue;
        }
        const std::string title = trimmedOf(row->addressValue, "( )");
        if (title.empty()) {
            continue;
        }
        // A softphone address is watched through an account of its domain, enabled or not.
        const std::string domain = domainOf(title);
        // A softphone row with no account of its domain is left out of the menu.
        if (std::none_of(all.begin(), all.end(),
                         [&](const auto& account) { return account->domain() == domain; })) {
            continue;
        }
        addPresenceItem(title, tag);
        if (row == _defaultPresence) {
            selected = _defaultPresencePopup->numberOfItems() - 1;
        }
    }
    // The presence address the contact has is shown as it is even when it is no softphone
    // address offered here (a chat address, or one of a domain no account serves): the
    // pop-up never drops it by itself, so that OK on an unchanged contact keeps it.
    if (selected < 0 && _defaultPresence) {
        const auto at = std::find(_rows.begin(), _rows.end(), _defaultPresence);
        const std::string title = trimmedOf(_defaultPresence->addressValue, "( )");
        if (at != _rows.end() && !title.empty()) {
            addPresenceItem(title, static_cast<long>(at - _rows.begin()) + 1);
            selected = _defaultPresencePopup->numberOfItems() - 1;
        }
    }
    // None is the last item. With nothing selected it is chosen, and the presence default is
    // cleared.
    addPresenceItem(QXLS("msg.contact.menu.none", "None"), 0);
    if (selected < 0) {
        _defaultPresence.reset();
        selected = _defaultPresencePopup->numberOfItems() - 1;
    }
    _defaultPresencePopup->selectItemAtIndex(selected);
}

// Each item routes to updateDefaultPresenceAddress:, which maps its tag back to a row.
void ContactContentController::addPresenceItem(const std::string& title, long tag) {
    _defaultPresencePopup->addItemWithTitle(title);
    auto* item = _defaultPresencePopup->lastItem();
    item->setTag(tag);
    item->setTarget(this);
    item->setAction("updateDefaultPresenceAddress:");
}

void ContactContentController::save() {
    // collect() first, so that save() writes what the controls show.
    collect();
    // A name that is empty after trimming removes its field instead of storing "".
    const auto setName = [&](std::string_view name, const std::string& text) {
        const std::string value = contact_rules::trimmed(text);
        if (value.empty()) {
            _entity->removeField(name);
        } else {
            _entity->updateField(std::string(name), value, OVField::fieldTypeName);
        }
    };
    setName(OVField::fieldFirstName, firstName());
    setName(OVField::fieldLastName, lastName());

    // The avatar field is always removed and then rewritten from the kept bytes when there are
    // any.
    _entity->removeField(OVField::fieldAvatar);
    if (!_avatar.empty()) {
        _entity->updateField(std::string(OVField::fieldAvatar),
                             std::string(_avatar.begin(), _avatar.end()), OVField::fieldTypePhoto);
    }

    // Names and picture are written whatever isReadOnly says; only the addresses are guarded.
    if (!isReadOnly()) {
        for (const auto& field : _removedFields) {
            // Removed only when the entity still holds that same field object under its name.
            if (_entity->getFieldByName(field->name()) == field) {
                _entity->removeField(field->name());
            }
        }
        _removedFields.clear();
        // One value per kind: a later row of a kind already written is a duplicate, and so is
        // a row that says the same as an earlier one.
        std::vector<std::string> written;
        // seen skips a row repeating an earlier kind and value; written skips a later row of a
        // kind already written. For example, rows home "1" and home "2" store only "1".
        std::unordered_set<SimpleAddress> seen;
        for (const auto& row : _rows) {
            const std::string value = trimmedOf(row->addressValue, " ");
            if (!value.empty() && !seen.insert(SimpleAddress(row->addressType, value)).second) {
                continue;
            }
            // A row's old field is removed when its kind or value changed, before the new kind is
            // written, so a change of kind moves the value to the new field.
            if (row->field && _entity->getFieldByName(row->field->name()) == row->field &&
                (row->field->name() != row->addressType || row->field->valueStr() != value)) {
                _entity->removeField(row->field->name());
            }
            if (value.empty() ||
                std::find(written.begin(), written.end(), row->addressType) != written.end()) {
                continue;
            }
            // Softphone values are stored in the form softphoneStoredValue gives; other kinds are
            // stored as trimmed.
            const std::string stored = row->addressType == OVField::fieldSoftphone
                                           ? contact_rules::softphoneStoredValue(value)
                                           : value;
            _entity->updateField(row->addressType, stored,
                                 OVField::defaultTypeForName(row->addressType));
            // The row now points at the entity's new field, so a later save compares against it.
            row->field = _entity->getFieldByName(row->addressType);
            written.push_back(row->addressType);
        }
    }

    // The display name field comes from shownName. The entity's own display name is set too,
    // except for a physical contact.
    if (const std::string name = shownName(); !name.empty()) {
        _entity->updateField(std::string(OVField::fieldDisplayName), name, OVField::fieldTypeName);
        if (_entity->type() != OVEntity::typePhysicalContact) {
            _entity->setDisplayName(name);
        }
    }
}

// Example: with an empty display name, first "Ann" and an empty last name, the result is "Ann".
// With all three empty and a first row shown as "bob@x", it is "bob"; a number without '@' is
// taken whole.
std::string ContactContentController::shownName() const {
    // The display name, else first and last name, else one of them, else the user part of the
    // first address.
    const std::string display = contact_rules::trimmed(displayName());
    const std::string first = contact_rules::trimmed(firstName());
    const std::string last = contact_rules::trimmed(lastName());
    if (!display.empty()) {
        return display;
    }
    if (!first.empty() && !last.empty()) {
        return first + " " + last;
    }
    if (!first.empty()) {
        return first;
    }
    if (!last.empty()) {
        return last;
    }
    if (!_rows.empty()) {
        const std::string& shown = _rows.front()->addressValueToDisplay;
        return shown.substr(0, shown.find('@'));
    }
    return {};
}

// Joins everything the user can change into one string: the names, the new-address text, each
// row's kind index and text, the presence index, the raw picture bytes and the marks. Two
// snapshots differ whenever any of these differ.
std::string ContactContentController::snapshot() const {
    std::string out = firstName() + "\n" + lastName() + "\n" + displayName() + "\n" +
                      _addressTextField->stringValue() + "\n";
    for (const auto& controls : _rowControls) {
        out += std::to_string(controls.type->indexOfSelectedItem()) + ":" +
               controls.value->stringValue() + "\n";
    }
    out += std::to_string(_defaultPresencePopup->indexOfSelectedItem()) + "\n";
    out += std::string(_avatar.begin(), _avatar.end());
    out += _markedDelete ? "\nD" : "";
    out += _markedSplit ? "\nS" : "";
    return out;
}

platform::TextField* ContactContentController::valueFieldOf(const EditableAddressPtr& row) const {
    // Rows are matched by pointer; a row without controls gives null.
    for (const auto& controls : _rowControls) {
        if (controls.row == row) {
            return controls.value.get();
        }
    }
    return nullptr;
}

platform::Button* ContactContentController::removeButtonOf(const EditableAddressPtr& row) const {
    // Same lookup as valueFieldOf, for the row's "-" button.
    for (const auto& controls : _rowControls) {
        if (controls.row == row) {
            return controls.remove.get();
        }
    }
    return nullptr;
}

const ActionTable<ContactContentController>& ContactContentController::actions() {
    // Maps each selector set on a control to the member it runs; built once on the first call. The
    // lambdas handle actions that need the sender or a control's state.
    static const ActionTable<ContactContentController> table{
        {"addNewAddress:", &ContactContentController::addNewAddress},
        {"createContact:", &ContactContentController::createContact},
        {"continueClick:", &ContactContentController::continueClick},
        {"cancelIntroClick:", &ContactContentController::cancelIntroClick},
        {"avatarClicked:", &ContactContentController::avatarClicked},
        {"resetAvatar:", &ContactContentController::resetAvatar},
        {"remove:", &ContactContentController::remove},
        {"split:", &ContactContentController::split},
        {"cancel:", &ContactContentController::cancel},
        {"newAddressTypeChanged:", &ContactContentController::updateExampleText},
        {"removeAddress:",
         [](ContactContentController& c, platform::Object* sender) {
             for (const auto& controls : c._rowControls) {
                 // The sender is compared with each row's "-" button. The row is copied before
                 // removeAddress erases the controls it came from, and the loop stops right after.
                 if (controls.remove.get() == sender) {
                     const auto row = controls.row;
                     c.removeAddress(row);
                     break;
                 }
             }
         }},
        {"enablePresence:",
         [](ContactContentController& c) {
             // The check box's state decides whether presence is switched on.
             c.enablePresence(c._presenceEnableCheckBox->state() == platform::OnState);
         }},
        {"updateDefaultPresenceAddress:",
         [](ContactContentController& c, platform::Object* sender) {
             // A sender that is not a menu item reads as tag 0, which is None.
             const auto* item = dynamic_cast<platform::MenuItem*>(sender);
             const long tag = item ? item->tag() : 0;
             // Tag 3 picks _rows[2], while 0 or a tag beyond the rows clears the default.
             c._defaultPresence =
                 tag > 0 && tag <= static_cast<long>(c._rows.size()) ? c._rows[tag - 1] : nullptr;
             if (c._parentController) {
                 c._parentController->sourceChanged();
             }
         }},
    };
    return table;
}
