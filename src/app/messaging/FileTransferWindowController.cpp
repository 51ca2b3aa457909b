/*
 * Shows one file transfer in its own window and lets the user accept, decline, cancel or reveal
 * it. The controller is the delegate of the FileTransferRequest, its window and its file table.
 * Each state or progress report from the request calls visualUpdate, which rebuilds the message,
 * buttons, progress bar and table from the request's current state. Buttons send action names that
 * actions() maps to member functions. windowShouldClose asks before an active transfer is dropped,
 * and windowWillClose reports the end to the hub and detaches from the request, after which
 * visualUpdate does nothing.
 */
#include "app/messaging/FileTransferWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Hub.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"

#include <cstdio>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

namespace {

constexpr double windowWidth = 420;
constexpr double windowHeight = 280;
constexpr double buttonWidth = 92;

// Where the next transfer window goes; each new one moves it on.
platform::Point& cascadePoint() {
    // One point is shared by every transfer window in the process, so successive windows step on
    // from each other.
    static platform::Point point;
    return point;
}

std::shared_ptr<platform::Button> button(std::string title, std::string action,
                                         platform::ActionTarget* target) {
    auto made = platform::Button::buttonWithTitle(std::move(title), target, std::move(action),
                                                  platform::Rect(0, 12, buttonWidth, 28));
    // Each button keeps its distance from the right edge as the window widens; placeButtons sets
    // the real x.
    made->setAutoresizingMask(platform::ViewMinXMargin);
    return made;
}

// 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB"; anything larger stays in
// MB.
std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    char text[32];
    const double kib = static_cast<double>(bytes) / 1024.0;
    if (kib < 1024)
        std::snprintf(text, sizeof text, "%.1f KB", kib);
    else
        std::snprintf(text, sizeof text, "%.1f MB", kib / 1024.0);
    return text;
}

} // namespace

std::string FileTransferWindowController::shownName(const std::string& name) {
    // A name not in composed form could look like another one that is: its combining marks are
    // shown as what they are.
    UErrorCode status = U_ZERO_ERROR;
    // If the normalizer cannot be had, composed stays true and combining marks are shown as they
    // are.
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    bool composed = true;
    if (U_SUCCESS(status)) {
        std::u16string wide;
        const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
        // The UTF-8 name is converted to UTF-16 by hand for the normalizer. A malformed sequence
        // becomes U+FFFD, and a code point above U+FFFF becomes a surrogate pair.
        for (int32_t i = 0, length = static_cast<int32_t>(name.size()); i < length;) {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            if (c < 0)
                c = 0xFFFD;
            if (c > 0xFFFF) {
                wide += static_cast<char16_t>(U16_LEAD(c));
                wide += static_cast<char16_t>(U16_TRAIL(c));
            } else {
                wide += static_cast<char16_t>(c);
            }
        }
        // A check that fails also counts as composed.
        composed = unorm2_isNormalized(nfc, reinterpret_cast<const UChar*>(wide.data()),
                                       static_cast<int32_t>(wide.size()), &status) ||
                   U_FAILURE(status);
    }
    std::string shown;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    // A second pass over the original bytes either copies each code point byte for byte or
    // replaces it with its code: a tab becomes "<U+0009>" and a malformed byte "<U+FFFD>".
    for (int32_t i = 0, length = static_cast<int32_t>(name.size()); i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const int8_t type = c < 0 ? static_cast<int8_t>(U_UNASSIGNED) : u_charType(c);
        // Direction overrides and other invisible characters would show the name as another
        // one (an "exe" written backwards); each is shown as its code instead.
        const bool hidden = c < 0 || type == U_FORMAT_CHAR || type == U_CONTROL_CHAR ||
                            (!composed && (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK));
        // Combining marks are escaped only when the name is not in composed form, so an accented
        // name in composed form stays readable.
        if (hidden) {
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04X>", c < 0 ? 0xFFFD : static_cast<unsigned>(c));
            shown += code;
        } else {
            shown.append(name, static_cast<std::size_t>(start),
                         static_cast<std::size_t>(i - start));
        }
    }
    return shown;
}

