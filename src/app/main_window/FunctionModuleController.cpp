/*
 * Owns the main window's tabbed function module: one shared controller builds a QXTabView inside a
 * background view, styles tab labels from the brand's TabViewConfig, and keeps one record per tab
 * in _records, keyed by identifier. setup must run first, since reload does nothing without
 * _tabView. Each reload creates missing records, recomputes their availability from features and
 * preferences, then inserts or removes tab items in order of their wanted index. A tab's
 * visibility and position are read from user defaults when its record is made, and written back
 * with the selected tab by cleanup. The View menu and the overflow menu toggle or select tabs
 * through the action table.
 */
#include "app/main_window/FunctionModuleController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/contacts/ContactListController.h"
#include "app/favorites/FavouritesTabViewController.h"
#include "app/history/HistoryListController.h"
#include "app/main_window/BrowserTabViewController.h"
#include "app/main_window/DirectoryTabViewController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/pab/PabContactListController.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TextField.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "widgets/QXBackgroundView.h"
#include "widgets/QXDropDownButton.h"
#include "widgets/QXGradient.h"
#include "widgets/QXPartitionView.h"
#include "widgets/QXTabViewItem.h"

#include <algorithm>

using platform::Rect;

namespace {

// A function-local static holds the only instance. sharedController creates it on first use, and
// releaseSharedController destroys it, which runs the destructor and so cleanup.
std::unique_ptr<FunctionModuleController>& sharedInstance() {
    static std::unique_ptr<FunctionModuleController> controller;
    return controller;
}

// E.g. "contacts" gives "mainPhone.functionModule.contactsSetup", one stored dictionary per tab.
std::string setupKey(std::string_view identifier) {
    return "mainPhone.functionModule." + std::string(identifier) + "Setup";
}

constexpr std::string_view kSelectedTabKey = "mainPhone.functionModule.selectedTab";

// The least height the tabs keep when they lend room to the calls: the tab bar, the search
// field and a few rows.
constexpr double kLeastHeightGivingWay = 150;

} // namespace

FunctionModuleController& FunctionModuleController::sharedController() {
    auto& shared = sharedInstance();
    if (!shared)
        shared = std::make_unique<FunctionModuleController>();
    return *shared;
}

void FunctionModuleController::releaseSharedController() {
    sharedInstance().reset();
}

FunctionModuleController::FunctionModuleController() = default;

// Cleanup here also writes each tab's visibility and position, so releasing the controller saves
// them.
FunctionModuleController::~FunctionModuleController() {
    cleanup();
}

// Built once, at 340 by 300, and resized with its superview from then on.
std::shared_ptr<platform::View> FunctionModuleController::theView() {
    if (!_theView) {
        // A background the brand may give a gradient of its own (setup).
        _theView = std::make_shared<QXBackgroundView>(Rect(0, 0, 340, 300));
        _theView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    }
    return _theView;
}

