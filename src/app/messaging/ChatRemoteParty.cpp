/*
 * Builds and runs the toolbar strip for the other party of a one-to-one chat: it looks the party's
 * address up in the contacts, shows their avatar, presence picture, name and address, and offers
 * Add Contact and an option menu. Changes come in three ways. Contact notifications and the
 * contact's observer callbacks lead to contactChanged, the callbacks through a short timer. The
 * presence data's delegate callback and the account service's account events arrive directly. A
 * lookup runs setContact, then fillFromContact, which refreshes presence, the picture and the
 * buttons and tells the delegate. Callbacks hold `_lifetime` weakly and do nothing once the object
 * is gone; the destructor detaches everything.
 */
#include "app/messaging/ChatRemoteParty.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactOperations.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "engine/ConversationService.h"
#include "engine/StartupService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/PopUpButtonCell.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/ValueTransformer.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/ValueTransformers.h"
#include "widgets/QXBackgroundView.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// The strip's height; the 32-point avatar sits 4 points in from its left, bottom and top.
constexpr double kStripHeight = 40;

// Can return nullptr; every caller checks before using it.
std::shared_ptr<PhoneService> phoneService() {
    return currentPhone();
}

// An empty label in the system font of `size`; callers set its text afterwards.
std::shared_ptr<platform::TextField> label(const platform::Rect& frame, double size) {
    return platform::TextField::labelWithString("", frame, platform::Font::systemFontOfSize(size));
}

