/*
 * The Advanced preferences pane: a box each for the recorded-calls and received-files folders, and
 * three rows that turn on main-window web tabs with an address and a title. view() builds the
 * controls once. viewWillShow opens the setting branches, wires every control to an action string
 * that actions() maps to a member, and calls setup() to fill the controls and hide the boxes whose
 * feature is off. settingChanged stores web-tab edits as they happen. viewDidHide completes
 * addresses and titles, rebuilds the main window's tabs when something changed, and drops the
 * branches again.
 */
#include "app/preferences/PrefsAdvancedController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "engine/ConversationService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"
#include "support/UserDirectories.h"

#include <filesystem>

using platform::Rect;

namespace {

constexpr double kWidth = 480;
constexpr double kHeight = 372;
// The box heights and the gaps in buildView and setup stack the boxes from the top of the pane;
// the shifts in setup assume these values.
constexpr double kFolderBoxHeight = 72;
constexpr double kWebBoxHeight = 150;

std::shared_ptr<platform::Box> makeBox(const std::string& title, const Rect& frame) {
    auto box = platform::make<platform::Box>(frame);
    box->setTitle(title);
    box->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    return box;
}

std::string trimmed(const std::string& text) {
    return OrvantaExtensions::whitespaceAndNewlineTrimmed(text);
}

// Turns a zero-based row into a one-based key, so row 0 with "enable" gives "enable1".
std::string numbered(std::string_view key, std::size_t index) {
    return std::string(key) + std::to_string(index + 1);
}

} // namespace

PrefsAdvancedController::PrefsAdvancedController() = default;

PrefsAdvancedController::~PrefsAdvancedController() = default;

namespace {

// "/x/Rec" becomes "/x/Rec/", and an empty folder becomes "/".
std::string withSlash(std::string folder) {
    if (!folder.ends_with('/'))
        folder += '/';
    return folder;
}

const std::string kInstallFolder = "%INSTROOT%";

// A stored address as the user reads it: the program's folder in place of its placeholder.
std::string shownAddress(const std::string& stored) {
    std::string shown = stored;
    // Only the first occurrence of the placeholder is replaced, so a stored "%INSTROOT%/help.html"
    // shows as the resource path followed by "/help.html".
    if (const auto at = shown.find(kInstallFolder); at != std::string::npos)
        shown.replace(at, kInstallFolder.size(),
                      platform::Bundle::mainBundle().resourcePath().string());
    return shown;
}

// What to store for a typed address: the stored one again when the user left it as shown, so
// that the placeholder (and a moved program) keeps working.
std::string addressToStore(const std::string& typed, const std::string& stored) {
    // With the stored "%INSTROOT%/help.html", an unchanged field stores the placeholder form
    // again; any other text is stored as typed.
    return typed == shownAddress(stored) ? stored : typed;
}

} // namespace

std::string PrefsAdvancedController::defaultRecordingFolder() {
    return withSlash(ConversationService::defaultRecordingsFolder().string());
}

std::string PrefsAdvancedController::defaultTransferFolder() {
    return withSlash(OrvantaExtensions::userDownloadFolder().string());
}

std::shared_ptr<platform::View> PrefsAdvancedController::view() {
    // Later calls return the same view, so the controls and their wiring survive hiding and
    // showing.
    if (!_view)
        buildView();
    return _view;
}

