/*
 * Runs the Invite Friends window, a collection window whose four pages (invite, sending, failed,
 * sent) are swapped by name. An invite service model owns the invitees and the sending state, and
 * this controller is its delegate. Each invitee the model adds gets a row of name and e-mail
 * fields, which grows the invite page and the window. Each change of visual state or status
 * message swaps to the matching page. Sending validates the trimmed addresses, copies the fields
 * into the invitee models and hands the message to the model. One shared controller exists at a
 * time; close tears down the model and lets go of the shared reference only after the current run
 * loop pass.
 */
#include "app/hosted/ConnectInviteFriendsWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Hub.h"
#include "app/hosted/HostedServiceHTTPTransport.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/ButtonExtensions.h"
#include "support/Localization.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXContentView.h"
#include "widgets/QXScalableButton.h"

#include <algorithm>

using platform::Rect;

namespace {

// Width of the window, of every page and of each row.
constexpr double kWidth = 460;
// The invite page without rows: the title and column heads above them, the invitation text,
// the error line and the buttons below.
constexpr double kTop = 70, kBottom = 210;
// Column positions shared by the heads and the row fields, so each field sits under its head. The
// name column spans 20..190 and the e-mail column 200..440, leaving 20 on each side of 460.
constexpr double kNameX = 20, kNameWidth = 170, kEmailX = 200, kEmailWidth = 240;

// Holds the single controller. Empty until first requested and again after close or release.
std::shared_ptr<ConnectInviteFriendsWindowController>& sharedInstance() {
    static std::shared_ptr<ConnectInviteFriendsWindowController> controller;
    return controller;
}

// A white, wrapping label added to the page. Callers keep the result only when they change it
// later.
std::shared_ptr<platform::TextField> label(platform::View& page, const Rect& frame,
                                           std::string text, double size = 12) {
    auto field = platform::TextField::labelWithString(std::move(text), frame,
                                                      platform::Font::systemFontOfSize(size));
    field->setTextColor(platform::Color::whiteColor()); // on the skin's dark gradient
    field->cell()->setWraps(true);
    page.addSubview(field);
    return field;
}

// Not added to any view; the caller places it.
std::shared_ptr<platform::TextField> editable(const Rect& frame) {
    auto field = std::make_shared<platform::TextField>(frame);
    field->setEditable(true);
    field->setSelectable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    return field;
}

std::shared_ptr<QXScalableButton> button(platform::View& page, const Rect& frame, std::string text,
                                         std::string action, platform::ActionTarget* target) {
    auto made = std::make_shared<QXScalableButton>(frame);
    made->setTitle(std::move(text));
    made->setAction(std::move(action));
    made->setTarget(target);
    OrvantaExtensions::setTextColor(*made, platform::Color::blackColor());
    page.addSubview(made);
    return made;
}

// The page's minimum size starts at its height. addRow raises it as rows are added.
std::shared_ptr<QXContentView> page(double height) {
    auto made = platform::make<QXContentView>(Rect(0, 0, kWidth, height));
    made->setMinimumSize({kWidth, height});
    return made;
}

// Gives an empty string for a null field, so callers need no check.
std::string trimmed(const platform::TextField* field) {
    return field ? platform::trimmedWhitespace(field->stringValue()) : std::string();
}

} // namespace

// A row.

ConnectInviteFriendDetailsController::ConnectInviteFriendDetailsController(
    std::shared_ptr<OVConnectServiceInviteeModel> model, double width)
    : _view(std::make_shared<platform::View>(Rect(0, 0, width, kHeight))),
      _nameTextField(editable(Rect(kNameX, 4, kNameWidth, 24))),
      _emailTextField(editable(Rect(kEmailX, 4, kEmailWidth, 24))), _model(std::move(model)) {
    // Both fields sit at y=4 in the row, and refresh shows the model's current values at once.
    _nameTextField->setPlaceholderString(QXLS("msg.connect.invite.name", "Name"));
    _emailTextField->setPlaceholderString(QXLS("msg.connect.invite.email", "E-mail address"));
    _view->addSubview(_nameTextField);
    _view->addSubview(_emailTextField);
    refresh();
}