// Uses the primary avatar field's bytes as image data. The placeholder "AvatarSample" is used when
// the field is missing or empty, or when its bytes do not decode.
std::shared_ptr<platform::Image> avatarOf(const OVEntity& contact) {
    std::shared_ptr<platform::Image> picture;
    if (const auto field = contact.getPrimary(OVField::fieldPrimaryTypeAvatar);
        field && !field->valueStr().empty()) {
        const std::string& bytes = field->valueStr();
        picture = platform::Image::imageWithData(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    return picture ? picture : platform::Image::imageNamed("AvatarSample");
}

} // namespace

// Until findContact runs, the strip shows the name and address passed in here.
ChatRemoteParty::ChatRemoteParty(const ChatContext& chat, ChatRemotePartyDelegate& delegate,
                                 std::string remoteAddress, std::string remoteDisplayName,
                                 double width, platform::ActionTarget& target)
    : _chat(chat), _delegate(delegate), _remoteAddress(std::move(remoteAddress)),
      _remoteDisplayName(std::move(remoteDisplayName)) {
    buildStrip(width, target);
    observeContactNotifications();
    followBookAccount();
}

// After detach, the menu and both buttons are cut loose from this object and from `target`. Later
// openings and clicks then reach neither, even if someone else still holds the shared views.
ChatRemoteParty::~ChatRemoteParty() {
    detach();
    _optionMenu->setDelegate(nullptr);
    _addContactButton->setTarget(nullptr);
    _optionButton->setTarget(nullptr);
}

// Safe to repeat: each step checks for or skips what is already gone, for example
// setPresenceData(nullptr) returns at once when nothing is held.
void ChatRemoteParty::detach() {
    if (_accountService) {
        _accountService->removeDelegate(this);
        _accountService.reset();
    }
    cancelContactUpdate();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    setPresenceData(nullptr);
    setContact(nullptr);
}

void ChatRemoteParty::buildStrip(double width, platform::ActionTarget& target) {
    // Worked layout at width 400: the option button is 20 wide at x 378. If Add Contact fits in
    // 70, it becomes max(76, 78) = 78 wide at x 378 - 2 - 78 = 298. The name then ends at 298 - 4
    // - 58 = 236 wide and the address at 254 wide.
    auto info = platform::make<QXBackgroundView>(platform::Rect(0, 0, width, kStripHeight));
    // The brand may give the party's strip a ground of its own.
    if (hub::exists() && !_chat.groupChat) {
        const platform::Value& config = hub::brand()["MessageWindow"]["ContactInfoViewConfig"];
        if (info->setBackgroundFromBrand(config)) {
            if (const std::string* colour = config["ViewBorderColor"].string()) {
                info->setViewBorderColor(colorWithRGBAfromString(*colour));
            }
        }
    }
    _contactInfoView = info;
    _avatar = platform::make<platform::ImageView>(platform::Rect(4, 4, 32, 32));
    _presenceImage = platform::make<platform::ImageView>(platform::Rect(40, 23, 14, 14));
    _displayNameField = label(platform::Rect(58, 20, width - 160, 18), 13);
    _displayNameField->setStringValue(_remoteDisplayName);
    _addressField = label(platform::Rect(40, 2, width - 142, 16), 11);
    _addressField->setStringValue(_remoteAddress);
    // The option menu's pull-down at the right end, as wide as its face and arrow need.
    _optionMenu = std::make_shared<platform::Menu>();
    _optionMenu->setDelegate(this);
    _optionMenu->setAutoenablesItems(false);
    _optionButton =
        platform::make<platform::PopUpButton>(platform::Rect(width - 22, 8, 20, 24), true);
    _optionButton->setMenu(_optionMenu);
    _optionButton->setTarget(&target);
    _optionButton->setAction("showOptionMenu:");
    // Its menu is filled as it opens: the face shows no title, only the bezel and the arrow.
    const double optionWidth = std::max(
        20.0, std::ceil(_optionButton->popUpCell()->widthShowingItem(platform::MenuItem(), 24)));
    _optionButton->setFrame(platform::Rect(width - 2 - optionWidth, 8, optionWidth, 24));
    _addContactButton = platform::make<platform::Button>(platform::Rect(width - 100, 8, 76, 24));
    _addContactButton->setTitle(QXLS("msg.imchat.add_contact", "Add Contact"));
    // As wide as its title needs (no less than before), left of the option menu.
    _addContactButton->sizeToFit();
    {
        platform::Rect frame = _addContactButton->frame();
        frame.size.width = std::max(76.0, frame.size.width + 8);
        frame.size.height = 24;
        frame.origin.x = _optionButton->frame().minX() - 2 - frame.size.width;
        frame.origin.y = 8;
        _addContactButton->setFrame(frame);
        // The name and address end before it.
        for (const auto& field : {_displayNameField, _addressField}) {
            platform::Rect text = field->frame();
            text.size.width = std::max(0.0, frame.origin.x - 4 - text.origin.x);
            field->setFrame(text);
        }
    }
    _addContactButton->setTarget(&target);
    _addContactButton->setAction("addContact:");
    // The buttons keep to the right end as the strip follows the window; the texts take the
    // rest.
    _optionButton->setAutoresizingMask(platform::ViewMinXMargin);
    _addContactButton->setAutoresizingMask(platform::ViewMinXMargin);
    _displayNameField->setAutoresizingMask(platform::ViewWidthSizable);
    _addressField->setAutoresizingMask(platform::ViewWidthSizable);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _displayNameField, _addressField, _avatar, _presenceImage, _addContactButton,
             _optionButton}) {
        _contactInfoView->addSubview(view);
    }
}

void ChatRemoteParty::observeContactNotifications() {
    // The blocks check the weak token before touching `this`; detach also removes both observers.
    std::weak_ptr<int> alive = _lifetime;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, ContactChangedNotification, nullptr,
                       [this, alive](const platform::Notification&) {
                           if (alive.lock()) {
                               contactChanged();
                           }
                       });
    center.addObserver(this, ContactPresenceChangedNotification, nullptr,
                       [this, alive](const platform::Notification&) {
                           if (alive.lock()) {
                               contactPresenceChanged();
                           }
                       });
}

// Only a one-to-one chat with an address is looked up. When several contacts match, the first is
// used and the flag hides Add Contact. A group chat, a missing contact manager or no match all
// leave the contact null, and the strip keeps its current name.
void ChatRemoteParty::findContact() {
    auto p = phoneService();
    auto contacts = p ? p->getContactManager() : nullptr;
    std::shared_ptr<OVEntity> found;
    _matchesSeveralContacts = false;
    if (contacts && !_chat.groupChat && !_remoteAddress.empty()) {
        const auto all = contacts->lookup("", _remoteAddress, "");
        _matchesSeveralContacts = all.size() > 1;
        if (!all.empty()) {
            found = all.front();
        }
    }
    setContact(std::move(found));
    fillFromContact();
}

