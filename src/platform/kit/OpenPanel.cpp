/*
 * Runs a file chooser in two forms: a panel that names a file to save and, derived from it, a
 * panel that opens existing files or folders. The shown folder `directory_` feeds `reloadEntries`,
 * which fills `entries_` (the parent link, then folders, then the listed files). The table reads
 * those rows as its data source, and a selection writes its path into the field. The field's text,
 * read back through `fieldPaths`, is checked by `isValidChoice` to enable OK. `runModal` or
 * `beginSheetModalForWindow` sets `running_`, and `end` records the chosen paths and stops the
 * modal session or the sheet. `OpenPanel` overrides listing, validity and field parsing so that it
 * can accept folders and several quoted names.
 */
#include "platform/kit/OpenPanel.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Button.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr double kWidth = 480;
constexpr double kHeight = 340;
constexpr std::string_view kOK = "ok:";
constexpr std::string_view kCancel = "cancel:";
constexpr std::string_view kPathEntered = "pathEntered:";
constexpr std::string_view kOpenRow = "openRow:";
constexpr std::string_view kParent = "..";

// Uses the error_code overload, so a missing or unreadable path answers false instead of throwing.
bool isFolder(const fs::path& path) {
    std::error_code code;
    return fs::is_directory(path, code);
}

bool isFile(const fs::path& path) {
    std::error_code code;
    return fs::is_regular_file(path, code);
}

std::shared_ptr<Button> makeButton(const Rect& frame, std::string title, std::string_view action,
                                   ActionTarget* target) {
    auto button = make<Button>(frame);
    button->setTitle(std::move(title));
    button->setTarget(target);
    button->setAction(std::string(action));
    return button;
}

} // namespace

// Builds a titled panel of kWidth by kHeight; its controls exist only once `initialize` has run.
std::shared_ptr<SavePanel> SavePanel::savePanel() {
    return make<SavePanel>(Rect{0, 0, kWidth, kHeight}, TitledWindowMask);
}

// Starts on the home folder; the controls are built later, in `initialize`, and the setters below
// check for them.
SavePanel::SavePanel(const Rect& contentRect, WindowStyleMask style)
    : Panel(contentRect, style), directory_(homeDirectory()) {}

// The panel registered itself as data source, delegate and target of these controls; clearing
// those links keeps a control that outlives it from calling back into a destroyed panel.
SavePanel::~SavePanel() {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
        table_->setTarget(nullptr);
    }
    if (pathField_) {
        pathField_->setDelegate(nullptr);
        pathField_->setTarget(nullptr);
    }
    for (const auto& button : {okButton_, cancelButton_}) {
        if (button) {
            button->setTarget(nullptr);
        }
    }
}

void SavePanel::initialize() {
    Panel::initialize();
    // Kept after closing, so the same panel can be shown again.
    setReleasedWhenClosed(false);
    auto content = std::make_shared<View>(Rect{0, 0, kWidth, kHeight});
    setContentView(content);

    messageField_ = make<TextField>(Rect{20, kHeight - 34, kWidth - 40, 20});
    messageField_->setEditable(false);
    messageField_->setSelectable(false);
    messageField_->setBezeled(false);
    messageField_->setDrawsBackground(false);
    content->addSubview(messageField_);

    pathField_ = make<TextField>(Rect{20, kHeight - 64, kWidth - 40, 22});
    pathField_->setTarget(this);
    pathField_->setAction(std::string(kPathEntered));
    pathField_->setDelegate(this);
    pathField_->setPlaceholderString(directory_.string());
    content->addSubview(pathField_);

    // The list fills the band between the buttons and the path field: 216 high from y 52, given
    // kHeight 340.
    scrollView_ = std::make_shared<ScrollView>(Rect{20, 52, kWidth - 40, kHeight - 124});
    scrollView_->setHasVerticalScroller(true);
    table_ = make<TableView>(Rect{0, 0, kWidth - 40, kHeight - 124});
    auto column = std::make_shared<TableColumn>("name");
    column->setWidth(kWidth - 60);
    table_->addTableColumn(column);
    // A single unlabeled column of names needs no header.
    table_->setHeaderView(nullptr);
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setTarget(this);
    // A double click sends `openRow:`, which then reads the table's clicked row.
    table_->setDoubleAction(std::string(kOpenRow));
    scrollView_->setDocumentView(table_);
    content->addSubview(scrollView_);

    okButton_ = makeButton({kWidth - 102, 12, 82, 24}, "OK", kOK, this);
    cancelButton_ = makeButton({kWidth - 196, 12, 82, 24}, "Cancel", kCancel, this);
    // Escape triggers Cancel.
    cancelButton_->setKeyEquivalent("\x1b");
    content->addSubview(okButton_);
    content->addSubview(cancelButton_);
    setInitialFirstResponder(pathField_.get());
    // Runs last, so that the list and OK's state reflect `directory_` once every control exists.
    reloadEntries();
}

