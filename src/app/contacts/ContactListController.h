#pragma once

#include "app/base/ActionTable.h"
#include "app/contacts/list/ContactListBookAccount.h"
#include "app/contacts/list/ContactListCellDelegate.h"
#include "app/contacts/list/ContactListConfiguration.h"
#include "app/contacts/list/ContactListDragDrop.h"
#include "app/contacts/list/ContactListGroups.h"
#include "app/contacts/list/ContactListOutlineRows.h"
#include "app/contacts/list/ContactListRefresh.h"
#include "app/contacts/list/ContactListViewOptions.h"
#include "engine/OVContactManager.h"
#include "engine/PresenceService.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Menu.h"
#include "platform/kit/OutlineView.h"
#include "support/DraggedItems.h"
#include "widgets/QXOutlineView.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class ContactListCellButtons;
class ContactListClicks;
class ContactListDataSource;
class ContactListDragDrop;
class ContactListGroupChat;
class ContactListMenus;
class ContactListQuery;
class ContactWithGroup;
class PhoneService;

namespace platform {
class Alert;
class Button;
class MenuItem;
class OutlineView;
class Panel;
class ScrollView;
class TextField;
class Timer;
class View;
} // namespace platform

// The Contacts tab: the engine's contacts in an outline, as a tree of groups, a flat list or
// the result of the filter text, sorted by name or by presence, with or without the offline
// ones. It is the one place that turns the engine's contact callbacks into
// ContactChangedNotification and ContactPresenceChangedNotification (no object). Callbacks
// come in bursts: each kind restarts its own one-shot timer, so a burst costs one rebuild or
// one redraw.
//
// The controller is the face of the list: it owns the views and the collaborators that do the
// work (src/app/contacts/list), each of which another list of contacts can use with its own
// configuration: the rows (ContactListDataSource, asking a ContactListQuery), the view options,
// the clicks and keys, the row buttons and links, the menus, the groups' editing, the
// group-chat invitation, drag and drop and the refresh timers. It wires the notifications,
// the engine callbacks and the outline's questions to them. What sets the personal address
// book's list (PabContactListController) apart from this tab's is its configuration
// (ContactListConfiguration): the query, the refresh, and who may add and edit contacts.
class ContactListController : public platform::Object,
                              public TableActionTarget<ContactListController>,
                              public ContactListOutlineRows,
                              public OVEntityObserver,
                              public OVContactManagerPro,
                              public OVPresenceServicePro,
                              public ContactListCellDelegate,
                              public platform::MenuDelegate,
                              public DraggedItemsSource,
                              private ContactListRefreshDelegate,
                              private ContactListGroupsDelegate,
                              private ContactListBookAccountDelegate {
public:
    // The pasteboard type of dragged files: their paths, one a line.
    static constexpr std::string_view kFileNamesPboardType =
        ContactListDragDrop::kFileNamesPboardType;
    // The outline's tag, which names it to the main window's Actions menu.
    static constexpr long kContactListTag = 201;

    // The list on screen while it lives (the personal address book's, when it is the one).
    static ContactListController* sharedController();

    explicit ContactListController(
        std::shared_ptr<PhoneService> phone,
        ContactListConfiguration configuration = ContactListConfiguration::contactsTab());
    ~ContactListController() override;
    ContactListController(const ContactListController&) = delete;
    ContactListController& operator=(const ContactListController&) = delete;

    // The filter field above the outline in its scroll view.
    std::shared_ptr<platform::View> view() const { return _view; }
    QXOutlineView& contactOutlineView() const { return *_contactOutlineView; }
    platform::TextField& filterTextBox() const { return *_filterTextBox; }
    // The line that says a filter found nobody (hidden otherwise).
    platform::TextField& noMatchLabel() const { return *_noMatchLabel; }
    // The add-contact button beside the filter, when the configuration has one.
    platform::Button* addNewContactButton() const { return _addNewContactButton.get(); }
    const ContactListConfiguration& configuration() const { return _config; }
    // Whether contacts may be added and edited from the list now.
    bool canAddOrEditContact() const;
    // The address book's account, when the list's editing follows one (else nullptr).
    const ContactListBookAccount* bookAccount() const { return _bookAccount.get(); }

    // Once the engine has started: the settings, the list and the first expansion.
    void startListening();
    // At shutdown: the settings saved, the timers stopped, the engine left alone.
    void cleanup();
    void loadUserSettings();
    void saveUserSettings() const;

    void updateContactList();
    void synchronizeExpandCollapse();
    void reloadContactData();
    // Redraws the rows in sight whose contacts' presence changed since the rows were last
    // drawn whole, for when presence moves no row (offline contacts shown, sorted by name,
    // not filtered): the rows stay, their records and heights with them.
    void redrawPresenceChangedRows();
    void updateContactListDelayed();
    // Applies the filter field's text when it changed.
    void filterChanged();
    // A contact was just added by the user: its groups open and the filter is cleared so that
    // the new row is in sight.
    void addingNewContact(const platform::Notification& notification);

    void contextFilterShowGroups();
    void contextFilterShowOffline();
    void contextFilterSortByName();
    void contextFilterSortByStatus();
    void contextFilterShowMinimum();
    void contextFilterShowExpanded();
    void contextExpandGroups();
    void contextCollapseGroups();

    bool isTreeViewMode() override { return _options.treeViewMode; }
    bool sortByPresence() const { return _options.sortByPresence; }
    bool showOfflineContacts() const { return _options.showOfflineContacts; }
    bool condensedView() const { return _options.condensedView; }
    const std::string& filterString() const { return _filterString; }
    // The contact row shown extended, or nullptr.
    const std::shared_ptr<ContactWithGroup>& expandedItem() const;
    void setExpandedItem(std::shared_ptr<ContactWithGroup> item);

    // The rows' entity root: the tree's root or the search's result.
    const std::shared_ptr<OVEntity>& entityRoot() const;
    // Counted for tests and benchmarks: rebuilds of the list and redraws without one.
    int rebuildCount() const { return _rebuildCount; }
    int redrawCount() const { return _redrawCount; }

    // The outline's data source and delegate (ContactListOutlineRows: the rows, their values,
    // cells and heights, the row under the mouse).
    long outlineViewNumberOfChildrenOfItem(platform::OutlineView& outlineView,
                                           const platform::OutlineItem& item) override;
    bool outlineViewIsItemExpandable(platform::OutlineView& outlineView,
                                     const platform::OutlineItem& item) override;
    // Groups are group rows, in the tree view (the only view that shows them).
    bool outlineViewIsGroupItem(platform::OutlineView& outlineView,
                                const platform::OutlineItem& item) override;
    // Selecting another row ends a rename in place.
    void outlineViewSelectionDidChange(const platform::Notification& notification) override;
    void outlineViewItemDidExpand(const platform::Notification& notification) override;
    void outlineViewItemDidCollapse(const platform::Notification& notification) override;

    // The cells' delegate (ContactListCellDelegate: the rows' buttons and links; a link's action
    // runs once the double-click interval has passed without a double click).
    bool shouldDisplaySeparator(const std::shared_ptr<platform::Object>& rowItem) override;
    // The menu a row button pops up: for the pressed contact first, then the other selected
    // contacts when the pressed one is among two or more selected rows.
    std::shared_ptr<platform::Menu> menuForButton(int type, const OVEntity& contact);

    // Clicks (ContactListClicks). A single click toggles the selected contact's extended row
    // once the double-click interval (and 0.025 s) has passed; a double click cancels it and a
    // pending link click, and runs the default action.
    static double doubleClickInterval();
    static void setDoubleClickInterval(double seconds);
    void rowClick();
    void rowDoubleClick();
    void setExpandedItemAtRow(long row);
    void performDefaultActionOnSelectedRow();
    bool enterKeyPressed() override;
    bool spaceKeyPressed() override;
    bool deleteKeyPressed() override;
    // The scroll view of a list of contacts under its filter field (this list's and the
    // favourites'), `height` high: `outline` gets one column that follows the list's width and
    // no header. The caller makes the outline its document once it is set up.
    static std::shared_ptr<platform::ScrollView>
    scrollViewForOutline(platform::OutlineView& outline, double height);
    // The addresses a link opens, the value percent-encoded: "mailto:" and a web address
    // (with "http://" before one that does not begin with "http").
    static std::string mailtoURL(std::string_view address);
    static std::string webURL(std::string_view address);

    // Menus (ContactListMenus), groups (ContactListGroups) and the group-chat invitation
    // (ContactListGroupChat). The outline's context menu is filled for the row under the
    // mouse; the application's Actions menu for the selection; its Contacts menu gets the
    // list's commands and view options after the items it has.
    void menuNeedsUpdate(platform::Menu& menu) override;
    void remoteMenuNeedsUpdate(platform::Menu& menu);
    void contactMenuNeedsUpdate(platform::Menu& menu);
    const std::shared_ptr<platform::Menu>& contextMenu() const;
    // The new-group sheet on the main window, with a name no group has yet.
    void contextNewGroup();
    void newGroupOK();
    void newGroupCancel();
    void sheetNewGroupDidEnd(int returnCode);
    // Validates the name typed in the new-group sheet.
    void textChanged();
    platform::Panel& newGroupPanel() const { return _groups->newGroupPanel(); }
    platform::TextField& newGroupTextField() const { return _groups->newGroupTextField(); }
    platform::TextField& newGroupWarningTextField() const {
        return _groups->newGroupWarningTextField();
    }
    platform::Button& newGroupOKButton() const { return _groups->newGroupOKButton(); }
    // Renaming a group in place, in the outline's field editor.
    void contextRenameGroup(const std::shared_ptr<OVEntity>& group);
    const std::shared_ptr<OVEntity>& editingItem() const;
    bool outlineViewShouldEditTableColumn(platform::OutlineView& outlineView,
                                          platform::TableColumn* column,
                                          const platform::OutlineItem& item) override;
    bool outlineViewSetObjectValue(platform::OutlineView& outlineView, const platform::Value& value,
                                   platform::TableColumn* column,
                                   const platform::OutlineItem& item) override;
    void controlTextDidEndEditing(const platform::Notification& notification) override;
    // The group-chat invitation: for the addresses a contact menu asks for, or for a menu
    // item's contact, group or (none) the selection.
    void contextGroupChatRequest(const platform::Notification& notification);
    void contextGroupChat(platform::MenuItem* item);
    void chatInvitationOK();
    void chatInvitationCancel();
    void chatInvitationSheetDidEnd(int returnCode);
    platform::Panel& chatInvitationSheet() const;
    platform::TextField& chatInvitationCaptionTextField() const;
    platform::TextField& chatInvitationTextField() const;
    // A new contact in the contact editor.
    void addContact();

    // Drag and drop (ContactListDragDrop): contact rows to other groups, onto another contact
    // (combining them) and out to the call area; files onto a contact.
    bool outlineViewWriteItems(platform::OutlineView& outlineView,
                               const std::vector<platform::OutlineItem>& items,
                               platform::Pasteboard& pasteboard) override;
    platform::DragOperation outlineViewValidateDrop(platform::OutlineView& outlineView,
                                                    platform::DraggingInfo& info,
                                                    const platform::OutlineItem& item,
                                                    long childIndex) override;
    bool outlineViewAcceptDrop(platform::OutlineView& outlineView, platform::DraggingInfo& info,
                               const platform::OutlineItem& item, long childIndex) override;
    std::vector<std::shared_ptr<platform::Object>> draggedItems() const override;
    void setDraggedItems(std::vector<std::shared_ptr<platform::Object>> items);
    void combineContactAlertDidEnd(int returnCode,
                                   const std::vector<std::shared_ptr<OVEntity>>& contacts);
    // The combine question while it is shown.
    const std::shared_ptr<platform::Alert>& combineAlert() const;

    // Engine callbacks.
    void ovetOnPropertyChanged() override;
    void ovetOnFieldPropertyChanged() override;
    void ovetOnEntityCollectionChanged() override;
    void ovetOnFieldCollectionChanged() override;
    void ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>& contacts) override;
    void ContactsRemoved(const std::vector<std::shared_ptr<OVEntity>>& contacts) override;
    void presenceUpdated(const std::string& address, OVAccountProtocol protocol,
                         OVPresenceStatus status, const std::string& message,
                         bool forceUpdate) override;
    // Ends a rename in place without renaming (the main window's resize asks for it too).
    void abortEditing();