// May run more than once (counted in _setupCount). The tab view and overflow button are built only
// the first time, but the contact list is rebuilt on every call.
void FunctionModuleController::setup() {
    ++_setupCount;
    const auto view = theView();
    // Only when the module sits in a QXPartitionView does it get size limits and agree to shrink
    // down to kLeastHeightGivingWay.
    if (auto* stack = dynamic_cast<QXPartitionView*>(view->superview())) {
        const long index = stack->getModuleIndex(view.get());
        if (index >= 0) {
            stack->setModuleConstraints(index, {50, 300}, {10000, 10000});
            // In a window held to a short screen the lists (which scroll) lend the calls the
            // room they ask for.
            stack->setModuleGivesWay(index, kLeastHeightGivingWay);
        }
    }

    const auto phone = currentPhone();
    // An existing list's view is taken out before it is replaced; reload then swaps the new view
    // into the contacts tab.
    if (phone && featureOn("contactsEnabled")) {
        if (_contactList) {
            _contactList->view()->removeFromSuperview();
            _contactList.reset();
        }
        // The personal address book's list takes the ordinary one's place while it is on.
        if (featureOn("allow_pab"))
            _contactList = std::make_unique<PabContactListController>(phone);
        else
            _contactList = std::make_unique<ContactListController>(phone);
    }

    // Everything up to the overflow button reads this brand dictionary once, when the tab view is
    // first made; later setups do not restyle.
    const platform::Value& config = hub::brand()["FunctionModule"]["TabViewConfig"];
    if (!_tabView) {
        _tabView = platform::make<QXTabView>(Rect(0, 0, 100, 100));
        if (config["ViewStyle"].isNumber())
            _tabView->setViewStyle(config["ViewStyle"].intValue());
        _tabView->setViewGradient(QXGradient::gradientFromString(config["ViewGradient"].string()));
        if (const std::string* colour = config["ViewBorderColor"].string())
            _tabView->setViewBorderColor(colorWithRGBAfromString(*colour));
        if (auto* ground = dynamic_cast<QXBackgroundView*>(view.get()))
            ground->setBackgroundFromBrand(config);
        _labelStyle = config["LabelStyle"].intValue();
        _labelHasClose = config["LabelHasClose"].boolValue();
        // A caption is shown unless the brand sets LabelHasCaption to false; an absent key counts
        // as on.
        _labelHasCaption =
            config["LabelHasCaption"].isNull() || config["LabelHasCaption"].boolValue();
        _labelHasImage = config["LabelHasImage"].boolValue();
        _labelActiveGradient =
            QXGradient::gradientFromString(config["LabelActiveGradient"].string());
        _labelInactiveGradient =
            QXGradient::gradientFromString(config["LabelInactiveGradient"].string());
        if (const std::string* colour = config["LabelBorderColor"].string())
            _labelBorderColor = colorWithRGBAfromString(*colour);
        _borderOnInactiveTabs = config["BorderOnInactiveTabs"].boolValue();
        // Uses a brand number only when the key holds a number, passed through brandNumber with a
        // range of -10000 to 10000; otherwise the tab view's current value stays.
        const auto real = [&](const char* key, float fallback) {
            return config[key].isNumber()
                       ? static_cast<float>(brandNumber(config, key, fallback, -10000, 10000))
                       : fallback;
        };
        _tabView->setLabelHeight(real("LabelHeight", _tabView->labelHeight()));
        _tabView->setLabelWidth(real("LabelWidth", _tabView->labelWidth()));
        _tabView->setLabelSpacing(real("LabelSpacing", _tabView->labelSpacing()));
        _tabView->setLabelMinSize(real("LabelMinSize", _tabView->labelMinSize()));
        _tabView->setLabelMaxSize(real("LabelMaxSize", _tabView->labelMaxSize()));
        // Kept for sizing the overflow button below and any later label work.
        _labelHeight = _tabView->labelHeight();
        _tabView->setDelegate(this);
        // The margin is cut to a whole number in 0 to 1000. For example, a margin of 4 in a 340 by
        // 300 view gives a tab frame of 4, 4, 332, 292.
        const double margin = static_cast<int>(brandNumber(config, "ViewMargin", 0, 0, 1000));
        const Rect bounds = view->bounds();
        _tabView->setFrame(
            Rect(margin, margin, bounds.width() - 2 * margin, bounds.height() - 2 * margin));
        _tabView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
        view->addSubview(_tabView);
    }
    if (!_overflowButton) {
        // At most 16 and smaller for short labels. For example, a label height of 22 gives side
        // 12, placed 5 from the tabs' right edge with its y at maxY minus 17, i.e. centred in the
        // 22-high label strip.
        const double side = std::min(16.0, _labelHeight - 10);
        const Rect tabs = _tabView->frame();
        _overflowButton = platform::make<QXDropDownButton>(
            Rect(tabs.maxX() - side - 5, tabs.maxY() - (side + _labelHeight) / 2, side, side));
        _overflowButton->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
        _overflowButton->setImage(platform::Image::imageNamed("TabOverflow"));
        _overflowButton->setAlternateImage(platform::Image::imageNamed("TabOverflow2"));
        _overflowButton->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
        // The arrow alone: a title would be cut to a couple of letters beside the tabs.
        _overflowButton->setTitle("");
        _overflowButton->setImagePosition(platform::CellImagePosition::ImageOnly);
        _overflowButton->setBordered(false);
        _overflowButton->setButtonType(platform::ToggleButton);
        _overflowButton->setup();
        // Being the menu's delegate is what makes menuNeedsUpdate fill it with the overflowing
        // tabs.
        if (_overflowButton->menu())
            _overflowButton->menu()->setDelegate(this);
        _overflowButton->setHidden(true);
        view->addSubview(_overflowButton);
        // While tabs overflow, the shown labels end under the button's left margin, short of
        // its arrow (drawn a fifth of its square in from the left).
        _tabView->setOverflowControlWidth(static_cast<float>(side - 4));
    }
    // Tabs must exist before the saved selection can be restored. Failing that, Contacts is
    // chosen, and if neither is showing nothing is selected here.
    reload();

    auto& defaults = platform::UserDefaults::standardUserDefaults();
    const std::string saved = defaults.stringForKey(kSelectedTabKey).value_or("");
    if (isTabShowing(saved))
        selectIfShown(saved);
    else if (isTabShowing("contacts"))
        selectIfShown("contacts");
}

