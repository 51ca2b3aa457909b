/*
 * Shows the people of an address book in a table with a check box each, turns the checked ones
 * into contact records and hands them to the hub's import. Only one window runs at a time.
 * current() keeps the controller alive and running() marks it open, so initWithParams brings an
 * open window forward instead of making a second one. showAddressBook fills _people and the
 * parallel _select flags. The table data source and Select All edit those flags, and Import reads
 * them, builds records through recordForPerson and closes the window once the hub takes them.
 */
#include "app/contacts/ContactImportWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/LogoView.h"
#include "app/base/SkinnedWindow.h"
#include "engine/AccountService.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

#include <algorithm>

namespace {

// User-defaults key holding the folder last picked with Choose Folder; chosenFolder reads it so
// the next window opens on that folder.
constexpr std::string_view kChosenFolderKey = "contactImport.addressBookFolder";

// Holds the one open controller. The window's close callback and the folder panel's handler
// capture only a raw this, so this shared pointer is what keeps the controller alive while the
// window is up.
std::shared_ptr<ContactImportWindowController>& current() {
    static std::shared_ptr<ContactImportWindowController> controller;
    return controller;
}

// Set in initWithParams and cleared in windowClosed; isMacAddressBookImportRunning reports it.
bool& running() {
    static bool flag = false;
    return flag;
}

// Fills each "%@" in turn with the next value; extra values are dropped and extra markers are left
// as they are. Example: ("a %@ b %@", {"x"}) gives "a x b %@".
std::string formatted(std::string format, std::initializer_list<std::string> values) {
    for (const auto& value : values) {
        if (const auto at = format.find("%@"); at != std::string::npos) {
            format.replace(at, 2, value);
        }
    }
    return format;
}

// The contact field a phone number of that label goes to.
std::string_view fieldForPhoneLabel(std::string_view label, bool pager) {
    if (label == platform::AddressBookHomeLabel)
        return OVField::fieldHomeNum;
    if (label == platform::AddressBookWorkLabel)
        return OVField::fieldWorkNum;
    if (label == platform::AddressBookMobileLabel)
        return OVField::fieldMobileNum;
    if (label == platform::AddressBookHomeFaxLabel || label == platform::AddressBookWorkFaxLabel)
        return OVField::fieldFaxNum;
    // Pager numbers get their own field only when the pager feature is on; otherwise they fall
    // through to the other-address field.
    if (label == platform::AddressBookPagerLabel && pager)
        return OVField::fieldPagerNum;
    if (label == platform::AddressBookSoftphoneLabel)
        return OVField::fieldSoftphone;
    if (label == platform::AddressBookJidLabel)
        return OVField::fieldJidAddr;
    // Any label not listed, including a custom one, goes to the other-address field.
    return OVField::fieldOtherAddress;
}

// Whether the signed-in user's engine holds the personal address book's account, the
// account the book's records are kept on.
bool personalAddressBookAccount(const PhoneService& phone) {
    // False both when the phone has no account service and when it has no such account.
    const auto accounts = phone.getAccountService();
    return accounts && accounts->sopiPabGabAccount();
}

} // namespace

// Opening and closing.

std::shared_ptr<ContactImportWindowController>
ContactImportWindowController::initWithParams(bool eraseExistingContacts, long presenceOption,
                                              std::unique_ptr<platform::AddressBook> book) {
    // A second request while a window is open only brings that window to the front and returns
    // null; callers get a controller only for a new window.
    if (running() && current()) {
        if (platform::Window* window = current()->window()) {
            window->makeKeyAndOrderFront(nullptr);
        }
        return nullptr;
    }
    if (!book) {
        // Without a given book, the system book is opened with the folder saved by an earlier
        // Choose Folder, if there is one.
        book = platform::AddressBook::system(chosenFolder());
    }
    auto controller = std::make_shared<ContactImportWindowController>(
        eraseExistingContacts, presenceOption, std::move(book));
    // The window is one of its own: the sheets open elsewhere (an account half filled in
    // Preferences) stay with what the user typed in them.
    running() = true;
    controller->window()->makeKeyAndOrderFront(nullptr);
    // Stored last; this is the reference that keeps the controller alive once the caller drops its
    // own copy.
    current() = controller;
    return controller;
}

