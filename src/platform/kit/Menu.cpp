#include "platform/kit/Menu.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/Control.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace platform {

namespace {

constexpr double kPadding = 4;
constexpr double kSeparatorHeight = 10;
constexpr double kStateColumn = 20;
constexpr double kImageWidth = 20;
constexpr double kIndentStep = 10;
constexpr double kArrowWidth = 16;
constexpr double kRightPadding = 12;
// A release this soon after the menu opened ends the click that opened it, not the menu.
constexpr TimeInterval kClickToOpenTime = 0.5;
// How far the pointer may wander during that click and still count as not moved.
constexpr double kTremble = 4;
// How long the pointer rests on its way towards an open submenu (over other rows of the menu,
// or off it) before the row under it takes over.
constexpr TimeInterval kSubmenuIntent = 0.4;
// The room a hand's way towards a submenu is given: the triangle it keeps to starts this far
// behind the point where the pointer left the row, and reaches this far past the submenu's top
// and bottom. A pointer moves a pixel or two at a time, some of its moves straight down.
constexpr double kAimBehind = 4;
constexpr double kAimBeyond = 12;
// A menu taller than the screen shows what fits and scrolls: a band this high at each edge
// that rows lie beyond carries an arrow, and the pointer resting on it scrolls the rows a
// row's height every interval (on the run loop's clock), until the last row shows.
constexpr double kScrollArrowHeight = 16;
constexpr TimeInterval kScrollInterval = 0.05;
// How many rows a notch of the wheel scrolls.
constexpr double kWheelRows = 3;

// Whether `p` lies inside the triangle a, b, c (on its edges included).
bool insideTriangle(Point p, Point a, Point b, Point c) {
    const auto side = [](Point from, Point to, Point q) {
        return (to.x - from.x) * (q.y - from.y) - (to.y - from.y) * (q.x - from.x);
    };
    const double d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

Menu::TrackingHook& trackingHook() {
    static Menu::TrackingHook hook;
    return hook;
}

// The trackings under way, innermost last: a quit ends them all.
std::vector<std::weak_ptr<void>>& activeTrackings() {
    static std::vector<std::weak_ptr<void>> trackings;
    return trackings;
}

std::shared_ptr<Menu>& mainMenuSlot() {
    static std::shared_ptr<Menu> menu;
    return menu;
}

double rowHeight(const Menu& menu) {
    return std::ceil(menu.font().defaultLineHeightForFont()) + 4;
}

// The modifier keys held when the menu opened: they choose between an item and its alternate.
EventModifierFlags& openingModifiers() {
    static EventModifierFlags flags = 0;
    return flags;
}

bool alternateChosen(const MenuItem& alternate) {
    const EventModifierFlags mask = alternate.keyEquivalentModifierMask();
    return mask != 0 && (openingModifiers() & mask) == mask;
}

// An alternate shows in place of the item before it while its modifier keys are held.
bool isVisible(const MenuItem& item) {
    if (item.isHidden())
        return false;
    if (item.isAlternate())
        return alternateChosen(item);
    const Menu* menu = item.menu();
    if (!menu)
        return true;
    const long index = menu->indexOfItem(&item);
    const MenuItem* next = index >= 0 ? menu->itemAtIndex(index + 1) : nullptr;
    return !(next && next->isAlternate() && !next->isHidden() && alternateChosen(*next));
}

bool isSelectable(const MenuItem& item) {
    return !item.isSeparatorItem() && isVisible(item) && item.isEnabled();
}

// How a key equivalent reads in a menu on a Linux desktop ("Ctrl+Shift+N").
std::string keyEquivalentLabel(const MenuItem& item) {
    std::string key = item.keyEquivalent();
    if (key.empty())
        return {};
    EventModifierFlags mask = item.keyEquivalentModifierMask();
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0])))
        mask |= ShiftKeyMask;
    std::string label;
    if (mask & (CommandKeyMask | ControlKeyMask))
        label += "Ctrl+";
    if (mask & AlternateKeyMask)
        label += "Alt+";
    if (mask & ShiftKeyMask)
        label += "Shift+";
    if (key == "\r")
        return label + "Return";
    if (key == "\x1b")
        return label + "Esc";
    if (key == "\x7f" || key == "\b")
        return label + "Backspace";
    if (key == " ")
        return label + "Space";
    if (key.size() == 1)
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return label + key;
}

TextAttributes titleAttributes(const Menu& menu, const MenuItem& item, bool highlighted) {
    TextAttributes attributes;
    attributes.font = menu.font();
    attributes.foregroundColor = !item.isEnabled() ? Color::disabledControlTextColor()
                                 : highlighted     ? Color::whiteColor()
                                                   : Color::controlTextColor();
    ParagraphStyle style;
    style.lineBreakMode = LineBreakMode::ByClipping;
    attributes.paragraphStyle = style;
    return attributes;
}

double contentLeft(const Menu& menu, const MenuItem& item) {
    return (menu.showsStateColumn() ? kStateColumn : 8) + item.indentationLevel() * kIndentStep +
           (item.image() ? kImageWidth : 0);
}

// The rows of a menu from its top: the visible items and their heights.
struct Row {
    long index;
    double top;
    double height;
};

std::vector<Row> rowsOf(const Menu& menu) {
    std::vector<Row> rows;
    double y = kPadding;
    const double height = rowHeight(menu);
    for (long i = 0; i < menu.numberOfItems(); ++i) {
        const MenuItem& item = *menu.itemAtIndex(i);
        if (!isVisible(item))
            continue;
        const double h = item.isSeparatorItem() ? kSeparatorHeight : height;
        rows.push_back({i, y, h});
        y += h;
    }
    return rows;
}