private:
    ContactListDataSource& outlineRows() override { return *_dataSource; }
    ContactListCellButtons& cellButtons() override { return *_buttons; }
    ContactListClicks& cellClicks() override { return *_clicks; }
    // The list's actions: the outline's clicks, the menu commands and the sheets' buttons.
    friend class TableActionTarget<ContactListController>;
    static const ActionTable<ContactListController>& actions();
    void buildView();
    void buildOutline();
    void buildNoMatchLabel();
    void buildAddContactButton();
    void buildCollaborators();
    // The notifications the list follows, each passed to its collaborator.
    void observeNotifications();
    // Stops the timers and leaves the engine and the notifications.
    void detach();
    bool listSuspended() const;
    // The steps after the rows are built.
    void showNoMatch(const std::string& text);
    void expandGroupsAtFirstUpdate();
    void setExpandedAllGroups(bool expanded);
    // Applies a changed view option: the rows are built again.
    void viewOptionsChanged();
    void favouritesFollowViewOptions() const;
    void contactChangedCallback();
    void contactPresenceChangedCallback();
    // The refresh timers.
    void refreshRows() override { contactChangedCallback(); }
    void redrawRows() override { reloadContactData(); }
    void refreshPresences() override { contactPresenceChangedCallback(); }
    // An engine change of the kind, refreshed as the configuration says.
    void changed(ContactListRefresh::Kind kind);
    // The address book's account.
    void editingRightChanged() override;
    // The groups' editing.
    void showGroups() override;
    void groupsChanged() override { updateContactListDelayed(); }

    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<OVContactManager> _contactManager;
    std::shared_ptr<PresenceService> _presenceService;

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<QXOutlineView> _contactOutlineView;
    std::shared_ptr<platform::TextField> _filterTextBox;
    std::shared_ptr<platform::TextField> _noMatchLabel;
    std::shared_ptr<platform::Button> _addNewContactButton;

    ContactListConfiguration _config;
    ContactListViewOptions _options{_config.optionKeys};
    std::string _filterString;
    bool _listening = false;
    bool _waitingForFirstUpdate = false;

    std::unique_ptr<ContactListQuery> _query;
    std::unique_ptr<ContactListDataSource> _dataSource;
    std::unique_ptr<ContactListCellButtons> _buttons;
    std::unique_ptr<ContactListClicks> _clicks;
    std::unique_ptr<ContactListMenus> _menus;
    std::unique_ptr<ContactListGroups> _groups;
    std::unique_ptr<ContactListGroupChat> _groupChat;
    std::unique_ptr<ContactListDragDrop> _dragDrop;
    std::unique_ptr<ContactListBookAccount> _bookAccount;
    ContactListRefresh _refresh;

    int _rebuildCount = 0;
    int _redrawCount = 0;
    // The count of presence changes the rows were last drawn whole after.
    unsigned long long _presenceDrawn = 0;
};