ContactImportWindowController* ContactImportWindowController::instance() {
    return current().get();
}

bool ContactImportWindowController::isMacAddressBookImportRunning() {
    return running();
}

void ContactImportWindowController::install() {
    // Registers the hub's import request; an empty location leaves the book to initWithParams's
    // default.
    hub::setAddressBookImport([](bool replace, long presenceOption, const std::string& location) {
        // A folder (or file) of vCards typed into the import sheet is the book to read.
        initWithParams(replace, presenceOption,
                       location.empty() ? nullptr : platform::AddressBook::vCardFolder(location));
    });
}

std::optional<std::filesystem::path> ContactImportWindowController::chosenFolder() {
    auto folder = platform::UserDefaults::standardUserDefaults().stringForKey(kChosenFolderKey);
    // An absent stored string and an empty one both mean no folder.
    if (!folder || folder->empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(*folder);
}

void ContactImportWindowController::setChosenFolder(const std::filesystem::path& folder) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // An empty path removes the key, so chosenFolder then gives none.
    if (folder.empty()) {
        defaults.removeObjectForKey(kChosenFolderKey);
    } else {
        defaults.setString(kChosenFolderKey, folder.string());
    }
}

ContactImportWindowController::ContactImportWindowController(
    bool eraseExistingContacts, long presenceOption, std::unique_ptr<platform::AddressBook> book)
    : _eraseExistingContacts(eraseExistingContacts), _presenceOption(presenceOption) {
    // The window is built before the book is shown because showAddressBook writes into its fields
    // and table; a null book leaves an empty list with Import disabled.
    buildWindow();
    if (book) {
        showAddressBook(*book);
    }
}

void ContactImportWindowController::showAddressBook(const platform::AddressBook& book) {
    // Replaces the list outright. The book's overall failure, if any, is put first among the
    // skipped entries, and each skipped entry is logged and added to the text.
    _source = book.location();
    auto contents = book.people();
    _people = std::move(contents.people);
    // _select runs parallel to _people, one flag per table row, and every person starts checked.
    _select.assign(_people.size(), true);
    _skipped = std::move(contents.skipped);
    if (contents.failure) {
        _skipped.insert(_skipped.begin(), *contents.failure);
    }
    std::string text = QXLS("msg.import.addressbook.skipped", "Left out (cannot be read):");
    for (const auto& entry : _skipped) {
        platform::Logf("Contacts: left out of the address-book import: %@", entry);
        text += "\n" + entry;
    }
    _skippedTextField->setStringValue(text);
    _skippedTextField->setHidden(_skipped.empty());
    _captionTextField->setStringValue(
        formatted(QXLS("msg.import.addressbook.caption", "Choose the people to import from %@:"),
                  {shownFolder(book.location())}));
    _captionTextField->setToolTip(book.location());
    // Select All starts on when everyone is checked, and off for an empty list.
    _selectAllButton->setState(_people.empty() ? platform::OffState : platform::OnState);
    _contactTableView->reloadData();
    updateImportButton();
}

// The caption's folder: a long one is shown by its last two folders, so that the sentence stays
// whole in its two lines; the caption's tip names it whole.
std::string ContactImportWindowController::shownFolder(const std::string& folder) {
    // Example: "/srv/address-books/exported/team/work/vcards" is 44 characters, so the last '/' is
    // at 37 and the one before at 32, giving "…/work/vcards".
    constexpr std::size_t kLongest = 40;
    if (folder.size() <= kLongest)
        return folder;
    // Searching from size()-2 steps over a trailing slash, so ".../work/vcards/" still keeps
    // "vcards" as its last folder.
    const auto last = folder.find_last_of('/', folder.size() - 2);
    const auto before = last == std::string::npos || last == 0
                            ? std::string::npos
                            : folder.find_last_of('/', last - 1);
    // A path without two separators to cut at, or whose last separator is its first character, is
    // shown whole.
    if (before == std::string::npos)
        return folder;
    return "\u2026" + folder.substr(before);
}

