/*
 * Lays out and draws a menu bar view: an optional icon square, then the submenu titles of its menu
 * from the left, with any titles that do not fit gathered behind a chevron slot at the right edge.
 * layout() is recomputed from the bounds, font and items on each call, so slots, hit tests and
 * drawing always agree with the current state. A click, a key equivalent or a leave from another
 * slot's tracking calls openSlot, which pops up the matching menu under its slot through popUp.
 * popUp sets the menu's tracking leave so that moving onto another slot, or pressing Left or
 * Right, ends the tracking and opens that slot's menu next. The openItem_, iconOpen_ and
 * overflowOpen_ flags mark the open slot for drawRect while the menu tracks.
 */
#include "platform/kit/MenuBarView.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Cell.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace platform {

namespace {

constexpr double kLeftInset = 2;
constexpr double kTitlePadding = 6;
constexpr double kIconInset = 3;
constexpr std::string_view kChevron = "\u00BB";

// Only visible, non-separator items that hold a submenu get a title in the bar; items without a
// submenu are skipped entirely.
bool showsAsTitle(const MenuItem& item) {
    return !item.isHidden() && !item.isSeparatorItem() && item.submenu();
}

// Titles clip rather than wrap or truncate; an open slot is drawn in white over its highlight.
TextAttributes titleAttributes(const Font& font, bool open) {
    TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = open ? Color::whiteColor() : Color::controlTextColor();
    ParagraphStyle style;
    style.lineBreakMode = LineBreakMode::ByClipping;
    attributes.paragraphStyle = style;
    return attributes;
}

} // namespace

struct MenuBarView::Layout {
    std::vector<Slot> slots;
    std::vector<MenuItem*> overflow;
};

MenuBarView::MenuBarView(const Rect& frame) : View(frame), font_(Font::menuBarFontOfSize(Font::menuBarFontSize())) {}

MenuBarView::~MenuBarView() = default;

void MenuBarView::setMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::move(menu);
    setNeedsDisplay(true);
}

void MenuBarView::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay(true);
}

void MenuBarView::setIconImage(std::shared_ptr<Image> image) {
    iconImage_ = std::move(image);
    setNeedsDisplay(true);
}

MenuBarView::Layout MenuBarView::layout() const {
    Layout out;
    const Rect b = bounds();
    // The icon, when set, is a square as tall as the bar, followed by a 2-point gap before the
    // first title.
    double x = b.minX() + kLeftInset;
    if (iconImage_) {
        const double side = b.height();
        out.slots.push_back({SlotKind::Icon, nullptr, {x, b.minY(), side, side}});
        x += side + 2;
    }
    if (!menu_)
        return out;

    const TextAttributes attributes = titleAttributes(font_, false);
    const double chevronWidth =
        std::ceil(sizeWithAttributes(kChevron, attributes).width) + 2 * kTitlePadding;
    // Each title's width is its text width rounded up plus padding on both sides.
    std::vector<std::pair<MenuItem*, double>> titles;
    for (const auto& item : menu_->itemArray())
        if (showsAsTitle(*item))
            titles.emplace_back(item.get(),
                                std::ceil(sizeWithAttributes(item->title(), attributes).width) +
                                    2 * kTitlePadding);
    double total = 0;
    for (const auto& title : titles)
        total += title.second;
    // Everything fits: no chevron. Otherwise the chevron takes its room at the end first.
    const double limit = x + total <= b.maxX() + 0.01 ? b.maxX() : b.maxX() - chevronWidth;
    bool overflowing = false;
    // Once one title overflows, every later one does too, even a narrower one that would fit, so
    // the bar keeps the menu's order.
    for (const auto& [item, width] : titles) {
        if (!overflowing && x + width <= limit + 0.01) {
            out.slots.push_back({SlotKind::Title, item, {x, b.minY(), width, b.height()}});
            x += width;
        } else {
            overflowing = true;
            out.overflow.push_back(item);
        }
    }
    if (overflowing)
        out.slots.push_back({SlotKind::Overflow,
                             nullptr,
                             {b.maxX() - chevronWidth, b.minY(), chevronWidth, b.height()}});
    return out;
}

std::vector<MenuBarView::Slot> MenuBarView::slots() const {
    return layout().slots;
}

std::vector<MenuItem*> MenuBarView::overflowItems() const {
    return layout().overflow;
}

const MenuBarView::Slot* MenuBarView::slotAt(const std::vector<Slot>& slots, Point point) const {
    for (const Slot& slot : slots)
        if (slot.frame.containsPoint(point))
            return &slot;
    return nullptr;
}

