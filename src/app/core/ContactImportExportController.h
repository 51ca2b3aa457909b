#pragma once

#include "app/base/ActionTable.h"
#include "engine/OVContactImporterExporter.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Control.h"
#include "platform/kit/Responder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AppController;
namespace platform {
class Alert;
class Box;
class Button;
class Matrix;
class Menu;
class OpenPanel;
class Panel;
class PopUpButton;
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The application controller's contact import and export: the two sheets that ask for the
// format and the place, the file panels behind their Browse buttons, the hand-over to the
// engine's importer-exporter and the result alerts. The sheets are attached to the main
// window (or to the window set with setSheetWindow) and registered with the sheets tracker
// with the application controller as their creator.
class ContactImportExportController
    : public platform::Object,
      public TableActionTarget<ContactImportExportController>,
      public platform::ControlTextEditingDelegate,
      public OVContactImporterExporterPro,
      public std::enable_shared_from_this<ContactImportExportController> {
public:
    // Runs an import from the system address book: whether to replace the present contacts
    // and the presence option's tag. The contacts subsystem installs its import window here.
    // `location`: the folder of vCards (or the one vCard file) the user typed into the import
    // sheet's File field, empty for the user's own address book.
    using AddressBookImport =
        std::function<void(bool replaceContacts, long presenceOption, const std::string& location)>;
    static void setAddressBookImport(AddressBookImport import);
    // The folder the export sheet offers first: the desktop of the user's XDG folders (made
    // when they name one that is missing), else ~/Desktop, else the documents folder, else
    // the home folder.
    static std::filesystem::path defaultExportFolder();

    explicit ContactImportExportController(AppController& owner);
    ~ContactImportExportController() override;
    ContactImportExportController(const ContactImportExportController&) = delete;
    ContactImportExportController& operator=(const ContactImportExportController&) = delete;

    // The window the sheets go on when the application has no main window.
    void setSheetWindow(platform::Window* window) { _sheetWindow = window; }
    platform::Window* sheetWindow() const;
    // The engine's importer-exporter this controller listens to; the phone service's until
    // another is given.
    void attachImporterExporter(std::shared_ptr<OVContactImporterExporter> importer);

    // Actions.
    void importContacts(platform::Object* sender);
    void exportContacts(platform::Object* sender);
    void chooseImportTypeChange(platform::Object* sender);
    void chooseExportTypeChange(platform::Object* sender);
    void exportTextChanged(platform::Object* sender);
    void chooseImportLocationFolder(platform::Object* sender);
    void chooseExportLocationFolder(platform::Object* sender);
    void contactImportOK(platform::Object* sender);
    void contactImportCancel(platform::Object* sender);
    // The Cancel button of the import's progress sheet.
    void cancelImport(platform::Object* sender);
    void contactExportOK(platform::Object* sender);
    void contactExportCancel(platform::Object* sender);

    // End handlers.
    void contactImportSheetDidEnd(platform::Window& sheet, int returnCode, void* contextInfo);
    void contactExportSheetDidEnd(platform::Window& sheet, int returnCode, void* contextInfo);
    void overwriteFileAlertDidEnd(platform::Alert& alert, int returnCode, void* contextInfo);

    // The engine's answers, and the alerts that show them.
    void ovieSuccess(int count) override;
    void ovieFailure() override;
    void ovieProgress(int done, int total) override;
    void ovieFileProgress(int done, int total, double fraction) override;
    void ovieSaveProgress(double fraction) override;
    // `source`: where an address-book import read its people from, as the user knows it.
    void contactsImported(bool success, int numOfImported, const std::string& source = {});
    // Imports the people the address-book window read from `source`: handed to the engine's
    // importer and written as a file's contacts are, the same progress sheet and Cancel
    // showing meanwhile, then the result alert naming `source`. False, with nothing begun,
    // while another import is under way (or without an engine).
    bool importAddressBookRecords(std::vector<ContactRecord> records, bool replaceContacts,
                                  std::optional<bool> presenceSubscription, std::string source);
    void contactsExported(bool success, int numOfExported);

    // The actions this controller answers, with what performs and validates each.
    friend class TableActionTarget<ContactImportExportController>;
    static const ActionTable<ContactImportExportController>& actions();
    void controlTextDidChange(const platform::Notification& notification) override;

    // Outlets and state, for the application and its tests.
    platform::Panel* contactImportSheet() const { return _contactImportSheet.get(); }
    platform::TextField* importLocationTextField() const { return _importLocationTextField.get(); }
    platform::PopUpButton* importFromPopupButton() const { return _importFromPopupButton.get(); }
    platform::Matrix* importContactOptionMatrix() const { return _importContactOptionMatrix.get(); }
    platform::Matrix* importPresenceOptionMatrix() const {
        return _importPresenceOptionMatrix.get();
    }
    platform::Button* importButton() const { return _importButton.get(); }
    platform::Button* importBrowseButton() const { return _importBrowseButton.get(); }
    platform::Box* importPresenceOptionBox() const { return _importPresenceOptionBox.get(); }
    platform::Panel* contactExportSheet() const { return _contactExportSheet.get(); }
    platform::TextField* exportLocationTextField() const { return _exportLocationTextField.get(); }
    platform::TextField* exportFileTextField() const { return _exportFileTextField.get(); }
    platform::PopUpButton* exportToPopupButton() const { return _exportToPopupButton.get(); }
    platform::Button* exportButton() const { return _exportButton.get(); }
    platform::Button* exportBrowseButton() const { return _exportBrowseButton.get(); }
    bool importing() const { return _importing; }
    bool exporting() const { return _exporting; }
    // The sheet on the window while an import runs (of a file, a folder or the address-book
    // window's people), and its bar.
    platform::Panel* importProgressSheet() const { return _importProgressSheet.get(); }
    platform::ProgressIndicator* importProgressIndicator() const {
        return _importProgressIndicator.get();
    }
    platform::TextField* importProgressLabel() const { return _importProgressLabel.get(); }
    platform::Button* importCancelButton() const { return _importCancelButton.get(); }
    // The file panel of a Browse while it is open.
    platform::OpenPanel* filePanel() const { return _filePanel.get(); }
    // The overwrite question while it is open, and the last result alert shown.
    platform::Alert* overwriteAlert() const { return _overwriteAlert.get(); }
    platform::Alert* resultAlert() const { return _resultAlert.get(); }

private:
    void buildImportSheet();
    void buildExportSheet();
    // The progress sheet goes on the window as the engine starts an import and comes off
    // before its result is shown.
    void beginImportProgress();
    void endImportProgress();
    // The bar at `done` files of `total` and `fraction` of the next; with `countFiles`, the
    // label counts the files too.
    void moveImportProgress(int done, int total, double fraction, bool countFiles);
    std::shared_ptr<OVContactImporterExporter> importer();
    // Runs `action` on this controller after 0.5 s, unless it is gone by then.
    void reopenLater(void (ContactImportExportController::*action)(platform::Object*));
    // Shows the file panel (made and set up) as a sheet on `window`: when it closes, `closed`
    // runs, a chosen path goes into `location`, and `reopen` opens the sheet it came from again.
    void runFilePanel(platform::Window& window, platform::TextField& location,
                      void (ContactImportExportController::*reopen)(platform::Object*),
                      std::function<void(ContactImportExportController&)> closed);
    // Shows a result: an informational alert sheet with one OK button and no end handler,
    // registered with the sheets tracker until the tracker closes it.
    void showResult(std::string message, std::string information, const std::string& detail);
    std::string exportFilePath() const;
    long importFormatTag() const;
    long exportFormatTag() const;

    AppController& _owner;
    platform::Window* _sheetWindow = nullptr;
    std::shared_ptr<OVContactImporterExporter> _contactImporterExporter;

    std::shared_ptr<platform::Panel> _contactImportSheet;
    std::shared_ptr<platform::TextField> _importLocationTextField;
    std::shared_ptr<platform::PopUpButton> _importFromPopupButton;
    std::shared_ptr<platform::Matrix> _importContactOptionMatrix;
    std::shared_ptr<platform::Matrix> _importPresenceOptionMatrix;
    std::shared_ptr<platform::Menu> _importContactMenu;
    std::shared_ptr<platform::Button> _importButton;
    std::shared_ptr<platform::Button> _importBrowseButton;
    std::shared_ptr<platform::Box> _importPresenceOptionBox;
    std::shared_ptr<platform::Panel> _contactExportSheet;
    std::shared_ptr<platform::TextField> _exportLocationTextField;
    std::shared_ptr<platform::TextField> _exportFileTextField;
    std::shared_ptr<platform::PopUpButton> _exportToPopupButton;
    std::shared_ptr<platform::Menu> _exportContactMenu;
    std::shared_ptr<platform::Button> _exportButton;
    std::shared_ptr<platform::Button> _exportBrowseButton;
    bool _importing = false;
    bool _exporting = false;
    // Begun and not yet ended (on the window, or waiting behind another sheet).
    bool _importSheetBegun = false;
    bool _exportSheetBegun = false;

    std::shared_ptr<platform::Panel> _importProgressSheet;
    std::shared_ptr<platform::TextField> _importProgressLabel;
    std::shared_ptr<platform::ProgressIndicator> _importProgressIndicator;
    std::shared_ptr<platform::Button> _importCancelButton;
    // The user cancelled the import under way.
    bool _importCancelled = false;
    // Where the import under way read its people from, when the address-book window began it.
    std::optional<std::string> _addressBookSource;

    std::shared_ptr<platform::OpenPanel> _filePanel;
    std::shared_ptr<platform::Alert> _overwriteAlert;
    std::shared_ptr<platform::Alert> _resultAlert;
};
