/*
 * Holds the controller in a function-local static that the static accessors read, create through
 * sharedWindowController, or reset. The constructor builds the table and two buttons and registers
 * with the phone's MUC list service. setAccount clears the rows, cancels any running query,
 * registers again if needed and queries the account's server; each batch of items is appended and
 * the table reloaded. When the query completes the controller stops listening and either shows the
 * window or, with no rooms, hangs a sheet on the main window; ending that sheet hides the list.
 * Joining uses the first selected row, then closes.
 */
#include "app/messaging/ChatRoomListWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/Labels.h"
#include "app/base/SharedWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "engine/AccountService.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"

namespace {

// The controller's one owner; reset() runs the destructor, which detaches from the service and the
// table and ends any sheet.
std::unique_ptr<ChatRoomListWindowController>& sharedInstance() {
    static std::unique_ptr<ChatRoomListWindowController> controller;
    return controller;
}

} // namespace

bool ChatRoomListWindowController::isWindowExist() {
    return sharedInstance() != nullptr;
}

ChatRoomListWindowController& ChatRoomListWindowController::sharedChatRoomListWindowController() {
    return sharedWindowController(sharedInstance());
}

ChatRoomListWindowController* ChatRoomListWindowController::currentController() {
    return sharedInstance().get();
}

void ChatRoomListWindowController::releaseSharedChatRoomListWindowController() {
    sharedInstance().reset();
}

ChatRoomListWindowController::ChatRoomListWindowController()
    : _window(platform::make<platform::Window>(
          platform::Rect(0, 0, 420, 360),
          platform::TitledWindowMask | platform::ClosableWindowMask |
              platform::MiniaturizableWindowMask | platform::ResizableWindowMask)) {
    // The window belongs to _window, so closing must not release it as well; close() only orders
    // it out, and setAccount can reuse it.
    _window->setReleasedWhenClosed(false);
    _window->setTitle(QXLS("msg.imchat.group_chat.window.title", "Chat Rooms"));
    // Add to Contacts and Join side by side, and a few rooms of the list above them.
    _window->setContentMinSize({270, 180});
    buildWindow();
    // With no current phone there is no list service: setAccount then keeps the account and
    // returns before any query, and the window is never shown by a result.
    _phoneService = currentPhone();
    if (_phoneService) {
        _mucListService = _phoneService->getMUCListService();
        _mucListService->setDelegate(this);
        _listening = true;
    }
    // The window is only centred here; ovmlsQueryCompleted shows it once rooms have arrived.
    _window->center();
}

ChatRoomListWindowController::~ChatRoomListWindowController() {
    // Detaches from the list service before anything else is torn down, so no result arrives
    // during destruction.
    stopListening();
    if (auto sheet = _errorSheet) {
        // A no-rooms sheet still on the main window is ended and hidden, because its button and
        // end handler point back at this controller.
        platform::WindowServer::shared().endSheet(*sheet, platform::RunAbortedResponse);
        sheet->orderOut(nullptr);
    }
    // The table was handed this as delegate and data source; clearing both stops it calling back
    // into a destroyed controller.
    _itemsTableView->setDelegate(nullptr);
    _itemsTableView->setDataSource(nullptr);
    _window->orderOut(nullptr);
}