// Any pending coalesced update is dropped even when the contact is unchanged. The observer moves
// from the old contact to the new one.
void ChatRemoteParty::setContact(std::shared_ptr<OVEntity> contact) {
    cancelContactUpdate();
    if (_contact == contact) {
        return;
    }
    if (_contact) {
        _contact->removeObserver(this);
    }
    _contact = std::move(contact);
    if (_contact) {
        _contact->addObserver(this);
    }
}

// The same pointer is ignored. Otherwise the old presence data loses this delegate before the new
// one gains it.
void ChatRemoteParty::setPresenceData(std::shared_ptr<OVPresenceData> presence) {
    if (_presenceData == presence) {
        return;
    }
    if (_presenceData) {
        _presenceData->removeDelegate(this);
    }
    _presenceData = std::move(presence);
    if (_presenceData) {
        _presenceData->setDelegate(this);
    }
}

// Each callback restarts the 0.1 s timer, so a burst runs contactChanged only once. For example,
// changes at 0, 0.05 and 0.08 s lead to a single refresh at about 0.18 s.
void ChatRemoteParty::scheduleContactUpdate() {
    cancelContactUpdate();
    std::weak_ptr<int> alive = _lifetime;
    _contactUpdateTimer = platform::Timer::scheduledTimerWithTimeInterval(
        contactUpdateInterval, false, [this, alive](platform::Timer&) {
            if (alive.lock()) {
                contactChanged();
            }
        });
}

void ChatRemoteParty::cancelContactUpdate() {
    if (_contactUpdateTimer) {
        _contactUpdateTimer->invalidate();
        _contactUpdateTimer.reset();
    }
}

// Requires `_contact`. Without a default presence, the status becomes statusNone and the message
// becomes empty.
void ChatRemoteParty::takePresence() {
    setPresenceData(_contact->defaultPresence());
    _presenceStatus = _presenceData ? _presenceData->status() : OVPresenceStatus::statusNone;
    _presenceInfoMessage = _presenceData ? _presenceData->message() : std::string();
}

// Without a contact, the name field shows `_remoteDisplayName` unchanged. Every call, with or
// without a contact, raises the refresh count.
void ChatRemoteParty::fillFromContact() {
    if (_contact) {
        takePresence();
        _remoteDisplayName = _contact->displayName();
        _avatar->setImage(avatarOf(*_contact));
    }
    _displayNameField->setStringValue(_remoteDisplayName);
    ++_headerRefreshCount;
    updatePresenceImage();
    updateControls();
}

// Enabled only while the session exists and has not ended, and the book's account allows adding.
void ChatRemoteParty::updateControls() {
    // Someone the contacts know (or several of them) is not added again.
    _addContactButton->setHidden(_chat.groupChat || _contact || _matchesSeveralContacts);
    _addContactButton->setEnabled(!_chat.ended && _chat.session && _pabAllowsAdding);
    _avatar->setHidden(!_contact);
}

// Without presence data the picture is the one for statusNone, whatever `_presenceStatus` holds.
void ChatRemoteParty::updatePresenceImage() {
    const auto transformer =
        platform::ValueTransformer::valueTransformerForName("PresenceStatusIconTransformer");
    const platform::Value status(
        static_cast<int>(_presenceData ? _presenceStatus : OVPresenceStatus::statusNone));
    auto image =
        transformer ? platform::imageFromValue(transformer->transformedValue(status)) : nullptr;
    if (!image) {
        // The brand's set may lack a picture: the list's own set stands in.
        image = platform::Image::imageNamed(
            PresenceStatusIconNameTransformer::iconNameForStatus(status) + "_3");
    }
    _presenceImage->setImage(std::move(image));
}

// Before looking up again, the name falls back to the session's remote name, or to the address
// when that is empty. If the new lookup finds nobody, the strip shows that name, no status and the
// placeholder avatar.
void ChatRemoteParty::contactChanged() {
    cancelContactUpdate();
    if (_contact) {
        setPresenceData(nullptr);
        setContact(nullptr);
        const auto session = _chat.session;
        _remoteDisplayName = session && !session->remoteDisplayName().empty()
                                 ? session->remoteDisplayName()
                                 : _remoteAddress;
        _presenceStatus = OVPresenceStatus::statusNone;
        _presenceInfoMessage.clear();
        _avatar->setImage(platform::Image::imageNamed("AvatarSample"));
    }
    findContact();
    _delegate.remotePartyRenamed();
}

