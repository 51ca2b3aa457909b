/*
 * Builds and drives the single window that answers presence requests. A shared instance, made on
 * demand, owns the window and its controls, and the window's delegate and the buttons' targets
 * point back at it. showPresenceRequest stores and counts the request, then setup fills the texts
 * and updateContent rebuilds the group pop-up and contact list before the window is placed.
 * selectedGroup maps the pop-up's index into _groupItems, which updateContent keeps in step with
 * the pop-up's items. The window's position is read from user defaults at construction and written
 * back on each move.
 */
#include "app/messaging/PresenceRequestWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/Labels.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

#include <algorithm>
#include <sstream>

namespace {

// The window's size is also the basis of the layout in buildWindow, which places the top controls
// by subtracting from windowHeight: the message text, for example, sits at y 280 - 64 = 216.
constexpr double windowWidth = 440;
constexpr double windowHeight = 280;

// A function-local static, so the slot exists from the first call; reset() destroys the controller
// and with it the window.
std::unique_ptr<PresenceRequestWindowController>& sharedInstance() {
    static std::unique_ptr<PresenceRequestWindowController> controller;
    return controller;
}

// A label at the given frame, empty unless text is passed; the empty ones are filled per request
// in setup.
std::shared_ptr<platform::TextField> label(const platform::Rect& frame, std::string text = {}) {
    return platform::TextField::labelWithString(std::move(text), frame);
}

} // namespace

// Creates the controller on the first call. Later calls return the same object until
// releaseSharedPresenceRequestWindowController resets it.
PresenceRequestWindowController&
PresenceRequestWindowController::sharedPresenceRequestWindowController() {
    auto& shared = sharedInstance();
    if (!shared) {
        shared = std::make_unique<PresenceRequestWindowController>();
    }
    return *shared;
}

// Lets callers check for the controller without creating it and its window as a side effect.
bool PresenceRequestWindowController::sharedPresenceRequestWindowControllerExists() {
    return sharedInstance() != nullptr;
}

void PresenceRequestWindowController::releaseSharedPresenceRequestWindowController() {
    sharedInstance().reset();
}

PresenceRequestWindowController::PresenceRequestWindowController()
    : _window(platform::make<platform::Window>(platform::Rect(0, 0, windowWidth, windowHeight),
                                               platform::TitledWindowMask |
                                                   platform::ClosableWindowMask)) {
    // Closing keeps the window object, so the same controller can show it again for later
    // requests.
    _window->setReleasedWhenClosed(false);
    _window->setTitle(QXLS("msg.presence_request.title", "Presence Request"));
    // The phone is taken once; setup asks it for the contact manager each time a request is shown.
    _phoneService = currentPhone();
    buildWindow();
    if (!featureOn("privacyEnabled")) {
        _blockText->setHidden(true);
        _blockButton->setHidden(true);
    }
    // Centred first, so a window with no usable saved position still has a place. restoreFrame
    // then moves it when a position was saved.
    _window->center();
    restoreFrame();
    // Set last, so the moves made by center and restoreFrame reach no delegate and do not rewrite
    // the saved frame.
    _window->setDelegate(this);
}

void PresenceRequestWindowController::restoreFrame() {
    const auto saved =
        platform::UserDefaults::standardUserDefaults().stringForKey(frameDefaultsKey);
    if (!saved)
        return;
    std::istringstream in(*saved);
    double x = 0, y = 0, width = 0, height = 0;
    // The saved string holds origin and size, e.g. "100 200 440 280". Only the origin is applied,
    // so the window keeps its built size. A string that does not parse as four numbers leaves the
    // centred frame.
    if (in >> x >> y >> width >> height) {
        auto frame = _window->frame();
        frame.origin = platform::Point(x, y);
        _window->setFrame(frame, false);
    }
}

void PresenceRequestWindowController::windowDidMove(platform::Window& /*window*/) {
    const auto frame = _window->frame();
    std::ostringstream out;
    // Origin and size as four space-separated numbers, the format restoreFrame reads back.
    out << frame.origin.x << ' ' << frame.origin.y << ' ' << frame.size.width << ' '
        << frame.size.height;
    platform::UserDefaults::standardUserDefaults().setString(frameDefaultsKey, out.str());
}

