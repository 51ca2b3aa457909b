/*
 * Runs a window that sends one typed message to a list of contacts, by chat or by SMS, and a sheet
 * for choosing those contacts. The constructor builds both views, and initWithBroadcast keeps the
 * controller alive by holding it in a static open list. Data flows in a loop. Contacts pass
 * through buildRecipientList into _recipients, which drives both the recipient table and the
 * messenger. The picker copies the offered contacts into _contactsToAdd, and pickerDidEnd rebuilds
 * the recipient list from the checked entries. Composed text goes through composedMessage to the
 * messenger. finish tears the controller down, and it runs only once whether the close starts in
 * code or in the window.
 */
#include "app/messaging/IMBroadcastWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/DeferredRelease.h"
#include "app/base/Features.h"
#include "app/base/Labels.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatSmileys.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PresenceService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr double kInset = 7;
constexpr double kTitleRow = 24;
constexpr double kRecipientsHeight = 110;
constexpr double kButtonRow = 26;
constexpr double kStateRow = 18;
constexpr double kInputMinimum = 20;

// Function-local static, so the list is created on first use. Its shared pointers are what keep
// each open controller alive.
std::vector<std::shared_ptr<IMBroadcastWindowController>>& openList() {
    static std::vector<std::shared_ptr<IMBroadcastWindowController>> controllers;
    return controllers;
}

// Makes a button that sends the named action string to the target when clicked. The frame's origin
// is often only a placeholder until layout places the button.
std::shared_ptr<platform::Button> button(const platform::Rect& frame, std::string title,
                                         std::string action, platform::ActionTarget* target,
                                         int type = platform::MomentaryLightButton) {
    auto b = platform::make<platform::Button>(frame);
    b->setTitle(std::move(title));
    b->setButtonType(type);
    b->setTarget(target);
    b->setAction(std::move(action));
    return b;
}

// Compares display names without regard to case, so "bob" sorts before "Carl".
bool byDisplayName(const std::shared_ptr<OVEntity>& a, const std::shared_ptr<OVEntity>& b) {
    return platform::lowercase(a->displayName()) < platform::lowercase(b->displayName());
}

} // namespace

// Recipients and the message.

std::vector<BroadcastRecipient> IMBroadcastWindowController::buildRecipientList(
    const std::vector<std::shared_ptr<OVEntity>>& contacts, bool isSms) {
    // The result depends on the order of the input: when two contacts show the same address, the
    // earlier one is kept.
    std::vector<BroadcastRecipient> list;
    for (const auto& contact : contacts) {
        // Contacts without parent entities are skipped, as are null entries.
        if (!contact || !contact->hasParentEntities()) {
            continue;
        }
        const auto addresses = isSms ? contact->smsAddresses() : contact->imAddresses();
        if (addresses.empty()) {
            continue;
        }
        auto field = contact->getPrimary(isSms ? OVField::fieldPrimaryTypeSMS
                                               : OVField::fieldPrimaryTypePresence);
        // The primary field is used only when it is non-empty and is one of the addresses of the
        // requested kind. Otherwise the first address of that kind is used.
        if (!field || field->valueStr().empty() ||
            std::find(addresses.begin(), addresses.end(), field) == addresses.end()) {
            field = addresses.front();
        }
        const std::string& shown = field->valueStrToDisplay();
        // Duplicates are detected by the displayed address, not by the protocol-qualified value.
        if (std::any_of(list.begin(), list.end(),
                        [&](const BroadcastRecipient& r) { return r.address == shown; })) {
            continue;
        }
        BroadcastRecipient recipient;
        recipient.contact = contact;
        recipient.type = field->name() == OVField::fieldMobileNum ? BroadcastRecipient::typeMobile
                         : field->name() == OVField::fieldJidAddr ? BroadcastRecipient::typeXmpp
                                                                  : BroadcastRecipient::typeOther;
        recipient.address = shown;
        recipient.addressWithProtocol = field->valueStr();
        list.push_back(std::move(recipient));
    }
    // Stable sort, so contacts whose names differ only in case keep their input order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return byDisplayName(a.contact, b.contact);
    });
    return list;
}

