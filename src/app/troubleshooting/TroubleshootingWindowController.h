#pragma once

#include "engine/ConversationService.h"
#include "engine/OVConnectService.h"
#include "widgets/QXPaneWindowController.h"

#include <memory>
#include <string>
#include <string_view>

template <class Owner> class ActionTable;

namespace platform {
class Button;
}

class TrsAudioController;
class TrsDiagnosticController;
class TrsNetworkController;
class TrsVideoController;

// The troubleshooting window: panes for the last call's audio and video, the microphone and
// speaker test and diagnostic logging, the video pane with the video feature and the logging
// pane with the logging feature. With the hosted service's feature its toolbar carries a
// button that places the service's test call, enabled while the service is connected and a
// test call can be placed. Its logging pane answers SendDiagnosticLogNotification, shown or
// not: the log of a running session to send, else the problem sheet to start one.
class TroubleshootingWindowController
    : public QXPaneWindowController<TroubleshootingWindowController>,
      public OVConnectServicePro,
      public OVConversationServicePro {
public:
    static TroubleshootingWindowController& sharedTroubleshootingWindowController() {
        return sharedController();
    }
    // The makers of the panes "Audio", "Video", "Devices", "Diagnostics" and "Network".
    static PaneMakers defaultPaneMakers();

    TroubleshootingWindowController();
    ~TroubleshootingWindowController() override;

    static std::string_view nibName() { return "Troubleshooting"; }
    std::string windowNibName() const override { return std::string(nibName()); }

    void windowDidLoad() override;
    void setupToolbar() override;
    void showWindow(platform::Object* sender) override;

    // The panes, made on first use and kept with the window. `network` is never in the
    // toolbar.
    std::shared_ptr<QXPrefPane> devices();
    // The last call's statistics, the network check and diagnostic logging; null where another
    // pane was registered in their place.
    std::shared_ptr<TrsNetworkController> network();
    std::shared_ptr<TrsAudioController> audio();
    std::shared_ptr<TrsVideoController> video();
    std::shared_ptr<TrsDiagnosticController> diagnostics();

    platform::Button* testCallButton() const { return _testCallButton.get(); }
    void setTestCallButton(std::shared_ptr<platform::Button> button) {
        _testCallButton = std::move(button);
    }
    // The test-call button's action: the application places the hosted service's test call.
    void testCall(platform::Object* sender);

    void ovcsIsConnected(bool connected) override;
    void newConversationAllowed(bool allowed) override;

    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;

    // Hands the engine's diagnostic log over for sending; the count is what has been sent.

private:
    static const ActionTable<TroubleshootingWindowController>& actions();
    void updateTestCallButton();
    void placeTestCallButton();

    std::shared_ptr<platform::Button> _testCallButton;
    std::shared_ptr<OVConnectService> _connectService;
    std::shared_ptr<ConversationService> _conversationService;
};