ConnectInviteFriendDetailsController::~ConnectInviteFriendDetailsController() = default;

void ConnectInviteFriendDetailsController::refresh() {
    // Overwrites the fields from the model, dropping anything typed and not yet read back.
    // readRows goes the other way.
    _nameTextField->setStringValue(_model->name());
    _emailTextField->setStringValue(_model->email());
}

// The window.

void ConnectInviteFriendsWindowController::releaseSharedInviteWindowController() {
    // Drops the shared reference only. The window is ordered out by the destructor once the last
    // reference goes.
    sharedInstance().reset();
}

ConnectInviteFriendsWindowController&
ConnectInviteFriendsWindowController::sharedInviteWindowController() {
    auto& shared = sharedInstance();
    // Created lazily. A controller that has closed is no longer shared, so the next request builds
    // a fresh one.
    if (!shared)
        shared = std::make_shared<ConnectInviteFriendsWindowController>();
    return *shared;
}

bool ConnectInviteFriendsWindowController::sharedInviteWindowControllerExists() {
    return sharedInstance() != nullptr;
}

ConnectInviteFriendsWindowController::ConnectInviteFriendsWindowController() {
    HostedServiceHTTPTransport::install();
    _collectionWindow = platform::make<QXCollectionWindow>(
        Rect(0, 0, kWidth, kTop + kBottom), platform::TitledWindowMask | platform::ClosableWindowMask);
    // Closing only hides the window, which stays owned by this controller.
    _collectionWindow->setReleasedWhenClosed(false);
    _collectionWindow->setTitle(QXLS("msg.connect.invite.windowTitle", "Invite Friends"));
    buildPages();
    // These names are the ones swapWithName uses throughout, for example "failed" after a failed
    // send.
    for (const auto& [view, name] :
         {std::pair{_inviteView, "invite"}, std::pair{_sendingView, "sending"},
          std::pair{_failedView, "failed"}, std::pair{_sentView, "sent"}})
        _collectionWindow->addView(view, name);
    if (hub::exists()) {
        // Applies the brand's BaseWindow skin minus its Margin entry. The step is skipped when the
        // hub does not exist.
        platform::Value skin = hub::brand()["BaseWindow"];
        skin.removeObjectForKey("Margin");
        _collectionWindow->setSkinFromBrandSection(skin, false);
    }
    _collectionWindow->swapViewWithName("invite");
    // Closing from the title bar runs the same teardown as the Close button.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::WindowWillCloseNotification, _collectionWindow.get(),
        [this](const platform::Notification&) { close(); });
    // The model comes after the pages because its invitee callbacks build rows onto _inviteView
    // under _number.
    _inviteServiceModel = OVConnectInviteServiceModel::create();
    _inviteServiceModel->setDelegate(this);
    _inviteMessage->setString(QXLS(
        "msg.connect.invite.message",
        "Download the ${PRODUCT_NAME} softphone and sign up to Corvane so you can chat and make voice and "
        "video calls using the ${PRODUCT_NAME} softphone anywhere in Canada and the United States. "
        "Register now, it's completely free!"));
    // Asks the model for the first invitee. Its row is built when the model reports it through
    // ovmdConnectInvitesCollectionAdded.
    inviteMore(nullptr);
}

ConnectInviteFriendsWindowController::~ConnectInviteFriendsWindowController() {
    // Stops all callbacks into this object before hiding the window.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_inviteServiceModel)
        _inviteServiceModel->removeDelegate(this);
    if (_collectionWindow)
        _collectionWindow->orderOut(nullptr);
}

