/*
 * Drives the contact import and export sheets for the owner's window. The constructor builds both
 * sheets once, and `importContacts` and `exportContacts` show them again on each call, with a
 * begun flag so that each is attached only once at a time. A Browse button ends its sheet, runs an
 * open panel, and begins the sheet again half a second later. OK hands the chosen format and path
 * to the phone's importer-exporter engine, which answers through the `ovie...` delegate methods;
 * `_importing` and `_exporting` decide whether that answer ends the import progress sheet or
 * reports an export. Every sheet and alert is registered with the `SheetsTracker` against `_owner`
 * while it is on screen and deregistered when it ends.
 */
#include "app/core/ContactImportExportController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/SheetsTracker.h"
#include "app/base/TemporaryLeftovers.h"
#include "app/core/AppController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

namespace {

using Action = void (ContactImportExportController::*)(platform::Object*);

// The pop-up items carry the engine's own format constants as tags, so the selected item's tag is
// passed straight to `doImport` and `doExport` as the format number.
constexpr long kTagCSV = OVContactImporterExporter::formatCSV;
constexpr long kTagVCard = OVContactImporterExporter::formatVCard;
constexpr long kTagAddressBook = OVContactImporterExporter::formatMACADR;
// Seconds between a file panel's completion and `reopenLater` beginning the import or export sheet
// again.
constexpr platform::TimeInterval kReopenDelay = 0.5;

// This is a function-local static, so one callable is shared by every controller. It stays empty
// until `setAddressBookImport` fills it, and `contactImportSheetDidEnd` tests it before calling
// and logs instead when it is empty.
ContactImportExportController::AddressBookImport& addressBookImport() {
    static ContactImportExportController::AddressBookImport import;
    return import;
}

std::shared_ptr<platform::TextField> makeLabel(const platform::Rect& frame, std::string text) {
    return platform::TextField::labelWithString(std::move(text), frame);
}

// The action is given by its string name; the `actions()` table at the end maps each such name to
// a member function.
std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, std::string title,
                                             std::string_view action,
                                             platform::ActionTarget* target) {
    return platform::Button::buttonWithTitle(std::move(title), target, std::string(action), frame);
}

// Each tag is set on `lastItem()` right after its item is added, so items and tags keep the order
// of the list. Selecting index 0 means a freshly built pop-up always has a selected item.
std::shared_ptr<platform::PopUpButton>
makePopUp(const platform::Rect& frame, std::initializer_list<std::pair<const char*, long>> items,
          std::string_view action, platform::ActionTarget* target) {
    auto popUp = platform::make<platform::PopUpButton>(frame);
    for (const auto& [title, tag] : items) {
        popUp->addItemWithTitle(title);
        popUp->lastItem()->setTag(tag);
    }
    popUp->selectItemAtIndex(0);
    popUp->setTarget(target);
    popUp->setAction(std::string(action));
    return popUp;
}

// The panel is not released when closed, so the same sheet can be begun again on every later call.
// The content view is given the panel's full size.
std::shared_ptr<platform::Panel> makeSheet(double width, double height) {
    auto sheet = platform::make<platform::Panel>(platform::Rect{0, 0, width, height},
                                                 platform::TitledWindowMask);
    sheet->setReleasedWhenClosed(false);
    sheet->setContentView(std::make_shared<platform::View>(platform::Rect{0, 0, width, height}));
    return sheet;
}

} // namespace

// Candidates are tried in order: the user's named desktop (created when missing), then
// home/Desktop, then the documents folder, and home as the last resort. The `error_code` overloads
// make filesystem errors count as false instead of throwing.
std::filesystem::path ContactImportExportController::defaultExportFolder() {
    namespace fs = std::filesystem;
    std::error_code code;
    // A desktop the user's folders name is made when it is missing: they say it should be.
    if (auto named = platform::userDirectory("DESKTOP")) {
        // If the folder is neither found nor created, the search falls through to the fixed
        // candidates below.
        if (fs::is_directory(*named, code) || fs::create_directories(*named, code)) {
            return *named;
        }
    }
    for (const auto& folder :
         {platform::homeDirectory() / "Desktop", platform::documentsDirectory()}) {
        if (fs::is_directory(folder, code)) {
            return folder;
        }
    }
    return platform::homeDirectory();
}

// Because the store is static, this replaces the address book import for every controller.
void ContactImportExportController::setAddressBookImport(AddressBookImport import) {
    addressBookImport() = std::move(import);
}

// The sheets are built once, here; the other methods only show, hide and refill them.
ContactImportExportController::ContactImportExportController(AppController& owner) : _owner(owner) {
    buildImportSheet();
    buildExportSheet();
}

// The engine must not call back into this controller once it is destroyed, so the delegate is
// removed first.
ContactImportExportController::~ContactImportExportController() {
    if (_contactImporterExporter) {
        _contactImporterExporter->removeDelegate(this);
    }
    // Whatever is still on screen must not call back into a controller that is gone.
    auto& tracker = SheetsTracker::sharedController();
    // Each sheet is deregistered from the tracker, and the window server ends it only when it is
    // currently attached as a sheet.
    for (const auto& sheet : {_contactImportSheet, _contactExportSheet}) {
        tracker.deRegisterSheet(sheet.get(), &_owner);
        if (sheet->isSheet()) {
            platform::WindowServer::shared().endSheet(*sheet);
        }
    }
    // The content views also hold these controls and can keep them alive, so their targets and
    // delegates are cleared so that no event reaches this object.
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             _importFromPopupButton.get(), _importButton.get(), _importBrowseButton.get(),
             _exportToPopupButton.get(), _exportButton.get(), _exportBrowseButton.get(),
             _importLocationTextField.get(), _exportLocationTextField.get(),
             _exportFileTextField.get()}) {
        control->setTarget(nullptr);
        control->setDelegate(nullptr);
    }
    for (const auto& button : {_importButton, _exportButton}) {
        button->setTarget(nullptr);
    }
}

