/*
 * Implements the pop-up and pull-down cell on top of a Menu held in Cell's menu slot. Each item
 * the cell inserts is aimed at this cell with the private item action, so choosing it comes back
 * through tryToPerform, which selects it and sends the button's own action through its Control.
 * The selection is a weak pointer, checked against the current menu on every read, so a removed
 * item or a swapped menu reads as no selection. Mutators that can change the face end with
 * redrawControl. performClickWithFrame widens the menu and hides a pull-down's title item while
 * tracking, then puts both back.
 */
#include "platform/kit/PopUpButtonCell.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Control.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The action adopted items send; respondsToAction and tryToPerform answer this name and no other.
constexpr std::string_view kItemAction = "_popUpItemAction:";
// Room kept for the arrow at the right of the face: titleRectForBounds takes it from the title and
// widthShowingItem adds it.
constexpr double kArrowWidth = 18;

} // namespace

PopUpButtonCell::PopUpButtonCell() : PopUpButtonCell(std::string(), false) {}

// ButtonCell gets an empty title because title() is worked out from the items; the given title
// names the menu and, when not empty, becomes the first item.
PopUpButtonCell::PopUpButtonCell(std::string title, bool pullsDown)
    : ButtonCell(std::string()), pullsDown_(pullsDown) {
    setAlignment(TextAlignment::Natural);
    // Calls Cell::setMenu directly, so the override's selection and redraw are skipped;
    // addItemWithTitle then selects the first item of a pop-up.
    Cell::setMenu(std::make_shared<Menu>(title));
    if (!title.empty())
        addItemWithTitle(std::move(title));
}

// The menu can be shared with copies, so items still aimed at this cell are cleared and do not
// keep pointing at a destroyed cell.
PopUpButtonCell::~PopUpButtonCell() {
    if (menu())
        for (const auto& item : menu()->itemArray())
            if (item->target() == this)
                item->setTarget(nullptr);
}

std::shared_ptr<Cell> PopUpButtonCell::copy() const {
    auto cell = std::make_shared<PopUpButtonCell>(std::string(), pullsDown_);
    // The copy shares this menu object; the items it holds stay aimed at this cell, not at the
    // copy.
    cell->setMenu(menu());
    cell->preferredEdge_ = preferredEdge_;
    cell->altersState_ = altersState_;
    // Assigned after setMenu, which had reset the selection and picked item 0 for a pop-up; this
    // puts back the original's choice.
    cell->selected_ = selected_;
    cell->setFont(font());
    cell->setEnabled(isEnabled());
    cell->setTarget(target());
    cell->setAction(action());
    cell->setTag(tag());
    return cell;
}

// Makes an empty menu on demand, so that mutators also work after setMenu(nullptr).
Menu& PopUpButtonCell::ensureMenu() {
    if (!menu())
        Cell::setMenu(std::make_shared<Menu>());
    return *menu();
}

void PopUpButtonCell::setMenu(std::shared_ptr<Menu> menu) {
    Cell::setMenu(std::move(menu));
    // A pop-up then selects the new menu's first item; a pull-down stays without a selection.
    selected_.reset();
    if (!pullsDown_ && this->menu() && this->menu()->numberOfItems() > 0)
        selectItemAtIndex(0);
    redrawControl();
}

void PopUpButtonCell::setPullsDown(bool flag) {
    pullsDown_ = flag;
    redrawControl();
}

bool PopUpButtonCell::autoenablesItems() const {
    // With no menu the answer is true.
    return !menu() || menu()->autoenablesItems();
}

void PopUpButtonCell::setAutoenablesItems(bool flag) {
    ensureMenu().setAutoenablesItems(flag);
}

void PopUpButtonCell::setAltersStateOfSelectedItem(bool flag) {
    altersState_ = flag;
    // Only the selected item's mark changes; other items keep whatever state they had.
    if (MenuItem* item = selectedItem())
        item->setState(flag ? OnState : OffState);
}