void ChatRoomListWindowController::buildWindow() {
    auto* content = _window->contentView();
    const auto size = content->bounds().size;
    _itemsTableView = platform::make<platform::TableView>(platform::Rect(0, 0, size.width, 300));
    _itemsTableView->addTableColumn(platform::TableColumn::readOnlyColumn(
        "name", QXLS("msg.imchat.group_chat.column.name", "Room"), 150));
    _itemsTableView->addTableColumn(platform::TableColumn::readOnlyColumn(
        "topic", QXLS("msg.imchat.group_chat.column.topic", "Topic"), 190));
    _itemsTableView->addTableColumn(platform::TableColumn::readOnlyColumn(
        "occupants", QXLS("msg.imchat.group_chat.column.occupants", "People"), 60));
    _itemsTableView->setDataSource(this);
    _itemsTableView->setDelegate(this);
    _itemsTableView->setDoubleAction("onJoinButtonPressed:");
    _itemsTableView->setTarget(this);
    _scrollView =
        platform::make<platform::ScrollView>(platform::Rect(0, 44, size.width, size.height - 44));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _scrollView->setDocumentView(_itemsTableView);
    content->addSubview(_scrollView);
    // With a 420-wide content view, Join spans x 320 to 410 and Add to Contacts 170 to 310.
    // ViewMinXMargin keeps both pinned to the right edge, and at the minimum width of 270 Add to
    // Contacts starts at x 20.
    _joinChatRoomButton =
        pushButton(platform::Rect(size.width - 100, 10, 90, 24),
               QXLS("msg.imchat.group_chat.join_button", "Join"), "onJoinButtonPressed:", this);
    _joinChatRoomButton->setAutoresizingMask(platform::ViewMinXMargin);
    // The default button: Return joins the selected room, as a double click on it does.
    _joinChatRoomButton->setKeyEquivalent("\r");
    _addToContactsButton = pushButton(platform::Rect(size.width - 250, 10, 140, 24),
                                  QXLS("msg.imchat.group_chat.add_to_contacts", "Add to Contacts"),
                                  "onAddToContactsButtonPressed:", this);
    _addToContactsButton->setAutoresizingMask(platform::ViewMinXMargin);
    // Both start disabled; tableViewSelectionDidChange enables them once a row is selected.
    for (const auto& b : {_joinChatRoomButton, _addToContactsButton}) {
        b->setEnabled(false);
        content->addSubview(b);
    }
}

void ChatRoomListWindowController::stopListening() {
    // The _listening flag makes removeDelegate run once, even though completion, cancellation and
    // the destructor all call this.
    if (_mucListService && _listening)
        _mucListService->removeDelegate(this);
    _listening = false;
}

void ChatRoomListWindowController::setAccount(std::shared_ptr<OVAccount> account) {
    _account = std::move(account);
    if (!_mucListService)
        return;
    // A window already shown lists the new account's rooms alone: it listens again and lets
    // the rooms of the last query go.
    _rooms.clear();
    _itemsTableView->reloadData();
    _mucListService->cancel(); // a query still running for the last account
    if (!_listening) {
        _mucListService->setDelegate(this);
        _listening = true;
    }
    // A null account keeps the previous title; otherwise the domain is appended after " - ".
    if (_account)
        _window->setTitle(QXLS("msg.imchat.group_chat.window.title", "Chat Rooms") + " - " +
                          _account->domain());
    _mucListService->performQuery(_account);
}

void ChatRoomListWindowController::close() {
    _window->orderOut(nullptr);
}

void ChatRoomListWindowController::ovmlsItemsReturned(
    const std::vector<std::shared_ptr<OVMUCRoomItem>>& items) {
    // Results can come in several batches; rows keep their order of arrival, and each reload shows
    // them as they come.
    _rooms.insert(_rooms.end(), items.begin(), items.end());
    _itemsTableView->reloadData();
}

void ChatRoomListWindowController::ovmlsQueryCompleted(int /*count*/) {
    // Listening ends with each query; the next setAccount registers again.
    stopListening();
    if (!_rooms.empty()) {
        _window->makeKeyAndOrderFront(nullptr);
        return;
    }
    platform::Window* main = hub::mainWindow();
    // With no main window to hold the sheet, an empty result just hides the list.
    if (!main) {
        close();
        return;
    }
    auto sheet = platform::make<platform::Panel>(
        platform::Rect(0, 0, 340, 110), platform::TitledWindowMask | platform::DocModalWindowMask);
    sheet->setTitle(QXLS("msg.imchat.group_chat.window.title", "Chat Rooms"));
    sheet->setReleasedWhenClosed(false);
    _errorTextField = platform::make<platform::TextField>(platform::Rect(20, 50, 300, 40));
    _errorTextField->setEditable(false);
    _errorTextField->setBezeled(false);
    _errorTextField->setDrawsBackground(false);
    _errorTextField->setStringValue(
        QXLS("msg.imchat.group_chat.no_chatrooms_found", "No chat rooms found on server"));
    sheet->contentView()->addSubview(_errorTextField);
    sheet->contentView()->addSubview(pushButton(platform::Rect(240, 12, 80, 24),
                                            QXLS("msg.opt.dialog.button.ok", "OK"),
                                            "onDismissErrorSheet:", this));
    // Kept so that onDismissErrorSheet and the destructor can end the sheet.
    _errorSheet = sheet;
    // The end handler ignores the return code; it hides the sheet, clears _errorSheet so
    // errorSheet() reads null, and hides the list.
    platform::WindowServer::shared().beginSheet(*sheet, *main, [this](int /*returnCode*/) {
        // errorSheetDidEnd: the sheet goes, and the list window with it.
        if (_errorSheet)
            _errorSheet->orderOut(nullptr);
        _errorSheet.reset();
        close();
    });
}

