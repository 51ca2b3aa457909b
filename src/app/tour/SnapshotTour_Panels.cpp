#include "app/core/AboutPanelController.h"
#include "app/tour/SnapshotTour.h"
#include "platform/kit/Panel.h"

// The About box as the application menu shows it, its credits at the top.
bool SnapshotTour::snapshotPanels() {
    auto& about = AboutPanelController::sharedInstance();
    about.showPanel();
    const bool pictured = about.panelToDisplay && snapshot(*about.panelToDisplay, "about");
    about.hidePanel();
    if (!pictured)
        fail("the About box could not be pictured");
    return pictured;
}