// The option matrices carry tags that `contactImportSheetDidEnd` reads. For the contact matrix, 1
// means add and 0 means replace. For the presence matrix, 2 means watch those with an address, 1
// means watch all and 0 means watch none.
void ContactImportExportController::buildImportSheet() {
    constexpr double width = 440;
    constexpr double height = 262;
    _contactImportSheet = makeSheet(width, height);
    platform::View* content = _contactImportSheet->contentView();

    content->addSubview(makeLabel({20, 222, 100, 20}, "Import from:"));
    _importFromPopupButton = makePopUp(
        {125, 220, 220, 24},
        {{"CSV file", kTagCSV}, {"vCard file", kTagVCard}, {"Address Book", kTagAddressBook}},
        "chooseImportTypeChange:", this);
    _importContactMenu = _importFromPopupButton->menu();
    content->addSubview(_importFromPopupButton);

    content->addSubview(makeLabel({20, 190, 100, 20}, "File:"));
    _importLocationTextField =
        platform::make<platform::TextField>(platform::Rect{125, 190, 205, 22});
    // As delegate, this controller receives `controlTextDidChange`, which re-enables Import while
    // a path is typed.
    _importLocationTextField->setDelegate(this);
    content->addSubview(_importLocationTextField);
    _importBrowseButton =
        makeButton({338, 188, 82, 24}, "Browse...", "chooseImportLocationFolder:", this);
    content->addSubview(_importBrowseButton);

    // Keeping the present contacts comes first: it is the choice that loses nothing.
    _importContactOptionMatrix =
        platform::make<platform::Matrix>(platform::Rect{125, 136, 295, 42});
    _importContactOptionMatrix->addRadioButton("Add to the existing contacts", 1);
    _importContactOptionMatrix->addRadioButton("Replace the existing contacts", 0);
    content->addSubview(_importContactOptionMatrix);

    _importPresenceOptionBox = platform::make<platform::Box>(platform::Rect{20, 48, 400, 84});
    _importPresenceOptionBox->setTitle("Presence");
    _importPresenceOptionMatrix = platform::make<platform::Matrix>(platform::Rect{0, 0, 380, 64});
    _importPresenceOptionMatrix->addRadioButton("Watch the contacts that have an address", 2);
    _importPresenceOptionMatrix->addRadioButton("Watch every imported contact", 1);
    _importPresenceOptionMatrix->addRadioButton("Watch no imported contact", 0);
    _importPresenceOptionBox->setContentView(_importPresenceOptionMatrix);
    content->addSubview(_importPresenceOptionBox);

    _importButton = makeButton({338, 12, 82, 24}, "Import", "contactImportOK:", this);
    // Return triggers Import and Escape (below) triggers Cancel; both reach the sheet's completion
    // through `endSheet`.
    _importButton->setKeyEquivalent("\r");
    auto cancel = makeButton({246, 12, 82, 24}, "Cancel", "contactImportCancel:", this);
    cancel->setKeyEquivalent("\x1b");
    content->addSubview(cancel);
    content->addSubview(_importButton);
}

// The file name field reports edits both as its delegate and through the `exportTextChanged:`
// action, and both routes keep Export enabled only while a name is present.
void ContactImportExportController::buildExportSheet() {
    constexpr double width = 440;
    constexpr double height = 170;
    _contactExportSheet = makeSheet(width, height);
    platform::View* content = _contactExportSheet->contentView();

    content->addSubview(makeLabel({20, 130, 100, 20}, "Export to:"));
    _exportToPopupButton =
        makePopUp({125, 128, 220, 24}, {{"CSV file", kTagCSV}, {"vCard files", kTagVCard}},
                  "chooseExportTypeChange:", this);
    _exportContactMenu = _exportToPopupButton->menu();
    content->addSubview(_exportToPopupButton);

    content->addSubview(makeLabel({20, 98, 100, 20}, "Folder:"));
    _exportLocationTextField =
        platform::make<platform::TextField>(platform::Rect{125, 98, 205, 22});
    content->addSubview(_exportLocationTextField);
    _exportBrowseButton =
        makeButton({338, 96, 82, 24}, "Browse...", "chooseExportLocationFolder:", this);
    content->addSubview(_exportBrowseButton);

    content->addSubview(makeLabel({20, 66, 100, 20}, "File name:"));
    _exportFileTextField = platform::make<platform::TextField>(platform::Rect{125, 66, 205, 22});
    _exportFileTextField->setDelegate(this);
    _exportFileTextField->setTarget(this);
    _exportFileTextField->setAction("exportTextChanged:");
    content->addSubview(_exportFileTextField);

    _exportButton = makeButton({338, 12, 82, 24}, "Export", "contactExportOK:", this);
    _exportButton->setKeyEquivalent("\r");
    auto cancel = makeButton({246, 12, 82, 24}, "Cancel", "contactExportCancel:", this);
    cancel->setKeyEquivalent("\x1b");
    content->addSubview(cancel);
    content->addSubview(_exportButton);
}