void ContactImportWindowController::chooseFolder() {
    // _folderPanel doubles as the guard against opening a second panel while one is up.
    if (_folderPanel) {
        return;
    }
    _folderPanel = platform::OpenPanel::openPanel();
    _folderPanel->setCanChooseFiles(false);
    _folderPanel->setCanChooseDirectories(true);
    _folderPanel->beginSheetModalForWindow(*_window, [this](int result) {
        // Read before the panel is moved out below.
        const auto chosen = _folderPanel->filename();
        // The panel goes on the next pass, after its own call has returned.
        platform::RunLoop::main().performAfterDelay(0, [panel = std::move(_folderPanel)] {});
        if (result != platform::FileHandlingPanelOKButton || chosen.empty()) {
            return;
        }
        // The choice is saved before it is read, so a later window opens on the same folder;
        // showAddressBook then replaces the list and all checks.
        setChosenFolder(chosen);
        showAddressBook(*platform::AddressBook::vCardFolder(chosen));
    });
}

ContactImportWindowController::~ContactImportWindowController() {
    // Detaches the window's close callback and the table's data source, both of which point at
    // this object, so neither reaches it once it is gone.
    _window->willClose = nullptr;
    _contactTableView->setDataSource(nullptr);
}

platform::Window* ContactImportWindowController::window() const {
    return _window.get();
}

void ContactImportWindowController::buildWindow() {
    constexpr double width = 420, height = 440;
    _window = platform::make<SkinnedWindow>(
        platform::Rect(0, 0, width, height),
        platform::TitledWindowMask | platform::ClosableWindowMask | platform::ResizableWindowMask);
    // The controller owns the window through _window, so closing doesn't free it.
    _window->setReleasedWhenClosed(false);
    // Choose Folder, Cancel and Import side by side, and a few rows of the list above them.
    _window->setContentMinSize({380, 280});
    _window->setTitle(QXLS("msg.import.addressbook.title", "Import from Address Book"));
    // The skinned window is its own delegate and tells its close.
    _window->willClose = [this] { windowClosed(); };
    auto content = std::make_shared<platform::View>(platform::Rect(0, 0, width, height));
    _window->setContentView(content);
    // The brand's logo at the top right, beside the caption.
    _logoView = _window->wearVideoWindowSkin("(16,414,72,18)", true);

    const auto label = [](const platform::Rect& frame) {
        auto field = platform::TextField::labelWithString({}, frame);
        field->setSelectable(true);
        // Long folder names and reasons wrap inside the window instead of running off it.
        field->cell()->setWraps(true);
        // Light on the skin's dark ground.
        field->setTextColor(platform::Color::whiteColor());
        return field;
    };
    // Frames count up from the bottom: the caption's top is 10 points below the window's top, and
    // ViewMinYMargin keeps it there as the window grows.
    _captionTextField = label(platform::Rect(16, height - 46, width - 120, 36));
    _captionTextField->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);

    _selectAllButton =
        std::make_shared<platform::Button>(platform::Rect(16, height - 68, width - 32, 20));
    _selectAllButton->setButtonType(platform::SwitchButton);
    platform::TextAttributes light;
    light.foregroundColor = platform::Color::whiteColor();
    _selectAllButton->setAttributedTitle(platform::AttributedString(
        QXLS("msg.import.addressbook.selectall", "Select All"), light));
    _selectAllButton->setAction("selectAllToggle:");
    _selectAllButton->setTarget(this);
    _selectAllButton->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);

    // The list fills the space between the skipped text and Select All, and it is the only view
    // that grows in height.
    auto scroll =
        std::make_shared<platform::ScrollView>(platform::Rect(16, 106, width - 32, height - 182));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    _contactTableView =
        platform::make<platform::TableView>(platform::Rect(0, 0, width - 34, height - 184));
    // The identifiers "select" and "contact" are what the data-source methods switch on; only the
    // check-box column is editable.
    auto select = std::make_shared<platform::TableColumn>("select");
    select->setWidth(24);
    auto check = std::make_shared<platform::ButtonCell>();
    check->setButtonType(platform::SwitchButton);
    check->setTitle("");
    select->setDataCell(check);
    select->setEditable(true);
    auto contact = std::make_shared<platform::TableColumn>("contact");
    contact->setWidth(width - 64);
    contact->setEditable(false);
    _contactTableView->addTableColumn(select);
    _contactTableView->addTableColumn(contact);
    _contactTableView->setHeaderView(nullptr);
    _contactTableView->setDataSource(this);
    scroll->setDocumentView(_contactTableView);

    // Sits between the list and the buttons and stays hidden until a book leaves something out.
    _skippedTextField = label(platform::Rect(16, 50, width - 32, 52));
    _skippedTextField->setAutoresizingMask(platform::ViewWidthSizable);
    _skippedTextField->setHidden(true);

    _chooseFolderButton = std::make_shared<platform::Button>(platform::Rect(16, 12, 130, 28));
    _chooseFolderButton->setTitle(QXLS("msg.import.addressbook.choosefolder", "Choose Folder..."));
    _chooseFolderButton->setAction("chooseFolder:");
    _chooseFolderButton->setTarget(this);
    _importButton = std::make_shared<platform::Button>(platform::Rect(width - 112, 12, 96, 28));
    _importButton->setTitle(QXLS("msg.import.addressbook.import", "Import"));
    // Return presses Import, and Escape presses Cancel.
    _importButton->setKeyEquivalent("\r");
    _importButton->setAction("Import:");
    _importButton->setTarget(this);
    _importButton->setAutoresizingMask(platform::ViewMinXMargin);
    _cancelButton = std::make_shared<platform::Button>(platform::Rect(width - 216, 12, 96, 28));
    _cancelButton->setTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    _cancelButton->setKeyEquivalent("\x1b");
    _cancelButton->setAction("cancel:");
    _cancelButton->setTarget(this);
    _cancelButton->setAutoresizingMask(platform::ViewMinXMargin);

    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _captionTextField, _selectAllButton, scroll, _skippedTextField, _chooseFolderButton,
             _importButton, _cancelButton}) {
        content->addSubview(view);
    }
    _window->center();
    updateImportButton();
}