void PrefsAdvancedController::buildView() {
    _view = platform::make<platform::View>(Rect(0, 0, kWidth, kHeight));
    _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);

    // One folder box: the path (read only: only the panel stores a folder) and two buttons.
    const auto folderBox = [&](const std::string& title, double y,
                               std::shared_ptr<platform::TextField>& field,
                               std::shared_ptr<platform::Button>& browse,
                               std::shared_ptr<platform::Button>& open) {
        auto box = makeBox(title, Rect(16, y, kWidth - 32, kFolderBoxHeight));
        platform::View* content = box->contentView();
        const double width = content->bounds().width();
        // The field's width leaves 190 points on its right for the buttons: Choose at width-176
        // (90 wide) and Open at width-82 (74 wide).
        field = platform::make<platform::TextField>(Rect(8, 12, width - 190, 22));
        field->setEditable(false);
        field->setSelectable(true);
        field->setAutoresizingMask(platform::ViewWidthSizable);
        browse = platform::Button::buttonWithTitle(
            QXLS("msg.preferences.advanced.browse", "Choose..."), nullptr, "",
            Rect(width - 176, 8, 90, 28));
        open = platform::Button::buttonWithTitle(QXLS("msg.preferences.advanced.open", "Open"),
                                                 nullptr, "", Rect(width - 82, 8, 74, 28));
        for (auto* button : {browse.get(), open.get()})
            button->setAutoresizingMask(platform::ViewMinXMargin);
        content->addSubview(field);
        content->addSubview(browse);
        content->addSubview(open);
        _view->addSubview(box);
        return box;
    };
    // Top to bottom with 8 points between the folder boxes and 13 above the web box.
    const double recordingY = kHeight - 8 - kFolderBoxHeight;
    const double transferY = recordingY - 8 - kFolderBoxHeight;
    _callRecordingBox = folderBox(QXLS("msg.preferences.advanced.recording", "Recorded calls"),
                                  recordingY, _callRecordPathTextField, _callRecordBrowseButton,
                                  _callRecordPathOpenButton);
    _fileTransferBox = folderBox(QXLS("msg.preferences.advanced.filetransfer", "Received files"),
                                 transferY, _fileTransferPathTextField, _fileTransferBrowseButton,
                                 _fileTransferPathOpenButton);

    _webPageBox = makeBox(QXLS("msg.preferences.advanced.browser", "Web tabs"),
                          Rect(16, transferY - 13 - kWebBoxHeight, kWidth - 32, kWebBoxHeight));
    platform::View* web = _webPageBox->contentView();
    const double width = web->bounds().width();
    const double top = web->bounds().height();
    // The address field runs from x 30, and the title column starts 8 points after it and is 140
    // wide. Together they end 4 points short of the box content's right edge.
    const double urlWidth = width - 32 - 140 - 12;
    web->addSubview(platform::TextField::labelWithString(
        QXLS("msg.preferences.advanced.browser.url", "Address"), Rect(30, top - 20, 200, 16)));
    auto titleLabel = platform::TextField::labelWithString(
        QXLS("msg.preferences.advanced.browser.titleColumn", "Tab title"),
        Rect(32 + urlWidth + 8, top - 20, 140, 16));
    titleLabel->setAutoresizingMask(platform::ViewMinXMargin);
    web->addSubview(titleLabel);
    for (std::size_t i = 0; i < 3; ++i) {
        // The three rows sit 50, 80 and 110 points below the top of the box content.
        const double y = top - 50 - static_cast<double>(i) * 30;
        auto check = platform::make<platform::Button>(Rect(6, y + 2, 20, 20));
        check->setButtonType(platform::SwitchButton);
        check->setTitle("");
        auto url = platform::make<platform::TextField>(Rect(30, y, urlWidth, 22));
        url->setAutoresizingMask(platform::ViewWidthSizable);
        auto title = platform::make<platform::TextField>(Rect(32 + urlWidth + 8, y, 140, 22));
        title->setAutoresizingMask(platform::ViewMinXMargin);
        for (auto* field : {url.get(), title.get()}) {
            field->setEditable(true);
            // Leaving a field stores it, as Return does.
            field->setSendsActionOnEndEditing(true);
        }
        web->addSubview(check);
        web->addSubview(url);
        web->addSubview(title);
        // Index i of the three arrays is row i, which uses setting number i+1.
        _webBrowserEnabled[i] = std::move(check);
        _webBrowserUrl[i] = std::move(url);
        _webBrowserTitle[i] = std::move(title);
    }
    _view->addSubview(_webPageBox);
}