PresenceRequestWindowController::~PresenceRequestWindowController() {
    // Targets and delegate are cleared before the members go away, so no button action or window
    // callback reaches a controller being destroyed.
    for (const auto& b : {_allowButton, _ignoreButton, _blockButton})
        b->setTarget(nullptr);
    _groups->setTarget(nullptr);
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
}

void PresenceRequestWindowController::buildWindow() {
    auto* content = _window->contentView();
    // The origin is at the bottom left: text blocks are placed down from windowHeight and buttons
    // up from 0. inner leaves a 16-point margin on each side, 440 - 32 = 408.
    const double inner = windowWidth - 32;
    _messageText = label(platform::Rect(16, windowHeight - 64, inner, 52));
    _messageText->cell()->setWraps(true);
    _inviteText = label(platform::Rect(16, windowHeight - 112, inner, 40));
    _inviteText->setBordered(true);
    _inviteText->cell()->setWraps(true);
    _displayAsLabel = label(platform::Rect(16, 124, 110, 22),
                            QXLS("msg.presence_request.display_as", "Display as:"));
    // Starts at x 130 and is 114 narrower than inner, so it ends at 130 + 294 = 424, the same
    // 16-point right margin as the texts.
    _displayAs = platform::make<platform::TextField>(platform::Rect(130, 124, inner - 114, 24));
    _groupLabel =
        label(platform::Rect(16, 92, 110, 22), QXLS("msg.presence_request.group", "Group:"));
    _groups = platform::make<platform::PopUpButton>(platform::Rect(130, 90, inner - 114, 26));
    _groups->setTarget(this);
    _groups->setAction("groupChanged:");
    _blockText = label(platform::Rect(16, 46, inner, 36),
                       QXLS("msg.presence_request.block_text",
                            "Block to refuse this person's requests from now on."));
    // Allow ends at the right margin (332 to 424) and Ignore sits 100 to its left (232 to 324).
    // Block stands apart at the left edge.
    _allowButton = pushButton(platform::Rect(windowWidth - 108, 12, 92, 28),
                          QXLS("msg.presence_request.allow", "Allow"), "allow:", this);
    _ignoreButton = pushButton(platform::Rect(windowWidth - 208, 12, 92, 28),
                           QXLS("msg.presence_request.ignore", "Ignore"), "ignore:", this);
    _blockButton = pushButton(platform::Rect(16, 12, 92, 28),
                          QXLS("msg.presence_request.block", "Block"), "block:", this);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _messageText, _inviteText, _displayAsLabel, _displayAs, _groupLabel, _groups,
             _blockText, _allowButton, _ignoreButton, _blockButton})
        content->addSubview(view);
}

std::string PresenceRequestWindowController::messageText() const {
    return _messageText->stringValue();
}

void PresenceRequestWindowController::showPresenceRequest(
    std::shared_ptr<PresenceRequest> request) {
    _request = std::move(request);
    // A null request still replaces the one held, and the window is left as it was.
    if (!_request) {
        return;
    }
    ++_shownCount;
    setup();
    platform::Window* key = platform::Application::sharedApplication().keyWindow();
    if (!hub::shouldOrderWindowFront() && key && key != _window.get()) {
        // Beside the window the user works in, behind it, so that nothing is taken from them.
        auto frame = _window->frame();
        // The window's left edge goes 20 points inside the key window's right edge: a key window
        // at x 100 and 600 wide puts it at x 680.
        frame.origin.x = key->frame().origin.x + key->frame().size.width - 20;
        _window->setFrame(frame, true);
        _window->orderWindow(platform::WindowOrderingMode::Below, key->windowNumber());
    } else {
        _window->makeKeyAndOrderFront(nullptr);
    }
    // Hidden for SIP requests and for requests without a message. This is set after the window is
    // placed, from the request just stored.
    _inviteText->setHidden(_request->accountProtocol() == OVAccount::SIPprotocol ||
                           _request->inviteMessage().empty());
}