void ContactImportWindowController::cancel() {
    _window->close();
}

void ContactImportWindowController::windowClosed() {
    // Runs on every close, whether from Cancel, Import, finish or the close box. It frees the
    // single-window slot and ends a busy-alert sheet that is still attached.
    running() = false;
    if (_busyAlert && _busyAlert->isShowing()) {
        if (platform::Panel* sheet = _busyAlert->window()) {
            platform::Application::sharedApplication().endSheet(*sheet, 0);
        }
    }
    if (current().get() == this) {
        // Released on a later pass: the window is still closing.
        auto self = std::move(current());
        platform::RunLoop::main().performAfterDelay(0, [self] {});
    }
}

void ContactImportWindowController::finish(bool success, int count) {
    // Closes the window, then reports the result with the book's location; Import calls it with
    // failure and zero when nothing can be imported.
    _window->close();
    hub::contactsImported(success, count, _source);
}

// The rows.

std::string ContactImportWindowController::labelForPerson(const platform::AddressBookPerson& p) {
    // Picks the label from the trimmed name parts in order. Full name comes first, with the
    // nickname added when it differs, then the first, last and nickname combinations, then
    // organization. Last is "Not set" with the first phone or email. Example: first "Ann", last
    // "Lee", nickname "Annie" and no full name give "Ann Lee, Annie".
    const std::string first = platform::trimmedWhitespace(p.firstName);
    const std::string last = platform::trimmedWhitespace(p.lastName);
    const std::string nick = platform::trimmedWhitespace(p.nickname);
    const std::string organization = platform::trimmedWhitespace(p.organization);
    if (const std::string full = platform::trimmedWhitespace(p.fullName); !full.empty())
        return nick.empty() || nick == full ? full : full + ", " + nick;
    if (!first.empty() && !last.empty() && !nick.empty())
        return first + " " + last + ", " + nick;
    if (!first.empty() && !nick.empty())
        return first + ", " + nick;
    if (!last.empty() && !nick.empty())
        return last + ", " + nick;
    if (!first.empty() && !last.empty())
        return first + " " + last;
    if (!nick.empty())
        return nick;
    if (!first.empty())
        return first;
    if (!last.empty())
        return last;
    if (!organization.empty())
        return organization;
    const std::string notSet = QXLS("msg.import.addressbook.notset", "Not set");
    if (!p.phones.empty())
        return notSet + " (" + p.phones.front().second + ")";
    if (!p.emails.empty())
        return notSet + " (" + p.emails.front().second + ")";
    return notSet;
}

