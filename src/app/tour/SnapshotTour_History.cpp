/*
 * Pictures the History tab, then the details bubble of the first listed call opened beside its
 * row. It closes and resets the bubble, then goes back to the contacts tab. With no window or no
 * History tab it returns true and takes no pictures. An empty list fails the tour.
 */
#include "app/core/AppController.h"
#include "app/history/HistoryDetailsController.h"
#include "app/history/HistoryListController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/tour/SnapshotTour.h"
#include "platform/kit/Window.h"
#include "widgets/QXToolWindow.h"

bool SnapshotTour::snapshotHistory() {
    AppController* app = AppController::sharedAppController();
    platform::Window* window = app ? app->mainWindow() : nullptr;
    auto& tabs = FunctionModuleController::sharedController();
    if (!window || !tabs.isTabShowing("history"))
        return true;
    tabs.displayTab("history", true);
    HistoryListController* list = HistoryListController::sharedHistoryListController();
    if (!list || list->arrangedObjects().empty()) {
        fail("the History tab lists none of the tour's calls");
        return false;
    }
    window->display();
    if (!snapshot(*window, "history"))
        return false;
    // The details bubble of the newest call, next to its row.
    auto* table = list->callHistoryTable();
    // The bubble's point lies 30% across and halfway down the first row. For example, a converted
    // row at x 0, width 400, y 100, height 20 gives the point (120, 110).
    const platform::Rect row = table->convertRectToView(table->rectOfRow(0), nullptr);
    list->openDetailsForCallItem(list->arrangedObjects().front(),
                                 {row.origin.x + 0.3 * row.size.width,
                                  row.origin.y + row.size.height / 2});
    auto& details = HistoryDetailsController::sharedHistoryDetailsController();
    // Without a bubble there is no picture, but the close and reset below still run.
    const bool pictured = details.bubble() && snapshot(*details.bubble(), "history-details");
    details.forceClose();
    HistoryDetailsController::reset();
    tabs.displayTab("contacts", true);
    return pictured;
}