void PresenceRequestWindowController::setup() {
    // Read again for every request. Without a manager, the pop-up holds only the placeholder and
    // the contact list stays empty.
    _contactManager = _phoneService ? _phoneService->getContactManager() : nullptr;
    // Each new request starts with the first group selected; updateContent clamps this index to
    // the rebuilt list.
    _selectedGroupIndex = 0;
    const bool xmpp = _request->accountProtocol() == OVAccount::XMPPprotocol;
    const std::string& name = _request->displayName();
    // With the name "Ann" the first argument is "Ann ", so the text reads "Ann (address) wants …
    // account Work (XMPP)". With no name, the address in parentheses starts the line.
    _messageText->setStringValue(platform::formatString(
        "%@(%@) %@ %@ (%@)", name.empty() ? std::string() : name + " ",
        _request->addressToDisplay(),
        QXLS("msg.presence_request.message",
             "wants to communicate with you and see your online status on account "),
        _request->accountName(), std::string(xmpp ? "XMPP" : "SIP")));
    _displayAs->setStringValue(name);
    _inviteText->setStringValue(_request->inviteMessage());
    updateContent();
}

void PresenceRequestWindowController::updateContent() {
    // The pop-up items and _groupItems are rebuilt together, so item i always stands for entry i.
    _groups->removeAllItems();
    _groupItems.clear();
    const auto root = _contactManager ? _contactManager->getVeyraRoot() : nullptr;
    for (const auto& group :
         root ? root->entitiesAll() : std::vector<std::shared_ptr<OVEntity>>{}) {
        // Only group entities that are not read-only are offered.
        if (group->type() != OVEntity::typeGroup || group->isReadOnly())
            continue;
        _groups->addItemWithTitle(group->displayName());
        _groupItems.push_back(group);
    }
    // With no group to offer, one placeholder item stands for none. Its nullptr entry makes
    // addContact take the item's title as the new group's name.
    if (_groupItems.empty()) {
        _groups->addItemWithTitle(QXLS("msg.contact.newGroup", "Other"));
        _groupItems.push_back(nullptr);
    }
    // Keeps the earlier choice when updateContent runs again while a request is shown, bounded to
    // the new list: index 5 with 3 items becomes 2, and -1 from no selection becomes 0.
    _selectedGroupIndex =
        std::clamp<long>(_selectedGroupIndex, 0, static_cast<long>(_groupItems.size()) - 1);
    _groups->selectItemAtIndex(_selectedGroupIndex);

    _contacts.clear();
    if (_contactManager) {
        auto search = _contactManager->getContacts();
        // The search is started and stopped at once and its result read straight away; a null
        // result leaves the list empty.
        search->start();
        search->stop();
        if (const auto result = search->result())
            for (const auto& contact : result->entities())
                if (!contact->isReadOnly())
                    _contacts.push_back(contact);
        // Stable, so contacts with equal display names keep the order the search returned.
        std::stable_sort(_contacts.begin(), _contacts.end(), [](const auto& a, const auto& b) {
            return a->displayName() < b->displayName();
        });
    }
}

std::shared_ptr<OVEntity> PresenceRequestWindowController::selectedGroup() const {
    const auto index = _groups->indexOfSelectedItem();
    // Any index outside the list, such as -1 for no selection, gives nullptr, the same as the
    // placeholder.
    if (index < 0 || index >= static_cast<long>(_groupItems.size()))
        return nullptr;
    return _groupItems[static_cast<std::size_t>(index)];
}

void PresenceRequestWindowController::groupChanged(platform::Object* /*sender*/) {
    // Remembered so that updateContent can restore the selection after rebuilding the pop-up.
    _selectedGroupIndex = _groups->indexOfSelectedItem();
}

bool PresenceRequestWindowController::processNextPresenceRequest() {
    auto next = hub::nextPresenceRequest();
    if (next) {
        showPresenceRequest(std::move(next));
        return true;
    }
    // With nothing queued, the request is dropped, so windowShouldClose and the answers find no
    // request to act on.
    _request.reset();
    _window->orderOut(nullptr);
    return false;
}

bool PresenceRequestWindowController::windowShouldClose(platform::Window& /*sender*/) {
    if (_request)
        _request->ignore();
    // Closing counts as ignoring. The close is refused while another request takes the window's
    // place.
    return !processNextPresenceRequest();
}

const ActionTable<PresenceRequestWindowController>& PresenceRequestWindowController::actions() {
    // Maps each action name given to the controls in buildWindow to the member that performs it.
    static const ActionTable<PresenceRequestWindowController> table{
        {"allow:", &PresenceRequestWindowController::allow},
        {"ignore:", &PresenceRequestWindowController::ignore},
        {"block:", &PresenceRequestWindowController::block},
        {"groupChanged:", &PresenceRequestWindowController::groupChanged},
    };
    return table;
}