// Saves every record's visibility and index, and the selected tab when it has an identifier,
// before any view is torn down. Each tab controller is cleaned according to its type. Delegates
// are detached before the views go so neither calls back into a half-cleared controller. Clearing
// _records means a later setup builds every tab anew.
void FunctionModuleController::cleanup() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    for (const auto& [identifier, record] : _records) {
        platform::Value setup;
        setup.setObject("visible", platform::Value(record.showing));
        setup.setObject("index", platform::Value(static_cast<long long>(record.index)));
        defaults.setObject(setupKey(identifier), std::move(setup));
    }
    if (_tabView && _tabView->selectedTabViewItem() &&
        !_tabView->selectedTabViewItem()->identifier().empty())
        defaults.setString(kSelectedTabKey, _tabView->selectedTabViewItem()->identifier());
    for (const auto& [identifier, record] : _records) {
        if (auto* directory = dynamic_cast<DirectoryTabViewController*>(record.controller.get()))
            directory->cleanup();
        else if (auto* web = dynamic_cast<BrowserTabViewController*>(record.controller.get()))
            web->cleanup();
        else if (auto* favourites =
                     dynamic_cast<FavouritesTabViewController*>(record.controller.get()))
            favourites->cleanup();
        else if (auto* history = dynamic_cast<HistoryListController*>(record.controller.get()))
            history->cleanup();
    }
    if (_contactList)
        _contactList->cleanup();
    if (_overflowButton) {
        if (_overflowButton->menu())
            _overflowButton->menu()->setDelegate(nullptr);
        _overflowButton->removeFromSuperview();
        _overflowButton.reset();
    }
    if (_tabView) {
        _tabView->setDelegate(nullptr);
        _tabView->removeFromSuperview();
        _tabView.reset();
    }
    _overflowItems.clear();
    _records.clear();
}

// Items that are not QXTabViewItem keep their default look. The image is set only when the brand
// asks for label images.
void FunctionModuleController::applyLabelSettings(platform::TabViewItem& item,
                                                  const std::string& image) const {
    auto* styled = dynamic_cast<QXTabViewItem*>(&item);
    if (!styled)
        return;
    styled->setLabelStyle(_labelStyle);
    styled->setLabelCanClose(_labelHasClose);
    styled->setLabelHasCaption(_labelHasCaption);
    if (_labelHasImage)
        styled->setLabelImage(platform::Image::imageNamed(image));
    styled->setLabelActiveGradient(_labelActiveGradient);
    styled->setLabelInactiveGradient(_labelInactiveGradient);
    styled->setLabelBorderColor(_labelBorderColor);
    styled->setBorderOnInactiveTabs(_borderOnInactiveTabs);
}