void ConnectInviteFriendsWindowController::buildPages() {
    // Built at its empty height, with y measured up from the bottom. The title sits at top-36 and
    // the heads at top-64. addRow later shifts these up as rows are added.
    _inviteView = page(kTop + kBottom);
    auto& v = *_inviteView;
    const double top = kTop + kBottom;
    _topViews.push_back(label(v, Rect(20, top - 36, kWidth - 40, 24),
                              QXLS("msg.connect.invite.title", "Invite your friends to Corvane"),
                              15));
    _name = label(v, Rect(kNameX, top - 64, kNameWidth, 20), QXLS("msg.connect.invite.nameHead", "Name"));
    _number = label(v, Rect(kEmailX, top - 64, kEmailWidth, 20),
                    QXLS("msg.connect.invite.emailHead", "E-mail address"));
    _topViews.push_back(_name);
    _topViews.push_back(_number);
    _inviteMoreButton = button(v, Rect(20, kBottom - 40, 150, 28),
                               QXLS("msg.connect.invite.more", "Invite More"), "inviteMore:", this);
    label(v, Rect(20, kBottom - 64, kWidth - 40, 20),
          QXLS("msg.connect.invite.messageLabel", "Invitation:"));
    // The message box spans y 78..142, between the error line at 48 and the "Invitation:" label at
    // kBottom-64 = 146.
    auto scroll = std::make_shared<platform::ScrollView>(Rect(20, 78, kWidth - 40, kBottom - 146));
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(platform::BorderType::BezelBorder);
    // Clear of the scroller.
    _inviteMessage = std::make_shared<platform::TextView>(Rect(0, 0, kWidth - 60, kBottom - 146));
    _inviteMessage->setEditable(true);
    scroll->setDocumentView(_inviteMessage);
    v.addSubview(scroll);
    _errorMessage = label(v, Rect(20, 48, kWidth - 40, 28), "");
    _errorMessage->setTextColor(platform::Color(1.0, 0.8, 0.3, 1.0));
    _sendInviteButton = button(v, Rect(kWidth - 130, 12, 110, 30),
                               QXLS("msg.connect.invite.send", "Send"), "sendInvites:", this);
    // Return presses Send.
    _sendInviteButton->setKeyEquivalent("\r");

    _sendingView = page(160);
    label(*_sendingView, Rect(20, 70, kWidth - 40, 24),
          QXLS("msg.connect.invite.sending", "Sending your invitations..."), 14);
    _sentView = page(160);
    label(*_sentView, Rect(20, 80, kWidth - 40, 40),
          QXLS("msg.connect.invite.sent", "Your invitations have been sent."), 14);
    // performClose: is bound to close in the action table.
    button(*_sentView, Rect(kWidth - 130, 12, 110, 30), QXLS("msg.connect.close", "Close"),
           "performClose:", this);
    _failedView = page(180);
    label(*_failedView, Rect(20, 130, kWidth - 40, 24),
          QXLS("msg.connect.invite.failed", "Your invitations could not be sent."), 14);
    _failedMessage = label(*_failedView, Rect(20, 60, kWidth - 40, 64), "");
    // Back lets the model return to editing and shows the invite page again.
    button(*_failedView, Rect(kWidth - 130, 12, 110, 30), QXLS("msg.connect.invite.back", "Back"),
           "showInvitees:", this);
}

platform::Window* ConnectInviteFriendsWindowController::window() const {
    return _collectionWindow.get();
}

std::string ConnectInviteFriendsWindowController::currentPageName() const {
    return _collectionWindow->currentViewName();
}

void ConnectInviteFriendsWindowController::showWindow(platform::Object* /*sender*/) {
    // Centered only when not yet visible, so an open window keeps its position.
    if (!_collectionWindow->isVisible())
        _collectionWindow->center();
    _collectionWindow->makeKeyAndOrderFront(nullptr);
}

