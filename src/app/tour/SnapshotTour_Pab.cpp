/*
 * Runs the personal-address-book part of the tour as a step machine that is polled. It signs out,
 * then signs in as the demo user whose session has the book. It then pictures the book's list in
 * tree, flat and filtered form, the contact editor for a new and for an existing contact, and the
 * warning sheet. After that come the new-group and group-chat sheets, the Favourites tab and the
 * contact menus. A poll returns false while what its step waits for is not there yet, and moves
 * _pabStep on through advanceStep once it is. The last step hands on to startCallPanels.
 */
#include "app/base/Features.h"
#include "app/core/AppController.h"
#include "app/core/LoginController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactListController.h"
#include "app/pab/PabContactOperations.h"
#include "app/tour/SnapshotTour.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

namespace {

// The demo user whose session has the personal address book.
constexpr const char* kUser = "fiona";
constexpr const char* kPassword = "foxglove";

// The steps of pollPersonalAddressBook, in the order they run; startPersonalAddressBook begins at
// signOut.
enum Step { signOut, signIn, book, editorWarning };

// Returns the first contact whose display name matches exactly, or null when there is no phone or
// no match. When names are duplicated, the contact earliest in allContacts wins.
std::shared_ptr<OVEntity> contactNamed(std::string_view name) {
    const auto phone = currentPhone();
    if (!phone)
        return nullptr;
    for (const auto& contact : phone->getContactManager()->allContacts())
        if (contact->displayName() == name)
            return contact;
    return nullptr;
}

} // namespace

// Needs the list controller and both named people, and otherwise fails the tour. The first person
// is blocked only for the pictures and is unblocked after the loop.
bool SnapshotTour::snapshotPersonalContactMenus() {
    PabContactListController* list = PabContactListController::sharedController();
    auto& operations = PabContactOperations::instance();
    const auto jonas = contactNamed("Jonas Berg");
    const auto hassan = contactNamed("Hassan Amiri");
    if (!list || !jonas || !hassan) {
        fail("the address book has not got its people");
        return false;
    }
    // The menus of a blocked contact and of two contacts selected, as the list builds them,
    // open over the list.
    const platform::Value blocked(std::static_pointer_cast<platform::Object>(jonas));
    operations.block(blocked, true);
    const struct {
        ContactSelection selection;
        const char* name;
    } menus[] = {{{jonas}, "pab-menu-blocked"}, {{jonas, hassan}, "pab-menu-several"}};
    bool written = true;
    for (const auto& shown : menus) {
        auto menu = std::make_shared<platform::Menu>("ContextMenu");
        operations.callMenuForContacts(shown.selection, menu);
        operations.IMMenuForContacts(shown.selection, menu);
        operations.SMSMenuForContacts(shown.selection, menu);
        operations.editMenuForEntities(shown.selection, menu);
        // A separator in first place is dropped, so the menu does not open on a line.
        if (menu->numberOfItems() > 0 && menu->itemAtIndex(0)->isSeparatorItem())
            menu->removeItemAtIndex(0);
        // The hook runs while the pop-up is tracking. It pictures the menu's window and cancels
        // tracking, so that popUpMenuPositioningItem returns. Once one picture has failed, later
        // menus are still opened but not pictured, and the false result stays.
        platform::Menu::setTrackingHook([&](platform::Menu& open) {
            if (platform::Window* window = open.trackingWindow(); window && written)
                written = snapshot(*window, shown.name);
            open.cancelTracking();
        });
        auto& outline = list->contactOutlineView();
        menu->popUpMenuPositioningItem(nullptr, outline.bounds().center(), &outline);
        // The hook is cleared after each menu, so it does not act on menus opened anywhere else.
        platform::Menu::setTrackingHook({});
    }
    operations.block(blocked, false);
    return written;
}

// Starts the stage at signOut with _stepStarted set to now, as nextHostedStep does for each hosted
// step.
void SnapshotTour::startPersonalAddressBook() {
    _stage = Stage::personalAddressBook;
    _pabStep = signOut;
    _stepStarted = platform::RunLoop::main().now();
}