FunctionModuleController::TabViewItemInfo*
FunctionModuleController::findRecord(const std::string& identifier) {
    const auto found = _records.find(identifier);
    return found == _records.end() ? nullptr : &found->second;
}

// Content defaults to the controller's view, so a null controller needs an explicit content view.
// A saved setup dictionary replaces both defaults. emplace leaves an existing record untouched, so
// callers check findRecord first.
FunctionModuleController::TabViewItemInfo&
FunctionModuleController::addRecord(const std::string& identifier, const std::string& label,
                                    const std::string& image, const std::string& charCode,
                                    long defaultIndex, bool defaultShowing,
                                    std::shared_ptr<FunctionTabViewController> controller,
                                    std::shared_ptr<platform::View> content) {
    TabViewItemInfo record;
    record.item = platform::make<QXTabViewItem>(identifier);
    applyLabelSettings(*record.item, image);
    record.controller = std::move(controller);
    record.content = content ? std::move(content) : record.controller->view();
    record.item->setView(record.content);
    record.item->setLabel(label);
    record.charCode = charCode;
    const platform::Value& saved =
        platform::UserDefaults::standardUserDefaults().objectForKey(setupKey(identifier));
    if (saved.dictionary()) {
        record.showing = saved["visible"].boolValue();
        record.index = static_cast<long>(saved["index"].integerValue());
    } else {
        record.showing = defaultShowing;
        record.index = defaultIndex;
    }
    return _records.emplace(identifier, std::move(record)).first->second;
}

void FunctionModuleController::reloadTabs() {
    ++_reloadTabsCount;
    reload();
}