// `next` is held by reference, so it must outlive the tracking; popUp and openOverflowMenu keep it
// on their stack across popUpMenuPositioningItem. The slot that is open now is recognised by its
// frame being equal to `below`.
Menu::TrackingLeave MenuBarView::leaveForOtherSlot(const Rect& below, std::optional<Slot>& next) {
    return [this, below, &next](const Event& event, Point screen) {
        if (event.type() == EventType::KeyDown) {
            // The titles (and the chevron) in a ring; the icon is left out.
            const char32_t c = firstCodePoint(event.charactersIgnoringModifiers());
            // Only Left and Right step; any other key leaves the tracking alone.
            const int step = c == LeftArrowFunctionKey ? -1 : c == RightArrowFunctionKey ? 1 : 0;
            std::vector<Slot> ring;
            for (const Slot& slot : slots())
                if (slot.kind != SlotKind::Icon)
                    ring.push_back(slot);
            const auto at = std::find_if(ring.begin(), ring.end(),
                                         [&below](const Slot& slot) { return slot.frame == below; });
            if (step == 0 || at == ring.end() || ring.size() < 2)
                return false;
            const auto n = static_cast<long>(ring.size());
            // The ring wraps: with three slots and the first one open, Left gives (0 - 1 + 3) % 3
            // = 2, the last slot.
            next = ring[static_cast<std::size_t>(((at - ring.begin()) + step + n) % n)];
            return true;
        }
        // The pointer over the bar's window, whichever window reports it: while a menu tracks,
        // the pointer's moves come for the window with the keyboard.
        Window* window = this->window();
        // The hit test goes through the window server rather than the event's window, since the
        // event may belong to another window.
        if (!window || WindowServer::shared().windowAtPoint(screen) != window)
            return false;
        const Point point = convertPointFromView(window->convertScreenToBase(screen), nullptr);
        const std::vector<Slot> current = slots();
        const Slot* slot = slotAt(current, point);
        // The pointer still on the open slot, or between slots, keeps the current menu open.
        if (!slot || slot->frame == below)
            return false;
        next = *slot;
        return true;
    };
}

bool MenuBarView::openSlot(const Slot& slot) {
    switch (slot.kind) {
    case SlotKind::Icon:
        return openIconMenu();
    case SlotKind::Title:
        return openMenuOfItem(slot.item);
    case SlotKind::Overflow:
        return openOverflowMenu();
    }
    return false;
}

bool MenuBarView::popUp(Menu& menu, const Rect& below) {
    // Keeps the view alive through the nested tracking loop, during which the bar may be taken out
    // of its window.
    auto keep = sharedView();
    setNeedsDisplay(true);
    // The menu's top-left corner at the slot's bottom-left corner.
    const Point corner{below.minX(), isFlipped() ? below.maxY() : below.minY()};
    // Another title pressed or moved onto while the menu is open opens its menu instead, as
    // menu bars do.
    std::optional<Slot> next;
    menu.setTrackingLeave(leaveForOtherSlot(below, next));
    const bool chosen = menu.popUpMenuPositioningItem(nullptr, corner, this);
    menu.setTrackingLeave({});
    // Clearing all three flags after tracking returns the bar to its closed look whichever slot
    // was open.
    openItem_ = nullptr;
    iconOpen_ = false;
    overflowOpen_ = false;
    setNeedsDisplay(true);
    // Switching to another slot recurses, so each further switch nests one more call until a menu
    // closes without a leave.
    if (!chosen && next)
        return openSlot(*next);
    return chosen;
}

bool MenuBarView::openMenuOfItem(MenuItem* item) {
    if (!item || !menu_ || item->menu() != menu_.get() || !showsAsTitle(*item))
        return false;
    const Layout current = layout();
    Rect below;
    bool found = false;
    for (const Slot& slot : current.slots) {
        // When the item's slot is not found among the titles, the item has overflowed and the loop
        // ends with `below` set to the chevron's frame, which is pushed after all titles; its menu
        // then opens under the chevron.
        if (slot.item == item || (slot.kind == SlotKind::Overflow && !found)) {
            below = slot.frame;
            found = slot.item == item;
            if (found)
                break;
        }
    }
    // An empty frame means the item has neither a title slot nor an overflow chevron to open
    // under.
    if (below.isEmpty())
        return false;
    // Holds the item, and so its submenu, while the menu tracks, in case the bar's menu drops it
    // meanwhile.
    auto keepItem = item->shared_from_this();
    std::shared_ptr<Menu> submenu = item->submenu();
    // Set before the pop-up so that drawRect lights this title while its menu is open.
    openItem_ = item;
    return popUp(*submenu, below);
}

bool MenuBarView::openIconMenu() {
    if (!iconImage_ || !iconMenuProvider_)
        return false;
    // The provider builds the icon's menu on each opening; a null menu leaves the icon closed.
    std::shared_ptr<Menu> menu = iconMenuProvider_();
    if (!menu)
        return false;
    for (const Slot& slot : layout().slots)
        if (slot.kind == SlotKind::Icon) {
            iconOpen_ = true;
            return popUp(*menu, slot.frame);
        }
    return false;
}