bool SnapshotTour::pollPersonalAddressBook() {
    AppController* controller = AppController::sharedAppController();
    MainAppWindow* window = controller ? controller->mainWindow() : nullptr;
    if (!window)
        return false;
    const std::string view = window->currentViewName();
    const auto advance = [this](int step) { return advanceStep(_pabStep, step); };
    switch (_pabStep) {
    case signOut:
        if (view != "mainView")
            return false;
        // Sign-out happens only from the main view; until the main view shows, the poll returns
        // false and waits.
        controller->logout(nullptr);
        return advance(signIn);
    case signIn:
        return signInAs(kUser, kPassword) && advance(book);
    case book: {
        // The book's rows, once its account is enabled and its people have come.
        PabContactListController* list = PabContactListController::sharedController();
        if (view != "mainView" || !phoneReady() || !list || !list->canAddOrEditContact() ||
            list->contactOutlineView().numberOfRows() == 0)
            return false;
        // contextFilterShowGroups switches between tree and flat mode. It is called here only when
        // the list is not in tree mode, then again for the flat picture, and once more after the
        // filter to go back to tree mode.
        if (!list->isTreeViewMode())
            list->contextFilterShowGroups();
        if (!snapshot(*window, "pab-list-tree"))
            return true;
        list->contextFilterShowGroups();
        if (!snapshot(*window, "pab-list-flat"))
            return true;
        list->filterTextBox().setStringValue("fox");
        // filterChanged applies the typed text. The empty value set later lifts the filter again
        // before the editor pictures.
        list->filterChanged();
        if (!snapshot(*window, "pab-list-filter"))
            return true;
        list->filterTextBox().setStringValue("");
        list->filterChanged();
        list->contextFilterShowGroups();
        // A new contact being typed in, then one of the book's people.
        auto* added = PabContactEditorController::showEditor(nullptr);
        if (!added) {
            fail("the address book's editor did not open on a new contact");
            return true;
        }
        added->nickNameField().setStringValue("Nina Park");
        added->softphoneField().setStringValue("nina@sip.lumiq.example");
        if (!snapshot(added->window(), "pab-editor-new"))
            return true;
        // The new contact is cancelled, so the book is left as it was.
        added->cancelClick();
        const auto phone = currentPhone();
        // The contact is found by its SIP address with the other lookup fields empty; the first
        // match is the one edited.
        const auto found =
            phone ? phone->getContactManager()->lookup("", "sip:jonas@sip.lumiq.example", "")
                  : std::vector<std::shared_ptr<OVEntity>>();
        auto* editor =
            found.empty() ? nullptr : PabContactEditorController::showEditor(found.front());
        if (!editor) {
            fail("the address book's editor did not open on a contact");
            return true;
        }
        if (!snapshot(editor->window(), "pab-editor-contact"))
            return true;
        // OK with the softphone address cleared: the warning sheet.
        editor->softphoneField().setStringValue("");
        // The warning sheet is looked for in the next step, so a sheet that attaches after this
        // poll is still found.
        editor->okClick();
        return advance(editorWarning);
    }
    case editorWarning: {
        const auto& open = PabContactEditorController::openControllers();
        // The sheet is looked for on the window of the last open editor. Until that window has
        // one, the poll returns false.
        platform::Window* sheet = open.empty() ? nullptr : open.back()->window().attachedSheet();
        if (!sheet)
            return false;
        if (!snapshot(*sheet, "pab-editor-warning"))
            return true;
        PabContactEditorController::cleanup();
        PabContactListController* list = PabContactListController::sharedController();
        if (!list) {
            fail("the address book's list went away");
            return true;
        }
        // The new-group sheet, with the name it proposes.
        list->contextNewGroup();
        // Comparing the attached sheet with the panel confirms that the new-group sheet is the one
        // over the main window.
        if (window->attachedSheet() != &list->newGroupPanel()) {
            fail("the new-group sheet did not open");
            return true;
        }
        if (!snapshot(list->newGroupPanel(), "pab-new-group"))
            return true;
        list->newGroupCancel();
        // The group-chat invitation for the first group's people.
        auto& outline = list->contactOutlineView();
        platform::IndexSet people;
        // Row 0 is skipped and expandable group rows are passed over, so up to two contact rows
        // are picked. For example, rows 0 group, 1 contact, 2 group, 3 contact give {1, 3}. Fewer
        // contact rows give fewer people.
        for (long row = 1; row < outline.numberOfRows() && people.size() < 2; ++row)
            if (!outline.isExpandable(outline.itemAtRow(row)))
                people.insert(row);
        outline.selectRowIndexes(people, false);
        list->contextGroupChat(nullptr);
        if (window->attachedSheet() != &list->chatInvitationSheet()) {
            fail("the group-chat invitation did not open");
            return true;
        }
        if (!snapshot(list->chatInvitationSheet(), "pab-group-chat"))
            return true;
        list->chatInvitationCancel();
        outline.deselectAll(nullptr);
        // Each later picture runs only when the one before it succeeded. A failure in the
        // Favourites tab or the contact menus stops before startCallPanels.
        if (!snapshotFavourites("pab-favourites"))
            return true;
        if (!snapshotPersonalContactMenus())
            return true;
        startCallPanels();
        return true;
    }
    default:
        return false;
    }
}
