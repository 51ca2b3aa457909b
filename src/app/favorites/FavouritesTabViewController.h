#pragma once

#include "app/base/ActionTable.h"
#include "app/base/FunctionTabViewController.h"
#include "app/contacts/list/ContactListCellDelegate.h"
#include "app/contacts/list/ContactListConfiguration.h"
#include "app/contacts/list/ContactListOutlineRows.h"
#include "app/contacts/list/ContactListQuery.h"
#include "app/contacts/list/ContactListRefresh.h"
#include "app/contacts/list/ContactListViewOptions.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/PresenceService.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Menu.h"
#include "platform/kit/OutlineView.h"
#include "support/DraggedItems.h"
#include "widgets/QXOutlineView.h"

#include <memory>
#include <string>
#include <vector>

class ContactListCellButtons;
class ContactListClicks;
class ContactListDataSource;
class ContactListDragDrop;
class ContactListMenus;
class ContactWithGroup;
class PhoneService;

namespace platform {
class Alert;
class ScrollView;
class TextField;
} // namespace platform

// The favourites among the contact store's contacts, narrowed by the beginning of their names
// or organisation.
class FavouritesQuery final : public ContactListQuery {
public:
    explicit FavouritesQuery(std::shared_ptr<OVContactManager> contactManager)
        : _contactManager(std::move(contactManager)) {}

    // Always a search: the text is trimmed here, so a filter of blanks finds every favourite.
    std::shared_ptr<OVSearchSession> search(const std::string& text, bool treeViewMode) override;
    std::shared_ptr<OVEntity> tree() override { return nullptr; }

private:
    std::shared_ptr<OVContactManager> _contactManager;
};

// The Favourites tab: the contacts the user marked as favourites, one flat list of contact
// rows with their presence, filtered by name and organisation. It shows them as the contact
// list in use does (sorted by name or presence, offline ones or not, condensed or not: the
// Contacts tab's options, or the personal address book's while it is on) and reuses that list's
// rows, row buttons and links, clicks, menus and drag and drop (src/app/contacts/list).
//
// What is its own: the rows come from the favourites search, engine changes settle for 0.01 s
// before one rebuild, the Delete key deletes the selected contacts after a question saying
// they leave the contact list too, rows are dragged onto call targets or onto one another
// (combining), files onto a contact, and contacts from other lists are not taken.
class FavouritesTabViewController : public FunctionTabViewController,
                                    public platform::Object,
                                    public TableActionTarget<FavouritesTabViewController>,
                                    public ContactListOutlineRows,
                                    public OVEntityObserver,
                                    public OVContactManagerPro,
                                    public OVPresenceServicePro,
                                    public OVAccountServicePro,
                                    public ContactListCellDelegate,
                                    public DraggedItemsSource,
                                    private ContactListRefreshDelegate {
public:
    // The tag of the outline, by which the main window's menus find the focused list.
    static constexpr long kOutlineTag = 203;
    // How long engine changes settle before the list is built again.
    static constexpr double kUpdateDelay = 0.01;

    // The tab most recently set up, while it lives.
    static FavouritesTabViewController* sharedController();

    explicit FavouritesTabViewController(std::string title);
    ~FavouritesTabViewController() override;
    FavouritesTabViewController(const FavouritesTabViewController&) = delete;
    FavouritesTabViewController& operator=(const FavouritesTabViewController&) = delete;

    // The filter field above the outline.
    std::shared_ptr<platform::View> view() override { return _view; }
    QXOutlineView& contactOutlineView() const { return *_contactOutlineView; }
    platform::TextField& filterTextBox() const { return *_filterTextBox; }

    // Links the engine's services and the outline; the rows come at "PhoneServiceStarted" (or
    // at once when the engine already runs).
    void setup();
    // The same for a given phone service (benchmarks).
    void setup(std::shared_ptr<PhoneService> phone);
    void startListening();
    // Leaves the engine, stops the timers and lets go of the rows.
    void cleanup();
    bool isSetUp() const { return _setUp; }

    // The capability flags (call, chat, text, group chat), asked afresh.
    void updateData();
    // Builds the rows again from a new favourites search, with the contact list's options.
    void updateContactList();
    void updateContactListDelayed();
    // Applies the filter field's text when it differs from the one applied.
    void filterChanged();
    const std::string& filterString() const { return _filterString; }
    bool isTreeViewMode() override { return false; }

    // The contact row shown extended, or nullptr.
    const std::shared_ptr<ContactWithGroup>& expandedItem() const;
    void clearExpandedItem();
    // Rebuilds of the rows, for tests and benchmarks.
    int rebuildCount() const { return _rebuildCount; }
    // The rows' entity root: the search's result.
    const std::shared_ptr<OVEntity>& entityRoot() const;
    const ContactListViewOptions& viewOptions() const { return _options; }

    // Clicks and keys.
    void rowClick();
    void rowDoubleClick();
    void performDefaultActionOnSelectedRow();
    bool enterKeyPressed() override;
    bool spaceKeyPressed() override;
    // Deletes the selected contacts, after asking on the main window.
    bool deleteKeyPressed() override;

    // Menus: the outline's own (the row under the mouse) and the main window's (the selection).
    const std::shared_ptr<platform::Menu>& contextMenu() const;
    void contextMenuUpdateRequest(const platform::Notification& notification);

    // The outline's data source and delegate (ContactListOutlineRows: the rows, their values,
    // cells and heights, the row under the mouse). No row opens or is a group row.
    long outlineViewNumberOfChildrenOfItem(platform::OutlineView& outlineView,
                                           const platform::OutlineItem& item) override;
    bool outlineViewIsItemExpandable(platform::OutlineView& outlineView,
                                     const platform::OutlineItem& item) override;
    bool outlineViewIsGroupItem(platform::OutlineView& outlineView,
                                const platform::OutlineItem& item) override;
    void outlineViewSelectionDidChange(const platform::Notification& notification) override;

    // The cells' delegate (ContactListCellDelegate: the rows' buttons and links).
    bool shouldDisplaySeparator(const std::shared_ptr<platform::Object>& rowItem) override;

    // Drag and drop: rows out to call targets and onto one another, files onto a contact.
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
    // The combine question while it is shown.
    const std::shared_ptr<platform::Alert>& combineAlert() const;

    // Engine callbacks.
    void ovetOnPropertyChanged() override { updateContactListDelayed(); }
    void ovetOnFieldPropertyChanged() override { updateContactListDelayed(); }
    void ovetOnEntityCollectionChanged() override { updateContactListDelayed(); }
    void ovetOnFieldCollectionChanged() override { updateContactListDelayed(); }
    void ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>& contacts) override;
    void ContactsRemoved(const std::vector<std::shared_ptr<OVEntity>>& contacts) override;
    void presenceUpdated(const std::string& address, OVAccountProtocol protocol,
                         OVPresenceStatus status, const std::string& message,
                         bool forceUpdate) override;
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override;