IMBroadcastWindowController::Message
IMBroadcastWindowController::composedMessage(const platform::AttributedString& input) {
    // Input that is only blanks yields a Message with both strings empty, and sendUserInput then
    // sends nothing.
    if (chat_html::trimmed(input).empty()) {
        return {};
    }
    // The text is sent as typed, blanks and all, behind the plain prefix.
    platform::AttributedString text = input;
    // The prefix goes in before both conversions, so the plain and the HTML forms both start with
    // it.
    text.insertAttributedString(platform::AttributedString("[Broadcast] "), 0);
    return {chat_html::escapeMarkup(text.string()),
            chat_html::formSimpleHTML(text, chat_html::broadcastHTMLSettings())};
}

bool IMBroadcastWindowController::matchesSearch(std::string_view displayName,
                                                std::string_view text) {
    // An empty search matches every name, so the picker shows all offered contacts.
    if (text.empty()) {
        return true;
    }
    const std::string name = platform::lowercase(displayName);
    const std::string wanted = platform::lowercase(text);
    // Tries every occurrence of the text, not just the first. For example, with name "anna bell"
    // and text "bel", the match at 5 follows a space and so counts. With text "nna", the only
    // match at 1 follows 'a', and the result is false.
    for (std::size_t at = name.find(wanted); at != std::string::npos;
         at = name.find(wanted, at + 1)) {
        if (at == 0 || name[at - 1] == ' ') {
            return true;
        }
    }
    return false;
}

// Lifetime.

std::shared_ptr<IMBroadcastWindowController> IMBroadcastWindowController::initWithBroadcast(
    const std::vector<std::shared_ptr<OVEntity>>& contacts, bool isSms) {
    // The constructor dereferences the phone and its IM service without checking them, so both are
    // checked here first.
    auto p = currentPhone();
    if (!p || !p->getIMService()) {
        return nullptr;
    }
    // Key is private, so outside code can only create a controller through this function.
    auto controller = std::make_shared<IMBroadcastWindowController>(Key(), contacts, isSms);
    openList().push_back(controller);
    // The observers capture a weak pointer, so they don't keep the controller alive. A
    // notification that arrives after release does nothing.
    std::weak_ptr<IMBroadcastWindowController> weak = controller;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(controller.get(), ContactChangedNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) {
                               self->contactChanged();
                           }
                       });
    center.addObserver(controller.get(), ApplicationShutdownNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) {
                               self->shouldClose();
                           }
                       });
    controller->_window->center();
    controller->_window->makeKeyAndOrderFront(nullptr);
    // Puts focus in the input, so the user can start typing at once.
    controller->_window->makeFirstResponder(controller->_composer->inputView());
    return controller;
}

const std::vector<std::shared_ptr<IMBroadcastWindowController>>&
IMBroadcastWindowController::openControllers() {
    return openList();
}

void IMBroadcastWindowController::closeAll() {
    // Loops over a copy, whose shared pointers keep each controller alive until the loop ends,
    // whatever closing does to the open list. The list is then emptied.
    const auto controllers = openList();
    for (const auto& controller : controllers) {
        controller->shouldClose();
    }
    openList().clear();
}

IMBroadcastWindowController::IMBroadcastWindowController(
    Key /*key*/, const std::vector<std::shared_ptr<OVEntity>>& contacts, bool isSms)
    : _isSms(isSms), _window(platform::make<platform::Window>(
                         platform::Rect(0, 0, 440, 400),
                         platform::TitledWindowMask | platform::ClosableWindowMask |
                             platform::MiniaturizableWindowMask | platform::ResizableWindowMask)) {
    // Only reached through initWithBroadcast, which has already checked the phone and IM service.
    auto p = currentPhone();
    _messenger = p->getIMService()->broadcastMessenger(isSms);
    _session = p->getContactManager()->getContacts();
    _session->setResolveMulticontacts(true);
    _session->start();
    // Order matters here. The window must be built before the picker and before setRecipients,
    // which reloads _recipientTable, updates _messenger and reads _composer.
    buildWindow();
    buildPicker();
    _window->setMinSize(platform::Size(360, 300));
    _window->setTitle(QXLS("msg.im_broadcast.chat.title", "Broadcast Instant Message"));
    _titleLabel->setStringValue(QXLS("msg.im_broadcast.dialog.title",
                                     "Select contacts to send broadcast instant text message"));
    setRecipients(buildRecipientList(contacts, isSms));
    visualUpdate();
    // The delegate is set last, so no window callbacks reach a half-built controller.
    _window->setDelegate(this);
}