// Returns no record when the person yields no field at all, for example a card with only an
// organization, so such people are left out of the import without notice.
std::optional<ContactRecord>
ContactImportWindowController::recordForPerson(const platform::AddressBookPerson& p,
                                               const std::string& group, bool pager) {
    ContactRecord record;
    const std::string first = platform::trimmedWhitespace(p.firstName);
    const std::string last = platform::trimmedWhitespace(p.lastName);
    if (!first.empty())
        record.assignField(OVField::fieldFirstName, first);
    if (!last.empty())
        record.assignField(OVField::fieldLastName, last);
    // The name as the user wrote it on the card comes first: "Zhang Wei 张伟" stays so.
    if (const std::string full = platform::trimmedWhitespace(p.fullName); !full.empty())
        record.displayName = full;
    else if (const std::string nick = platform::trimmedWhitespace(p.nickname); !nick.empty())
        record.displayName = nick;
    else if (!first.empty() && !last.empty())
        record.displayName = first + ", " + last;
    else if (!first.empty())
        record.displayName = first;
    else if (!last.empty())
        record.displayName = last;
    else if (!p.nickname.empty())
        record.displayName = p.nickname;
    else if (!p.organization.empty())
        record.displayName = platform::trimmedWhitespace(p.organization);
    // Each phone goes into the field its label maps to, and each email into the email field.
    for (const auto& [label, number] : p.phones)
        record.assignField(fieldForPhoneLabel(label, pager), platform::trimmedWhitespace(number));
    for (const auto& [label, address] : p.emails)
        record.assignField(OVField::fieldEmailAddr, platform::trimmedWhitespace(address));
    if (record.fields.empty())
        return std::nullopt;
    // Every record goes into the single import group passed in.
    record.groups = {group};
    return record;
}

long ContactImportWindowController::numberOfRowsInTableView(platform::TableView&) {
    return static_cast<long>(_people.size());
}

platform::Value ContactImportWindowController::tableViewObjectValueForTableColumn(
    platform::TableView&, platform::TableColumn* column, long row) {
    // Out-of-range rows and unknown columns give an empty value.
    if (!column || row < 0 || row >= static_cast<long>(_people.size())) {
        return {};
    }
    if (column->identifier() == "select") {
        // The check box reads 1 for checked and 0 for not.
        return platform::Value(static_cast<long>(_select[static_cast<std::size_t>(row)] ? 1 : 0));
    }
    if (column->identifier() == "contact") {
        return platform::Value(labelForPerson(_people[static_cast<std::size_t>(row)]));
    }
    return {};
}

bool ContactImportWindowController::tableViewSetObjectValue(platform::TableView&,
                                                            const platform::Value& value,
                                                            platform::TableColumn* column,
                                                            long row) {
    // Only the check-box column is written. Unchecking a row also turns Select All off, but
    // checking every row by hand leaves it off.
    if (column && column->identifier() == "select" && row >= 0 &&
        row < static_cast<long>(_select.size())) {
        const bool on = value.intValue() != 0;
        _select[static_cast<std::size_t>(row)] = on;
        if (!on) {
            _selectAllButton->setState(platform::OffState);
        }
    }
    // Reports success even when nothing was written, and re-evaluates Import either way.
    updateImportButton();
    return true;
}