// The menu drawn as rows, flipped so that rows go down from the top. A menu cut to the
// screen shows its rows scrolled by an offset (the part of the menu above the view's top edge),
// with an arrow over each edge that rows lie beyond.
class MenuView : public View {
public:
    MenuView(Menu& menu, const Rect& frame) : View(frame), menu_(menu) {}

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }

    long highlighted() const { return highlighted_; }
    void setHighlighted(long index) {
        if (index == highlighted_)
            return;
        highlighted_ = index;
        setNeedsDisplay(true);
    }

    double scrollOffset() const { return scroll_; }
    double maxScrollOffset() const {
        const auto rows = rowsOf(menu_);
        const double content = rows.empty() ? 0 : rows.back().top + rows.back().height + kPadding;
        return std::max(0.0, content - bounds().height());
    }
    // Answers whether the rows moved.
    bool setScrollOffset(double offset) {
        offset = std::clamp(std::round(offset), 0.0, maxScrollOffset());
        if (offset == scroll_)
            return false;
        scroll_ = offset;
        setNeedsDisplay(true);
        return true;
    }
    // Whether rows lie beyond the top edge (`direction` -1) or the bottom one (1), so that
    // an arrow shows there.
    bool showsArrow(int direction) const {
        return direction < 0 ? scroll_ > 0 : scroll_ < maxScrollOffset();
    }
    Rect arrowRect(int direction) const {
        const Rect b = bounds();
        return {0, direction < 0 ? 0 : b.height() - kScrollArrowHeight, b.width(),
                kScrollArrowHeight};
    }
    // The arrow under a point of the view: -1 the top one, 1 the bottom one, 0 none.
    int arrowAt(Point p) const {
        for (const int direction : {-1, 1})
            if (showsArrow(direction) && arrowRect(direction).containsPoint(p))
                return direction;
        return 0;
    }
    // The part of the view that shows rows, between the arrows.
    Rect rowsArea() const {
        const Rect b = bounds();
        const double top = showsArrow(-1) ? kScrollArrowHeight : 0;
        const double bottom = showsArrow(1) ? kScrollArrowHeight : 0;
        return {0, top, b.width(), std::max(0.0, b.height() - top - bottom)};
    }

    // The item index under a point of the view, or -1 (also on an arrow).
    long itemAt(Point p) const {
        if (!rowsArea().containsPoint(p))
            return -1;
        for (const Row& row : rowsOf(menu_))
            if (p.y + scroll_ >= row.top && p.y + scroll_ < row.top + row.height)
                return row.index;
        return -1;
    }

    // Where the item's row starts in the view (above its top edge when scrolled off).
    double topOf(long index) const {
        for (const Row& row : rowsOf(menu_))
            if (row.index == index)
                return row.top - scroll_;
        return kPadding;
    }

    // The part of the item's row that shows, in the view's coordinates; nullopt when none does.
    std::optional<Rect> shownRowRect(long index) const {
        for (const Row& row : rowsOf(menu_)) {
            if (row.index != index)
                continue;
            const Rect shown =
                Rect{0, row.top - scroll_, bounds().width(), row.height}.intersection(rowsArea());
            if (shown.width() <= 0 || shown.height() <= 0)
                return std::nullopt;
            return shown;
        }
        return std::nullopt;
    }

    // Scrolls the least that shows the item's whole row between the arrows.
    void scrollToShow(long index) {
        for (const Row& row : rowsOf(menu_)) {
            if (row.index != index)
                continue;
            const Rect area = rowsArea();
            if (row.top - scroll_ < area.minY())
                // The top arrow stays unless the rows go back to the start.
                setScrollOffset(row.top - kScrollArrowHeight <= 0 ? 0
                                                                  : row.top - kScrollArrowHeight);
            else if (row.top + row.height - scroll_ > area.maxY()) {
                const double offset = row.top + row.height - bounds().height() + kScrollArrowHeight;
                setScrollOffset(offset >= maxScrollOffset() ? maxScrollOffset() : offset);
            }
            return;
        }
    }

    void drawRect(const Rect& /*dirty*/) override {
        GraphicsContext* context = GraphicsContext::currentContext();
        if (!context)
            return;
        const Rect b = bounds();
        context->setFillColor(Color::colorWithCalibratedWhite(0.97, 1));
        context->fillRect(b);
        for (const Row& row : rowsOf(menu_)) {
            const MenuItem& item = *menu_.itemAtIndex(row.index);
            const Rect r{0, row.top - scroll_, b.width(), row.height};
            if (r.maxY() <= 0 || r.minY() >= b.height())
                continue;
            if (item.isSeparatorItem()) {
                context->setFillColor(Color::colorWithCalibratedWhite(0.8, 1));
                context->fillRect({8, std::floor(r.midY()), b.width() - 16, 1});
                continue;
            }
            const bool lit = row.index == highlighted_ && item.isEnabled();
            if (lit) {
                context->setFillColor(Color::alternateSelectedControlColor());
                context->fillRect(r);
            }
            const TextAttributes attributes = titleAttributes(menu_, item, lit);
            const double textTop = r.minY() + 2;
            const double textHeight = r.height() - 4;
            if (menu_.showsStateColumn() && item.state() != OffState)
                drawInRect(item.state() == OnState ? "\u2713" : "\u2013",
                           {4, textTop, kStateColumn - 4, textHeight}, attributes);
            double x = contentLeft(menu_, item);
            if (item.image()) {
                const Size size = item.image()->size();
                const Rect slot{x - kImageWidth, r.minY(), kImageWidth - 4, r.height()};
                item.image()->drawInRect(
                    rectForImageInFrame(size, slot.insetBy(0, 2), ImageScaling::ProportionallyDown,
                                        ImageAlignment::Center, true),
                    ZeroRect, CompositingOperation::SourceOver, item.isEnabled() ? 1.0 : 0.5, true);
            }
            const double right = b.width() - kRightPadding - (item.hasSubmenu() ? kArrowWidth : 0);
            if (item.attributedTitle())
                item.attributedTitle()->drawInRect({x, textTop, right - x, textHeight});
            else
                drawInRect(item.title(), {x, textTop, right - x, textHeight}, attributes);
            if (const std::string label = keyEquivalentLabel(item); !label.empty()) {
                const Size size = sizeWithAttributes(label, attributes);
                drawInRect(label, {right - size.width, textTop, size.width + 1, textHeight},
                           attributes);
            }
            if (item.hasSubmenu())
                drawInRect(
                    "\u25B8",
                    {b.width() - kRightPadding - kArrowWidth + 4, textTop, kArrowWidth, textHeight},
                    attributes);
        }
        for (const int direction : {-1, 1}) {
            if (!showsArrow(direction))
                continue;
            const Rect band = arrowRect(direction);
            context->setFillColor(Color::colorWithCalibratedWhite(0.97, 1));
            context->fillRect(band);
            TextAttributes attributes;
            attributes.font = menu_.font();
            attributes.foregroundColor = Color::controlTextColor();
            const std::string arrow = direction < 0 ? "\u25B4" : "\u25BE";
            const Size size = sizeWithAttributes(arrow, attributes);
            drawInRect(arrow,
                       {std::floor(band.midX() - size.width / 2),
                        std::floor(band.midY() - size.height / 2), size.width + 1, size.height},
                       attributes);
        }
        context->setFillColor(Color::colorWithCalibratedWhite(0.6, 1));
        FrameRect(b);
    }