void ChatRoomListWindowController::ovmlsCancelled() {
    // A cancelled query only stops listening; rows already received stay listed.
    stopListening();
}

void ChatRoomListWindowController::onDismissErrorSheet() {
    if (auto sheet = _errorSheet)
        platform::WindowServer::shared().endSheet(*sheet, 0);
}

void ChatRoomListWindowController::onJoinButtonPressed() {
    const auto& selection = _itemsTableView->selectedRowIndexes();
    if (selection.empty())
        return;
    // Only the first index of a multiple selection is used; the range check covers a selection
    // left over after setAccount emptied _rooms.
    const long row = *selection.begin();
    if (row < 0 || row >= static_cast<long>(_rooms.size()))
        return;
    const std::string roomID = _rooms[static_cast<std::size_t>(row)]->roomID();
    // An open chat for the room is brought forward rather than opening a second session.
    if (platform::Window* open = hub::chatWindowOfGroupChat(roomID)) {
        open->makeKeyAndOrderFront(nullptr);
    } else if (_phoneService) {
        // The kept account, if it is still an enabled XMPP account of the session.
        for (const auto& account : _phoneService->getAccountService()->accounts()) {
            if (account->protocol() == OVAccount::XMPPprotocol &&
                account->status() == OVAccount::statusEnabled &&
                account->isEqualToInterface(_account)) {
                _phoneService->getIMService()->openGroupSession(roomID);
                break;
            }
        }
    }
    // Every path past the selection checks closes the list, including when no matching account was
    // found and nothing opened.
    close();
}

long ChatRoomListWindowController::numberOfRowsInTableView(platform::TableView& /*tableView*/) {
    return static_cast<long>(_rooms.size());
}

platform::Value ChatRoomListWindowController::tableViewObjectValueForTableColumn(
    platform::TableView& /*tableView*/, platform::TableColumn* column, long row) {
    // A missing column or out-of-range row yields an empty value instead of reading past _rooms.
    if (!column || row < 0 || row >= static_cast<long>(_rooms.size()))
        return {};
    const auto& room = *_rooms[static_cast<std::size_t>(row)];
    if (column->identifier() == "topic")
        return platform::Value(room.topic());
    if (column->identifier() == "occupants")
        return platform::Value(std::to_string(room.occupants()));
    // Any other identifier, "name" included, shows the room name.
    return platform::Value(room.name());
}

void ChatRoomListWindowController::tableViewSelectionDidChange(
    const platform::Notification& /*notification*/) {
    const bool selected = _itemsTableView->numberOfSelectedRows() > 0;
    // Both buttons follow the selection together; with nothing selected neither can act.
    _joinChatRoomButton->setEnabled(selected);
    _addToContactsButton->setEnabled(selected);
}

const ActionTable<ChatRoomListWindowController>& ChatRoomListWindowController::actions() {
    // Keys are the action strings given to the buttons and the table's double action in
    // buildWindow; a key spelled differently there would leave that control without an action.
    static const ActionTable<ChatRoomListWindowController> table{
        {"onJoinButtonPressed:", &ChatRoomListWindowController::onJoinButtonPressed},
        {"onDismissErrorSheet:", &ChatRoomListWindowController::onDismissErrorSheet},
        // Adding a room has no behaviour yet.
        {"onAddToContactsButtonPressed:", [](ChatRoomListWindowController&) {}},
    };
    return table;
}
