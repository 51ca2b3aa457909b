/*
 * Pictures the Favourites tab of the main window twice: once as listed and once with its first row
 * expanded. For the pictures it marks up to three callable contacts as favourites and unmarks them
 * afterwards. With no window, phone, Favourites controller or shown tab it returns true and takes
 * no pictures. It fails the tour when the tab lists nothing. Otherwise it returns to the contacts
 * tab, and the result is false if either picture fails.
 */
#include "app/base/Features.h"
#include "app/core/AppController.h"
#include "app/favorites/FavouritesTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/tour/SnapshotTour.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/kit/Window.h"

bool SnapshotTour::snapshotFavourites(const std::string& name) {
    AppController* app = AppController::sharedAppController();
    platform::Window* window = app ? app->mainWindow() : nullptr;
    auto& tabs = FunctionModuleController::sharedController();
    auto* favourites = FavouritesTabViewController::sharedController();
    const auto phone = currentPhone();
    // Returning true here skips the pictures without failing the tour.
    if (!window || !phone || !favourites || !tabs.isTabShowing("favourites"))
        return true;
    // The user's first three contacts with a number or address to call become favourites for
    // the picture, and are taken out again after it.
    std::vector<std::shared_ptr<OVEntity>> marked;
    for (const auto& contact : phone->getContactManager()->allContacts()) {
        if (marked.size() == 3)
            break;
        // Contacts that are already favourites are skipped, so the loop at the end unmarks only
        // the contacts this method marked.
        if (contact->favourite() || contact->callableAddresses().empty())
            continue;
        contact->setFavourite(true);
        contact->saveCommand();
        marked.push_back(contact);
    }
    tabs.displayTab("favourites", true);
    // The list is refreshed after the tab is shown, so its rows include the contacts that were
    // just saved as favourites.
    favourites->updateContactList();
    auto& outline = favourites->contactOutlineView();
    if (outline.numberOfRows() == 0) {
        fail("the Favourites tab lists none of the contacts marked as favourites");
        return false;
    }
    window->display();
    bool pictured = snapshot(*window, name);
    // The first row extended, with its addresses.
    outline.selectRowIndexes(platform::IndexSet{0}, false);
    favourites->spaceKeyPressed();
    window->display();
    // Once the first picture has failed, the expanded picture is not taken, but the cleanup below
    // still runs.
    pictured = pictured && snapshot(*window, name + "-expanded");
    favourites->clearExpandedItem();
    outline.deselectAll(nullptr);
    for (const auto& contact : marked) {
        contact->setFavourite(false);
        contact->saveCommand();
    }
    favourites->updateContactList();
    tabs.displayTab("contacts", true);
    return pictured;
}