IMBroadcastWindowController::~IMBroadcastWindowController() {
    // Everything that holds a pointer back to this object is detached first, so no view can call
    // into the object while it is being destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_session) {
        _session->stop();
    }
    _window->setDelegate(nullptr);
    for (const auto& table : {_recipientTable, _contactTable}) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
    for (const auto& b : {_addRecipientsButton, _selectAllBox}) {
        b->setTarget(nullptr);
    }
    _picker->orderOut(nullptr);
    _window->orderOut(nullptr);
}

void IMBroadcastWindowController::buildWindow() {
    auto* content = _window->contentView();
    // Frames here are placeholders. layout sets the real positions and sizes from the window's
    // content size.
    _titleLabel = plainLabel(platform::Rect(0, 0, 100, 18), 12);
    // A narrow window takes the sentence on two lines (see layout).
    _titleLabel->cell()->setWraps(true);
    _recipientTable = platform::make<platform::TableView>(platform::Rect(0, 0, 300, 100));
    for (const auto& [identifier, width] :
         {std::pair{"displayName", 180.0}, std::pair{"address", 200.0}}) {
        // The column identifiers are what tableViewObjectValueForTableColumn uses to tell the
        // columns apart.
        auto column = std::make_shared<platform::TableColumn>(identifier);
        column->setWidth(width);
        column->setEditable(false);
        _recipientTable->addTableColumn(column);
    }
    _recipientTable->setHeaderView(nullptr);
    _recipientTable->setDataSource(this);
    _recipientTable->setDelegate(this);
    _recipientScrollView = platform::make<platform::ScrollView>(platform::Rect(0, 0, 300, 100));
    _recipientScrollView->setHasVerticalScroller(true);
    _recipientScrollView->setDocumentView(_recipientTable);
    _addRecipientsButton =
        button(platform::Rect(0, 0, 110, 24),
               QXLS("msg.im_broadcast.add_recipients", "Recipients..."), "updateRecipients:", this);

    _buttonView = platform::make<platform::View>(platform::Rect(0, 0, 200, kButtonRow));
    // The composer calls back into the controller: the first callback sends the input, the second
    // reacts to each change in the text.
    _composer = std::make_unique<ChatComposer>(
        ChatComposer::Options{.sms = _isSms}, [this] { sendUserInput(); },
        [this] { textChanged(); });
    // Bold, italic and underline side by side, the smileys a little apart.
    double x = 0;
    // Each control is placed 2 points after the previous one. For example, with 20-point-wide
    // controls, they sit at 0, 22 and 44, and the smiley button at 66+2=68.
    for (const auto& view : _composer->formattingControls()) {
        const bool smileys = view.get() == _composer->smileyButton();
        view->setFrameOrigin(platform::Point(smileys ? x + 2 : x, 2));
        x += view->frame().width() + 2;
        _buttonView->addSubview(view);
    }
    _composer->sendButton()->setButtonType(platform::MomentaryLightButton);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _titleLabel, _recipientScrollView, _addRecipientsButton, _buttonView,
             _composer->inputScrollView(), _composer->sendButton(), _composer->stateLabel()}) {
        content->addSubview(view);
    }
}

void IMBroadcastWindowController::buildPicker() {
    // The picker has a fixed size, so its subviews use absolute frames and layout never touches
    // it.
    _picker =
        platform::make<platform::Panel>(platform::Rect(0, 0, 340, 320), platform::TitledWindowMask);
    auto* content = _picker->contentView();
    _searchField = platform::make<platform::TextField>(platform::Rect(12, 284, 316, 24));
    _searchField->setPlaceholderString(QXLS("msg.im_broadcast.search", "Search"));
    _searchField->setTarget(this);
    _searchField->setAction("searchChanged:");
    _selectAllBox =
        button(platform::Rect(12, 256, 200, 20), QXLS("msg.im_broadcast.select_all", "Select All"),
               "selectAllToggle:", this, platform::SwitchButton);
    _contactTable = platform::make<platform::TableView>(platform::Rect(0, 0, 316, 200));
    // The check box column has no fixed value. When the user clicks a box, the change comes back
    // through tableViewSetObjectValue under the identifier "selected".
    auto check = std::make_shared<platform::TableColumn>("selected");
    auto cell = std::make_shared<platform::ButtonCell>("");
    cell->setButtonType(platform::SwitchButton);
    check->setDataCell(cell);
    check->setWidth(20);
    _contactTable->addTableColumn(check);
    auto name = std::make_shared<platform::TableColumn>("displayName");
    name->setWidth(290);
    name->setEditable(false);
    _contactTable->addTableColumn(name);
    _contactTable->setHeaderView(nullptr);
    _contactTable->setDataSource(this);
    _contactTable->setDelegate(this);
    auto scroll = platform::make<platform::ScrollView>(platform::Rect(12, 48, 316, 200));
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(_contactTable);
    auto select = button(platform::Rect(248, 12, 80, 28), QXLS("msg.im_broadcast.select", "Select"),
                         "pickContactsSelect:", this);
    auto cancel =
        button(platform::Rect(160, 12, 80, 28), QXLS("msg.opt.dialog.button.cancel", "Cancel"),
               "pickContactsCancel:", this);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _searchField, _selectAllBox, scroll, select, cancel}) {
        content->addSubview(view);
    }
}