// When there is no contact, or the contact has no default presence, a full lookup runs; otherwise
// the strip refills from the current contact. Without a contact, the delegate is told "not
// offline".
void ChatRemoteParty::contactPresenceChanged() {
    if (!_contact || !_contact->defaultPresence()) {
        findContact();
    } else {
        fillFromContact();
    }
    _delegate.remotePartyRenamed();
    _delegate.remotePartyPresenceChanged(_contact && isOffline());
}

// Without a contact only the picture is redrawn, and the delegate hears nothing about presence.
void ChatRemoteParty::participantPresenceUpdated() {
    if (_contact) {
        takePresence();
        _delegate.remotePartyPresenceChanged(isOffline());
    }
    updatePresenceImage();
}

// remotePartyCameBack is called on every change whose new status is not offline. This includes
// changes between two online statuses, not only a return from offline.
void ChatRemoteParty::ovpdOnPropertyChanged() {
    if (!_presenceData) {
        return;
    }
    _presenceStatus = _presenceData->status();
    _presenceInfoMessage = _presenceData->message();
    if (_presenceStatus != OVPresenceStatus::statusOffline) {
        _delegate.remotePartyCameBack();
    }
    updatePresenceImage();
}

// Reads the contact's current default presence, not the cached `_presenceStatus`.
bool ChatRemoteParty::isOffline() const {
    const auto presence = _contact ? _contact->defaultPresence() : nullptr;
    return presence && presence->status() == OVPresenceData::statusOffline;
}

// The personal address book's account.

void ChatRemoteParty::followBookAccount() {
    // With no phone, the feature off or no account service, `_pabAllowsAdding` keeps its initial
    // true, so Add Contact depends only on the session.
    auto p = phoneService();
    if (!p || !featureOn("allow_pab")) {
        return;
    }
    _accountService = p->getAccountService();
    if (!_accountService) {
        return;
    }
    _accountService->setDelegate(this);
    // The account held when the chat opens lets a contact be added while it is enabled.
    _pabAccount = _accountService->sopiPabGabAccount();
    _pabAllowsAdding = _pabAccount && _pabAccount->status() == OVAccount::statusEnabled;
}

// Compares against the book account the service reports at the time of the call.
bool ChatRemoteParty::isBookAccount(const std::shared_ptr<OVAccount>& account) const {
    const auto book = _accountService ? _accountService->sopiPabGabAccount() : nullptr;
    return account && book && book->isEqualToInterface(account);
}

// Ignored while a book account is already held.
void ChatRemoteParty::accountAdded(const std::shared_ptr<OVAccount>& account) {
    if (_pabAccount || !isBookAccount(account)) {
        return;
    }
    _pabAccount = account;
    _pabAllowsAdding = true;
    updateControls();
}

void ChatRemoteParty::accountRemoved(const std::shared_ptr<OVAccount>& account) {
    if (!_pabAccount || !_pabAccount->isEqualToInterface(account)) {
        return;
    }
    _pabAccount.reset();
    _pabAllowsAdding = false;
    updateControls();
}

// An event for the book's account replaces a held account that differs from it; events for any
// other account are ignored. Only statusEnabled allows adding.
void ChatRemoteParty::accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                                           OVAccountStatus status) {
    if (!_pabAccount || !_pabAccount->isEqualToInterface(account)) {
        if (!isBookAccount(account)) {
            return;
        }
        _pabAccount = account;
    }
    _pabAllowsAdding = status == OVAccount::statusEnabled;
    updateControls();
}

// The party's menu and actions.