// Replaces any action and target the item had, so choosing it reaches tryToPerform.
void PopUpButtonCell::adoptItem(MenuItem& item) {
    item.setAction(std::string(kItemAction));
    item.setTarget(this);
}

void PopUpButtonCell::addItemWithTitle(std::string title) {
    // Appends by inserting at the current count.
    insertItemWithTitle(std::move(title), numberOfItems());
}

void PopUpButtonCell::addItemsWithTitles(const std::vector<std::string>& titles) {
    for (const auto& title : titles)
        addItemWithTitle(title);
}

void PopUpButtonCell::insertItemWithTitle(std::string title, long index) {
    Menu& menu = ensureMenu();
    // Titles are unique in a pop-up: an item with the same title makes way.
    removeItemWithTitle(title);
    // The removal above runs after the caller picked `index`, so later positions may have shifted,
    // and a removed selected item has already passed the selection to a neighbour. With A and B, B
    // selected, inserting B removes it and selects A, so the new B is not selected.
    auto item = menu.insertItemWithTitle(std::move(title), "", "", index);
    adoptItem(*item);
    // A pop-up gets a selection as soon as it has an item; a pull-down never selects here.
    if (!pullsDown_ && !selectedItem())
        selectItem(item.get());
    redrawControl();
}

void PopUpButtonCell::removeItemWithTitle(std::string_view title) {
    removeItemAtIndex(indexOfItemWithTitle(title));
}

void PopUpButtonCell::removeItemAtIndex(long index) {
    // When no item is at the index (removeItemWithTitle passes -1 for an unknown title), nothing
    // changes.
    if (!menu() || !menu()->itemAtIndex(index))
        return;
    // Decided before removal, while the item still sits at that index.
    const bool wasSelected = menu()->itemAtIndex(index) == selectedItem();
    menu()->removeItemAtIndex(index);
    if (wasSelected) {
        selected_.reset();
        // A pop-up moves the selection to the item that took the removed one's place, or to the
        // new last one: removing index 2 of 3 selects min(2, 1) = 1.
        if (!pullsDown_ && numberOfItems() > 0)
            selectItemAtIndex(std::min(index, numberOfItems() - 1));
    }
    redrawControl();
}

void PopUpButtonCell::removeAllItems() {
    if (menu())
        menu()->removeAllItems();
    // Cleared for both kinds; a pop-up stays without a selection until an insert picks the first
    // new item.
    selected_.reset();
    redrawControl();
}

// Without a menu the lookups below answer empty, 0, -1 or null.
std::vector<std::shared_ptr<MenuItem>> PopUpButtonCell::itemArray() const {
    return menu() ? menu()->itemArray() : std::vector<std::shared_ptr<MenuItem>>{};
}

long PopUpButtonCell::numberOfItems() const {
    return menu() ? menu()->numberOfItems() : 0;
}

long PopUpButtonCell::indexOfItem(const MenuItem* item) const {
    return menu() ? menu()->indexOfItem(item) : -1;
}

long PopUpButtonCell::indexOfItemWithTitle(std::string_view title) const {
    return menu() ? menu()->indexOfItemWithTitle(title) : -1;
}

long PopUpButtonCell::indexOfItemWithTag(long tag) const {
    return menu() ? menu()->indexOfItemWithTag(tag) : -1;
}

long PopUpButtonCell::indexOfItemWithRepresentedObject(const Value& object) const {
    return menu() ? menu()->indexOfItemWithRepresentedObject(object) : -1;
}

MenuItem* PopUpButtonCell::itemAtIndex(long index) const {
    return menu() ? menu()->itemAtIndex(index) : nullptr;
}

MenuItem* PopUpButtonCell::itemWithTitle(std::string_view title) const {
    return menu() ? menu()->itemWithTitle(title) : nullptr;
}