void ContactImportWindowController::updateImportButton() {
    // Import is enabled only while at least one row is checked.
    _importButton->setEnabled(std::find(_select.begin(), _select.end(), true) != _select.end());
}

void ContactImportWindowController::selectAllToggle() {
    // Sets every row to Select All's new state; with an empty list, Import stays disabled even
    // when turned on.
    const bool on = _selectAllButton->state() == platform::OnState;
    std::fill(_select.begin(), _select.end(), on);
    _importButton->setEnabled(on && !_select.empty());
    _contactTableView->reloadData();
}

// Importing.

void ContactImportWindowController::Import() {
    const auto phone = currentPhone();
    const auto manager = phone ? phone->getContactManager() : nullptr;
    // allow_pab switches to the personal address book. That book needs its account, only people
    // with a softphone number are imported, and each record gets a "Show Availability" field.
    const bool pab = featureOn("allow_pab");
    // Everything the import needs is checked before anything is deleted: a failure leaves
    // the contacts as they are.
    if (!manager || !manager->hasSession()) {
        _window->orderOut(nullptr);
        finish(false, 0);
        return;
    }
    if (pab && !personalAddressBookAccount(*phone)) {
        platform::Log("Contacts: the personal address book has no account; nothing imported");
        _window->orderOut(nullptr);
        finish(false, 0);
        return;
    }
    const std::string group = QXLS("msg.import.defaultGroupName", "Imported Contacts");
    const bool pager = featureOn("contact_method_pager");
    std::vector<ContactRecord> records;
    for (std::size_t i = 0; i < _people.size(); ++i) {
        if (!_select[i]) {
            continue;
        }
        auto record = recordForPerson(_people[i], group, pager);
        if (!record || (pab && !record->field(OVField::fieldSoftphone))) {
            continue;
        }
        if (pab) {
            // A presence option of 1 writes true; any other value writes false.
            record->fields.emplace_back(
                "Show Availability", _presenceOption == 1 ? std::string(OVField::fieldValueTrue)
                                                          : std::string(OVField::fieldValueFalse));
        }
        records.push_back(std::move(*record));
    }
    // The contacts are written as a file's are: a slice of the main loop at a time under the
    // import's progress sheet, whose Cancel keeps nothing of them; its result alert follows.
    if (!hub::importAddressBookRecords(
            std::move(records), _eraseExistingContacts,
            pab ? std::optional<bool>(_presenceOption == 1) : std::nullopt, _source)) {
        // Another import is under way: the window stays, for Import once it has ended.
        platform::Log("Contacts: an import is under way; the address-book import waits");
        // Kept in _busyAlert so windowClosed can end its sheet if the window closes while it is
        // showing.
        _busyAlert = platform::Alert::alert();
        _busyAlert->setMessageText(
            QXLS("msg.import.addressbook.busy.caption", "Contacts Are Being Imported"));
        _busyAlert->setInformativeText(
            QXLS("msg.import.addressbook.busy.message",
                 "Another import is under way. Press Import again once it has ended."));
        _busyAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
        _busyAlert->beginSheetModalForWindow(*_window);
        return;
    }
    // Accepted by the hub, so the window closes and the hub carries the import on.
    _window->close();
}

const ActionTable<ContactImportWindowController>& ContactImportWindowController::actions() {
    // Maps the action names set on the buttons to member functions; respondsToAction and
    // tryToPerform consult only this table.
    static const ActionTable<ContactImportWindowController> table{
        {"selectAllToggle:", &ContactImportWindowController::selectAllToggle},
        {"Import:", &ContactImportWindowController::Import},
        {"cancel:", &ContactImportWindowController::cancel},
        {"chooseFolder:", &ContactImportWindowController::chooseFolder},
    };
    return table;
}

bool ContactImportWindowController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool ContactImportWindowController::tryToPerform(std::string_view action, platform::Object* sender) {
    // The window may close (and this controller go) inside the action.
    auto keep = current();
    return actions().perform(*this, action, sender);
}