void IMBroadcastWindowController::layout() {
    // Lays out from the top down. For example, with a 440x400 content area and a one-line title,
    // the title covers 375 to 393 and the recipients cover 259 to 369. The add button sits at 231
    // and the format buttons at 201 to 227. The input then covers 22 to 197, 348 points wide, and
    // the send button sits at x 363.
    const auto size = _window->contentView()->bounds().size;
    const bool buttons = !_buttonView->isHidden();
    double top = size.height - kInset;
    // The title as high as its lines at the window's width.
    const double titleWidth = size.width - 2 * kInset;
    // The title is at least 18 points high and grows with the number of wrapped lines. It is
    // measured 4 points narrower than the frame to allow for the cell's margins.
    const double titleHeight = std::max(
        18.0, std::ceil(_titleLabel->cell()
                            ->attributedStringValue()
                            .boundingRectWithSize({std::max(1.0, titleWidth - 4), 0})
                            .height()));
    _titleLabel->setFrame(platform::Rect(kInset, top - titleHeight, titleWidth, titleHeight));
    // A one-line title takes exactly kTitleRow, and each extra line adds its height.
    top -= kTitleRow + titleHeight - 18;
    _recipientScrollView->setFrame(platform::Rect(kInset, top - kRecipientsHeight,
                                                  size.width - 2 * kInset, kRecipientsHeight));
    top -= kRecipientsHeight + 4;
    _addRecipientsButton->setFrameOrigin(platform::Point(kInset, top - 24));
    top -= 28;
    // A hidden format bar, as in SMS mode, takes no space, and the input moves up to fill it.
    if (buttons) {
        _buttonView->setFrame(platform::Rect(kInset, top - kButtonRow, 200, kButtonRow));
        top -= kButtonRow;
    }
    // The input takes the rest of the window, above the chat state line.
    const double bottom = kStateRow + 4;
    // The input is never shorter than 30 points, however small the window is.
    const double height = std::max(kInputMinimum + 10, top - 4 - bottom);
    const auto& scroll = _composer->inputScrollView();
    scroll->setFrame(platform::Rect(kInset, top - 4 - height,
                                    std::max(0.0, size.width - 2 * kInset - 78), height));
    // The text wraps at the input's width, not at the width it was made with.
    _composer->fitInput();
    _composer->sendButton()->setFrameOrigin(
        platform::Point(size.width - kInset - 70, top - 4 - 24));
    _composer->stateLabel()->setFrame(
        platform::Rect(kInset, 2, size.width - 2 * kInset, kStateRow));
}

void IMBroadcastWindowController::visualUpdate() {
    // Switches to SMS mode once: it hides the format bar, shrinks the window to its minimum size
    // and changes the texts. _smsLayoutDone keeps this from running again.
    if (_isSms && !_smsLayoutDone && !_buttonView->isHidden()) {
        _smsLayoutDone = true;
        _buttonView->setHidden(true);
        auto frame = _window->frame();
        frame.size = _window->minSize();
        _window->setFrame(frame, false);
        _window->setTitle(
            QXLS("msg.sms_broadcast.chat.title", "Broadcast Mobile Text Message [SMS]"));
        _titleLabel->setStringValue(QXLS("msg.sms_broadcast.dialog.title",
                                         "Select contacts to send broadcast mobile text message"));
        _window->setShowsResizeIndicator(false);
    }
    layout();
}