MenuItem* PopUpButtonCell::lastItem() const {
    // With no items this asks for index -1.
    return itemAtIndex(numberOfItems() - 1);
}

std::vector<std::string> PopUpButtonCell::itemTitles() const {
    std::vector<std::string> titles;
    for (const auto& item : itemArray())
        titles.push_back(item->title());
    return titles;
}

void PopUpButtonCell::selectItem(MenuItem* item) {
    // An item from another menu is ignored; null clears the selection.
    if (item && indexOfItem(item) < 0)
        return;
    // The old item's mark goes off before the new one's goes on, so reselecting the same item
    // leaves it On.
    if (altersState_)
        if (MenuItem* old = selectedItem())
            old->setState(OffState);
    // Held weakly, so the cell never keeps a removed item alive.
    selected_ = item ? item->weak_from_this() : std::weak_ptr<MenuItem>();
    if (item && altersState_)
        item->setState(OnState);
    redrawControl();
}

void PopUpButtonCell::selectItemAtIndex(long index) {
    selectItem(itemAtIndex(index));
}

void PopUpButtonCell::selectItemWithTitle(std::string_view title) {
    selectItem(itemWithTitle(title));
}

bool PopUpButtonCell::selectItemWithTag(long tag) {
    // An unknown tag gives index -1, no item, and false with the selection untouched.
    MenuItem* item = itemAtIndex(indexOfItemWithTag(tag));
    if (!item)
        return false;
    selectItem(item);
    return true;
}

MenuItem* PopUpButtonCell::selectedItem() const {
    auto item = selected_.lock();
    // A stale selection reads as none: the item was destroyed, or it belongs to another menu after
    // setMenu.
    if (!item || !menu() || item->menu() != menu().get())
        return nullptr;
    return item.get();
}

long PopUpButtonCell::indexOfSelectedItem() const {
    return indexOfItem(selectedItem());
}

std::string PopUpButtonCell::titleOfSelectedItem() const {
    MenuItem* item = selectedItem();
    return item ? item->title() : std::string();
}

std::string PopUpButtonCell::title() const {
    // A pull-down's title is its first item's, whether selected or not.
    if (pullsDown_) {
        MenuItem* first = itemAtIndex(0);
        return first ? first->title() : std::string();
    }
    return titleOfSelectedItem();
}

void PopUpButtonCell::setTitle(std::string title) {
    // The item of that title is picked, and one is added when there is none.
    if (pullsDown_) {
        if (MenuItem* first = itemAtIndex(0))
            first->setTitle(std::move(title));
        else
            addItemWithTitle(std::move(title));
    } else if (MenuItem* item = itemWithTitle(title)) {
        selectItem(item);
    } else {
        // The new item need not have been selected by the insert (another already was), so it is
        // selected explicitly.
        addItemWithTitle(title);
        selectItemWithTitle(title);
    }
    redrawControl();
}

void PopUpButtonCell::synchronizeTitleAndSelectedItem() {
    // Only redraws: the face is worked out from the selection each time it is drawn.
    redrawControl();
}