// Builders run in a fixed order on every pass. Contacts and History records are made only while
// their feature is on, and their availability is never reset afterwards. The other tabs have their
// availability recomputed on every pass.
void FunctionModuleController::reload() {
    if (!_tabView)
        return;

    // The builders, in their order. Contacts and History exist only with their feature and
    // stay available once made; the others are judged again on every pass.
    if (featureOn("contactsEnabled")) {
        const std::string label = QXLS("msg.tabs.contacts.label", "Contacts");
        TabViewItemInfo* contacts = findRecord("contacts");
        // With a contact list, the record has no controller and shows the list's view; without
        // one, a placeholder FunctionTabViewController stands in.
        if (!contacts)
            contacts = &addRecord("contacts", label, "TabContact", "C", 0, true,
                                  _contactList ? nullptr
                                               : std::make_shared<FunctionTabViewController>(label),
                                  _contactList ? _contactList->view() : nullptr);
        contacts->available = true;
        // After setup has rebuilt _contactList, its new view replaces the old content and any
        // placeholder controller is dropped.
        if (_contactList && contacts->content != _contactList->view()) {
            contacts->controller.reset();
            contacts->content = _contactList->view();
            contacts->item->setView(contacts->content);
        }
    }

    // The Favourites record is always made, so the menu and saved settings know it even while its
    // feature is off.
    TabViewItemInfo* favourites = findRecord("favourites");
    if (!favourites) {
        const std::string label = QXLS("msg.tabs.favourites.label", "Favorites");
        auto controller = std::make_shared<FavouritesTabViewController>(label);
        controller->setup();
        favourites = &addRecord("favourites", label, "TabFavorites", "F", 1, true,
                                std::move(controller), nullptr);
    }
    favourites->available = featureOn("favoritesEnabled");

    if (featureOn("use_local_history_tab")) {
        const std::string label = QXLS("msg.tabs.history.label", "History");
        TabViewItemInfo* history = findRecord("history");
        if (!history) {
            auto list = std::make_shared<HistoryListController>(label);
            auto content = list->historyView();
            history = &addRecord("history", label, "TabHistory", "H", 2, true, std::move(list),
                                 std::move(content));
        }
        history->available = true;
    }

    // An existing Directory tab only has its search options refreshed through the shared directory
    // controller.
    TabViewItemInfo* directory = findRecord("directory");
    if (!directory) {
        const std::string label = QXLS("msg.tabs.directory.label", "Directory");
        auto controller = std::make_shared<DirectoryTabViewController>(label);
        controller->setup();
        directory = &addRecord("directory", label, "TabDirectory", "D", 3, true,
                               std::move(controller), nullptr);
    } else if (auto* shared = DirectoryTabViewController::sharedController()) {
        shared->setupSearchOptions();
    }
    // Needs the directory feature, plus either both gab and pab, or an enabled LDAP or IPO
    // directory preference.
    directory->available =
        featureOn("directoryEnabled") &&
        ((featureOn("allow_gab") && featureOn("allow_pab")) ||
         SettingPath<bool>::preference("LDAP", "enableLdap").read() ||
         SettingPath<bool>::preference("IPODirectory", "enableIPODirectory").read());

    // Four browser tabs, browser1 to browser4, with default positions 5 to 8 and their digit as
    // menu key. Title, address and availability are reread from preferences every pass.
    for (int n = 1; n <= 4; ++n) {
        const std::string number = std::to_string(n);
        const std::string identifier = "browser" + number;
        const std::string title =
            SettingPath<std::string>::preference("webBrowser", "title" + number).read();
        TabViewItemInfo* web = findRecord(identifier);
        if (!web) {
            auto controller = std::make_shared<BrowserTabViewController>(title);
            auto page = controller->webView();
            web = &addRecord(
                identifier, title, "TabBrowser", number, 4 + n,
                SettingPath<bool>::preference("webBrowser", "default_enable" + number).read(),
                std::move(controller), std::move(page));
        }
        web->available = featureOn("webPanelEnabled") &&
                         SettingPath<bool>::preference("webBrowser", "enable" + number).read();
        // The static cast holds because browser identifiers are only ever built here with a
        // BrowserTabViewController.
        auto* browser = static_cast<BrowserTabViewController*>(web->controller.get());
        const auto address = webTabAddressSetting(n);
        browser->setupWith(address ? address->stringSetting() : std::string());
        browser->setTitle(title);
        web->item->setLabel(title);
    }

    // In or out of the tab view, walking the tabs by their wanted position.
    std::vector<std::pair<std::string, TabViewItemInfo*>> ordered;
    for (auto& [identifier, record] : _records)
        ordered.emplace_back(identifier, &record);
    // Sorted with compareTabIndices; the stable sort keeps map order for tabs that compare equal.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second->compareTabIndices(*b.second) < 0;
    });
    // The selected tab, and its place, so that the next one takes over when it goes.
    platform::TabViewItem* selected = _tabView->selectedTabViewItem();
    // The old position is kept so the neighbour at that place can be selected if the selected tab
    // is removed below.
    const long selectedAt = selected ? _tabView->indexOfTabViewItem(selected) : -1;
    // A tab leaves the view if it is hidden or unavailable, and enters when both hold. Its wanted
    // index is clamped to the current count, e.g. index 6 with 3 tabs shown is inserted at 3, the
    // end.
    for (auto& [identifier, record] : ordered) {
        const bool inView = _tabView->indexOfTabViewItem(record->item.get()) >= 0;
        if (inView && (!record->showing || !record->available)) {
            _tabView->removeTabViewItem(record->item.get());
        } else if (!inView && record->showing && record->available) {
            const long count = _tabView->numberOfTabViewItems();
            _tabView->insertTabViewItem(record->item, std::clamp(record->index, 0L, count));
        }
    }
    // Records take their actual position, so cleanup saves where each shown tab really ended up.
    for (auto& [identifier, record] : _records) {
        const long at = _tabView->indexOfTabViewItem(record.item.get());
        if (at >= 0)
            record.index = at;
    }
    // Example: the selected tab was at 2 of 3 and was removed, leaving 2, so index 1 is selected.
    const long count = _tabView->numberOfTabViewItems();
    if (count > 0 && (!_tabView->selectedTabViewItem() ||
                      _tabView->indexOfTabViewItem(_tabView->selectedTabViewItem()) < 0)) {
        _tabView->selectTabViewItemAtIndex(std::clamp(selectedAt, 0L, count - 1));
    }

    // The partition keeps the module only while at least one tab is shown, and the window
    // re-evaluates zooming after the change.
    if (const auto view = _theView) {
        if (auto* stack = dynamic_cast<QXPartitionView*>(view->superview())) {
            const long index = stack->getModuleIndex(view.get());
            if (index >= 0)
                stack->setModule(index, _tabView->numberOfTabViewItems() > 0);
        }
        if (auto* window = dynamic_cast<MainAppWindow*>(view->window()))
            window->setAllowsZoom();
    }
    _tabView->setNeedsDisplay(true);
}

