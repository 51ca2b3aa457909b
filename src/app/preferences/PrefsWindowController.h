#pragma once

#include "widgets/QXPaneWindowController.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Alert;
}
class SettingBlock;

// The preferences window: a pane window whose panes the engine's feature switches choose,
// registered in a table (identifier, label, gate, maker), so adding a pane is one row and one
// maker. It opens on the pane its caller names, or the one it was left on (also in an earlier
// run), asks for a restart at close when a pane or the account editor changed something that
// needs one, and commits the engine's global settings when it closes, and when the program
// quits with the window open (releaseSharedController).
class PrefsWindowController : public QXPaneWindowController<PrefsWindowController> {
public:
    // The shared controller, made on first use (spelled so by its callers).
    static PrefsWindowController& sharedPreferncesWindowController() { return sharedController(); }
    static PaneMakers defaultPaneMakers();

    static std::string_view nibName() { return QXPrefWindowController::nibName(); }
    std::string windowNibName() const override { return std::string(nibName()); }

    // Horizontal resizing on, the restart request cleared; the panes whose gates hold.
    void setupToolbar() override;

    // A pane or the account editor changed a setting that takes effect after a restart.
    void setRestart(bool flag) { _restart = flag; }
    bool restart() const { return _restart; }
    // The restart question while it is up.
    platform::Alert* restartAlert() const { return _restartAlert.get(); }
    bool windowShouldClose(platform::Window& sender) override;
    void windowWillClose(platform::Window& window) override;

    // The sheet that tells of a save the settings store refused, while it is up.
    platform::Alert* refusedSaveAlert() const { return _refusedSaveAlert.get(); }

    ~PrefsWindowController() override;

protected:
    std::string_view rememberedPaneKey() const override { return "preferences.lastPane"; }
    // What the panes left uncommitted is committed.
    void willCloseForGood() override { commitGlobalSettings(); }

private:
    void restartAlertDidEnd(int returnCode);
    void commitGlobalSettings();
    void watchRefusedSaves();
    void stopWatchingRefusedSaves();
    void refusedSave(const std::string& why);

    bool _restart = false;
    std::shared_ptr<platform::Alert> _restartAlert;
    std::shared_ptr<platform::Alert> _refusedSaveAlert;
    std::weak_ptr<SettingBlock> _watchedRoot;
    std::string _refusedReason;
    bool _tellingRefusal = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