void SavePanel::setMessage(std::string message) {
    message_ = std::move(message);
    if (messageField_) {
        messageField_->setStringValue(message_);
    }
}

void SavePanel::setPrompt(std::string title) {
    if (okButton_) {
        okButton_->setTitle(std::move(title));
    }
}

// Normalizes each type, so ".TXT" is stored as "txt"; an empty type is kept and matches files that
// have no extension.
void SavePanel::setAllowedFileTypes(std::vector<std::string> types) {
    allowedFileTypes_.clear();
    for (auto& type : types) {
        if (!type.empty() && type.front() == '.') {
            type.erase(0, 1);
        }
        allowedFileTypes_.push_back(lowercase(std::move(type)));
    }
    reloadEntries();
}

void SavePanel::setDirectory(const fs::path& folder) {
    std::error_code code;
    // Resolves the folder as far as it exists; if resolving fails, the folder is kept as given.
    auto absolute = fs::weakly_canonical(fs::absolute(folder, code), code);
    directory_ = code ? folder : absolute;
    if (pathField_) {
        // A panel that chooses a folder holds the one shown in its field, which OK chooses;
        // the others' field waits for a name, its placeholder saying which folder is shown.
        pathField_->setStringValue(choosesFoldersOnly() ? directory_.string() : std::string());
        pathField_->setPlaceholderString(directory_.string());
    }
    reloadEntries();
}

void SavePanel::setNameFieldStringValue(const std::string& name) {
    if (pathField_) {
        pathField_->setStringValue(name);
    }
    // Revalidates OK, since the field now holds another path.
    validateOK();
}

bool SavePanel::hasAllowedType(const fs::path& file) const {
    if (allowedFileTypes_.empty()) {
        return true;
    }
    // `extension()` keeps the dot: "a.TXT" gives ".TXT", then ".txt", then "txt"; a file such as
    // "Makefile" gives "".
    auto extension = lowercase(file.extension().string());
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    return std::find(allowedFileTypes_.begin(), allowedFileTypes_.end(), extension) !=
           allowedFileTypes_.end();
}

// A save panel lists every file of an allowed type; `OpenPanel` also requires that files be
// choosable.
bool SavePanel::listsFile(const fs::path& file) const {
    return hasAllowedType(file);
}

// An empty field stands for the shown folder; a leading tilde is expanded, and a relative name
// such as "notes.txt" becomes `directory_`/notes.txt.
fs::path SavePanel::fieldPath() const {
    const std::string text = pathField_ ? pathField_->stringValue() : std::string();
    if (text.empty()) {
        return directory_;
    }
    fs::path path = expandTilde(text);
    return path.is_absolute() ? path : directory_ / path;
}

bool SavePanel::isValidChoice(const fs::path& path) const {
    // A new or replaced file of an allowed type in a folder that exists.
    return !isFolder(path) && !path.filename().empty() && isFolder(path.parent_path()) &&
           hasAllowedType(path);
}

// An empty list is never valid, so OK stays disabled until the field names something.
bool SavePanel::areValidChoices(const std::vector<fs::path>& paths) const {
    return !paths.empty() && std::all_of(paths.begin(), paths.end(), [this](const fs::path& path) {
        return isValidChoice(path);
    });
}

// Called after each change to the field, the folder or the selection.
void SavePanel::validateOK() {
    if (okButton_) {
        okButton_->setEnabled(areValidChoices(fieldPaths()));
    }
}

// The parent link ".." is left out at the root, where `directory_` equals its own root path.
void SavePanel::reloadEntries() {
    entries_.clear();
    if (directory_.has_parent_path() && directory_ != directory_.root_path()) {
        entries_.push_back({std::string(kParent), true});
    }
    std::vector<Entry> folders;
    std::vector<Entry> files;
    std::error_code code;
    // With the error_code overload, a folder that cannot be read yields no entries, so only ".."
    // is listed.
    for (const auto& item : fs::directory_iterator(directory_, code)) {
        const std::string name = item.path().filename().string();
        // Hidden names (a leading dot) are skipped.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        if (isFolder(item.path())) {
            folders.push_back({name, true});
        } else if (isFile(item.path()) && listsFile(item.path())) {
            files.push_back({name, false});
        }
    }
    // The comparison ignores case; `std::sort` is not stable, so names that differ only in case
    // may come in either order.
    const auto byName = [](const Entry& a, const Entry& b) {
        return lowercase(a.name) < lowercase(b.name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    if (table_) {
        // Drops the old selection before reloading, so no stale row index points into the new
        // list.
        table_->deselectAll(nullptr);
        table_->reloadData();
    }
    validateOK();
}

std::vector<std::string> SavePanel::listedNames() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_) {
        // Folders show a trailing "/", which ".." does not get.
        names.push_back(entry.folder && entry.name != kParent ? entry.name + "/" : entry.name);
    }
    return names;
}