FileTransferWindowController::FileTransferWindowController(
    std::shared_ptr<FileTransferRequest> request)
    : _request(std::move(request)),
      _window(platform::make<platform::Window>(
          platform::Rect(0, 0, windowWidth, windowHeight),
          platform::TitledWindowMask | platform::ClosableWindowMask |
              platform::MiniaturizableWindowMask | platform::ResizableWindowMask)) {
    // The controller keeps the window object, so closing only takes it off screen.
    _window->setReleasedWhenClosed(false);
    _window->setMinSize(platform::Size(360, 220));
    buildWindow();
    _window->setDelegate(this);
    // With no request the window is still built, and it shows only Close.
    if (_request)
        _request->setDelegate(this);
    visualUpdate();
    // Each window moves the shared point on, so the next one cascades from this one.
    cascadePoint() = _window->cascadeTopLeftFromPoint(cascadePoint());
    // Offers come from the other party: in front, but nothing is taken from the window the
    // user types in.
    _window->orderFrontWithoutActivation(platform::WindowOrderingMode::Above);
}

FileTransferWindowController::~FileTransferWindowController() {
    if (_request)
        _request->removeDelegate(this);
    // An open folder panel is ended as aborted and hidden, so no panel stays up after its
    // controller.
    if (auto panel = _folderPanel) {
        platform::WindowServer::shared().endSheet(*panel, platform::RunAbortedResponse);
        panel->orderOut(nullptr);
    }
    // The data source and button targets are cleared so the table and buttons stop calling into
    // this object once it is gone.
    _fileTable->setDataSource(nullptr);
    for (const auto& b :
         {_acceptButton, _declineButton, _cancelButton, _openButton, _closeButton, _closeWhenDone})
        b->setTarget(nullptr);
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
}

void FileTransferWindowController::buildWindow() {
    auto* content = _window->contentView();
    // Frames count from the bottom: the message sits 44 points below the top and stays there as
    // the window grows (ViewMinYMargin).
    _messageText = platform::TextField::labelWithString(
        "", platform::Rect(16, windowHeight - 44, windowWidth - 32, 32));
    _messageText->cell()->setWraps(true);
    _messageText->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);

    _fileTable = platform::make<platform::TableView>(platform::Rect(0, 0, windowWidth - 32, 140));
    // The name column takes 270 of the 420 points; the size column takes 90, with a minimum of 70.
    _fileTable->addTableColumn(platform::TableColumn::readOnlyColumn(
        "name", QXLS("msg.file_transfer.column.name", "File"), windowWidth - 150));
    auto size = platform::TableColumn::readOnlyColumn(
        "size", QXLS("msg.file_transfer.column.size", "Size"), 90);
    size->setMinWidth(70);
    _fileTable->addTableColumn(size);
    // A narrower window narrows both columns, the sizes kept readable.
    _fileTable->setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::UniformColumnAutoresizingStyle);
    _fileTable->setDataSource(this);
    _scrollView = platform::make<platform::ScrollView>(
        platform::Rect(16, 104, windowWidth - 32, windowHeight - 156));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _scrollView->setDocumentView(_fileTable);

    _progress =
        platform::make<platform::ProgressIndicator>(platform::Rect(16, 80, windowWidth - 32, 14));
    _progress->setIndeterminate(false);
    _progress->setMinValue(0);
    _progress->setMaxValue(1);
    _progress->setAutoresizingMask(platform::ViewWidthSizable);

    _closeWhenDone = platform::make<platform::Button>(platform::Rect(16, 50, 260, 22));
    _closeWhenDone->setButtonType(platform::SwitchButton);
    _closeWhenDone->setTitle(
        QXLS("msg.file_transfer.close_when_done", "Close this window when done"));

    // All five buttons start in the same place; placeButtons shows and places them for each state.
    _acceptButton = button(QXLS("msg.file_transfer.button.accept", "Accept"), "save:", this);
    _declineButton = button(QXLS("msg.file_transfer.button.decline", "Decline"), "decline:", this);
    _cancelButton = button(QXLS("msg.file_transfer.button.cancel", "Cancel"), "cancel:", this);
    _openButton = button(QXLS("msg.file_transfer.button.open", "Show Files"), "open:", this);
    _closeButton = button(QXLS("msg.opt.dialog.button.close", "Close"), "closeWindow:", this);

    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _messageText, _scrollView, _progress, _closeWhenDone, _acceptButton, _declineButton,
             _cancelButton, _openButton, _closeButton})
        content->addSubview(view);
}