// Identifiers in the tab view's own order; empty before setup.
std::vector<std::string> FunctionModuleController::shownTabs() const {
    std::vector<std::string> shown;
    if (_tabView)
        for (const auto& item : _tabView->tabViewItems())
            shown.push_back(item->identifier());
    return shown;
}

// Does nothing for unknown tabs or tabs not currently in the view, such as unavailable ones.
void FunctionModuleController::selectIfShown(std::string_view identifier) {
    const auto found = _records.find(std::string(identifier));
    if (!_tabView || found == _records.end())
        return;
    if (_tabView->indexOfTabViewItem(found->second.item.get()) >= 0)
        _tabView->selectTabViewItem(found->second.item.get());
}

// Unknown identifiers are ignored. A tab made visible is selected at once, if it is also
// available.
void FunctionModuleController::displayTab(std::string_view identifier, bool show) {
    const auto found = _records.find(std::string(identifier));
    if (found == _records.end())
        return;
    found->second.showing = show;
    reload();
    selectIfShown(identifier);
}

// Reports the user's wish only; an unavailable tab can still count as showing while it is absent
// from the view.
bool FunctionModuleController::isTabShowing(std::string_view identifier) const {
    const auto found = _records.find(std::string(identifier));
    return found != _records.end() && found->second.showing;
}

// Tabs come in identifier order. Any earlier item for the same tab (case-insensitive match on its
// represented identifier) is removed first, so calling this again on one menu replaces items
// rather than doubling them. Unavailable tabs lose their item and get none.
platform::Menu& FunctionModuleController::appendMenu(platform::Menu& menu) {
    std::vector<std::string> identifiers;
    for (const auto& [identifier, record] : _records)
        identifiers.push_back(identifier);
    std::sort(identifiers.begin(), identifiers.end());
    for (const auto& identifier : identifiers) {
        const TabViewItemInfo& record = _records.at(identifier);
        const auto items = menu.itemArray();
        for (const auto& item : items) {
            const std::string* named = item->representedObject().string();
            if (named && platform::equalsIgnoringCase(*named, identifier))
                menu.removeItem(item.get());
        }
        if (!record.available)
            continue;
        // One separator before the tabs' items, in this menu (a menu of a new start too).
        if (const long count = menu.numberOfItems();
            count > 0 && !menu.itemAtIndex(count - 1)->isSeparatorItem() &&
            !menu.itemAtIndex(count - 1)->representedObject().string())
            menu.addItem(platform::MenuItem::separatorItem());
        const std::string title = record.showing ? QXLS("msg.menuitem.view.hide", "Hide %@")
                                                 : QXLS("msg.menuitem.view.show", "Show %@");
        auto item = menu.addItemWithTitle(platform::formatString(title, record.item->label()),
                                          "menuAction:", record.charCode);
        item->setTarget(this);
        item->setRepresentedObject(platform::Value(identifier));
    }
    return menu;
}

// Toggles the user's wish for that tab, reloads, and selects it when it has just become visible.
void FunctionModuleController::menuAction(platform::MenuItem& item) {
    const std::string* identifier = item.representedObject().string();
    if (!identifier)
        return;
    const auto found = _records.find(*identifier);
    if (found == _records.end())
        return;
    found->second.showing = !found->second.showing;
    reload();
    selectIfShown(*identifier);
}