bool MenuBarView::openOverflowMenu() {
    const Layout current = layout();
    if (current.overflow.empty())
        return false;
    Rect below;
    for (const Slot& slot : current.slots)
        if (slot.kind == SlotKind::Overflow)
            below = slot.frame;
    // A list of the hidden titles, each row holding its title's menu as a submenu: pointing
    // at a row (or the Right key) opens that menu beside the list, Left or Escape closes it.
    // The menus are lent to the list while it is open and go back to their menu-bar items
    // afterwards, since a menu has one parent item.
    auto list = std::make_shared<Menu>(std::string(kChevron));
    // Validation is off so that each row keeps the enabled state copied from its menu-bar item.
    list->setAutoenablesItems(false);
    list->setShowsStateColumn(false);
    list->setFont(font_);
    std::vector<std::shared_ptr<MenuItem>> lent;
    for (MenuItem* item : current.overflow) {
        auto entry = list->addItemWithTitle(item->title(), {}, {});
        entry->setEnabled(item->isEnabled());
        entry->setSubmenu(item->submenu());
        lent.push_back(item->shared_from_this());
    }
    // Runs on every return path: the list's rows drop their submenus first, then each bar item
    // takes its own submenu again so that its parent is the bar item once more.
    struct GiveBack {
        Menu& list;
        std::vector<std::shared_ptr<MenuItem>>& items;
        ~GiveBack() {
            for (const auto& entry : list.itemArray())
                entry->setSubmenu(nullptr);
            for (const auto& item : items)
                item->setSubmenu(item->submenu());
        }
    } giveBack{*list, lent};
    auto keep = sharedView();
    overflowOpen_ = true;
    setNeedsDisplay(true);
    const Point corner{below.minX(), isFlipped() ? below.maxY() : below.minY()};
    std::optional<Slot> next;
    list->setTrackingLeave(leaveForOtherSlot(below, next));
    const bool chosen = list->popUpMenuPositioningItem(nullptr, corner, this);
    list->setTrackingLeave({});
    overflowOpen_ = false;
    setNeedsDisplay(true);
    if (!chosen && next)
        return openSlot(*next);
    return chosen;
}

bool MenuBarView::opensMenuBar(const Event& event) {
    constexpr EventModifierFlags held =
        ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    // Any of Shift, Control, Option or Command held rules the key out; only the unmodified
    // function key opens the bar.
    return event.type() == EventType::KeyDown && !(event.modifierFlags() & held) &&
           firstCodePoint(event.charactersIgnoringModifiers()) == F1FunctionKey + 9;
}

bool MenuBarView::performKeyEquivalent(const Event& event) {
    if (opensMenuBar(event) && window())
        for (const Slot& slot : slots())
            if (slot.kind != SlotKind::Icon) {
                openSlot(slot);
                return true;
            }
    return View::performKeyEquivalent(event);
}

void MenuBarView::mouseDown(const Event& event) {
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    const std::vector<Slot> current = slots();
    const Slot* slot = slotAt(current, point);
    if (slot)
        openSlot(*slot);
}

void MenuBarView::rightMouseDown(const Event& event) {
    // A secondary click on the icon opens its menu too, as on a window's icon.
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    const std::vector<Slot> current = slots();
    if (const Slot* slot = slotAt(current, point); slot && slot->kind == SlotKind::Icon) {
        openIconMenu();
        return;
    }
    View::rightMouseDown(event);
}

void MenuBarView::drawRect(const Rect& /*dirtyRect*/) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    const double lineHeight = std::ceil(font_.defaultLineHeightForFont());
    for (const Slot& slot : slots()) {
        // The title check also needs openItem_ to be non-null, so a slot without an item never
        // matches a null openItem_.
        const bool open = (slot.kind == SlotKind::Title && slot.item == openItem_ && openItem_) ||
                          (slot.kind == SlotKind::Icon && iconOpen_) ||
                          (slot.kind == SlotKind::Overflow && overflowOpen_);
        if (open) {
            context->setFillColor(Color::alternateSelectedControlColor());
            context->fillRect(slot.frame.insetBy(0, 1));
        }
        if (slot.kind == SlotKind::Icon) {
            const Rect inner = slot.frame.insetBy(kIconInset, kIconInset);
            iconImage_->drawInRect(rectForImageInFrame(iconImage_->size(), inner,
                                                       ImageScaling::ProportionallyUpOrDown,
                                                       ImageAlignment::Center, isFlipped()),
                                   ZeroRect, CompositingOperation::SourceOver, 1.0, true);
            continue;
        }
        const std::string title =
            slot.kind == SlotKind::Overflow ? std::string(kChevron) : slot.item->title();
        // Centres the text line vertically on whole points: a 22-point bar with a 15-point line
        // gives floor(3.5) = 3.
        const double y = slot.frame.minY() + std::floor((slot.frame.height() - lineHeight) / 2);
        // The extra point of width keeps the title's last pixel from being clipped by the
        // rounded-up slot width.
        drawInRect(title,
                   {slot.frame.minX() + kTitlePadding, y,
                    slot.frame.width() - 2 * kTitlePadding + 1, lineHeight},
                   titleAttributes(font_, open));
    }
}

} // namespace platform