// The owner's main window is preferred and `_sheetWindow` is the fallback. The result may be null,
// and every caller then returns without showing anything.
platform::Window* ContactImportExportController::sheetWindow() const {
    if (MainAppWindow* main = _owner.mainWindow()) {
        return main;
    }
    return _sheetWindow;
}

// Attaching the same engine again does nothing. Otherwise the old engine loses this delegate
// before the new one gains it, so only one engine reports here at a time.
void ContactImportExportController::attachImporterExporter(
    std::shared_ptr<OVContactImporterExporter> importer) {
    if (_contactImporterExporter == importer) {
        return;
    }
    if (_contactImporterExporter) {
        _contactImporterExporter->removeDelegate(this);
    }
    _contactImporterExporter = std::move(importer);
    if (_contactImporterExporter) {
        _contactImporterExporter->setDelegate(this);
    }
}

// The engine is fetched lazily: from the owner's phone service first, else from `currentPhone()`.
// The result stays null when neither exists, and every caller checks for that.
std::shared_ptr<OVContactImporterExporter> ContactImportExportController::importer() {
    if (!_contactImporterExporter) {
        auto phone = _owner.phoneService();
        if (!phone) {
            phone = currentPhone();
        }
        if (phone) {
            attachImporterExporter(phone->getContactImporterExporter());
        }
    }
    return _contactImporterExporter;
}

// Returns -1 when nothing is selected, a value that matches none of the format tags.
long ContactImportExportController::importFormatTag() const {
    const auto* item = _importFromPopupButton->selectedItem();
    return item ? item->tag() : -1;
}

long ContactImportExportController::exportFormatTag() const {
    const auto* item = _exportToPopupButton->selectedItem();
    return item ? item->tag() : -1;
}

// The timer holds only a weak pointer, so a controller destroyed during the delay is never called.
// The action runs with a null sender, for example `importContacts` 0.5 s after a Browse panel
// closes.
void ContactImportExportController::reopenLater(Action action) {
    std::weak_ptr<ContactImportExportController> weak = weak_from_this();
    platform::Timer::scheduledTimerWithTimeInterval(kReopenDelay, false,
                                                    [weak, action](platform::Timer&) {
                                                        if (auto self = weak.lock()) {
                                                            ((*self).*action)(nullptr);
                                                        }
                                                    });
}

void ContactImportExportController::importContacts(platform::Object* /*sender*/) {
    platform::Window* window = sheetWindow();
    // A sheet waits while another is on the window; it is begun only once meanwhile.
    if (_owner.isLoggedOut() || !window || _importSheetBegun) {
        return;
    }
    // Reset in `contactImportSheetDidEnd`, which every end of the sheet runs, so the sheet can be
    // shown again afterwards.
    _importSheetBegun = true;
    const long tag = importFormatTag();
    // Import is enabled with a path, or with Address Book chosen even when the field is empty.
    _importButton->setEnabled(!_importLocationTextField->stringValue().empty() ||
                              tag == kTagAddressBook);
    _importBrowseButton->setEnabled(tag != kTagAddressBook);
    // With presence off, the box is hidden, but its matrix keeps its selection and is still read
    // when the sheet ends.
    _importPresenceOptionBox->setHidden(!featureOn("presenceEnabled"));
    std::weak_ptr<ContactImportExportController> weak = weak_from_this();
    platform::Panel* sheet = _contactImportSheet.get();
    // The completion holds a weak pointer, so a sheet that ends after the controller is gone calls
    // nothing.
    platform::Application::sharedApplication().beginSheet(*sheet, *window, [weak, sheet](int code) {
        if (auto self = weak.lock()) {
            self->contactImportSheetDidEnd(*sheet, code, nullptr);
        }
    });
    // Registered against the owner; `contactImportSheetDidEnd` deregisters it.
    SheetsTracker::sharedController().registerSheet(_contactImportSheet, &_owner);
}

// A path chosen for one format does not suit another, so it is cleared. Address Book needs no
// file, so Browse is disabled and Import enabled; a file format needs a path first. Any other tag
// leaves the controls as they are.
void ContactImportExportController::chooseImportTypeChange(platform::Object* /*sender*/) {
    const long tag = importFormatTag();
    if (tag == kTagAddressBook) {
        _importLocationTextField->setStringValue("");
        _importBrowseButton->setEnabled(false);
        _importButton->setEnabled(true);
    } else if (tag == kTagCSV || tag == kTagVCard) {
        _importLocationTextField->setStringValue("");
        _importBrowseButton->setEnabled(true);
        _importButton->setEnabled(false);
    }
}