// Maps the selector strings given to menu items onto member calls. A sender that is not a menu
// item is ignored.
const ActionTable<FunctionModuleController>& FunctionModuleController::actions() {
    static const ActionTable<FunctionModuleController> table{
        {"menuAction:",
         [](FunctionModuleController& c, platform::Object* sender) {
             if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
                 c.menuAction(*item);
         }},
        {"contextOverflowItemSelected:",
         [](FunctionModuleController& c, platform::Object* sender) {
             auto* item = dynamic_cast<platform::MenuItem*>(sender);
             if (item && c._tabView)
                 if (const std::string* identifier = item->representedObject().string())
                     c.selectIfShown(*identifier);
         }},
    };
    return table;
}

// A linear search of the records by tab item pointer; null when the item belongs to no record.
FunctionModuleController::TabViewItemInfo*
FunctionModuleController::recordOf(const platform::TabViewItem* item) {
    for (auto& [identifier, record] : _records)
        if (record.item.get() == item)
            return &record;
    return nullptr;
}

// Every tab may be closed from its label.
bool FunctionModuleController::tabViewCanCloseItem(QXTabView& /*tabView*/,
                                                   platform::TabViewItem* /*item*/) {
    return true;
}

// Closing from the label marks the tab hidden so the next reload does not put it back. Closing the
// last tab also hides the whole module in its partition.
void FunctionModuleController::tabViewItemRemoved(QXTabView& tabView, platform::TabViewItem* item) {
    if (TabViewItemInfo* record = recordOf(item))
        record->showing = false;
    if (tabView.numberOfTabViewItems() == 0 && _theView) {
        if (auto* stack = dynamic_cast<QXPartitionView*>(_theView->superview())) {
            const long index = stack->getModuleIndex(_theView.get());
            if (index >= 0)
                stack->setModule(index, false);
        }
    }
}

// Browser controllers on either side of a move are told beforehand and told again afterwards
// below.
void FunctionModuleController::tabViewItemWillMoveFrom(QXTabView& /*tabView*/,
                                                       platform::TabViewItem* item,
                                                       platform::TabViewItem* target) {
    for (TabViewItemInfo* record : {recordOf(item), recordOf(target)})
        if (auto* web = record ? dynamic_cast<BrowserTabViewController*>(record->controller.get())
                               : nullptr)
            web->tabViewWillMove();
}

void FunctionModuleController::tabViewItemMovedFrom(QXTabView& /*tabView*/,
                                                    platform::TabViewItem* item,
                                                    platform::TabViewItem* target) {
    TabViewItemInfo* moved = recordOf(item);
    TabViewItemInfo* other = recordOf(target);
    for (TabViewItemInfo* record : {moved, other})
        if (auto* web = record ? dynamic_cast<BrowserTabViewController*>(record->controller.get())
                               : nullptr)
            web->tabViewMoved();
    // The move is reported as a pair, so their wanted positions are swapped to match.
    if (moved && other)
        std::swap(moved->index, other->index);
}

// The list is kept for the overflow menu, and the button is visible only while some tabs do not
// fit.
void FunctionModuleController::tabViewOverflowItems(
    QXTabView& /*tabView*/, const std::vector<std::shared_ptr<platform::TabViewItem>>& items) {
    _overflowItems = items;
    if (_overflowButton)
        _overflowButton->setHidden(items.empty());
}

// Rebuilt each time the overflow menu opens: an untitled first item, then one item per overflowing
// tab in the order given, with the selected tab checked.
void FunctionModuleController::menuNeedsUpdate(platform::Menu& menu) {
    if (!_overflowButton || &menu != _overflowButton->menu().get())
        return;
    menu.removeAllItems();
    menu.addItemWithTitle("", "", "");
    for (const auto& overflowing : _overflowItems) {
        auto item = menu.addItemWithTitle(overflowing->label(), "contextOverflowItemSelected:", "");
        item->setTarget(this);
        item->setRepresentedObject(platform::Value(overflowing->identifier()));
        if (_tabView && _tabView->selectedTabViewItem() == overflowing.get())
            item->setState(platform::OnState);
    }
}