private:
    ContactListCellButtons& cellButtons() override { return *_buttons; }
    ContactListClicks& cellClicks() override { return *_clicks; }
    ContactListDataSource& outlineRows() override { return *_dataSource; }
    friend class TableActionTarget<FavouritesTabViewController>;
    static const ActionTable<FavouritesTabViewController>& actions();
    void buildView();
    void refreshRows() override { updateContactList(); }
    void redrawRows() override { updateContactList(); }
    void refreshPresences() override { updateContactList(); }
    // The view options of the contact list in use.
    void readViewOptions();
    std::vector<std::shared_ptr<OVEntity>> selectedContacts() const;

    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<OVContactManager> _contactManager;
    std::shared_ptr<AccountService> _accountService;
    std::shared_ptr<PresenceService> _presenceService;

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<QXOutlineView> _contactOutlineView;
    std::shared_ptr<platform::TextField> _filterTextBox;

    ContactListViewOptions _options{ContactListViewOptions::contactListKeys};
    std::string _filterString;
    bool _setUp = false;
    bool _listening = false;
    int _rebuildCount = 0;

    std::unique_ptr<FavouritesQuery> _query;
    std::unique_ptr<ContactListDataSource> _dataSource;
    std::unique_ptr<ContactListCellButtons> _buttons;
    // The contacts tab's rules, with the operations of the contact list in use (the address
    // book's while "allow_pab" is on).
    ContactListConfiguration _config;
    std::unique_ptr<ContactListClicks> _clicks;
    std::unique_ptr<ContactListMenus> _menus;
    std::unique_ptr<ContactListDragDrop> _dragDrop;
    ContactListRefresh _refresh{*this, kUpdateDelay, kUpdateDelay};
};