void IMBroadcastWindowController::setRecipients(std::vector<BroadcastRecipient> recipients) {
    _recipients = std::move(recipients);
    _recipientTable->reloadData();
    // The recipient table and the messenger are updated together, so they always show and send to
    // the same list.
    _messenger->updateRecipients(_recipients);
    updateControls();
}

void IMBroadcastWindowController::updateControls() {
    // With no recipients, the input can't be edited and send stays off.
    _composer->inputView()->setEditable(!_recipients.empty());
    _composer->sendButton()->setEnabled(!_recipients.empty() && _composer->hasText());
}

platform::TextView* IMBroadcastWindowController::inputView() const {
    return _composer->inputView();
}

bool IMBroadcastWindowController::isInputEditable() const {
    return _composer->inputView()->isEditable();
}

bool IMBroadcastWindowController::isSendEnabled() const {
    return _composer->sendButton()->isEnabled();
}

std::string IMBroadcastWindowController::chatStateText() const {
    return _composer->stateText();
}

std::string IMBroadcastWindowController::titleLabelText() const {
    return _titleLabel->stringValue();
}

// The picker.

void IMBroadcastWindowController::fillPicker() {
    // Rebuilt on every call, so checks made in the picker and not yet confirmed are replaced by
    // the current recipients.
    _contactsToAdd.clear();
    auto p = currentPhone();
    auto im = p ? p->getIMService() : nullptr;
    std::vector<std::shared_ptr<OVEntity>> offered;
    // Without a session, a phone or an IM service, the picker is left empty.
    if (_session && im) {
        _session->start();
        const auto result = _session->result();
        for (const auto& entity :
             result ? result->entitiesAll() : std::vector<std::shared_ptr<OVEntity>>{}) {
            const auto addresses = _isSms ? entity->smsAddresses() : entity->imAddresses();
            // A contact is offered if any of its addresses of the kind can start a session, with
            // either value of the second argument.
            const bool reachable =
                std::any_of(addresses.begin(), addresses.end(), [&](const auto& field) {
                    return im->canNewIMSession(field->valueStr(), true, _isSms) ||
                           im->canNewIMSession(field->valueStr(), false, _isSms);
                });
            // Contacts equal by isEqualToInterface are offered only once, and the first one seen
            // is kept.
            if (reachable && std::none_of(offered.begin(), offered.end(), [&](const auto& other) {
                    return other->isEqualToInterface(*entity);
                })) {
                offered.push_back(entity);
            }
        }
    }
    std::stable_sort(offered.begin(), offered.end(), byDisplayName);
    for (const auto& entity : offered) {
        // Contacts that are already recipients start out checked.
        const bool chosen = std::any_of(_recipients.begin(), _recipients.end(), [&](const auto& r) {
            return r.contact && r.contact->isEqualToInterface(*entity);
        });
        _contactsToAdd.push_back(PickerEntry{entity, chosen});
    }
    _selectAllBox->setState(isSelectAllOn() ? platform::OnState : platform::OffState);
    _contactTable->reloadData();
}

std::vector<IMBroadcastWindowController::PickerEntry>
IMBroadcastWindowController::shownContacts() const {
    // Rows of the picker table index into this filtered copy. It is rebuilt on each call, so it
    // always reflects the current search text.
    std::vector<PickerEntry> shown;
    for (const auto& entry : _contactsToAdd) {
        if (matchesSearch(entry.contact->displayName(), _searchText)) {
            shown.push_back(entry);
        }
    }
    return shown;
}

bool IMBroadcastWindowController::isSelectAllOn() const {
    // Returns false for an empty picker, so the select-all box starts unchecked when there is
    // nothing to pick.
    return !_contactsToAdd.empty() && std::all_of(_contactsToAdd.begin(), _contactsToAdd.end(),
                                                  [](const PickerEntry& e) { return e.selected; });
}

void IMBroadcastWindowController::updateRecipients() {
    // Stops a second sheet from opening while one is already shown.
    if (_pickerShown) {
        return;
    }
    fillPicker();
    _pickerShown = true;
    // The completion handler holds only a weak pointer, so an open sheet doesn't keep the
    // controller alive.
    std::weak_ptr<IMBroadcastWindowController> weak = weak_from_this();
    platform::Application::sharedApplication().beginSheet(*_picker, *_window, [weak](int code) {
        if (auto self = weak.lock()) {
            self->pickerDidEnd(code);
        }
    });
}