// Ending the sheet runs `contactImportSheetDidEnd`, which clears `_importSheetBegun`, so the sheet
// can be reopened once the panel closes.
void ContactImportExportController::chooseImportLocationFolder(platform::Object* /*sender*/) {
    auto& application = platform::Application::sharedApplication();
    application.endSheet(*_contactImportSheet, platform::CancelButton);
    platform::Window* window = sheetWindow();
    if (!window) {
        return;
    }
    // A new panel is made for each Browse and held in `_filePanel` until `runFilePanel`'s
    // completion takes it.
    _filePanel = platform::OpenPanel::openPanel();
    _filePanel->setCanChooseFiles(true);
    _filePanel->setCanChooseDirectories(false);
    _filePanel->setMessage(
        QXLS("msg.opt.dialog.message.fileToImport", "Specify file to import contacts"));
    const long tag = importFormatTag();
    // The file filter follows the format; Address Book sets none, since Browse is disabled for it.
    if (tag == kTagCSV) {
        _filePanel->setAllowedFileTypes({"csv"});
    } else if (tag == kTagVCard) {
        _filePanel->setAllowedFileTypes({"vcf"});
    }
    // When the panel closes, Import is enabled only if the field holds a path, and the import
    // sheet is reopened after the delay.
    runFilePanel(*window, *_importLocationTextField, &ContactImportExportController::importContacts,
                 [](ContactImportExportController& self) {
                     self._importButton->setEnabled(
                         !self._importLocationTextField->stringValue().empty());
                 });
}

// OK only ends the sheet; the import itself runs in `contactImportSheetDidEnd`.
void ContactImportExportController::contactImportOK(platform::Object* /*sender*/) {
    platform::Application::sharedApplication().endSheet(*_contactImportSheet, platform::OKButton);
}

void ContactImportExportController::contactImportCancel(platform::Object* /*sender*/) {
    platform::Application::sharedApplication().endSheet(*_contactImportSheet,
                                                        platform::CancelButton);
}

// The flag and tracker registration are cleared before any early return, so a cancelled sheet
// leaves the same state as a finished one.
void ContactImportExportController::contactImportSheetDidEnd(platform::Window& sheet,
                                                             int returnCode,
                                                             void* /*contextInfo*/) {
    _importSheetBegun = false;
    SheetsTracker::sharedController().deRegisterSheet(&sheet, &_owner);
    sheet.orderOut(nullptr);
    // A return code below 1 ends the sheet without importing anything.
    if (returnCode < 1) {
        return;
    }
    const long tag = importFormatTag();
    const std::string location = _importLocationTextField->stringValue();
    // A file import needs a path and an engine; without an engine it stops silently.
    if (tag != kTagAddressBook && !location.empty()) {
        auto engine = importer();
        if (!engine) {
            return;
        }
        _importing = true;
        _importCancelled = false;
        const long presence = _importPresenceOptionMatrix->selectedTag();
        // The arguments are: format tag, path, an empty string, watch all, watch none, and
        // replace. Presence tag 2 gives false for both watch flags, and contact tag 0 means
        // replace.
        engine->doImport(static_cast<int>(tag), location, "", presence == 1, presence == 0,
                         _importContactOptionMatrix->selectedTag() == 0);
        // The progress sheet follows `doImport`; the engine's progress and result callbacks drive
        // and end it.
        beginImportProgress();
    } else if (tag == kTagAddressBook) {
        const bool replace = _importContactOptionMatrix->selectedTag() == 0;
        const long presence = _importPresenceOptionMatrix->selectedTag();
        // The typed location is trimmed and has its tilde expanded, or is passed as an empty
        // string. For example, "  ~/cards " becomes the home folder's cards path, and "   "
        // becomes "".
        if (addressBookImport()) {
            addressBookImport()(
                replace, presence,
                platform::trimmedWhitespace(location).empty()
                    ? std::string()
                    : platform::expandTilde(platform::trimmedWhitespace(location)).string());
        } else {
            platform::Log("Contacts: no address book import is available");
        }
    }
}

// Mirrors `importContacts`, with `_exportSheetBegun` guarding against a second begin.
void ContactImportExportController::exportContacts(platform::Object* /*sender*/) {
    platform::Window* window = sheetWindow();
    if (_owner.isLoggedOut() || !window || _exportSheetBegun) {
        return;
    }
    _exportSheetBegun = true;
    _exportButton->setEnabled(true);
    // Defaults are filled in only when the fields are empty, so values from an earlier export are
    // kept. CSV gets the name "output"; vCard gets an empty name with the field disabled.
    if (_exportFileTextField->stringValue().empty()) {
        const bool csv = exportFormatTag() == kTagCSV;
        _exportFileTextField->setStringValue(csv ? "output" : "");
        _exportFileTextField->setEnabled(csv);
    }
    if (_exportLocationTextField->stringValue().empty()) {
        // An empty folder field starts at `defaultExportFolder()`.
        _exportLocationTextField->setStringValue(defaultExportFolder().string());
    }
    std::weak_ptr<ContactImportExportController> weak = weak_from_this();
    platform::Panel* sheet = _contactExportSheet.get();
    platform::Application::sharedApplication().beginSheet(*sheet, *window, [weak, sheet](int code) {
        if (auto self = weak.lock()) {
            self->contactExportSheetDidEnd(*sheet, code, nullptr);
        }
    });
    SheetsTracker::sharedController().registerSheet(_contactExportSheet, &_owner);
}

// A change of format resets the file name. Export stays enabled even for vCard's empty name,
// because a vCard export uses only the folder.
void ContactImportExportController::chooseExportTypeChange(platform::Object* /*sender*/) {
    const bool csv = exportFormatTag() == kTagCSV;
    _exportFileTextField->setStringValue(csv ? "output" : "");
    _exportFileTextField->setEnabled(csv);
    _exportButton->setEnabled(true);
}

