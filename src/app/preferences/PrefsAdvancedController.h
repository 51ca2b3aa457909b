#pragma once

#include "app/base/ActionTable.h"
#include "widgets/QXPrefWindowController.h"

#include <array>
#include <memory>
#include <string>

template <class Owner> class ActionTable;

class SettingBlock;
namespace platform {
class Box;
class Button;
class OpenPanel;
class TextField;
class View;
} // namespace platform

// The "Advanced" pane, labelled "Files/Web": the folder for recorded calls, the folder for
// received files and three web tabs (on/off, address, title). Boxes whose feature is off are
// hidden and the boxes below move up. Every change is committed at once; the main window's
// web tabs are rebuilt when the pane is left after a web-tab setting changed. A folder is
// chosen in a folder panel, and opened in the file manager (made first when missing).
class PrefsAdvancedController : public QXPrefPane,
                                public TableActionTarget<PrefsAdvancedController> {
public:
    PrefsAdvancedController();
    ~PrefsAdvancedController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void setup();
    void settingChanged(platform::Object* sender);
    void browseRecordingPath();
    void openRecordingPath();
    void browseFileTransferPath();
    void openFileTransferPath();

    // The folders a stored "%USER_HOME_FOLDER%" or nothing stands for: where the engine
    // puts recordings, and the Downloads folder for received files; each with a closing "/".
    static std::string defaultRecordingFolder();
    static std::string defaultTransferFolder();

    // Outlets.
    std::shared_ptr<platform::Box> _callRecordingBox;
    std::shared_ptr<platform::TextField> _callRecordPathTextField;
    std::shared_ptr<platform::Button> _callRecordBrowseButton;
    std::shared_ptr<platform::Button> _callRecordPathOpenButton;
    std::shared_ptr<platform::Box> _fileTransferBox;
    std::shared_ptr<platform::TextField> _fileTransferPathTextField;
    std::shared_ptr<platform::Button> _fileTransferBrowseButton;
    std::shared_ptr<platform::Button> _fileTransferPathOpenButton;
    std::shared_ptr<platform::Box> _webPageBox;
    std::array<std::shared_ptr<platform::Button>, 3> _webBrowserEnabled;
    std::array<std::shared_ptr<platform::TextField>, 3> _webBrowserUrl;
    std::array<std::shared_ptr<platform::TextField>, 3> _webBrowserTitle;

    // The folder panel while it is up.
    platform::OpenPanel* folderPanel() const { return _folderPanel.get(); }
    bool webBrowserSettingChanged() const { return _webBrowserSettingchanged; }

private:
    friend class TableActionTarget<PrefsAdvancedController>;
    static const ActionTable<PrefsAdvancedController>& actions();
    void buildView();
    // Shows the folder setting in the field; an empty one or "%USER_HOME_FOLDER%" becomes the
    // default folder, stored.
    void fillFolder(platform::TextField& field, const std::shared_ptr<SettingBlock>& leaf,
                    const std::string& defaultFolder);
    void browse(platform::TextField& field, std::shared_ptr<SettingBlock> leaf,
                const std::string& message);
    void openFolder(const platform::TextField& field);
    void endEditing();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<SettingBlock> _advancedSettings;
    std::shared_ptr<SettingBlock> _webBrowserSettings;
    std::shared_ptr<SettingBlock> _appSettings;
    bool _webBrowserSettingchanged = false;
    QXPrefWindowController* _controller = nullptr;
    std::shared_ptr<platform::OpenPanel> _folderPanel;
};