bool PopUpButtonCell::performClickWithFrame(const Rect& frame, View* controlView) {
    // Answers false without tracking when disabled, without a menu, or (below) empty after the
    // delegate has filled it.
    if (!menu() || !isEnabled())
        return false;
    // A strong reference, so the menu lives through tracking even if it is replaced meanwhile.
    auto keepMenu = menu();
    // A menu its delegate fills as it opens is filled now, before its items are looked at.
    keepMenu->updateFromDelegate();
    if (numberOfItems() == 0)
        return false;
    // Keeps the view alive while tracking; a view not owned by a shared_ptr gives null here.
    auto keepView = controlView ? controlView->weak_from_this().lock() : nullptr;
    Menu& menu = *keepMenu;
    const double oldWidth = menu.minimumWidth();
    // At least as wide as the button; the old minimum is put back after tracking.
    menu.setMinimumWidth(std::max(oldWidth, frame.width()));

    // A pull-down's first item is its title and does not show in the menu.
    std::shared_ptr<MenuItem> titleItem;
    bool titleWasHidden = false;
    if (pullsDown_ && menu.numberOfItems() > 0) {
        titleItem = menu.itemArray().front();
        titleWasHidden = titleItem->isHidden();
        titleItem->setHidden(true);
    }

    // Where the menu's top-left corner goes, in the view's coordinates.
    const bool flipped = controlView && controlView->isFlipped();
    Point corner;
    MenuItem* positioning = nullptr;
    if (pullsDown_) {
        // For an unflipped view with frame y 100 to 120, below puts the corner at 100 (the bottom
        // edge); above starts at 120 and adds the menu's height, so the menu's bottom rests on the
        // top edge.
        const bool below = preferredEdge_ != RectEdge::MinY;
        const double belowY = flipped ? frame.maxY() : frame.minY();
        corner = {frame.minX(), below ? belowY : (flipped ? frame.minY() : frame.maxY())};
        if (!below)
            corner.y += flipped ? -menu.size().height : menu.size().height;
    } else {
        // A pop-up starts at the button's top edge and is then shifted so that the selected row
        // covers the button.
        corner = {frame.minX(), flipped ? frame.minY() : frame.maxY()};
        positioning = selectedItem();
    }
    Point screen = corner;
    if (controlView) {
        // Into window base coordinates, then onto the screen when the view is in a window.
        const Point base = controlView->convertPointToView(corner, nullptr);
        screen = controlView->window() ? controlView->window()->convertBaseToScreen(base) : base;
    }
    if (positioning) {
        // Put the selected item's row over the button.
        const double rowHeight = std::ceil(menu.font().defaultLineHeightForFont()) + 4;
        double top = 4;
        for (const auto& item : menu.itemArray()) {
            if (item.get() == positioning)
                break;
            if (!item->isHidden())
                top += item->isSeparatorItem() ? 10 : rowHeight;
        }
        // Raises the corner by the row's distance from the menu's top, less half of any height by
        // which the row exceeds the button: a 20-high row over a 20-high button moves it by 44 -
        // 0.
        screen.y += top - std::max(0.0, (rowHeight - frame.height()) / 2);
    }

    MenuItem* chosen = menu.trackAt(screen, positioning);
    // Keeps the chosen item alive even if its action removes it.
    std::shared_ptr<MenuItem> keepChosen = chosen ? chosen->shared_from_this() : nullptr;
    // Hidden state and width are put back before any action runs, so the action sees the menu as
    // it was.
    if (titleItem)
        titleItem->setHidden(titleWasHidden);
    menu.setMinimumWidth(oldWidth);
    if (!chosen)
        return false;
    // The pop-up shows what was chosen in its own menu, whatever action the item sends.
    if (!pullsDown_ && chosen->menu() == &menu)
        selectItem(chosen);
    // The item's own menu performs it; that may be a submenu, which is why only an item of this
    // menu is selected above.
    if (Menu* owner = chosen->menu())
        owner->performActionForItemAtIndex(owner->indexOfItem(chosen));
    return true;
}

bool PopUpButtonCell::respondsToAction(std::string_view action) const {
    return action == kItemAction;
}

bool PopUpButtonCell::tryToPerform(std::string_view action, Object* sender) {
    // Reached when an adopted item sends its action with the item as sender: a pop-up selects it,
    // and the cell's action and target go out when the control view is a Control.
    if (action != kItemAction)
        return false;
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (!pullsDown_ && item)
        selectItem(item);
    if (auto* control = dynamic_cast<Control*>(controlView()))
        control->sendAction(this->action(), target());
    return true;
}