std::string FileTransferWindowController::title() const {
    if (!_request)
        return {};
    const std::string lead = _request->isIncoming()
                                 ? QXLS("msg.file_transfer.receive_title", "File transfer from: ")
                                 : QXLS("msg.file_transfer.send_title", "Send files to: ");
    return platform::formatString("%@ %@", lead, _request->remotePartDisplayName());
}

std::string FileTransferWindowController::messageText() const {
    return _messageText->stringValue();
}

void FileTransferWindowController::placeButtons(const std::vector<platform::Button*>& shown) {
    // Any button not in `shown` is hidden.
    for (auto* b : {_acceptButton.get(), _declineButton.get(), _cancelButton.get(),
                    _openButton.get(), _closeButton.get()})
        b->setHidden(std::find(shown.begin(), shown.end(), b) == shown.end());
    // The first of them at the right edge, the others to its left.
    const double right = _window->contentView()->bounds().size.width - 16;
    double x = right;
    // Buttons are placed right to left in the order given. With 420 points of content, the first
    // goes at x 312 and the second at 212.
    for (auto* b : shown) {
        x -= buttonWidth;
        b->setFrameOrigin(platform::Point(x, 12));
        x -= 8;
    }
}

void FileTransferWindowController::visualUpdate() {
    // Once the window is closing nothing is redrawn, since _request is then gone.
    if (_closed)
        return;
    // Without a request the state is 0, which the default case handles by showing only Close.
    const int state = _request ? _request->state() : 0;
    const bool incoming = _request && _request->isIncoming();
    const std::string remote = _request ? _request->remotePartDisplayName() : std::string();
    // A completed transfer with the box ticked closes the window instead of showing the done
    // state.
    if (state == FileTransferRequest::stateCompleted &&
        _closeWhenDone->state() == platform::OnState) {
        _window->close();
        return;
    }
    std::string message;
    bool alarming = false;
    std::vector<platform::Button*> shown;
    switch (state) {
    case FileTransferRequest::stateWaitingForRemote:
        message = QXLS("msg.file_transfer.negotiating", "Waiting for remote party to accept");
        shown = {_cancelButton.get()};
        break;
    case FileTransferRequest::stateWaitingForUser:
        message = platform::formatString(
            QXLS("msg.file_transfer.accepting", "Accept the following files from %@?"), remote);
        shown = {_acceptButton.get(), _declineButton.get()};
        break;
    case FileTransferRequest::stateTransferring:
        message = platform::formatString(
            "%@ %@",
            incoming ? QXLS("msg.file_transfer.receiving", "Receiving files from ")
                     : QXLS("msg.file_transfer.sending", "Sending files to "),
            remote);
        shown = {_cancelButton.get()};
        break;
    // Only incoming transfers offer Show Files, to the left of Close.
    case FileTransferRequest::stateCompleted:
        message = incoming ? QXLS("msg.file_transfer.finished_receive",
                                  "You have received the following files")
                           : QXLS("msg.file_transfer.finished_send", "File transfer completed");
        shown = {_closeButton.get()};
        if (incoming)
            shown.push_back(_openButton.get());
        break;
    case FileTransferRequest::stateCancelled:
        message = QXLS("msg.file_transfer.cancelled", "The file transfer has been canceled");
        alarming = true;
        shown = {_closeButton.get()};
        break;
    case FileTransferRequest::stateFailed:
        message = QXLS("msg.file_transfer.failed", "Failed to transfer file");
        // Why, when it is known: a full disk, a folder in the way.
        if (_request && !_request->failureReason().empty())
            message += ": " + _request->failureReason();
        alarming = true;
        shown = {_closeButton.get()};
        break;
    default:
        shown = {_closeButton.get()};
        break;
    }
    // Cancelled and failed states show their message in red; every other state shows plain text.
    if (alarming) {
        platform::TextAttributes red;
        red.foregroundColor = platform::Color::redColor();
        red.link = "";
        _messageText->setAttributedStringValue(platform::AttributedString(message, red));
    } else {
        _messageText->setStringValue(message);
    }
    placeButtons(shown);
    _window->setTitle(title());
    // The bar shows only while transferring and once completed, where it shows the final progress.
    const bool moving = state == FileTransferRequest::stateTransferring ||
                        state == FileTransferRequest::stateCompleted;
    _progress->setHidden(!moving);
    _progress->setDoubleValue(_request ? _request->progress() : 0);
    _fileTable->reloadData();
}