// An empty name disables Export; any text enables it again.
void ContactImportExportController::exportTextChanged(platform::Object* /*sender*/) {
    _exportButton->setEnabled(!_exportFileTextField->stringValue().empty());
}

// Notifications are routed by their sending field. Other fields are ignored.
void ContactImportExportController::controlTextDidChange(
    const platform::Notification& notification) {
    if (notification.object == _exportFileTextField.get()) {
        exportTextChanged(_exportFileTextField.get());
    } else if (notification.object == _importLocationTextField.get()) {
        // A path typed by hand is as good as one chosen with Browse.
        _importButton->setEnabled(!_importLocationTextField->stringValue().empty() ||
                                  importFormatTag() == kTagAddressBook);
    }
}

// The panel chooses folders only, and it opens in the folder already typed, after tilde expansion.
void ContactImportExportController::chooseExportLocationFolder(platform::Object* /*sender*/) {
    platform::Application::sharedApplication().endSheet(*_contactExportSheet,
                                                        platform::CancelButton);
    platform::Window* window = sheetWindow();
    if (!window) {
        return;
    }
    _filePanel = platform::OpenPanel::openPanel();
    _filePanel->setCanChooseFiles(false);
    _filePanel->setCanChooseDirectories(true);
    _filePanel->setMessage(
        QXLS("msg.opt.dialog.message.fileToExport", "Specify file to export contacts"));
    const std::string location = _exportLocationTextField->stringValue();
    if (!location.empty()) {
        _filePanel->setDirectory(platform::expandTilde(location));
    }
    // No closing callback is needed here; the export sheet reopens with Export enabled by
    // `exportContacts`.
    runFilePanel(*window, *_exportLocationTextField, &ContactImportExportController::exportContacts,
                 {});
}

// Shared by both Browse buttons. On completion, the panel leaves `_filePanel`, `closed` runs, the
// field takes the chosen path only on OK, and the sheet is reopened after the delay whatever the
// result.
void ContactImportExportController::runFilePanel(
    platform::Window& window, platform::TextField& location,
    void (ContactImportExportController::*reopen)(platform::Object*),
    std::function<void(ContactImportExportController&)> closed) {
    std::weak_ptr<ContactImportExportController> weak = weak_from_this();
    platform::TextField* field = &location;
    _filePanel->beginSheetModalForWindow(window, [weak, field, reopen, closed](int result) {
        // If the controller is already gone, nothing is written and nothing is reopened.
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // The panel is still in its own call: it goes on the next pass of the loop.
        auto panel = std::move(self->_filePanel);
        // The block's capture holds the last reference, so the panel is released only when the
        // block runs, after its own completion has returned.
        platform::RunLoop::main().performInModes([panel] {}, platform::commonModes());
        if (closed) {
            closed(*self);
        }
        if (result == platform::FileHandlingPanelOKButton && panel) {
            field->setStringValue(panel->filename().string());
        }
        // Runs on OK and on cancel alike, so the user returns to the sheet either way.
        self->reopenLater(reopen);
    });
}

void ContactImportExportController::contactExportOK(platform::Object* /*sender*/) {
    platform::Application::sharedApplication().endSheet(*_contactExportSheet, platform::OKButton);
}

void ContactImportExportController::contactExportCancel(platform::Object* /*sender*/) {
    platform::Application::sharedApplication().endSheet(*_contactExportSheet,
                                                        platform::CancelButton);
}

// Joins folder and name with a ".csv" suffix, for example "/tmp" and "output" give
// "/tmp/output.csv". Used both for the existence check and for the export itself.
std::string ContactImportExportController::exportFilePath() const {
    return platform::formatString("%@/%@.csv", _exportLocationTextField->stringValue(),
                                  _exportFileTextField->stringValue());
}

// Like the import sheet's end: the flag and tracker are cleared first, and a code below 1 exports
// nothing.
void ContactImportExportController::contactExportSheetDidEnd(platform::Window& sheet,
                                                             int returnCode,
                                                             void* /*contextInfo*/) {
    _exportSheetBegun = false;
    SheetsTracker::sharedController().deRegisterSheet(&sheet, &_owner);
    sheet.orderOut(nullptr);
    if (returnCode < 1) {
        return;
    }
    const long tag = exportFormatTag();
    const std::string location = _exportLocationTextField->stringValue();
    const std::string fileName = _exportFileTextField->stringValue();
    // Known at the next start, which clears what an export cut short left there.
    if (!location.empty())
        platform::UserDefaults::standardUserDefaults().setString(lastExportFolderKey, location);
    // CSV needs a folder and a file name; vCard needs only the folder. Any other combination ends
    // without exporting.
    if (tag == kTagCSV && !location.empty() && !fileName.empty()) {
        const std::string path = exportFilePath();
        std::error_code code;
        // With the `error_code` overload, a failed check counts as "does not exist" and the export
        // goes ahead.
        if (!std::filesystem::exists(path, code)) {
            if (auto engine = importer()) {
                _exporting = true;
                engine->doExport(static_cast<int>(kTagCSV), path);
            }
            // Returns whether or not an engine was found; no alert is shown for a new file.
            return;
        }
        platform::Window* window = sheetWindow();
        if (!window) {
            return;
        }
        // The member keeps the alert alive while it is on screen; the completion captures only
        // weak pointers, so it does not hold the alert or the controller.
        _overwriteAlert = platform::Alert::alert();
        _overwriteAlert->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
        _overwriteAlert->setInformativeText(platform::formatString(
            QXLS("msg.opt.dialog.message.overwrite_file",
                 "The file %@ already exist! Saving will overwrite the existing file. Continue?"),
            path));
        _overwriteAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.yes", "Yes"));
        // "Yes" is the first button, and only that first button return leads to an export in
        // `overwriteFileAlertDidEnd`.
        OrvantaExtensions::addButton(*_overwriteAlert, QXLS("msg.opt.dialog.button.no", "No"));
        _overwriteAlert->setAlertStyle(platform::AlertStyle::Warning);
        std::weak_ptr<ContactImportExportController> weak = weak_from_this();
        std::weak_ptr<platform::Alert> weakAlert = _overwriteAlert;
        _overwriteAlert->beginSheetModalForWindow(*window, [weak, weakAlert](int answer) {
            auto self = weak.lock();
            auto alert = weakAlert.lock();
            if (self && alert) {
                self->overwriteFileAlertDidEnd(*alert, answer, nullptr);
            }
        });
        // The alert's window is registered while shown and deregistered when the alert ends.
        if (platform::Panel* panel = _overwriteAlert->window()) {
            SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), &_owner);
        }
    } else if (tag == kTagVCard && !location.empty()) {
        if (auto engine = importer()) {
            _exporting = true;
            engine->doExport(static_cast<int>(kTagVCard), location);
        }
    }
}