Rect PopUpButtonCell::titleRectForBounds(const Rect& bounds) const {
    Rect r = ButtonCell::titleRectForBounds(bounds);
    // Narrowed by the arrow's width, never below zero.
    r.size.width = std::max(0.0, r.width() - kArrowWidth);
    return r;
}

Size PopUpButtonCell::cellSizeForBounds(const Rect& bounds) const {
    // The widest of each item's title plus 40 and its whole face, but never narrower than the
    // plain button size.
    double width = 0;
    const TextAttributes attributes = textAttributes();
    for (const auto& item : itemArray())
        width =
            std::max({width, std::ceil(sizeWithAttributes(item->title(), attributes).width) + 40,
                      widthShowingItem(*item, bounds.height())});
    Size size = ButtonCell::cellSizeForBounds(bounds);
    size.width = std::max(size.width, width);
    return size;
}

double PopUpButtonCell::widthShowingItem(const MenuItem& item, double height) const {
    // Bordered, title 50.3 wide, picture 32x32, height 24: 12 + 18 = 30, + 51 + 1 = 82; room 20
    // scales the picture to 20 wide; + 20 + 4 = 106.
    const double inset = isBordered() ? 6 : 0;
    double width = 2 * inset + kArrowWidth;
    if (!item.title().empty())
        width += std::ceil(sizeWithAttributes(item.title(), textAttributes()).width) + 1;
    if (const std::shared_ptr<Image> picture = item.image(); picture && picture->isValid()) {
        // Drawn no taller than the content: a taller picture is scaled down, and so narrower.
        const double room = std::max(0.0, height - (isBordered() ? 4 : 0));
        Size size = picture->size();
        if (size.height > room && size.height > 0)
            size.width = size.width * room / size.height;
        width += std::ceil(size.width) + (item.title().empty() ? 0 : 4);
    }
    return width;
}

void PopUpButtonCell::drawInteriorWithFrame(const Rect& cellFrame, View* controlView) {
    // Draws the picture, then the title, then the arrow glyph in the content's last kArrowWidth -
    // 4 points.
    const Rect content = isBordered() ? cellFrame.insetBy(6, 2) : cellFrame;
    Rect titleRect = titleRectForBounds(cellFrame);
    const std::string text = title();
    TextAttributes attributes = textAttributes();
    // The face's picture: a pull-down's first item's, a pop-up's chosen item's. Alone it is
    // centred left of the arrow; with a title it goes before it.
    MenuItem* face = pullsDown_ ? itemAtIndex(0) : selectedItem();
    if (const std::shared_ptr<Image> picture = face ? face->image() : nullptr;
        picture && picture->isValid()) {
        Size size = picture->size();
        // Scaled down to the content's height keeping its proportions, then limited in width to
        // the room left of the arrow.
        if (size.height > content.height() && size.height > 0) {
            size = {size.width * content.height() / size.height, content.height()};
        }
        const double room = std::max(0.0, content.width() - kArrowWidth);
        size.width = std::min(size.width, room);
        const double x =
            text.empty() ? content.minX() + std::max(0.0, (room - size.width) / 2) : content.minX();
        const Rect box{std::round(x),
                       std::round(content.minY() + (content.height() - size.height) / 2),
                       size.width, size.height};
        // Drawn at half opacity while the cell is disabled.
        picture->drawInRect(box, ZeroRect, CompositingOperation::SourceOver,
                            isEnabled() ? 1.0 : 0.5, true);
        if (!text.empty()) {
            const double shift = size.width + 4;
            titleRect.origin.x += shift;
            titleRect.size.width = std::max(0.0, titleRect.width() - shift);
        }
    }
    if (!text.empty())
        drawTitle(AttributedString(text, attributes), titleRect, controlView);
    // The arrow is drawn even when there is neither title nor picture.
    drawTitle(AttributedString("\u25BE", attributes),
              {content.maxX() - kArrowWidth + 4, content.minY(), kArrowWidth - 4, content.height()},
              controlView);
}

} // namespace platform