void FileTransferWindowController::fileTransferStateChanged(
    const std::shared_ptr<FileTransferRequest>& /*request*/) {
    visualUpdate();
}

void FileTransferWindowController::totalProgressUpdated(
    const std::shared_ptr<FileTransferRequest>& /*request*/) {
    visualUpdate();
}

// This action and the ones below do nothing once the window has closed and the request is dropped.
void FileTransferWindowController::decline(platform::Object* /*sender*/) {
    if (_request)
        _request->decline();
}

void FileTransferWindowController::cancel(platform::Object* /*sender*/) {
    if (_request)
        _request->cancel();
}

void FileTransferWindowController::open(platform::Object* /*sender*/) {
    // Does nothing until a saved path is known.
    if (!_savedPath.empty())
        OrvantaExtensions::openInFinder(_savedPath);
}

void FileTransferWindowController::closeWindow(platform::Object* /*sender*/) {
    _window->close();
}

bool FileTransferWindowController::windowShouldClose(platform::Window& /*sender*/) {
    // The state is read before the sheet goes up, so the answer acts on the state the user was
    // asked about.
    const int state = _request ? _request->state() : 0;
    // With no request, or one that is not active, there is nothing to lose and the window closes
    // at once.
    if (!_request || !_request->isActive())
        return true;
    // The sheet's handler holds the controller weakly, so an answer that comes after the
    // controller is destroyed is ignored.
    std::weak_ptr<FileTransferWindowController> weak = weak_from_this();
    OrvantaExtensions::sheetYesNo(
        _window.get(),
        [weak, state](platform::Alert&, int returnCode) {
            auto self = weak.lock();
            if (!self || returnCode != platform::AlertFirstButtonReturn)
                return;
            if (self->_request) {
                // A transfer still waiting for the user is declined; one under way is cancelled.
                if (state == FileTransferRequest::stateWaitingForUser)
                    self->_request->decline();
                else
                    self->_request->cancel();
            }
            // The sheet leaves first; then the window goes.
            platform::RunLoop::main().performAfterDelay(0, [weak] {
                if (auto controller = weak.lock())
                    controller->_window->close();
            });
        },
        QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
        QXLS("msg.opt.dialog.message.file_transfer_in_progress",
             "File transfer in progress. Do you want to cancel it now?"),
        platform::AlertStyle::Warning);
    // The window stays until the user answers; a yes closes it from the handler.
    return false;
}

void FileTransferWindowController::windowWillClose(platform::Window& /*window*/) {
    // Closing can reach here more than once, and only the first pass reports the end.
    if (_closed)
        return;
    _closed = true;
    // A pending close sheet is ended with the second button's return, which its handler ignores.
    if (auto* sheet = _window->attachedSheet())
        platform::WindowServer::shared().endSheet(*sheet, platform::AlertSecondButtonReturn);
    auto request = _request;
    if (request) {
        // The request is copied first so it stays alive for the hub call and the delegate removal,
        // after which _request is cleared.
        hub::fileTransferCompleted(request);
        request->removeDelegate(this);
    }
    _request.reset();
}

long FileTransferWindowController::numberOfRowsInTableView(platform::TableView& /*tableView*/) {
    // No request means an empty table.
    return _request ? static_cast<long>(_request->items().size()) : 0;
}

platform::Value FileTransferWindowController::tableViewObjectValueForTableColumn(
    platform::TableView& /*tableView*/, platform::TableColumn* column, long row) {
    // A row out of range or a missing column gives an empty value.
    if (!_request || !column || row < 0 || row >= static_cast<long>(_request->items().size()))
        return {};
    const auto& item = _request->items()[static_cast<std::size_t>(row)];
    // The size column shows sizeText; any other column shows the escaped name from shownName.
    if (column->identifier() == "size")
        return platform::Value(sizeText(item.size));
    return platform::Value(shownName(item.name));
}

const ActionTable<FileTransferWindowController>& FileTransferWindowController::actions() {
    // Maps the action names the buttons were built with to member functions, so each name here
    // must match the one used in buildWindow.
    static const ActionTable<FileTransferWindowController> table{
        {"save:", &FileTransferWindowController::save},
        {"decline:", &FileTransferWindowController::decline},
        {"cancel:", &FileTransferWindowController::cancel},
        {"open:", &FileTransferWindowController::open},
        {"closeWindow:", &FileTransferWindowController::closeWindow},
    };
    return table;
}