// A row below the last one (below the column heads for the first); the page and the window
// grow by its height, the rows and heads staying at the top.
void ConnectInviteFriendsWindowController::addRow(
    const std::shared_ptr<OVConnectServiceInviteeModel>& invitee) {
    auto row = std::make_shared<ConnectInviteFriendDetailsController>(invitee, kWidth);
    const double height = ConnectInviteFriendDetailsController::kHeight;
    // For example, with an empty page of kTop+kBottom = 280 and a row height h, the first row
    // makes the minimum 280+h.
    auto size = _inviteView->frame().size;
    size.height += height;
    _inviteView->setMinimumSize(size);
    // A page on show grows with its window (below); sized here as well, it grew twice and
    // came back a row too tall from the next page.
    const bool shown = _collectionWindow->currentViewName() == "invite";
    if (!shown)
        _inviteView->setFrameSize(size);
    // Origins grow upward, so raising the heads, title and existing rows by the row height keeps
    // them at the top and opens the new space below them.
    for (const auto& view : _topViews) {
        auto origin = view->frame().origin;
        view->setFrameOrigin({origin.x, origin.y + height});
    }
    for (const auto& other : _friendDetailsViewControllers) {
        auto origin = other->view()->frame().origin;
        other->view()->setFrameOrigin({origin.x, origin.y + height});
    }
    // Placed right under the last row, or under the heads for the first. The origins are read
    // after the shift above, so the gap stays exactly one row.
    const platform::View& above = _friendDetailsViewControllers.empty()
                                      ? static_cast<const platform::View&>(*_number)
                                      : *_friendDetailsViewControllers.back()->view();
    row->view()->setFrameOrigin({0, above.frame().minY() - height});
    _inviteView->addSubview(row->view());
    _friendDetailsViewControllers.push_back(row);
    if (shown) {
        // The window grows only while the invite page shows, and the page grows with it.
        Rect frame = _collectionWindow->frame();
        frame.size.height += height;
        _collectionWindow->setFrame(frame, true);
    }
    _inviteView->setNeedsDisplay(true);
}

void ConnectInviteFriendsWindowController::readRows() {
    // Copies each row's trimmed fields into its invitee model, which is what the model sends.
    for (const auto& row : _friendDetailsViewControllers) {
        row->model()->setName(trimmed(row->nameTextField()));
        row->model()->setEmail(trimmed(row->emailTextField()));
    }
}

// Reads the fields directly, trimmed, without touching the models.
std::vector<std::pair<std::string, std::string>> ConnectInviteFriendsWindowController::invitees() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row : _friendDetailsViewControllers)
        out.emplace_back(trimmed(row->nameTextField()), trimmed(row->emailTextField()));
    return out;
}

void ConnectInviteFriendsWindowController::configureCollecting() {
    // Invite More stays enabled only while the model accepts another invitee and there are fewer
    // than kMaximumRows rows.
    _inviteMoreButton->setEnabled(_inviteServiceModel && _inviteServiceModel->canAddInvitee() &&
                                  _friendDetailsViewControllers.size() < kMaximumRows);
}

void ConnectInviteFriendsWindowController::invite(const std::string& name,
                                                  const std::string& email) {
    // Ending any edit in progress and reading the rows first makes the models hold exactly what
    // the fields show before they are compared.
    _collectionWindow->makeFirstResponder(nullptr);
    readRows();
    // An identical name and e-mail pair already listed makes this a no-op.
    for (const auto& row : _friendDetailsViewControllers)
        if (row->model()->name() == name && row->model()->email() == email)
            return;
    std::shared_ptr<OVConnectServiceInviteeModel> taken;
    // Reuses the first row whose name and e-mail are both empty before asking for a new invitee.
    for (const auto& row : _friendDetailsViewControllers)
        if (row->model()->name().empty() && row->model()->email().empty()) {
            taken = row->model();
            break;
        }
    if (!taken && _inviteServiceModel && _inviteServiceModel->canAddInvitee() &&
        _friendDetailsViewControllers.size() < kMaximumRows) {
        _inviteServiceModel->addInvitee();
        // The model's last invitee is taken to be the one just added.
        if (!_inviteServiceModel->invitees().empty())
            taken = _inviteServiceModel->invitees().back();
    }
    if (!taken)
        return;
    // Empty arguments leave the row's existing value, so a call with only an e-mail keeps any
    // typed name.
    if (!name.empty())
        taken->setName(name);
    if (!email.empty())
        taken->setEmail(email);
    for (const auto& row : _friendDetailsViewControllers)
        if (row->model() == taken)
            row->refresh();
}