private:
    Menu& menu_;
    long highlighted_ = -1;
    double scroll_ = 0;
};

} // namespace

struct Menu::Tracking : std::enable_shared_from_this<Menu::Tracking> {
    struct Level {
        Menu* menu;
        std::shared_ptr<Panel> window;
        std::shared_ptr<MenuView> view;
    };
    std::vector<Level> levels;
    bool done = false;
    MenuItem* chosen = nullptr;
    TimeInterval openedAt = 0;
    bool pointerEntered = false;
    // Where the pointer was as the menu opened, on the screen; a pointer that has not left
    // its neighbourhood has not entered the menu yet (a hand's tremble during the click).
    std::optional<Point> openedUnder;
    // Where the last move left the pointer, on the screen.
    std::optional<Point> lastMove;
    // Where the pointer was last on the lit row before it set off towards that row's submenu;
    // its way is measured from there until the pointer rests or turns elsewhere.
    std::optional<Point> aimFrom;
    // The row under a pointer on its way to an open submenu takes over once the pointer
    // rests (a task on the run loop's clock; 0 for none).
    RunLoop::TaskId restingHover = 0;
    // Where the pointer was last seen, on the screen.
    std::optional<Point> pointer;
    // The next step of a level scrolling while the pointer rests on its arrow (a task on the
    // run loop's clock; 0 for none).
    RunLoop::TaskId arrowScroll = 0;
    ~Tracking() {
        cancelRestingHover();
        cancelArrowScroll();
    }
    void cancelRestingHover() {
        if (restingHover)
            RunLoop::main().cancelTask(std::exchange(restingHover, 0));
    }
    void cancelArrowScroll() {
        if (arrowScroll)
            RunLoop::main().cancelTask(std::exchange(arrowScroll, 0));
    }

    Level* levelOf(const Menu* menu) {
        for (auto& level : levels)
            if (level.menu == menu)
                return &level;
        return nullptr;
    }

    // The steps of tracking, defined with trackAt.
    bool open(Menu& menu, Point corner);
    void closeFrom(std::size_t depth);
    void openSubmenuOf(std::size_t depth, long index);
    // The deepest open level under the pointer, and the row of it there (-1 for none).
    std::pair<std::optional<std::size_t>, long> under(Point screen);
    // The pointer over a level's row (or none), which lights; on an arrow of a level cut to
    // the screen, the rows scroll while it rests there, unless `arrowsScroll` is false.
    void hover(std::optional<std::size_t> at, long row, Point screen, bool arrowsScroll = true);
    // The arrow of the level under the pointer: -1 the top one, 1 the bottom one, 0 none.
    int arrowUnder(std::optional<std::size_t> at, Point screen);
    // One step of the scroll while the pointer rests on an arrow; the next follows while it
    // stays there and rows remain beyond.
    void scrollByArrow();
    // A wheel turned `lines` notches over a level (positive towards the menu's start).
    void wheel(std::optional<std::size_t> at, Point screen, double lines);
    // A move of the pointer: a hover, unless the pointer travels from the lit row towards
    // that row's open submenu, which then stays until the pointer rests.
    void move(std::optional<std::size_t> at, long row, Point screen);
    bool headsForSubmenu(std::size_t depth, long row, Point from, Point to);
    void mouseDown(std::optional<std::size_t> at, long row, Point screen);
    void mouseUp(std::optional<std::size_t> at, long row);
    void keyDown(const Event& event);
    // Whether the key is one that may leave for a menu bar's neighbouring title: Left from
    // the outermost level, Right where there is no submenu to open.
    bool keyLeaves(const Event& event);
};

Menu::Menu(std::string title) : title_(std::move(title)) {}

Menu::~Menu() {
    for (const auto& item : items_) {
        if (item->menu_ == this)
            item->menu_ = nullptr;
        if (item->submenu_ && item->submenu_->supermenu_ == this)
            item->submenu_->supermenu_ = nullptr;
    }
}

void Menu::adopt(const std::shared_ptr<MenuItem>& item) {
    if (item->menu_ && item->menu_ != this)
        item->menu_->removeItem(item.get());
    item->menu_ = this;
    if (item->submenu_)
        item->submenu_->supermenu_ = this;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    if (!item)
        return;
    insertItem(std::move(item), numberOfItems());
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, long index) {
    if (!item || index < 0)
        return;
    if (item->menu_ == this)
        removeItem(item.get());
    adopt(item);
    index = std::min(index, numberOfItems());
    items_.insert(items_.begin() + index, std::move(item));
}

std::shared_ptr<MenuItem> Menu::addItemWithTitle(std::string title, std::string action,
                                                 std::string keyEquivalent) {
    return insertItemWithTitle(std::move(title), std::move(action), std::move(keyEquivalent),
                               numberOfItems());
}

std::shared_ptr<MenuItem> Menu::insertItemWithTitle(std::string title, std::string action,
                                                    std::string keyEquivalent, long index) {
    auto item =
        std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
    insertItem(item, index);
    return item;
}