// Moving `_overwriteAlert` into `keep` empties the member while the local holds the alert until
// this function returns.
void ContactImportExportController::overwriteFileAlertDidEnd(platform::Alert& alert, int returnCode,
                                                             void* /*contextInfo*/) {
    // The alert stays alive for the rest of its own completion.
    auto keep = std::move(_overwriteAlert);
    if (platform::Panel* panel = alert.window()) {
        SheetsTracker::sharedController().deRegisterSheet(panel, &_owner);
        panel->orderOut(nullptr);
    }
    // Yes exports to `exportFilePath()` with the format selected now. Any other answer reopens the
    // export sheet after the delay so that another name can be entered.
    if (returnCode == platform::AlertFirstButtonReturn) {
        if (auto engine = importer()) {
            _exporting = true;
            engine->doExport(static_cast<int>(exportFormatTag()), exportFilePath());
        }
        return;
    }
    reopenLater(&ContactImportExportController::exportContacts);
}

// Does nothing without a window or while a progress sheet already exists. A new sheet is built for
// each import and dropped by `endImportProgress`.
void ContactImportExportController::beginImportProgress() {
    platform::Window* window = sheetWindow();
    if (!window || _importProgressSheet) {
        return;
    }
    constexpr double width = 360;
    constexpr double height = 124;
    _importProgressSheet = makeSheet(width, height);
    platform::View* content = _importProgressSheet->contentView();
    _importProgressLabel =
        makeLabel({20, 84, width - 40, 20},
                  QXLS("msg.opt.dialog.message.importing", "Importing contacts..."));
    content->addSubview(_importProgressLabel);
    // Cancel stops the import at its next slice; nothing of it is kept.
    _importCancelButton =
        makeButton({width - 116, 12, 96, 28}, QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                   "cancelImport:", this);
    _importCancelButton->setKeyEquivalent("\x1b");
    content->addSubview(_importCancelButton);
    _importProgressIndicator =
        std::make_shared<platform::ProgressIndicator>(platform::Rect{20, 56, width - 40, 16});
    // The bar starts determinate from 0 to 1; `moveImportProgress` later resets the maximum to the
    // file count.
    _importProgressIndicator->setIndeterminate(false);
    _importProgressIndicator->setMinValue(0);
    _importProgressIndicator->setMaxValue(1);
    _importProgressIndicator->setDoubleValue(0);
    content->addSubview(_importProgressIndicator);
    std::weak_ptr<ContactImportExportController> weak = weak_from_this();
    platform::Panel* sheet = _importProgressSheet.get();
    // Whether the sheet is ended here or elsewhere, its completion hides it and, if the controller
    // still lives, deregisters it.
    platform::Application::sharedApplication().beginSheet(*sheet, *window, [weak, sheet](int) {
        sheet->orderOut(nullptr);
        if (auto self = weak.lock()) {
            SheetsTracker::sharedController().deRegisterSheet(sheet, &self->_owner);
        }
    });
    SheetsTracker::sharedController().registerSheet(_importProgressSheet, &_owner);
}

// Members are moved into locals, so a second call finds nothing and returns. The Cancel button's
// target is cleared before the button is dropped.
void ContactImportExportController::endImportProgress() {
    // Kept until the loop's next pass: this may run inside the sheet's own completion.
    auto sheet = std::move(_importProgressSheet);
    _importProgressLabel.reset();
    if (auto button = std::move(_importCancelButton)) {
        button->setTarget(nullptr);
    }
    auto indicator = std::move(_importProgressIndicator);
    // With no sheet (no window when the import began), the locals are simply released.
    if (!sheet) {
        return;
    }
    // Only an attached sheet is ended, which runs the completion set in `beginImportProgress`.
    if (sheet->sheetParent()) {
        platform::Application::sharedApplication().endSheet(*sheet, 0);
    }
    sheet->orderOut(nullptr);
    // The block keeps the sheet and the bar alive until the run loop's next pass.
    platform::RunLoop::main().performInModes([sheet, indicator] {}, platform::commonModes());
}