void PrefsAdvancedController::viewWillShow(QXPrefWindowController& controller) {
    // Builds the view if needed, because the controls below must exist before they can be wired.
    view();
    _controller = &controller;
    // The branches are made on each show and released in viewDidHide, so the pane holds no
    // settings while hidden.
    _advancedSettings = SettingBranch::preferences("advanced").make();
    _webBrowserSettings = SettingBranch::preferences("webBrowser").make();
    _appSettings = SettingBranch::preferences("application").make();

    // Action names go through the actions() table; a name missing from it reaches no member.
    const auto wire = [this](platform::Control& control, const char* action) {
        control.setTarget(this);
        control.setAction(action);
    };
    wire(*_callRecordPathTextField, "settingChanged:");
    wire(*_fileTransferPathTextField, "settingChanged:");
    wire(*_callRecordBrowseButton, "browseRecordingPath:");
    wire(*_callRecordPathOpenButton, "openRecordingPath:");
    wire(*_fileTransferBrowseButton, "browseFileTransferPath:");
    wire(*_fileTransferPathOpenButton, "openFileTransferPath:");
    for (std::size_t i = 0; i < 3; ++i) {
        wire(*_webBrowserEnabled[i], "settingChanged:");
        wire(*_webBrowserUrl[i], "settingChanged:");
        wire(*_webBrowserTitle[i], "settingChanged:");
    }
    // Cleared on every show, so only edits made during this showing cause the tabs to be rebuilt.
    _webBrowserSettingchanged = false;
    setup();
}

void PrefsAdvancedController::fillFolder(platform::TextField& field,
                                         const std::shared_ptr<SettingBlock>& leaf,
                                         const std::string& defaultFolder) {
    // A missing leaf, an empty value or the home-folder placeholder all fall back to the default.
    // When a leaf exists, the default is written back, so the setting becomes an explicit path.
    std::string folder = leaf ? leaf->stringSetting() : std::string();
    if (folder.empty() || platform::equalsIgnoringCase(folder, "%USER_HOME_FOLDER%")) {
        folder = defaultFolder;
        if (leaf)
            leaf->setStringSetting(folder, true);
    }
    field.setStringValue(folder);
}

void PrefsAdvancedController::setup() {
    // shift gathers the height freed by boxes hidden during this call. The isHidden checks add a
    // box only when it goes from shown to hidden, so a second showing does not move anything
    // again.
    double shift = 0;
    fillFolder(*_callRecordPathTextField,
               _appSettings ? _appSettings->sub("callRecordPath") : nullptr,
               defaultRecordingFolder());
    const bool recording = featureOn("callRecordingEnabled");
    if (!recording && !_callRecordingBox->isHidden())
        shift += _callRecordingBox->frame().height() + 8.0;
    _callRecordingBox->setHidden(!recording);

    fillFolder(*_fileTransferPathTextField,
               _advancedSettings ? _advancedSettings->sub("fileTransferLocation") : nullptr,
               defaultTransferFolder());
    const bool transfers = featureOn("xmpp_filetransfer");
    if (transfers) {
        // A shown transfer box moves up by whatever the recording box freed.
        const Rect frame = _fileTransferBox->frame();
        _fileTransferBox->setFrameOrigin({frame.minX(), frame.minY() + shift});
    } else if (!_fileTransferBox->isHidden()) {
        // A hidden transfer box also frees the 13-point gap above the web box, so 72+13 is added.
        shift += _fileTransferBox->frame().height() + 13.0;
    }
    _fileTransferBox->setHidden(!transfers);

    for (std::size_t i = 0; i < 3; ++i) {
        const auto setting = [&](std::string_view key) {
            return _webBrowserSettings ? _webBrowserSettings->sub(numbered(key, i)) : nullptr;
        };
        // A row counts as enabled only when its "enable" leaf exists and is true.
        const bool enabled = setting("enable") && setting("enable")->boolSetting();
        _webBrowserEnabled[i]->setState(enabled ? platform::OnState : platform::OffState);
        const auto address = webTabAddressSetting(static_cast<int>(i) + 1);
        _webBrowserUrl[i]->setStringValue(address ? shownAddress(address->stringSetting()) : "");
        _webBrowserTitle[i]->setStringValue(setting("title") ? setting("title")->stringSetting()
                                                             : "");
        // Address and title can be edited only while the row's check box is on.
        _webBrowserUrl[i]->setEnabled(enabled);
        _webBrowserTitle[i]->setEnabled(enabled);
    }
    const bool web = featureOn("web_panel_prefs");
    _webPageBox->setHidden(!web);
    if (web && shift != 0) {
        const Rect frame = _webPageBox->frame();
        _webPageBox->setFrameOrigin({frame.minX(), frame.minY() + shift});
    }
}