void ChatRemoteParty::menuNeedsUpdate(platform::Menu& menu) {
    // The strip's object is the delegate of this menu only, yet any menu passed in other than its
    // own is ignored.
    if (&menu != _optionMenu.get()) {
        return;
    }
    menu.removeAllItems();
    menu.setAutoenablesItems(false);
    auto& operations = ContactOperations::inUse();
    auto shared = _optionMenu;
    const auto session = _chat.session;
    // An XMPP session with no contact gets an empty menu, with no title item either.
    if (!_contact && session && session->isXMPP()) {
        return;
    }
    // The pull-down's first item is its title, never shown.
    menu.addItem(std::make_shared<platform::MenuItem>("", "", ""));
    if (_contact) {
        const ContactSelection one{_contact};
        operations.callMenuForContacts(one, shared);
        // Each chat offers items for the other channel: IM items in an SMS chat, SMS items
        // otherwise.
        if (_chat.sms) {
            operations.IMMenuForContacts(one, shared);
        } else {
            operations.SMSMenuForContacts(one, shared);
        }
        operations.editMenuForEntities(one, shared);
    } else {
        operations.callMenuForNonContacts(shared, _remoteAddress);
    }
}

// Does nothing while the book forbids adding, or while the contact editor already holds this
// address. Open sheets on the chat window are closed before the editor opens.
void ChatRemoteParty::addContact() {
    if (!_pabAllowsAdding) {
        return;
    }
    if (hub::contactEditorHoldsAddress(_remoteAddress)) {
        return;
    }
    if (_chat.window) {
        SheetsTracker::sharedController().closeSheetsOnWindow(*_chat.window);
    }
    const auto session = _chat.session;
    std::string address = _remoteAddress;
    std::string_view type = OVField::fieldSoftphone;
    if (_chat.sms) {
        type = OVField::fieldMobileNum;
        // An SMS address keeps only the part before '@'; for example "123@host" becomes "123".
        if (const auto at = address.find('@'); at != std::string::npos) {
            address.erase(at);
        }
    } else if (session && session->isXMPP()) {
        type = OVField::fieldJidAddr;
    }
    // The editor in use (the address book's with "allow_pab") brings forward the one that
    // already holds the address, or opens on a new contact.
    hub::addPartyToContacts(session ? session->remoteDisplayName() : _remoteDisplayName, address,
                            type);
}

void ChatRemoteParty::editContact() {
    if (_contact) {
        ContactOperations::inUse().editContact(_contact);
    }
}

void ChatRemoteParty::viewContactArchive() {
    auto& archive = IMArchiveWindowController::sharedIMArchiveWindowController();
    archive.showWindow(nullptr);
    if (_contact) {
        archive.showChatsFor(_contact);
    } else {
        archive.showChatsForAddress(_remoteAddress);
    }
}

// A string is dialled as it is. An entity is dialled at its primary call field with its id. A
// field is dialled at its value with id -1. Anything else gives an empty address and nothing
// happens.
void ChatRemoteParty::callParty(const platform::Value& object, bool video) {
    auto p = phoneService();
    auto conversations = p ? p->getConversationService() : nullptr;
    if (!conversations) {
        return;
    }
    std::string address;
    long long entityID = -1;
    if (object.isString()) {
        address = *object.string();
    } else if (auto handle = object.isObject() ? object.object() : nullptr) {
        if (auto entity = std::dynamic_pointer_cast<OVEntity>(handle)) {
            if (const auto field = entity->getPrimary(OVField::fieldPrimaryTypeCall)) {
                address = field->valueStr();
                entityID = entity->uniqueId();
            }
        } else if (auto field = std::dynamic_pointer_cast<OVField>(handle)) {
            address = field->valueStr();
        }
    }
    if (address.empty()) {
        return;
    }
    if (video) {
        conversations->videoConversation(address, entityID);
        // A video call also brings the video window forward.
        hub::showVideoWindow();
    } else {
        conversations->audioConversation(address, entityID);
    }
}

// Needs a live conversation. A string is added with id -1, and a field is added with its parent
// entity's id, or -1 when it has no parent. Other objects are ignored.
void ChatRemoteParty::addPartyToCall(const platform::Value& object) {
    auto p = phoneService();
    auto conversations = p ? p->getConversationService() : nullptr;
    auto live = conversations ? conversations->getLiveConversation() : nullptr;
    if (!live) {
        return;
    }
    if (object.isString()) {
        live->callAndAddParticipant(*object.string(), -1);
    } else if (auto field = object.isObject() ? std::dynamic_pointer_cast<OVField>(object.object())
                                              : nullptr) {
        const auto parent = field->parentEntity();
        live->callAndAddParticipant(field->valueStr(), parent ? parent->uniqueId() : -1);
    }
}