namespace {

// ASCII only, independent of the locale that isalnum would consult.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Dot-separated runs, none empty, each of which `valid` accepts.
template <class Valid> bool dottedRuns(std::string_view text, Valid valid) {
    // For example, "a.b" yields runs "a" and "b" and passes, while "a..b", ".a" and "a." fail on
    // an empty run.
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view run =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (run.empty() || !valid(run))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

// One pass over the text, no backtracking: a local part of dot-separated runs of letters,
// digits and !#$%&'*+/=?^_`{|}~-, an at sign, then at least two dot-separated domain labels of
// letters, digits and inner hyphens.
bool ConnectInviteFriendsWindowController::isValidEmail(std::string_view email) {
    // The length limit is checked before any scanning.
    if (email.size() > kMaximumEmailLength)
        return false;
    const std::size_t at = email.find('@');
    if (at == std::string_view::npos)
        return false;
    const std::string_view local = email.substr(0, at);
    const std::string_view domain = email.substr(at + 1);
    static constexpr std::string_view symbols = "!#$%&'*+/=?^_`{|}~-";
    const bool localOK = dottedRuns(local, [](std::string_view run) {
        for (char c : run)
            if (!isAsciiAlnum(c) && symbols.find(c) == std::string_view::npos)
                return false;
        return true;
    });
    // A domain needs a dot, so "a@localhost" fails. dottedRuns rejects empty runs before calling
    // the label check, so front and back always have a character.
    if (!localOK || domain.find('.') == std::string_view::npos)
        return false;
    return dottedRuns(domain, [](std::string_view label) {
        // A label must start and end with a letter or digit: "mail-1" passes, "-mail" and "mail-"
        // fail.
        if (!isAsciiAlnum(label.front()) || !isAsciiAlnum(label.back()))
            return false;
        for (char c : label)
            if (!isAsciiAlnum(c) && c != '-')
                return false;
        return true;
    });
}

// The addresses are checked as they will be sent: trimmed.
std::optional<std::string> ConnectInviteFriendsWindowController::validate() {
    bool any = false;
    // Only e-mails are checked, so a row with just a name counts as blank. The first bad row gets
    // focus and its message is returned; nullopt means every non-blank address passed.
    for (const auto& row : _friendDetailsViewControllers) {
        const std::string email = trimmed(row->emailTextField());
        if (email.empty())
            continue;
        any = true;
        // The message reports both numbers, for example the limit and an address five characters
        // over it.
        if (email.size() > kMaximumEmailLength) {
            _collectionWindow->makeFirstResponder(row->emailTextField());
            return platform::formatString(
                QXLS("msg.connect.validation.email_too_long",
                     "An e-mail address has at most %d characters; this one has %d. Please "
                     "re-enter it."),
                static_cast<int>(kMaximumEmailLength), static_cast<int>(email.size()));
        }
        if (!isValidEmail(email)) {
            _collectionWindow->makeFirstResponder(row->emailTextField());
            // The address is shown before the localized message.
            return platform::formatString(
                "%@ : %@", email,
                QXLS("msg.connect.validation.email_invalid",
                     "Email format invalid, please re-enter."));
        }
    }
    // Rows that are all blank give the "at least one" message.
    if (!any)
        return QXLS("msg.connect.validation.atLeastOneInfo",
                    "Please enter at least one complete contact info before sending.");
    return std::nullopt;
}

void ConnectInviteFriendsWindowController::sendInvites(platform::Object* /*sender*/) {
    // After close the model is gone and Send does nothing.
    if (!_inviteServiceModel)
        return;
    _collectionWindow->makeFirstResponder(nullptr);
    // Ending the edit commits text still being typed, and clearing the line removes any earlier
    // error before validation runs again.
    _errorMessage->setStringValue("");
    if (auto error = validate()) {
        _errorMessage->setStringValue(*error);
        return;
    }
    // The models are updated only once validation passes. The model then reports its state changes
    // back through ovmdConnectInvitePropertyChanged.
    readRows();
    _inviteServiceModel->setInviteMessage(_inviteMessage->string());
    _inviteServiceModel->sendInvite();
}

void ConnectInviteFriendsWindowController::inviteMore(platform::Object* /*sender*/) {
    // Only the row cap is checked here. The row appears when the model reports the new invitee.
    if (_inviteServiceModel && _friendDetailsViewControllers.size() < kMaximumRows)
        _inviteServiceModel->addInvitee();
}

void ConnectInviteFriendsWindowController::showInvitees(platform::Object* /*sender*/) {
    // The model returns to editing before the page is swapped and Invite More is re-enabled as
    // allowed.
    if (_inviteServiceModel)
        _inviteServiceModel->editInvitees();
    _collectionWindow->swapViewWithName("invite");
    configureCollecting();
}

void ConnectInviteFriendsWindowController::updateVisuals() {
    using M = OVConnectInviteServiceModel;
    // An unknown state leaves the current page. A success while the window is hidden closes the
    // controller instead of showing the sent page, and a failure brings a hidden window back to
    // the front.
    const std::string state = _inviteServiceModel->getVisualStateName();
    if (state == M::collectingDataVisualState) {
        configureCollecting();
        _collectionWindow->swapViewWithName("invite");
    } else if (state == M::sendingInviteVisualState) {
        _collectionWindow->swapViewWithName("sending");
    } else if (state == M::sendInviteSuccessfulVisualState) {
        if (!_collectionWindow->isVisible()) {
            close();
            return;
        }
        _collectionWindow->swapViewWithName("sent");
    } else if (state == M::sendInviteFailureVisualState) {
        _failedMessage->setStringValue(_inviteServiceModel->statusMessage());
        if (!_collectionWindow->isVisible())
            _collectionWindow->orderFront(nullptr);
        _collectionWindow->swapViewWithName("failed");
    }
}

void ConnectInviteFriendsWindowController::ovmdConnectInvitePropertyChanged(
    const std::string& name) {
    // Other property changes do not redraw.
    if (name == "VisualStateName" || name == "StatusMessage")
        updateVisuals();
}

void ConnectInviteFriendsWindowController::ovmdConnectSetupFocusRequested(const std::string&) {
    // Clearing the first responder ends any field edit.
    _collectionWindow->makeFirstResponder(nullptr);
}

void ConnectInviteFriendsWindowController::ovmdConnectInvitesCollectionAdded(
    const std::vector<std::shared_ptr<OVConnectServiceInviteeModel>>& invitees) {
    // One row per invitee, then Invite More is enabled or disabled for the new count.
    for (const auto& invitee : invitees)
        addRow(invitee);
    configureCollecting();
}

void ConnectInviteFriendsWindowController::ovmdConnectInviteesCollectionRemoved() {
    configureCollecting();
}

// Forgets the shared controller (it goes on the next pass), the rows and the model.
void ConnectInviteFriendsWindowController::close() {
    // Later calls return at once, whether from the title-bar notification, the Close button or a
    // success while hidden.
    if (_closed)
        return;
    _closed = true;
    // Moving the shared pointer empties the shared slot, so sharedInviteWindowControllerExists
    // turns false. The local copy keeps this object alive through the rest of the method even when
    // it held the last reference.
    auto self = sharedInstance().get() == this ? std::move(sharedInstance()) : nullptr;
    if (_inviteServiceModel) {
        _inviteServiceModel->removeDelegate(this);
        // Cancels any send in progress and drops the model, so no further state callbacks arrive.
        _inviteServiceModel->cancel();
        _inviteServiceModel.reset();
    }
    _collectionWindow->orderOut(nullptr);
    // The empty block owns the last reference, so the controller is destroyed on a later run loop
    // pass rather than inside its own method or notification callback.
    if (self)
        platform::RunLoop::main().performInModes([self] {}, platform::commonModes());
}

const ActionTable<ConnectInviteFriendsWindowController>&
ConnectInviteFriendsWindowController::actions() {
    // The action table binds each button's selector to its handler. performClose: maps to close,
    // so the sent page's Close button runs the same teardown as the title bar.
    static const ActionTable<ConnectInviteFriendsWindowController> table{
        {"sendInvites:", &ConnectInviteFriendsWindowController::sendInvites},
        {"inviteMore:", &ConnectInviteFriendsWindowController::inviteMore},
        {"showInvitees:", &ConnectInviteFriendsWindowController::showInvitees},
        {"performClose:", &ConnectInviteFriendsWindowController::close},
    };
    return table;
}