void PrefsAdvancedController::endEditing() {
    // Taking away first responder ends the edit in progress. Because the fields send their action
    // on end of editing, a half-typed value reaches settingChanged.
    if (platform::Window* window = _view ? _view->window() : nullptr)
        window->makeFirstResponder(nullptr);
}

void PrefsAdvancedController::settingChanged(platform::Object* sender) {
    // Without the web branch nothing is stored. Folder fields and unknown senders fall through to
    // the final return without setting the flag.
    if (!_webBrowserSettings)
        return;
    const auto is = [sender](const auto& controls) {
        for (const auto& control : controls)
            if (control.get() == sender)
                return true;
        return false;
    };
    if (is(_webBrowserEnabled)) {
        // Commits any field still being typed in before the check boxes enable or disable the
        // rows. All three rows are stored, not only the sender's.
        endEditing();
        for (std::size_t i = 0; i < 3; ++i) {
            const bool on = _webBrowserEnabled[i]->state() == platform::OnState;
            _webBrowserUrl[i]->setEnabled(on);
            _webBrowserTitle[i]->setEnabled(on);
            _webBrowserSettings->sub(numbered("enable", i))->setBoolSetting(on, true);
        }
    } else if (is(_webBrowserUrl)) {
        for (std::size_t i = 0; i < 3; ++i) {
            auto leaf = webTabAddressSetting(static_cast<int>(i) + 1);
            if (!leaf)
                continue;
            const std::string address =
                addressToStore(trimmed(_webBrowserUrl[i]->stringValue()), leaf->stringSetting());
            if (address != leaf->stringSetting())
                leaf->setStringSetting(address, true);
        }
    } else if (is(_webBrowserTitle)) {
        for (std::size_t i = 0; i < 3; ++i)
            _webBrowserSettings->sub(numbered("title", i))
                ->setStringSetting(trimmed(_webBrowserTitle[i]->stringValue()), true);
    } else {
        return;
    }
    // Reached only for the three web-tab groups.
    _webBrowserSettingchanged = true;
}

void PrefsAdvancedController::viewDidHide(QXPrefWindowController& /*controller*/) {
    endEditing();
    if (_webBrowserSettings) {
        for (std::size_t i = 0; i < 3; ++i) {
            // The address, trimmed, gets its scheme in front; one typed without Return is
            // kept too, before the tabs are built from the settings.
            std::string url = trimmed(_webBrowserUrl[i]->stringValue());
            if (!url.empty() && url.find("://") == std::string::npos) {
                url = "http://" + url;
                _webBrowserUrl[i]->setStringValue(url);
            }
            auto leaf = webTabAddressSetting(static_cast<int>(i) + 1);
            // Without a leaf for the row, nothing is stored and the flag is not set for its
            // address.
            const std::string address = leaf ? addressToStore(url, leaf->stringSetting()) : url;
            if (leaf && address != leaf->stringSetting()) {
                leaf->setStringSetting(address, true);
                _webBrowserSettingchanged = true;
            }
        }
        for (std::size_t i = 0; i < 3; ++i) {
            // A title of blanks is no title either: the tab would have an empty label.
            if (_webBrowserEnabled[i]->state() != platform::OnState ||
                !trimmed(_webBrowserTitle[i]->stringValue()).empty())
                continue;
            // Row 0 gets the localized "msg.preferences.advanced.browser.title1", or "Browser 1"
            // when there is no translation.
            const std::string title = QXLS(numbered("msg.preferences.advanced.browser.title", i),
                                           numbered("Browser ", i));
            _webBrowserTitle[i]->setStringValue(title);
            _webBrowserSettings->sub(numbered("title", i))->setStringSetting(title, true);
        }
        if (_webBrowserSettingchanged) {
            // The main window stays on the tab the user is on.
            const std::string userTab = hub::selectedFunctionTab();
            for (std::size_t i = 0; i < 3; ++i) {
                // Reads the stored enable value rather than the check box, so a row whose leaf was
                // never written counts as off.
                const bool enabled = _webBrowserSettings->sub(numbered("enable", i))->boolSetting();
                hub::showFunctionTab(numbered("browser", i), enabled);
            }
            hub::reloadFunctionTabs();
            hub::selectFunctionTab(userTab);
        }
    }
    // Released together with _controller, so the next show opens fresh branches.
    _advancedSettings.reset();
    _webBrowserSettings.reset();
    _appSettings.reset();
    _controller = nullptr;
}

