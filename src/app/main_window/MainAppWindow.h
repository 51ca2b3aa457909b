#pragma once

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "widgets/QXCollectionWindow.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AdvertisementModuleController;
class CallModuleController;
class LogoView;
class QXContentView;
class QXPartitionView;
class QXToolBar;
class SecureFieldEditor;
namespace platform {
class Menu;
}

// The one main phone window: a collection window whose named views follow the application's
// states (splash, login, importing, the signed-in module stack, the E911 and intro-video
// views). It is assembled from the brand dictionary when the main menu's interface definition
// wakes it, keeps its place and the module stack's size in the user defaults, and is hidden,
// never closed.
class MainAppWindow : public QXCollectionWindow {
public:
    // Where the main menu's interface definition puts the window, as a content rectangle.
    static constexpr platform::Rect kDefinitionContentRect{200, 200, 340, 480};

    MainAppWindow(const platform::Rect& contentRect, platform::WindowStyleMask style);
    ~MainAppWindow() override;

    // The window as the main menu's interface definition makes it: its splash view (the
    // "splash" image), importing view and empty module stack, not yet awake.
    static std::shared_ptr<MainAppWindow> makeFromInterfaceDefinition();

    // The brand's "MainWindowFrame" when the brand's own is of no use: the default modules.
    static platform::Value defaultFrameSection();

    // Assembly from the brand dictionary (the application controller's).
    void awake() override;

    // Outlets.
    void setSplashScreenView(std::shared_ptr<QXContentView> view);
    void setImportingView(std::shared_ptr<QXContentView> view);
    void setMainView(std::shared_ptr<QXPartitionView> view);
    QXContentView* splashScreenView() const { return _splashScreenView.get(); }
    QXContentView* importingView() const { return _importingView.get(); }
    // The signed-in module stack, its toolbar and modules built first (see buildMainView).
    QXPartitionView* mainView();

    // The main view's toolbar and modules (the brand's "Modules", the user's share of the
    // height restored) are built the first time the main view is needed: at sign-in, when it
    // is shown or asked for. The login and splash views never show them, so the window's
    // first picture does not wait for them. Builds once; later calls do nothing.
    void buildMainView();
    bool mainViewBuilt() const { return _mainViewBuilt; }
    LogoView* logoView() const { return _logoView.get(); }

    // Each swaps to its named view and brings the window forward when it is not visible.
    void displaySplashScreen();
    void displayLogin();
    void displayMain();
    void displayImporting();
    void displayE911Provision();
    void displayE911AddressConfirmation();
    void displayE911Disclaimer();
    void displayConnectVideo();

    // "<product> - <message>", or the product name alone for an empty message.
    void setTitleWithMessage(std::string_view message);
    // Gives the named view the toolbar; a name no view has does nothing.
    using QXCollectionWindow::setToolbar;
    void setToolbar(std::shared_ptr<QXToolBar> toolbar, std::string_view name);
    // Shows or hides the toolbar keeping the current view's frame.
    void toggleToolbarShown(platform::Object* sender) override;
    // Posts the context-menu notification that the focused list answers (by the first
    // responder's tag, 201 to 204) with the menu in the user info.
    void addFocusContextualItems(platform::Menu& menu);

    // Place and size: "mainPhone.locationTopLeft" and "mainPhone.appSize".
    void saveUserSetting();
    void loadUserSetting();
    // The window's level from "mainPhone.ui.alwaysOnTop": floating when set, else normal.
    void applyAlwaysOnTopSetting();

    // The zoom button is allowed unless the window cannot change height.
    void setAllowsZoom();
    bool allowsZoom() const { return _allowsZoom; }
    // Zooms to the largest frame the window may take on the screen's visible area (its top at
    // the area's top, kept inside it); zooming the zoomed window puts back the frame it had.
    void zoom(platform::Object* sender) override;
    // Whether zoom would change the frame now.
    bool canZoom();
    // The frame zoom gives from the current one.
    platform::Rect zoomedFrame();
    // The heights the window may take, as its own size clamping answers.
    double largestHeight();
    double smallestHeight();

    // Keys no view took: Control shortcuts go to the application's delegate as actions,
    // Command keys to the base window, everything else is swallowed.
    void keyDown(const platform::Event& event) override;

    // Password fields get an editor that never shows their text.
    platform::View* fieldEditor(bool createFlag, platform::Object* client) override;

    bool windowShouldClose(platform::Window& sender) override;
    void windowDidResignKey(platform::Window& window) override;
    void windowDidBecomeMain(platform::Window& window) override;
    void windowWillMiniaturize(platform::Window& window) override;
    void windowDidDeminiaturize(platform::Window& window) override;
    platform::Size windowWillResize(platform::Window& sender, platform::Size frameSize) override;

    bool dialPadVisibleBeforeHide() const { return _dialPadVisibleBeforeHide; }

private:
    void assembleFromBrand(const platform::Value& brand);
    // The main view's size from "mainPhone.appSize", its modules counted.
    void restoreMainViewShare();
    void replaceApplicationNameInMainMenu();
    void orderFrontIfHidden();
    void swapTo(std::string_view name);

    std::shared_ptr<QXContentView> _splashScreenView;
    std::shared_ptr<QXContentView> _importingView;
    std::shared_ptr<QXPartitionView> _mainView;
    CallModuleController* _callModuleController = nullptr;
    AdvertisementModuleController* _advertisementModuleController = nullptr;
    std::shared_ptr<LogoView> _logoView;
    // The brand's list of the main view's modules, kept for the main view's later build.
    platform::Value _moduleNames;
    bool _mainViewBuilt = false;
    bool _dialPadVisibleBeforeHide = false;
    bool _allowsZoom = true;
    // The frame before the zoom, while the window is zoomed.
    std::optional<platform::Rect> _unzoomedFrame;
    std::shared_ptr<SecureFieldEditor> _secureFieldEditor;
};
