#pragma once

#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "widgets/QXPrefWindowController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A pane window the program keeps one of (Derived: its controller). The shared controller is
// made on first use; its panes are made by identifier from makers (Derived::defaultPaneMakers();
// tests may register others in their place), each once, and kept with the controller; rows of
// identifier, label and gate register those whose gate holds as toolbar items, in row order.
// The pane the user leaves the window on is shown at the next show while it is registered,
// also after a restart when Derived names a defaults key for it (rememberedPaneKey()).
template <class Derived> class QXPaneWindowController : public QXPrefWindowController {
public:
    using PaneMaker = std::function<std::shared_ptr<QXPrefPane>()>;
    using PaneMakers = std::map<std::string, PaneMaker>;

    // One pane of the toolbar: its identifier (also its image's name), its label and when it
    // is shown (always without a gate).
    struct PaneRow {
        std::string identifier;
        std::function<std::string()> label;
        std::function<bool()> gate = nullptr;
    };

    static Derived& sharedController() {
        auto& shared = instance();
        if (!shared) {
            shared = std::make_unique<Derived>();
            shared->restoreRememberedPane();
        }
        return *shared;
    }
    static bool sharedControllerExists() { return instance() != nullptr; }
    // Closes the window for good and lets the shared controller go (the program's shutdown).
    static void releaseSharedController() {
        if (auto& shared = instance()) {
            shared->close();
            shared.reset();
        }
    }

    // The pane made for the identifier from now on.
    static void registerPaneMaker(const std::string& identifier, PaneMaker maker) {
        makers()[identifier] = std::move(maker);
    }

    // The pane made for the identifier, once made.
    std::shared_ptr<QXPrefPane> pane(const std::string& identifier) const {
        auto it = _panes.find(identifier);
        return it == _panes.end() ? nullptr : it->second;
    }
    // The pane for the identifier, made now when it was not; nullptr without a maker.
    std::shared_ptr<QXPrefPane> makePane(const std::string& identifier) {
        auto& pane = _panes[identifier];
        if (!pane) {
            auto maker = makers().find(identifier);
            if (maker != makers().end())
                pane = maker->second();
        }
        return pane;
    }

    // Closing for good, with the window open: the delegate let go, a sheet on the window
    // ended, the pane shown hidden (taking its edits), willCloseForGood(), and the window
    // closed.
    void close() {
        if (!isWindowLoaded())
            return;
        platform::Window* window = this->window();
        if (window->delegate() == this)
            window->setDelegate(nullptr);
        if (platform::Window* sheet = window->attachedSheet())
            platform::WindowServer::shared().endSheet(*sheet, 0);
        hideCurrentView();
        willCloseForGood();
        window->close();
    }

    void windowWillClose(platform::Window& window) override {
        const std::string_view key = rememberedPaneKey();
        if (const auto& identifier = rememberedIdentifier(); identifier && !key.empty())
            platform::UserDefaults::standardUserDefaults().setString(key, *identifier);
        QXPrefWindowController::windowWillClose(window);
    }

protected:
    // Registers, in order, the rows for which `shown` holds (by default their gates), each
    // with the pane its maker gives; a row without a maker is left out.
    void addPanes(const std::vector<PaneRow>& rows,
                  const std::function<bool(const PaneRow&)>& shown = {}) {
        for (const PaneRow& row : rows) {
            if (shown ? !shown(row) : (row.gate && !row.gate()))
                continue;
            if (auto pane = makePane(row.identifier))
                addViewController(std::move(pane), row.identifier, row.label());
        }
    }
    // The defaults key under which the pane left is kept over a restart; none by default.
    virtual std::string_view rememberedPaneKey() const { return {}; }
    // What a window does last when it closes for good.
    virtual void willCloseForGood() {}

private:
    static std::unique_ptr<Derived>& instance() {
        static std::unique_ptr<Derived> controller;
        return controller;
    }
    static PaneMakers& makers() {
        static PaneMakers registered = Derived::defaultPaneMakers();
        return registered;
    }
    void restoreRememberedPane() {
        const std::string_view key = rememberedPaneKey();
        if (key.empty())
            return;
        const auto identifier = platform::UserDefaults::standardUserDefaults().stringForKey(key);
        if (identifier && !identifier->empty())
            setRememberedIdentifier(*identifier);
    }

    // Panes are made once and kept with the window.
    std::map<std::string, std::shared_ptr<QXPrefPane>> _panes;
};