long SavePanel::numberOfRowsInTableView(TableView& /*tableView*/) {
    return static_cast<long>(entries_.size());
}

// Rebuilds the whole name list for each cell; a row out of range answers an empty value.
Value SavePanel::tableViewObjectValueForTableColumn(TableView& /*tableView*/,
                                                    TableColumn* /*column*/, long row) {
    const auto names = listedNames();
    return row >= 0 && row < static_cast<long>(names.size()) ? Value(names[row]) : Value();
}

void SavePanel::tableViewSelectionDidChange(const Notification& /*notification*/) {
    if (table_ && table_->selectedRowIndexes().size() > 1 && pathField_) {
        // Several entries: each name in quotes, the parent folder left out.
        std::string names;
        for (const long row : table_->selectedRowIndexes()) {
            if (row < 0 || row >= static_cast<long>(entries_.size()) ||
                entries_[static_cast<std::size_t>(row)].name == kParent) {
                continue;
            }
            // Names stay relative here; `OpenPanel::fieldPaths` joins them to the shown folder
            // when it reads them back.
            names += (names.empty() ? "\"" : " \"") + entries_[static_cast<std::size_t>(row)].name +
                     "\"";
        }
        pathField_->setStringValue(names);
        validateOK();
        return;
    }
    const long row = table_ ? table_->selectedRow() : -1;
    if (row < 0 || row >= static_cast<long>(entries_.size()) || !pathField_) {
        return;
    }
    const Entry& entry = entries_[row];
    // One row selected: the field gets the full path, and ".." gives the path of the parent
    // folder.
    pathField_->setStringValue(entry.name == kParent ? directory_.parent_path().string()
                                                     : (directory_ / entry.name).string());
    validateOK();
}

void SavePanel::controlTextDidChange(const Notification& /*notification*/) {
    validateOK();
}

// A folder row opens that folder; a file row fills the field and ends with OK only when the file
// is a valid choice.
void SavePanel::openRow(long row) {
    if (row < 0 || row >= static_cast<long>(entries_.size())) {
        return;
    }
    const Entry& entry = entries_[row];
    if (entry.folder) {
        setDirectory(entry.name == kParent ? directory_.parent_path() : directory_ / entry.name);
        return;
    }
    pathField_->setStringValue((directory_ / entry.name).string());
    if (isValidChoice(fieldPath())) {
        end(FileHandlingPanelOKButton);
    }
}

bool SavePanel::respondsToAction(std::string_view action) const {
    return action == kOK || action == kCancel || action == kPathEntered || action == kOpenRow ||
           Panel::respondsToAction(action);
}

// Every action this panel knows answers true even when nothing happens, such as OK with an invalid
// choice, so the action goes no further.
bool SavePanel::tryToPerform(std::string_view action, Object* sender) {
    if (action == kOK) {
        if (areValidChoices(fieldPaths())) {
            end(FileHandlingPanelOKButton);
        }
        return true;
    }
    if (action == kCancel) {
        end(FileHandlingPanelCancelButton);
        return true;
    }
    if (action == kPathEntered) {
        // Another folder opens; the path of a file, or of the folder shown, is chosen.
        const auto paths = fieldPaths();
        const fs::path path = paths.size() == 1 ? paths.front() : fs::path();
        // A single folder other than the shown one is opened; the shown folder itself falls
        // through to the validity test, so a folder-choosing panel can end with it.
        if (paths.size() == 1 && isFolder(path) &&
            path.lexically_normal() != directory_.lexically_normal()) {
            setDirectory(path);
        } else if (areValidChoices(paths)) {
            end(FileHandlingPanelOKButton);
        }
        return true;
    }
    if (action == kOpenRow) {
        openRow(table_ ? table_->clickedRow() : -1);
        return true;
    }
    return Panel::tryToPerform(action, sender);
}