void PrefsAdvancedController::browse(platform::TextField& field,
                                     std::shared_ptr<SettingBlock> leaf,
                                     const std::string& message) {
    platform::Window* window = _view ? _view->window() : nullptr;
    // Does nothing without a window or while a panel is already open, so only one folder panel
    // runs at a time.
    if (!window || _folderPanel)
        return;
    _folderPanel = platform::OpenPanel::openPanel();
    _folderPanel->setCanChooseFiles(false);
    _folderPanel->setCanChooseDirectories(true);
    _folderPanel->setMessage(message);
    _folderPanel->beginSheetModalForWindow(
        *window, [this, field = &field, leaf = std::move(leaf)](int result) {
            // Read before the panel is moved out of _folderPanel on the next line.
            const std::filesystem::path chosen = _folderPanel->filename();
            // The panel goes on the next pass, after its own call has returned.
            platform::RunLoop::main().performAfterDelay(0, [panel = std::move(_folderPanel)] {});
            // Cancel or an empty choice leaves both the field and the setting as they were.
            if (result != platform::FileHandlingPanelOKButton || chosen.empty())
                return;
            field->setStringValue(chosen.string());
            // Without a leaf, only the field shows the chosen folder and nothing is stored.
            if (leaf)
                leaf->setStringSetting(chosen.string(), true);
        });
}

void PrefsAdvancedController::browseRecordingPath() {
    browse(*_callRecordPathTextField, _appSettings ? _appSettings->sub("callRecordPath") : nullptr,
           QXLS("msg.preferences.advanced.select_recording_path_title",
                "Select folder for recorded calls:"));
}

void PrefsAdvancedController::browseFileTransferPath() {
    browse(*_fileTransferPathTextField,
           _advancedSettings ? _advancedSettings->sub("fileTransferLocation") : nullptr,
           QXLS("msg.preferences.advanced.select_filetransfer_path_title",
                "Select folder for file transfer:"));
}

void PrefsAdvancedController::openFolder(const platform::TextField& field) {
    const std::string path = field.stringValue();
    // Creates the folder, and any missing parents, first, so a default folder that does not exist
    // yet can still be opened. An empty path skips this and is passed on as it is.
    if (!path.empty())
        platform::createMissingPrivateFolders(path);
    OrvantaExtensions::openInFinder(path);
}

void PrefsAdvancedController::openRecordingPath() {
    openFolder(*_callRecordPathTextField);
}

void PrefsAdvancedController::openFileTransferPath() {
    openFolder(*_fileTransferPathTextField);
}

const ActionTable<PrefsAdvancedController>& PrefsAdvancedController::actions() {
    // Built once on first use. The keys must match the strings wired in viewWillShow.
    static const ActionTable<PrefsAdvancedController> table{
        {"settingChanged:", &PrefsAdvancedController::settingChanged},
        {"browseRecordingPath:", &PrefsAdvancedController::browseRecordingPath},
        {"openRecordingPath:", &PrefsAdvancedController::openRecordingPath},
        {"browseFileTransferPath:", &PrefsAdvancedController::browseFileTransferPath},
        {"openFileTransferPath:", &PrefsAdvancedController::openFileTransferPath},
    };
    return table;
}