void IMBroadcastWindowController::setSearchText(const std::string& text) {
    _searchText = text;
    // The field is written only when its text differs, so setting the text from the field's own
    // action doesn't rewrite it.
    if (_searchField->stringValue() != text) {
        _searchField->setStringValue(text);
    }
    _contactTable->reloadData();
}

void IMBroadcastWindowController::setContactSelected(long row, bool selected) {
    const auto shown = shownContacts();
    if (row < 0 || row >= static_cast<long>(shown.size())) {
        return;
    }
    // The row is mapped to its contact through the filtered list, and then every offered entry
    // with that same contact pointer is updated.
    const auto& contact = shown[static_cast<std::size_t>(row)].contact;
    for (auto& entry : _contactsToAdd) {
        if (entry.contact == contact) {
            entry.selected = selected;
        }
    }
    // Unchecking one row clears the select-all box. Checking the last unchecked row does not turn
    // it on.
    if (!selected) {
        _selectAllBox->setState(platform::OffState);
    }
    _contactTable->reloadData();
}

void IMBroadcastWindowController::selectAllToggle(bool on) {
    // Only the entries the current search shows are changed. For example, if a search shows 2 of 5
    // contacts, only those 2 are checked or unchecked.
    const auto shown = shownContacts();
    for (auto& entry : _contactsToAdd) {
        if (std::any_of(shown.begin(), shown.end(),
                        [&](const PickerEntry& e) { return e.contact == entry.contact; })) {
            entry.selected = on;
        }
    }
    _selectAllBox->setState(on ? platform::OnState : platform::OffState);
    _contactTable->reloadData();
    _recipientTable->reloadData();
}

void IMBroadcastWindowController::pickContactsSelect() {
    if (_pickerShown) {
        // A return code of 1 confirms the selection. Cancel ends the sheet with -1, and
        // shouldClose with 0.
        platform::Application::sharedApplication().endSheet(*_picker, 1);
    }
}

void IMBroadcastWindowController::pickContactsCancel() {
    if (_pickerShown) {
        platform::Application::sharedApplication().endSheet(*_picker, -1);
    }
}

void IMBroadcastWindowController::pickerDidEnd(int returnCode) {
    _pickerShown = false;
    _picker->orderOut(nullptr);
    // Any code below 1 leaves the recipients as they were.
    if (returnCode < 1) {
        return;
    }
    std::vector<std::shared_ptr<OVEntity>> chosen;
    for (const auto& entry : _contactsToAdd) {
        if (entry.selected) {
            chosen.push_back(entry.contact);
        }
    }
    // The checked entries replace the recipients completely, so a recipient who was unchecked is
    // removed.
    setRecipients(buildRecipientList(chosen, _isSms));
}

// Composition.

void IMBroadcastWindowController::sendUserInput() {
    const Message message = composedMessage(_composer->text());
    // Blank input sends nothing, but the input is cleared all the same.
    if (!message.plain.empty() && _messenger->canBroadcast()) {
        _messenger->broadcast(message.plain, message.html);
    }
    _composer->clear();
    updateControls();
    // For SMS, the state line shows how many characters an empty message has left, but only when
    // that count is not negative.
    if (_isSms && _messenger->textLeft("") >= 0) {
        _composer->setStateText(ChatComposer::charactersLeftText(_messenger->textLeft("")));
    }
    layout();
}

void IMBroadcastWindowController::textChanged() {
    // Changes made while the window is hidden are ignored. They cannot update the controls.
    if (!_window->isVisible()) {
        return;
    }
    auto p = currentPhone();
    const bool available = p && p->getPresenceService()->isAvailable();
    // Unlike updateControls, this also requires the presence service to report the user as
    // available.
    _composer->sendButton()->setEnabled(!_recipients.empty() && _composer->hasText() && available);
    if (_isSms) {
        _composer->limitText([this](std::string_view text) { return _messenger->textLeft(text); },
                             true);
    }
    layout();
}

void IMBroadcastWindowController::contactChanged() {
    // The recipient list is rebuilt from its own contacts. A contact that lost its addresses of
    // the kind drops out, and one whose address changed shows the new one.
    std::vector<std::shared_ptr<OVEntity>> contacts;
    for (const auto& recipient : _recipients) {
        contacts.push_back(recipient.contact);
    }
    setRecipients(buildRecipientList(contacts, _isSms));
    if (_pickerShown) {
        // An open picker is refilled, which resets its checks to match the rebuilt recipients.
        fillPicker();
    }
}