// Ignored unless running, so a second end, such as the sheet callback after OK, changes nothing.
void SavePanel::end(int result) {
    if (!running_) {
        return;
    }
    chosenAll_.clear();
    // Only OK records paths; on cancel both `chosenAll_` and `chosen_` end up empty.
    if (result == FileHandlingPanelOKButton) {
        for (const auto& path : fieldPaths()) {
            chosenAll_.push_back(path.lexically_normal());
        }
    }
    // `chosen_` is the first chosen path, or empty.
    chosen_ = chosenAll_.empty() ? fs::path() : chosenAll_.front();
    running_ = false;
    if (asSheet_) {
        WindowServer::shared().endSheet(*this, result);
    } else {
        WindowServer::shared().stopModalWithCode(result);
    }
}

void SavePanel::beginSheetModalForWindow(Window& window, CompletionHandler handler) {
    // Rereads the folder, whose contents may have changed since the panel was last shown.
    reloadEntries();
    asSheet_ = true;
    running_ = true;
    chosen_.clear();
    chosenAll_.clear();
    // The owner keeps the panel while it is shown; a panel that went away with its parent
    // hears nothing more.
    std::weak_ptr<Window> weak = sharedWindow();
    WindowServer::shared().beginSheet(
        *this, window, [this, weak, handler = std::move(handler)](int code) {
            if (weak.expired()) {
                return;
            }
            // Ended from outside (a sheet tracker): that is a cancel.
            const int result = code == FileHandlingPanelOKButton ? FileHandlingPanelOKButton
                                                                 : FileHandlingPanelCancelButton;
            running_ = false;
            if (isVisible()) {
                orderOut(nullptr);
            }
            if (handler) {
                handler(result);
            }
        });
}

int SavePanel::runModal() {
    reloadEntries();
    asSheet_ = false;
    running_ = true;
    chosen_.clear();
    chosenAll_.clear();
    // Holds a shared reference so the panel stays alive through the modal loop.
    auto keep = sharedWindow();
    center();
    const int code = WindowServer::shared().runModalForWindow(*this);
    running_ = false;
    orderOut(nullptr);
    // Any stop code other than OK maps to Cancel.
    return code == FileHandlingPanelOKButton ? FileHandlingPanelOKButton
                                             : FileHandlingPanelCancelButton;
}

std::shared_ptr<OpenPanel> OpenPanel::openPanel() {
    return make<OpenPanel>(Rect{0, 0, kWidth, kHeight}, TitledWindowMask);
}

void OpenPanel::setCanChooseFiles(bool flag) {
    canChooseFiles_ = flag;
    // Which files are listed depends on this flag, so the list is rebuilt.
    reloadEntries();
}

void OpenPanel::setCanChooseDirectories(bool flag) {
    canChooseDirectories_ = flag;
    reloadEntries();
}

void OpenPanel::setAllowsMultipleSelection(bool flag) {
    allowsMultipleSelection_ = flag;
    // Before `initialize` there is no table yet; the flag is still stored for `fieldPaths`.
    if (TableView* table = fileTable()) {
        table->setAllowsMultipleSelection(flag);
    }
}

std::vector<fs::path> OpenPanel::fieldPaths() const {
    const std::string text = pathField() ? pathField()->stringValue() : std::string();
    // The quoted form is parsed only when several items may be chosen and the text starts with a
    // quote; otherwise the text is one path.
    if (!allowsMultipleSelection_ || text.empty() || text.front() != '"') {
        return SavePanel::fieldPaths();
    }
    // "a.txt" "b.txt": names in quotes, relative ones taken from the folder shown.
    std::vector<fs::path> paths;
    std::size_t at = 0;
    // Example: "a.txt" "/tmp/b" gives `directory()`/a.txt and /tmp/b; an unclosed quote stops
    // parsing, and an empty pair of quotes adds nothing.
    while ((at = text.find('"', at)) != std::string::npos) {
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string::npos) {
            break;
        }
        const fs::path name = expandTilde(text.substr(at + 1, close - at - 1));
        if (!name.empty()) {
            paths.push_back(name.is_absolute() ? name : directory() / name);
        }
        at = close + 1;
    }
    return paths;
}

bool OpenPanel::listsFile(const fs::path& file) const {
    // Folders are listed regardless, for navigation, but files are listed only when files may be
    // chosen.
    return canChooseFiles_ && hasAllowedType(file);
}

// Unlike a save panel, every choice must already exist: a folder counts only when folders may be
// chosen, and a file must be a regular file of an allowed type.
bool OpenPanel::isValidChoice(const fs::path& path) const {
    if (isFolder(path)) {
        return canChooseDirectories_;
    }
    return canChooseFiles_ && isFile(path) && hasAllowedType(path);
}

} // namespace platform