void Menu::removeItem(MenuItem* item) {
    removeItemAtIndex(indexOfItem(item));
}

void Menu::removeItemAtIndex(long index) {
    if (index < 0 || index >= numberOfItems())
        return;
    std::shared_ptr<MenuItem> item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    if (item->menu_ == this)
        item->menu_ = nullptr;
    if (item->submenu_ && item->submenu_->supermenu_ == this)
        item->submenu_->supermenu_ = nullptr;
    if (tracking_)
        if (auto* level = tracking_->levelOf(this)) {
            level->view->setHighlighted(-1);
            level->view->setNeedsDisplay(true);
        }
}

void Menu::removeAllItems() {
    while (!items_.empty())
        removeItemAtIndex(numberOfItems() - 1);
}

long Menu::indexOfItem(const MenuItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<long>(i);
    return -1;
}

long Menu::indexOfItemWithTitle(std::string_view title) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->isSeparatorItem() && items_[i]->title() == title)
            return static_cast<long>(i);
    return -1;
}

long Menu::indexOfItemWithTag(long tag) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->tag() == tag)
            return static_cast<long>(i);
    return -1;
}

long Menu::indexOfItemWithRepresentedObject(const Value& object) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Value& held = items_[i]->representedObject();
        if (held.isObject() && object.isObject() ? held.object() == object.object()
                                                 : held == object)
            return static_cast<long>(i);
    }
    return -1;
}

long Menu::indexOfItemWithSubmenu(const Menu* submenu) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->submenu().get() == submenu)
            return static_cast<long>(i);
    return -1;
}

long Menu::indexOfItemWithTarget(const ActionTarget* target, std::string_view action) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->target() == target && (action.empty() || items_[i]->action() == action))
            return static_cast<long>(i);
    return -1;
}

bool Menu::showsItem(const MenuItem& item) {
    return isVisible(item);
}