void IMBroadcastWindowController::shouldClose() {
    if (_pickerShown) {
        // Ending the sheet with 0 makes pickerDidEnd discard the picker's checks.
        platform::Application::sharedApplication().endSheet(*_picker, 0);
    }
    close();
}

void IMBroadcastWindowController::close() {
    _window->close();
    finish();
}

void IMBroadcastWindowController::finish() {
    // close and windowWillClose can both reach this point. Whichever comes first does the
    // teardown, and any later call returns here.
    if (_finished) {
        return;
    }
    _finished = true;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
    // The open list and this controller are handed to releaseOnNextPass instead of being erased
    // here.
    releaseOnNextPass(openList(), *this);
}

// Delegates.

void IMBroadcastWindowController::windowWillClose(platform::Window&) {
    finish();
}

platform::Size IMBroadcastWindowController::windowWillResize(platform::Window&,
                                                             platform::Size proposed) {
    // An SMS window always stays at its minimum size.
    return _isSms ? _window->minSize() : proposed;
}

void IMBroadcastWindowController::windowDidResize(platform::Window&) {
    layout();
}

long IMBroadcastWindowController::numberOfRowsInTableView(platform::TableView& tableView) {
    if (&tableView == _recipientTable.get()) {
        return static_cast<long>(_recipients.size());
    }
    // Any table other than the recipient table is treated as the picker.
    return static_cast<long>(shownContacts().size());
}

platform::Value IMBroadcastWindowController::tableViewObjectValueForTableColumn(
    platform::TableView& tableView, platform::TableColumn* column, long row) {
    if (row < 0 || !column) {
        return {};
    }
    if (&tableView == _recipientTable.get()) {
        if (row >= static_cast<long>(_recipients.size())) {
            return {};
        }
        const auto& recipient = _recipients[static_cast<std::size_t>(row)];
        // In the recipient table, any column other than "address" shows the contact's display
        // name.
        return column->identifier() == "address"
                   ? platform::Value(recipient.address)
                   : platform::Value(recipient.contact->displayName());
    }
    const auto shown = shownContacts();
    if (row >= static_cast<long>(shown.size())) {
        return {};
    }
    const auto& entry = shown[static_cast<std::size_t>(row)];
    // The check box column returns 1 or 0, which is the state the switch cell shows.
    return column->identifier() == "selected" ? platform::Value(entry.selected ? 1 : 0)
                                              : platform::Value(entry.contact->displayName());
}

bool IMBroadcastWindowController::tableViewSetObjectValue(platform::TableView& tableView,
                                                          const platform::Value& value,
                                                          platform::TableColumn* column, long row) {
    // Only the picker's check box column can be edited. Returning false lets any other edit be
    // refused.
    if (&tableView != _contactTable.get() || !column || column->identifier() != "selected") {
        return false;
    }
    setContactSelected(row, value.intValue() != 0);
    return true;
}

const ActionTable<IMBroadcastWindowController>& IMBroadcastWindowController::actions() {
    // Maps each action string set on a control to the member that handles it. The lambdas read the
    // control's state after the click, so the box's new state and the field's current text are
    // used.
    static const ActionTable<IMBroadcastWindowController> table{
        {"updateRecipients:", &IMBroadcastWindowController::updateRecipients},
        {"pickContactsSelect:", &IMBroadcastWindowController::pickContactsSelect},
        {"pickContactsCancel:", &IMBroadcastWindowController::pickContactsCancel},
        {"selectAllToggle:",
         [](IMBroadcastWindowController& c) {
             c.selectAllToggle(c._selectAllBox->state() == platform::OnState);
         }},
        {"searchChanged:",
         [](IMBroadcastWindowController& c) { c.setSearchText(c._searchField->stringValue()); }},
    };
    return table;
}

bool IMBroadcastWindowController::respondsToAction(std::string_view action) const {
    return actions().responds(action) || _composer->respondsToAction(action);
}

bool IMBroadcastWindowController::tryToPerform(std::string_view action, platform::Object* sender) {
    // The composer gets the first chance at each action. The controller's own table handles only
    // what the composer does not.
    return _composer->tryToPerform(action, sender) || actions().perform(*this, action, sender);
}