// The bar's maximum is the number of files, and its value is the files done plus the clamped
// fraction of the current one. For example, done 2, total 5 and fraction 0.4 put it at 2.4 of 5.
// Nothing happens without an import, without a bar, or with a total of 0 or less.
void ContactImportExportController::moveImportProgress(int done, int total, double fraction,
                                                      bool countFiles) {
    if (!_importing || !_importProgressIndicator || total <= 0) {
        return;
    }
    _importProgressIndicator->setMaxValue(total);
    _importProgressIndicator->setDoubleValue(done + std::clamp(fraction, 0.0, 1.0));
    // The label counts files only when asked to and only when there is more than one file, for
    // example "2 of 5".
    if (countFiles && _importProgressLabel && total > 1) {
        _importProgressLabel->setStringValue(
            platform::formatString(QXLS("msg.opt.dialog.message.importing_files",
                                        "Importing contacts... (%i of %i files)"),
                                   done, total));
    }
    _importProgressSheet->displayIfNeeded();
}

// Reports whole files only, so the fraction is 0 and the label shows the file count.
void ContactImportExportController::ovieProgress(int done, int total) {
    moveImportProgress(done, total, 0, true);
}

// A long file moves the bar within its own share of it.
void ContactImportExportController::ovieFileProgress(int done, int total, double fraction) {
    // Passing false for the file count leaves the label as it is while the bar moves within a
    // file.
    moveImportProgress(done, total, fraction, false);
}

// Once the files are read, the bar starts again for the writing of their contacts.
void ContactImportExportController::ovieSaveProgress(double fraction) {
    // With the maximum back at 1, the clamped fraction is the bar's value directly; for example,
    // 0.25 fills a quarter.
    if (!_importing || !_importProgressIndicator) {
        return;
    }
    _importProgressIndicator->setMaxValue(1);
    _importProgressIndicator->setDoubleValue(std::clamp(fraction, 0.0, 1.0));
    // Everything written, the contacts are published on the next pass: too late to cancel.
    if (fraction >= 1 && _importCancelButton) {
        _importCancelButton->setEnabled(false);
    }
    // After a cancel, the "Cancelling" text is kept instead of being replaced.
    if (_importProgressLabel && !_importCancelled) {
        _importProgressLabel->setStringValue(
            QXLS("msg.opt.dialog.message.importing_save", "Saving contacts..."));
    }
    _importProgressSheet->displayIfNeeded();
}

// Ignored unless an import is running and not yet cancelled, so a second press does nothing. The
// outcome still comes through `ovieFailure` or `ovieSuccess`, and `contactsImported` reads
// `_importCancelled` there.
void ContactImportExportController::cancelImport(platform::Object* /*sender*/) {
    if (!_importing || _importCancelled) {
        return;
    }
    _importCancelled = true;
    if (_importCancelButton) {
        _importCancelButton->setEnabled(false);
    }
    if (_importProgressLabel) {
        _importProgressLabel->setStringValue(
            QXLS("msg.opt.dialog.message.importing_cancel", "Cancelling the import..."));
    }
    if (auto engine = importer()) {
        engine->cancelImport();
    }
}

// Returns false, and does nothing, while another import runs or when no engine exists. Otherwise
// the source is stored for the result message and progress begins.
bool ContactImportExportController::importAddressBookRecords(
    std::vector<ContactRecord> records, bool replaceContacts,
    std::optional<bool> presenceSubscription, std::string source) {
    if (_importing) {
        return false;
    }
    auto engine = importer();
    if (!engine) {
        return false;
    }
    _importing = true;
    _importCancelled = false;
    _addressBookSource = std::move(source);
    engine->importRecords(std::move(records), replaceContacts, presenceSubscription);
    beginImportProgress();
    return true;
}

// An import takes precedence over an export when both flags are set. `std::exchange` takes the
// source and clears it in one step, and each flag is cleared only after its result is shown.
void ContactImportExportController::ovieSuccess(int count) {
    if (_importing) {
        endImportProgress();
        const auto source = std::exchange(_addressBookSource, std::nullopt);
        contactsImported(true, count, source.value_or(""));
        _importing = false;
    } else if (_exporting) {
        contactsExported(true, count);
        _exporting = false;
    }
}

// A failure discards the stored source, so a later import does not report it.
void ContactImportExportController::ovieFailure() {
    if (_importing) {
        endImportProgress();
        _addressBookSource.reset();
        contactsImported(false, 0);
        _importing = false;
    } else if (_exporting) {
        contactsExported(false, 0);
        _exporting = false;
    }
}

// Nothing is shown without a window. Each call replaces `_resultAlert`, which keeps the current
// alert alive while it is on screen.
void ContactImportExportController::showResult(std::string message, std::string information,
                                               const std::string& detail) {
    platform::Window* window = sheetWindow();
    if (!window) {
        return;
    }
    _resultAlert = platform::Alert::alert();
    _resultAlert->setMessageText(std::move(message));
    _resultAlert->setInformativeText(std::move(information));
    // The engine's reason (with the file's line) goes below the texts, which stay as they are.
    if (!detail.empty()) {
        // The detail is placed in a wrapping, small-font label 300 by 34 points below the texts.
        auto reason = makeLabel({0, 0, 300, 34}, detail);
        reason->cell()->setWraps(true);
        reason->setFont(platform::Font::systemFontOfSize(platform::Font::smallSystemFontSize()));
        _resultAlert->setAccessoryView(reason);
    }
    _resultAlert->addButtonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    _resultAlert->setAlertStyle(platform::AlertStyle::Informational);
    _resultAlert->beginSheetModalForWindow(*window);
    if (platform::Panel* panel = _resultAlert->window()) {
        SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), &_owner);
    }
}