MenuItem* Menu::itemAtIndex(long index) const {
    if (index < 0 || index >= numberOfItems())
        return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

MenuItem* Menu::itemWithTitle(std::string_view title) const {
    return itemAtIndex(indexOfItemWithTitle(title));
}

MenuItem* Menu::itemWithTag(long tag) const {
    return itemAtIndex(indexOfItemWithTag(tag));
}

void Menu::setSubmenu(std::shared_ptr<Menu> submenu, MenuItem* item) {
    if (item)
        item->setSubmenu(std::move(submenu));
}

void Menu::itemChanged(MenuItem& /*item*/) {
    if (tracking_)
        if (auto* level = tracking_->levelOf(this))
            level->view->setNeedsDisplay(true);
}

bool Menu::validateItem(MenuItem& item) const {
    if (item.isSeparatorItem())
        return false;
    if (item.action().empty())
        return item.hasSubmenu();
    ActionTarget* target = WindowServer::shared().targetForAction(item.action(), item.target());
    if (!target)
        return false;
    return target->validateMenuItem(item).value_or(true);
}

void Menu::updateFromDelegate() {
    if (!delegate_)
        return;
    delegate_->menuNeedsUpdate(*this);
    updatedFromDelegate_ = true;
}

void Menu::update() {
    auto keep = weak_from_this().lock();
    // Validation may change the list (a validator that rebuilds it); walk a copy.
    const auto items = items_;
    for (const auto& item : items) {
        if (autoenablesItems_ && !item->isSeparatorItem())
            item->setEnabled(validateItem(*item));
        if (item->submenu())
            item->submenu()->update();
    }
}

bool Menu::performKeyEquivalent(const Event& event) {
    auto keep = weak_from_this().lock();
    // A menu its delegate fills as it opens is filled before its keys are looked up too: its
    // items (the View menu's tabs) work also while the menu never opened.
    if (delegate_)
        delegate_->menuNeedsUpdate(*this);
    const auto items = items_;
    for (const auto& item : items) {
        if (item->isHidden() || item->isSeparatorItem())
            continue;
        if (item->submenu()) {
            if (item->submenu()->performKeyEquivalent(event))
                return true;
            continue;
        }
        if (!item->matchesKeyEquivalent(event))
            continue;
        // A command acts once a press: a held key does not repeat it (a held Ctrl+H would put
        // a call on hold and take it off again, over and over).
        if (event.isARepeat())
            return true;
        if (autoenablesItems_)
            item->setEnabled(validateItem(*item));
        if (!item->isEnabled())
            return false;
        performActionForItemAtIndex(indexOfItem(item.get()));
        return true;
    }
    return false;
}

void Menu::performActionForItemAtIndex(long index) {
    MenuItem* item = itemAtIndex(index);
    if (!item)
        return;
    auto keepItem = item->shared_from_this();
    auto keep = weak_from_this().lock();
    Value info;
    info.setObject("MenuItemIndex", Value(index));
    NotificationCenter::defaultCenter().postNotificationName(MenuWillSendActionNotification, this,
                                                             info);
    if (!item->action().empty())
        WindowServer::shared().sendAction(item->action(), item->target(), item);
    NotificationCenter::defaultCenter().postNotificationName(MenuDidSendActionNotification, this,
                                                             info);
}

Size Menu::size() const {
    double width = minimumWidth_;
    for (const auto& item : items_) {
        if (!isVisible(*item) || item->isSeparatorItem())
            continue;
        const TextAttributes attributes = titleAttributes(*this, *item, false);
        const double title = item->attributedTitle()
                                 ? item->attributedTitle()->size().width
                                 : sizeWithAttributes(item->title(), attributes).width;
        const std::string label = keyEquivalentLabel(*item);
        const double key = label.empty() ? 0 : sizeWithAttributes(label, attributes).width + 24;
        width =
            std::max(width, std::ceil(contentLeft(*this, *item) + title + key +
                                      (item->hasSubmenu() ? kArrowWidth : 0) + kRightPadding + 8));
    }
    double height = 2 * kPadding;
    for (const Row& row : rowsOf(*this))
        height += row.height;
    return {std::max(width, 40.0), height};
}

Menu* Menu::mainMenu() {
    return mainMenuSlot().get();
}

void Menu::setMainMenu(std::shared_ptr<Menu> menu) {
    mainMenuSlot() = std::move(menu);
    WindowServer::shared().setMenuKeyEquivalentHandler([](const Event& event) {
        auto menu = mainMenuSlot();
        return menu && menu->performKeyEquivalent(event);
    });
}

void Menu::setTrackingHook(TrackingHook hook) {
    trackingHook() = std::move(hook);
}

bool Menu::isTracking() const {
    return tracking_ && !tracking_->done;
}

MenuItem* Menu::highlightedItem() const {
    if (!tracking_)
        return nullptr;
    for (const auto& level : tracking_->levels)
        if (level.menu == this)
            return itemAtIndex(level.view->highlighted());
    return nullptr;
}

Window* Menu::trackingWindow() const {
    if (!tracking_)
        return nullptr;
    for (const auto& level : tracking_->levels)
        if (level.menu == this)
            return level.window.get();
    return nullptr;
}

std::optional<Rect> Menu::frameOfItemAtIndex(long index) const {
    if (!tracking_)
        return std::nullopt;
    for (const auto& level : tracking_->levels) {
        if (level.menu != this)
            continue;
        if (const auto shown = level.view->shownRowRect(index))
            return level.view->convertRectToView(*shown, nullptr);
    }
    return std::nullopt;
}

std::optional<Rect> Menu::frameOfScrollArrow(RectEdge edge) const {
    if (!tracking_ || (edge != RectEdge::MaxY && edge != RectEdge::MinY))
        return std::nullopt;
    const int direction = edge == RectEdge::MaxY ? -1 : 1;
    for (const auto& level : tracking_->levels)
        if (level.menu == this && level.view->showsArrow(direction))
            return level.view->convertRectToView(level.view->arrowRect(direction), nullptr);
    return std::nullopt;
}

std::vector<Menu*> Menu::trackingMenus() {
    std::vector<Menu*> menus;
    for (const auto& entry : activeTrackings())
        if (auto live = std::static_pointer_cast<Tracking>(entry.lock()); live && !live->done)
            for (const auto& level : live->levels)
                menus.push_back(level.menu);
    return menus;
}

void Menu::cancelTracking() {
    if (tracking_) {
        tracking_->done = true;
        tracking_->chosen = nullptr;
    }
}

void Menu::cancelAllTracking() {
    const auto trackings = activeTrackings();
    for (const auto& entry : trackings)
        if (auto live = std::static_pointer_cast<Tracking>(entry.lock())) {
            live->done = true;
            live->chosen = nullptr;
        }
}

void Menu::finishTrackingWithItem(MenuItem* item) {
    if (!tracking_ || !item || !isSelectable(*item) || item->hasSubmenu() ||
        item->isHiddenOrHasHiddenAncestor() || !item->menu() || !tracking_->levelOf(item->menu()))
        return;
    tracking_->chosen = item;
    tracking_->done = true;
}

namespace {

// Where a menu asked to show at `frame` goes, and how far its rows are scrolled there. A menu
// that fits on the screen holding its top-left corner is moved onto it. One taller than the
// screen keeps its rows where they were asked for (a pop-up's chosen row over its button) and
// is cut at the screen's edges, scrolled by what lies above the top one; where that would
// leave less than a third of the screen's height, it takes the whole height instead, its rows
// as near to their places as it can.
std::pair<Rect, double> placeOnScreen(Rect frame) {
    Screen* screen = screenForRect({frame.minX(), frame.maxY() - 1, 1, 1});
    if (!screen)
        return {frame, 0};
    const Rect visible = screen->visibleFrame();
    if (visible.height() <= 0 || frame.height() <= visible.height())
        return {fitRectInVisibleFrame(frame, visible), 0};
    const double top = std::min(frame.maxY(), visible.maxY());
    const double bottom = std::max(frame.minY(), visible.minY());
    Rect cut{frame.minX(), bottom, frame.width(), top - bottom};
    if (cut.height() < visible.height() / 3)
        cut = {frame.minX(), visible.minY(), frame.width(), visible.height()};
    const double offset =
        std::clamp(frame.maxY() - cut.maxY(), 0.0, frame.height() - cut.height());
    return {fitRectInVisibleFrame(cut, visible), offset};
}

// The next item of `menu` one can choose from `from` on in the direction of `step`; -1 when
// there is none.
long selectableIndex(Menu& menu, long from, int step) {
    for (long i = from + step; i >= 0 && i < menu.numberOfItems(); i += step)
        if (isSelectable(*menu.itemAtIndex(i)))
            return i;
    return -1L;
}

} // namespace

// Opens `menu` with its top-left corner at `corner` as the next level.
// Answers false, showing nothing, when the menu has no row to show.
bool Menu::Tracking::open(Menu& menu, Point corner) {
    auto tracking = shared_from_this();
    // The menu counts as tracked from here on, so that its delegate can end the tracking
    // (cancelTracking) while it is about to open.
    menu.tracking_ = tracking;
    if (menu.delegate_ && !std::exchange(menu.updatedFromDelegate_, false))
        menu.delegate_->menuNeedsUpdate(menu);
    menu.update();
    if (menu.delegate_)
        menu.delegate_->menuWillOpen(menu);
    // Nothing to show (an empty submenu may act as it is pointed at, in menuWillOpen): the
    // delegate hears the menu close at once and nothing shows.
    const auto rows = rowsOf(menu);
    if (std::none_of(rows.begin(), rows.end(), [&menu](const Row& row) {
            return !menu.itemAtIndex(row.index)->isSeparatorItem();
        })) {
        if (menu.delegate_)
            menu.delegate_->menuDidClose(menu);
        menu.tracking_.reset();
        return false;
    }
    const Size size = menu.size();
    const auto [frame, offset] =
        placeOnScreen({corner.x, corner.y - size.height, size.width, size.height});
    auto window = make<Panel>(frame, BorderlessWindowMask);
    window->setLevel(PopUpMenuWindowLevel);
    window->setHasShadow(true);
    window->setReleasedWhenClosed(false);
    auto view = std::make_shared<MenuView>(menu, Rect({}, frame.size));
    window->setContentView(view);
    view->setScrollOffset(offset);
    menu.tracking_ = tracking;
    levels.push_back({&menu, window, view});
    window->orderFront(nullptr);
    return true;
}

void Menu::Tracking::closeFrom(std::size_t depth) {
    while (levels.size() > depth) {
        Level level = levels.back();
        levels.pop_back();
        level.window->orderOut(nullptr);
        if (level.menu->delegate_)
            level.menu->delegate_->menuDidClose(*level.menu);
        level.menu->tracking_.reset();
    }
}

void Menu::Tracking::openSubmenuOf(std::size_t depth, long index) {
    Level& level = levels[depth];
    MenuItem* item = level.menu->itemAtIndex(index);
    // The item's submenu already open beside it stays as it is, only the levels it opened
    // close: a window closed and opened again under the pointer at each of its moves would
    // send the pointer's crossings back as moves, and a late one would open another row's.
    if (item && item->submenu() && levels.size() > depth + 1 &&
        levels[depth + 1].menu == item->submenu().get()) {
        closeFrom(depth + 2);
        return;
    }
    closeFrom(depth + 1);
    if (!item || !item->submenu() || !item->isEnabled() || item->submenu()->tracking_)
        return;
    const Rect frame = level.window->frame();
    const double rowTop = level.view->topOf(index);
    open(*item->submenu(), {frame.maxX() - 2, frame.maxY() - rowTop + kPadding});
}

std::pair<std::optional<std::size_t>, long> Menu::Tracking::under(Point screen) {
    std::optional<std::size_t> at;
    for (std::size_t d = levels.size(); d-- > 0;)
        if (levels[d].window->frame().containsPoint(screen)) {
            at = d;
            break;
        }
    long row = -1;
    if (at) {
        Level& level = levels[*at];
        row = level.view->itemAt(
            level.view->convertPointFromView(level.window->convertScreenToBase(screen), nullptr));
    }
    return {at, row};
}

bool Menu::Tracking::headsForSubmenu(std::size_t depth, long row, Point from, Point to) {
    if (levels.size() <= depth + 1)
        return false;
    const Level& level = levels[depth];
    const long lit = level.view->highlighted();
    if (lit < 0 || row == lit)
        return false;
    // The triangle from where the pointer left the row to the submenu's near edge (with a
    // little room around it): a pointer inside it still heads for the submenu, whichever rows
    // of this menu it crosses on the way.
    const Rect sub = levels[depth + 1].window->frame();
    if (sub.containsPoint(from))
        return false;
    const double edge = sub.minX() >= from.x ? sub.minX() : sub.maxX();
    const double towards = edge > from.x ? 1 : -1;
    if (std::abs(edge - from.x) < 0.5)
        return false;
    const Point apex{from.x - towards * kAimBehind, from.y};
    return insideTriangle(to, apex, {edge, sub.maxY() + kAimBeyond},
                          {edge, sub.minY() - kAimBeyond});
}

void Menu::Tracking::move(std::optional<std::size_t> at, long row, Point screen) {
    // A way towards a submenu is measured from where it began, not from move to move: a
    // hand's moves of a pixel or two, many of them straight down, each say nothing of where
    // it goes.
    const std::optional<Point> last = std::exchange(lastMove, screen);
    const std::optional<Point> from = aimFrom ? aimFrom : last;
    // The level the pointer is over, or the deepest level with a submenu when it is over none
    // (off both menus on its way).
    const std::size_t depth = at ? *at : (levels.size() >= 2 ? levels.size() - 2 : levels.size());
    if (from && depth + 1 < levels.size() && headsForSubmenu(depth, at ? row : -1, *from, screen)) {
        aimFrom = from;
        cancelRestingHover();
        std::weak_ptr<Tracking> weak = weak_from_this();
        restingHover = RunLoop::main().performAfterDelay(
            kSubmenuIntent,
            [weak, screen] {
                auto self = weak.lock();
                if (!self || self->done || self->levels.empty())
                    return;
                self->restingHover = 0;
                const auto [now, nowRow] = self->under(screen);
                self->hover(now, nowRow, screen);
            },
            {EventTrackingRunLoopMode});
        return;
    }
    hover(at, row, screen);
}

void Menu::Tracking::hover(std::optional<std::size_t> at, long row, Point screen,
                           bool arrowsScroll) {
    cancelRestingHover();
    aimFrom.reset();
    if (!at) {
        cancelArrowScroll();
        // Outside every menu the deepest level drops its highlight; the levels above keep
        // theirs, which lead to it.
        Level& deepest = levels.back();
        deepest.view->setHighlighted(-1);
        return;
    }
    if (arrowUnder(at, screen) == 0)
        cancelArrowScroll();
    else if (arrowsScroll && !arrowScroll) {
        std::weak_ptr<Tracking> weak = weak_from_this();
        arrowScroll = RunLoop::main().performAfterDelay(
            kScrollInterval,
            [weak] {
                if (auto self = weak.lock()) {
                    self->arrowScroll = 0;
                    self->scrollByArrow();
                }
            },
            {EventTrackingRunLoopMode});
    }
    if (!openedUnder ||
        std::hypot(screen.x - openedUnder->x, screen.y - openedUnder->y) > kTremble)
        pointerEntered = true;
    Level& level = levels[*at];
    MenuItem* item = level.menu->itemAtIndex(row);
    const long lit = item && isSelectable(*item) ? row : -1;
    if (lit != level.view->highlighted() && level.menu->delegate_)
        level.menu->delegate_->menuWillHighlightItem(*level.menu, level.menu->itemAtIndex(lit));
    level.view->setHighlighted(lit);
    if (item && item->submenu() && lit >= 0)
        openSubmenuOf(*at, row);
    else
        closeFrom(*at + 1);
}

int Menu::Tracking::arrowUnder(std::optional<std::size_t> at, Point screen) {
    if (!at || *at >= levels.size())
        return 0;
    const Level& level = levels[*at];
    return level.view->arrowAt(
        level.view->convertPointFromView(level.window->convertScreenToBase(screen), nullptr));
}

void Menu::Tracking::scrollByArrow() {
    if (done || levels.empty() || !pointer)
        return;
    const Point screen = *pointer;
    const auto [at, row] = under(screen);
    const int arrow = arrowUnder(at, screen);
    if (arrow == 0)
        return;
    Level& level = levels[*at];
    level.view->setScrollOffset(level.view->scrollOffset() + arrow * rowHeight(*level.menu));
    // The row now under the pointer lights once the last row came out from under the arrow;
    // while the arrow stays, the next step comes.
    const auto [nowAt, nowRow] = under(screen);
    hover(nowAt, nowRow, screen);
}

void Menu::Tracking::wheel(std::optional<std::size_t> at, Point screen, double lines) {
    if (!at || lines == 0)
        return;
    Level& level = levels[*at];
    if (!level.view->setScrollOffset(level.view->scrollOffset() -
                                     lines * kWheelRows * rowHeight(*level.menu)))
        return;
    // Another row is under the pointer now. An arrow that came under it waits for the pointer
    // to move onto it before it scrolls: it would undo the wheel's turn.
    const auto [nowAt, nowRow] = under(screen);
    hover(nowAt, nowRow, screen, false);
}

void Menu::Tracking::mouseDown(std::optional<std::size_t> at, long row, Point screen) {
    if (!at) {
        done = true;
        return;
    }
    // A press in the menu is a new click: its release chooses.
    pointerEntered = true;
    hover(at, row, screen);
}

void Menu::Tracking::mouseUp(std::optional<std::size_t> at, long row) {
    // The release of the click that opened the menu keeps it open, also where the menu lies
    // under the pointer (a pop-up opens over its button): nothing was pressed, moved over or
    // dragged in it yet.
    const bool openingClick =
        !pointerEntered && RunLoop::main().now() - openedAt < kClickToOpenTime;
    if (openingClick)
        return;
    if (!at) {
        done = true;
        return;
    }
    MenuItem* item = levels[*at].menu->itemAtIndex(row);
    if (item && isSelectable(*item) && !item->hasSubmenu()) {
        chosen = item;
        done = true;
    }
}

bool Menu::Tracking::keyLeaves(const Event& event) {
    const char32_t c = firstCodePoint(event.charactersIgnoringModifiers().empty()
                                          ? event.characters()
                                          : event.charactersIgnoringModifiers());
    if (c == LeftArrowFunctionKey)
        return levels.size() == 1;
    if (c != RightArrowFunctionKey)
        return false;
    const Level& level = levels.back();
    const MenuItem* lit = level.menu->itemAtIndex(level.view->highlighted());
    return !lit || !lit->hasSubmenu() || !lit->isEnabled();
}

void Menu::Tracking::keyDown(const Event& event) {
    Level& level = levels.back();
    const std::size_t depth = levels.size() - 1;
    const char32_t c = firstCodePoint(event.charactersIgnoringModifiers().empty()
                                          ? event.characters()
                                          : event.charactersIgnoringModifiers());
    const long lit = level.view->highlighted();
    // The keys move the highlight, which an arrow's scroll would take away again.
    cancelArrowScroll();
    if (c == EscapeCharacter || c == F1FunctionKey + 9) {
        // F10, which opens a menu bar, closes it again.
        done = true;
    } else if (c == UpArrowFunctionKey || c == DownArrowFunctionKey || c == HomeFunctionKey ||
               c == EndFunctionKey) {
        // Home and End go to the first and the last item one can choose.
        const int step = c == UpArrowFunctionKey || c == EndFunctionKey ? -1 : 1;
        const bool fromEnd = lit < 0 || c == HomeFunctionKey || c == EndFunctionKey;
        const long start = !fromEnd ? lit : (step > 0 ? -1 : level.menu->numberOfItems());
        const long next = selectableIndex(*level.menu, start, step);
        if (next >= 0) {
            level.view->setHighlighted(next);
            level.view->scrollToShow(next);
        }
    } else if (c == RightArrowFunctionKey) {
        if (lit >= 0) {
            openSubmenuOf(depth, lit);
            if (levels.size() > depth + 1) {
                Level& sub = levels.back();
                sub.view->setHighlighted(selectableIndex(*sub.menu, -1, 1));
                sub.view->scrollToShow(sub.view->highlighted());
            }
        }
    } else if (c == LeftArrowFunctionKey) {
        if (depth > 0)
            closeFrom(depth);
    } else if (c == CarriageReturnCharacter || c == EnterCharacter || c == ' ') {
        MenuItem* item = level.menu->itemAtIndex(lit);
        if (item && item->hasSubmenu())
            openSubmenuOf(depth, lit);
        else if (item && isSelectable(*item)) {
            chosen = item;
            done = true;
        }
    }
}

MenuItem* Menu::trackAt(Point topLeft, MenuItem* initiallyHighlighted) {
    if (tracking_)
        return nullptr;
    auto keep = weak_from_this().lock();
    const Event* event = Application::sharedApplication().currentEvent();
    openingModifiers() = event ? event->modifierFlags() : 0;
    auto tracking = std::make_shared<Tracking>();
    if (event && event->isMouseEvent())
        tracking->openedUnder =
            event->window() ? event->window()->convertBaseToScreen(event->locationInWindow())
                            : event->locationInWindow();
    activeTrackings().push_back(tracking);
    struct Unregister {
        Tracking* tracking;
        ~Unregister() {
            std::erase_if(activeTrackings(), [this](const std::weak_ptr<void>& entry) {
                auto live = entry.lock();
                return !live || live.get() == tracking;
            });
        }
    } unregister{tracking.get()};

    if (!tracking->open(*this, topLeft))
        return nullptr;
    // A click anywhere, the desktop beside the program's windows included, reaches the menu.
    struct PointerCapture {
        PointerCapture() {
            if (depth()++ == 0)
                if (ScreenBackend* backend = screenBackend())
                    backend->setPointerCaptured(true);
        }
        ~PointerCapture() {
            if (--depth() == 0)
                if (ScreenBackend* backend = screenBackend())
                    backend->setPointerCaptured(false);
        }
        static int& depth() {
            static int trackings = 0;
            return trackings;
        }
    } capture;
    if (initiallyHighlighted && initiallyHighlighted->menu() == this &&
        isSelectable(*initiallyHighlighted)) {
        MenuView& view = *tracking->levels.front().view;
        view.setHighlighted(indexOfItem(initiallyHighlighted));
        view.scrollToShow(view.highlighted());
    }
    if (trackingHook())
        trackingHook()(*this);
    // Counted from the moment the menu reads input: opening it may take a while on a busy
    // machine, and the release of the opening click may have waited for it in the queue.
    tracking->openedAt = RunLoop::main().now();

    constexpr EventMask mask = LeftMouseDownMask | LeftMouseUpMask | LeftMouseDraggedMask |
                               RightMouseDownMask | RightMouseUpMask | RightMouseDraggedMask |
                               OtherMouseDownMask | OtherMouseUpMask | MouseMovedMask |
                               ScrollWheelMask | KeyDownMask;
    while (!tracking->done) {
        // An inner loop of its own: timers, engine answers and a quit keep running meanwhile,
        // and a cancel from any of them ends the wait at once.
        auto event = nextEventForTracking(mask, EventTrackingRunLoopMode,
                                          [&tracking] { return tracking->done; });
        if (!event)
            break;
        if (tracking->done)
            break;
        // A pointer event of a window gone meanwhile (a level closed since) says nothing of
        // where the pointer is now: its point is not one of the screen's.
        if (event->isMouseEvent() && event->windowNumber() != 0 && !event->window())
            continue;
        Point screen = event->locationInWindow();
        if (Window* window = event->window())
            screen = window->convertBaseToScreen(screen);
        const std::optional<Point> before = tracking->pointer;
        if (event->isMouseEvent())
            tracking->pointer = screen;
        const auto [at, row] = tracking->under(screen);
        if (event->type() == EventType::KeyDown && trackingLeave_ &&
            tracking->keyLeaves(*event) && trackingLeave_(*event, screen)) {
            tracking->done = true;
            break;
        }
        if (!at && trackingLeave_ &&
            (event->type() == EventType::MouseMoved || event->isMouseDragged() ||
             event->type() == EventType::LeftMouseDown) &&
            trackingLeave_(*event, screen)) {
            tracking->done = true;
            break;
        }
        switch (event->type()) {
        case EventType::MouseMoved:
        case EventType::LeftMouseDragged:
        case EventType::RightMouseDragged:
            // A move to where the pointer was already (a window's crossing told as a move)
            // says nothing: the row the keys lit stays lit, also where the rows scrolled
            // under the pointer.
            if (before != screen)
                tracking->move(at, row, screen);
            break;
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown:
            tracking->mouseDown(at, row, screen);
            break;
        case EventType::LeftMouseUp:
        case EventType::RightMouseUp:
        case EventType::OtherMouseUp:
            tracking->mouseUp(at, row);
            break;
        case EventType::ScrollWheel:
            tracking->wheel(at, screen, event->deltaY());
            break;
        case EventType::KeyDown:
            tracking->keyDown(*event);
            break;
        default:
            break;
        }
    }
    MenuItem* chosen = tracking->chosen;
    std::shared_ptr<MenuItem> keepChosen = chosen ? chosen->shared_from_this() : nullptr;
    tracking->cancelRestingHover();
    tracking->cancelArrowScroll();
    tracking->closeFrom(0);
    // The menu read the pointer's moves itself: the window now under the pointer has its
    // tracking areas read again (left, then entered where the pointer is), and every other
    // window hears that the pointer is not in it, so that what their views lit before the menu
    // came over them or the pointer went on past them (a row's buttons) goes, also when the
    // pointer now rests beside every window. Nothing else hears it: a move would reach the
    // menu bar, which opens a menu under a pointer moved onto a title.
    WindowServer& server = WindowServer::shared();
    const Point pointer = server.mouseLocation();
    Window* under = server.windowAtPoint(pointer);
    for (Window* window : server.orderedWindows())
        if (window != under)
            server.postEvent(Event::mouseEvent(EventType::MouseExited,
                                               window->convertScreenToBase(pointer), 0, window));
    if (under) {
        const Point at = under->convertScreenToBase(pointer);
        server.postEvent(Event::mouseEvent(EventType::MouseExited, at, 0, under));
        server.postEvent(Event::mouseEvent(EventType::MouseEntered, at, 0, under));
    }
    return chosen;
}

bool Menu::popUpMenuPositioningItem(MenuItem* item, Point location, View* view) {
    auto keep = weak_from_this().lock();
    Point screen = location;
    if (view) {
        const Point base = view->convertPointToView(location, nullptr);
        screen = view->window() ? view->window()->convertBaseToScreen(base) : base;
    }
    if (item && item->menu() == this) {
        const auto rows = rowsOf(*this);
        for (const Row& row : rows)
            if (row.index == indexOfItem(item))
                screen.y += row.top;
    }
    MenuItem* chosen = trackAt(screen, item);
    if (!chosen)
        return false;
    auto keepChosen = chosen->shared_from_this();
    if (Menu* owner = chosen->menu())
        owner->performActionForItemAtIndex(owner->indexOfItem(chosen));
    return true;
}

void Menu::popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event, View* view) {
    if (!menu)
        return;
    if (view)
        menu->popUpMenuPositioningItem(nullptr, pointInView(event, *view), view);
    else
        menu->popUpMenuPositioningItem(nullptr, event.locationInWindow(), nullptr);
}

std::string Menu::description() const {
    return "<Menu \"" + title_ + "\" " + std::to_string(items_.size()) + " items>";
}

} // namespace platform
