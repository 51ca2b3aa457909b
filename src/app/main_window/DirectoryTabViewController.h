/*
 * Declares the Directory tab's controller, which plays several roles at once. It is the outline's
 * data source and delegate, the context menu's delegate, the target of a selector-keyed action
 * table, an observer of the directory and account services, and a source of dragged items. Menu
 * building records the chosen person in _menuEntry and puts selector names and represented values
 * on the menu items. The action table then routes those selectors back to the private handlers,
 * which read the represented values. The top-level row identifiers and the expanded group names
 * are kept in _rootItem and _expandedGroups, which tests can read through accessors.
 */
#pragma once

#include "app/base/ActionTable.h"
#include "app/base/FunctionTabViewController.h"
#include "engine/AccountService.h"
#include "engine/DirectoryService.h"
#include "platform/kit/Menu.h"
#include "support/DraggedItems.h"
#include "widgets/QXOutlineView.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

template <class Owner> class ActionTable;

namespace platform {
class Button;
class ScrollView;
class TextField;
} // namespace platform
class OVEntity;

// The Directory tab: searches the corporate directory through the engine's directory service
// (the IP Office directory, an LDAP server or the global address book, as the features and
// settings choose), live as the user types or on request, and shows the results grouped,
// with the matches marked. Its rows are called, messaged, mailed, added to the contacts or
// dragged onto a call from their menu.
class DirectoryTabViewController : public FunctionTabViewController,
                                   public QXOutlineViewDelegate,
                                   public platform::OutlineViewDataSource,
                                   public platform::MenuDelegate,
                                   public TableActionTarget<DirectoryTabViewController>,
                                   public OVDirectoryServicePro,
                                   public OVAccountServicePro,
                                   public DraggedItemsSource {
public:
    explicit DirectoryTabViewController(std::string title);
    ~DirectoryTabViewController() override;

    // The directory tab that last ran setup, if it is still alive.
    static DirectoryTabViewController* sharedController();

    std::shared_ptr<platform::View> view() override;
    void setup();
    void setupSearchOptions();
    void cleanup();

    // Actions (the buttons' and the menu items').
    void search(platform::Object* sender);
    void showMoreSearchOptions(platform::Object* sender);
    void hideMoreSearchOptions(platform::Object* sender);
    void clearExtendedSearch(platform::Object* sender);

    std::vector<std::shared_ptr<platform::Object>> draggedItems() const override;

    // The context menu's content for these entries (also asked for the application's menu).
    void contextMenuUpdate(const std::vector<std::shared_ptr<OVDirectoryItem>>& items,
                           platform::Menu& menu);
    // Searches the stored physical contacts for one that matches this entry; returns null when
    // there is no phone engine, no result or no match. The context menu uses it to choose between
    // adding and updating a contact.
    std::shared_ptr<OVEntity> existingContact(const OVDirectoryItem& item) const;

    // For tests and the tour.
    QXOutlineView* tableView() const { return _tableView.get(); }
    platform::ScrollView* scrollView() const { return _scrollView.get(); }
    platform::TextField* searchField() const { return _searchField.get(); }
    platform::Button* searchButton() const { return _searchButton.get(); }
    platform::Button* moreButton() const { return _moreButton.get(); }
    platform::TextField* ldapWarningField() const { return _ldapWarningField.get(); }
    platform::TextField* extendedField(int index) const;
    bool onDemandSearch() const { return _onDemandSearch; }
    bool isExtendedSearchOpen() const;
    const std::vector<std::string>& rootItems() const { return _rootItem; }
    const std::set<std::string>& expandedGroups() const { return _expandedGroups; }

    // Text field delegate.
    void controlTextDidChange(const platform::Notification& notification) override;
    bool controlTextViewDoCommandBySelector(platform::Control& control,
                                            platform::TextView& textView,
                                            std::string_view selector) override;
    // Outline.
    long outlineViewNumberOfChildrenOfItem(platform::OutlineView& outline,
                                           const platform::OutlineItem& item) override;
    platform::OutlineItem outlineViewChild(platform::OutlineView& outline, long index,
                                           const platform::OutlineItem& item) override;
    bool outlineViewIsItemExpandable(platform::OutlineView& outline,
                                     const platform::OutlineItem& item) override;
    platform::Value outlineViewObjectValueForTableColumn(platform::OutlineView& outline,
                                                         platform::TableColumn* column,
                                                         const platform::OutlineItem& item) override;
    std::optional<double> outlineViewHeightOfRowByItem(platform::OutlineView& outline,
                                                       const platform::OutlineItem& item) override;
    std::optional<std::shared_ptr<platform::Cell>>
    outlineViewDataCellForTableColumn(platform::OutlineView& outline,
                                      platform::TableColumn* column,
                                      const platform::OutlineItem& item) override;
    bool outlineViewWriteItems(platform::OutlineView& outline,
                               const std::vector<platform::OutlineItem>& items,
                               platform::Pasteboard& pasteboard) override;
    void outlineViewItemDidExpand(const platform::Notification& notification) override;
    void outlineViewItemDidCollapse(const platform::Notification& notification) override;
    void menuNeedsUpdate(platform::Menu& menu) override;

    // Engine.
    void ovdsResultsReady(int status) override;
    void ovdsSearchComplete() override;
    void ovdsAddOrUpdateComplete(const std::shared_ptr<OVDirectoryAddOrUpdateResult>& result) override;
    void accountAdded(const std::shared_ptr<OVAccount>& account) override;
    void accountRemoved(const std::shared_ptr<OVAccount>& account) override;
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override;
    void sopiGabEvent(const std::string& message) override;

private:
    // Lets the action-table base class reach the private static actions(), and through it the
    // private handlers the table names.
    friend class TableActionTarget<DirectoryTabViewController>;
    // Maps selector strings such as "call:" or "sendEmail:" to handlers; the menu items built in
    // contextMenuUpdate carry these same selector names.
    static const ActionTable<DirectoryTabViewController>& actions();
    class GroupItem;
    void buildView();
    // Shows or hides the status line; `overResults`: a notice shown above results, which then
    // make room for it.
    void setStatusText(const std::string& text, bool shown, bool overResults = false);
    void placeStatusLine();
    void layoutSearchField();
    // When true, the context menu offers the IPO add and update actions in place of
    // addOrUpdateContact, and offers nothing for two or more entries.
    bool ipoActive() const;
    bool ldapActive() const;
    std::string searchText() const;
    bool anySearchText() const;
    std::shared_ptr<GroupItem> groupItem(const std::string& identifier);
    void expandOrCollapseGroups();
    // Returns the directory entries among the selected rows; selected rows whose item is not an
    // OVDirectoryItem are dropped, so the result can be shorter than the selection.
    std::vector<std::shared_ptr<OVDirectoryItem>> selectedEntries() const;
    // Adds one "name: number" line to the item's submenu, with the number as that line's
    // represented value, so the handler acts on exactly that number; does nothing when the item
    // has no submenu.
    void addCallMenuItem(platform::MenuItem& item, const std::string& name,
                         const std::string& number, const std::string& action);
    void contextMenuUpdateRequest(const platform::Notification& notification);
    // kind is 0 for an audio call, 1 for a video call and 2 to add the person to the live
    // conversation, as assigned in the action table.
    void placeCall(platform::Object* sender, int kind);
    // sms true starts a mobile text and false an instant message; both are opened through the IM
    // service.
    void sendMessage(platform::Object* sender, bool sms);
    void sendEmail(platform::Object* sender);
    // Accepts one entry or an array of entries as the sender's represented value and hands their
    // UUIDs to the directory service.
    void addOrUpdateContact(platform::Object* sender);
    void addIPOContact(platform::Object* sender);
    void updateIPOContact(platform::Object* sender);
    void gabAccountLost();

    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<QXOutlineView> _tableView;
    std::shared_ptr<platform::TextField> _searchField;
    std::shared_ptr<platform::Button> _searchButton;
    std::shared_ptr<platform::Button> _moreButton;
    std::shared_ptr<platform::Button> _searchButtonInExtendedView;
    std::shared_ptr<platform::View> _normalSearchView;
    std::shared_ptr<platform::View> _extendSearchView;
    std::shared_ptr<platform::TextField> _firstNameField, _lastNameField, _departmentField,
        _phoneField, _locationField;
    std::shared_ptr<platform::TextField> _ldapWarningField;
    std::vector<std::shared_ptr<platform::Object>> _draggedItems;
    std::shared_ptr<DirectoryService> _service;
    std::shared_ptr<AccountService> _accountService;
    std::shared_ptr<OVAccount> _gabAccount;
    std::vector<std::string> _rootItem;
    std::set<std::string> _expandedGroups;
    std::vector<std::shared_ptr<GroupItem>> _groupItems;
    bool _onDemandSearch = true;
    // Cleared, and the search button re-enabled, when an add-or-update result arrives.
    bool _searchInProgress = false;
    bool _LDAPFeatureAvailable = false;
    bool _IPODirectoryFeatureAvailable = false;
    // Also chooses the label for an entry's phone() number in the call submenus: "Home" when set,
    // "Other" otherwise.
    bool _gabFeatureAvailable = false;
    bool _searchButtonShown = true;
    bool _moreButtonShown = true;
    std::shared_ptr<platform::Menu> _menu;
    // The entry the last context menu was built for: its calls name and link that person.
    std::weak_ptr<OVDirectoryItem> _menuEntry;
    bool _statusOverResults = false;
    double _statusRoom = 0;
    std::shared_ptr<void> _observer;
};