// The path is read before the field is cleared, so the message still names it while the next
// import starts empty.
void ContactImportExportController::contactsImported(bool success, int numOfImported,
                                                     const std::string& source) {
    const std::string location = _importLocationTextField->stringValue();
    _importLocationTextField->setStringValue("");
    // The user's own Cancel is no failure: it says so, and that the contacts are as they were.
    if (!success && _importCancelled) {
        showResult(QXLS("msg.opt.dialog.caption.import.cancelled", "Import cancelled"),
                   QXLS("msg.opt.dialog.message.import.cancelled",
                        "Nothing was imported: the contacts are as they were."),
                   "");
        return;
    }
    if (!success) {
        showResult(QXLS("msg.opt.dialog.caption.import.failed", "Contact Import Failed!"),
                   QXLS("msg.opt.dialog.message.import.failed", "Failed to import contacts"),
                   _contactImporterExporter ? _contactImporterExporter->lastError() : "");
        return;
    }
    std::string information;
    // A non-empty source marks records imported through `importAddressBookRecords`. Otherwise the
    // pop-up's tag decides, so Address Book selected with no source falls to "the address book".
    const long format = !source.empty() ? kTagAddressBook : importFormatTag();
    switch (format) {
    case kTagVCard:
        information = platform::formatString(
            QXLS("msg.opt.dialog.message.import.vcard", "%i contacts imported from\n%@"),
            numOfImported, location);
        break;
    case kTagAddressBook:
        // The source the user chose: the folder or file of vCards, or the desktop's book.
        information = platform::formatString(
            QXLS("msg.opt.dialog.message.import.addressbook", "%i contacts imported from\n%@"),
            numOfImported,
            source.empty() ? QXLS("msg.import.addressbook.desktop", "the address book") : source);
        break;
    default:
        information = platform::formatString(
            QXLS("msg.opt.dialog.message.import.csv", "%i contacts imported from\n%@"),
            numOfImported, location);
        break;
    }
    // The encoding the file's text was read in, so that a guess that went wrong is seen.
    if (const std::string encoding =
            _contactImporterExporter ? _contactImporterExporter->lastEncoding() : "";
        format != kTagAddressBook && !encoding.empty()) {
        information += "\n" + platform::formatString(QXLS("msg.opt.dialog.message.import.encoding",
                                                          "read as %@"),
                                                     encoding);
    }
    platform::Log("Contacts: " + std::to_string(numOfImported) + " contacts imported");
    // What the contacts had no field for is said below the count, never left out silently.
    showResult(QXLS("msg.opt.dialog.caption.import.succeeded", "Contact Import Succeeded!"),
               std::move(information),
               _contactImporterExporter ? _contactImporterExporter->lastNotice() : "");
}

void ContactImportExportController::contactsExported(bool success, int numOfExported) {
    if (!success) {
        showResult(QXLS("msg.opt.dialog.caption.export.failed", "Contact Export Failed!"),
                   QXLS("msg.opt.dialog.message.export.failed", "Failed to export contacts"),
                   _contactImporterExporter ? _contactImporterExporter->lastError() : "");
        return;
    }
    const std::string location = _exportLocationTextField->stringValue();
    const std::string information =
        exportFormatTag() == kTagCSV
            ? platform::formatString(
                  QXLS("msg.opt.dialog.message.export.csv", "%i contacts exported to\n%@/%@.csv"),
                  numOfExported, location, _exportFileTextField->stringValue())
            : platform::formatString(
                  QXLS("msg.opt.dialog.message.export.vcard", "%i contacts exported to\n%@"),
                  numOfExported, location);
    showResult(QXLS("msg.opt.dialog.caption.export.succeeded", "Contact Export Succeeded!"),
               information, "");
}

// Built once, on first use. It maps each action name given to a control in this file to its member
// function, along with `importContacts:` and `exportContacts:`.
const ActionTable<ContactImportExportController>& ContactImportExportController::actions() {
    static const ActionTable<ContactImportExportController> table{
        {"importContacts:", &ContactImportExportController::importContacts},
        {"exportContacts:", &ContactImportExportController::exportContacts},
        {"chooseImportTypeChange:", &ContactImportExportController::chooseImportTypeChange},
        {"chooseExportTypeChange:", &ContactImportExportController::chooseExportTypeChange},
        {"exportTextChanged:", &ContactImportExportController::exportTextChanged},
        {"chooseImportLocationFolder:", &ContactImportExportController::chooseImportLocationFolder},
        {"chooseExportLocationFolder:", &ContactImportExportController::chooseExportLocationFolder},
        {"contactImportOK:", &ContactImportExportController::contactImportOK},
        {"contactImportCancel:", &ContactImportExportController::contactImportCancel},
        {"cancelImport:", &ContactImportExportController::cancelImport},
        {"contactExportOK:", &ContactImportExportController::contactExportOK},
        {"contactExportCancel:", &ContactImportExportController::contactExportCancel},
    };
    return table;
}
