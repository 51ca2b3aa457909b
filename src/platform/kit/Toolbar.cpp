/*
 * Keeps a toolbar's items and shows them in a window through ToolbarView, a strip view private to
 * this file. Items come from the delegate the first time they are needed, and setters funnel
 * through itemChanged, which calls updateView only while a window is attached. updateView sizes
 * the strip by stripHeight, pins it to the top of the window's root view and calls relayout;
 * relayout turns layout's slots into subview frames, and drawRect and the click handlers read
 * those same slots. The strip holds the toolbar by reference, while the toolbar owns the strip
 * through view_ and takes it out of its superview when destroyed.
 */
#include "platform/kit/Toolbar.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Control.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// kEdge pads both ends of the strip and the icon's distance from the strip edge, kGap separates
// neighbouring items, and kSeparatorWidth is the slot width of a separator item.
constexpr double kEdge = 4;
constexpr double kGap = 4;
constexpr double kSeparatorWidth = 12;

Font labelFont() {
    return Font::systemFontOfSize(Font::smallSystemFontSize());
}

// Labels are centred and truncated at the tail. Only the colour depends on `enabled`, so a label
// measured with enabled attributes has the same width as one drawn disabled.
TextAttributes labelAttributes(bool enabled) {
    TextAttributes attributes;
    attributes.font = labelFont();
    attributes.foregroundColor =
        enabled ? Color::controlTextColor() : Color::disabledControlTextColor();
    ParagraphStyle style;
    style.alignment = TextAlignment::Center;
    style.lineBreakMode = LineBreakMode::ByTruncatingTail;
    attributes.paragraphStyle = style;
    return attributes;
}

} // namespace

// The strip a window shows for its toolbar: items laid out from the left, views of view items
// as subviews, image items drawn and clicked here.
class ToolbarView : public View {
public:
    explicit ToolbarView(Toolbar& toolbar) : toolbar_(toolbar) {}

    struct Slot {
        std::shared_ptr<ToolbarItem> item;
        Rect frame;
    };

    // Default is shown as IconAndLabel, so in Default mode showsIcons and showsLabels are both
    // true.
    ToolbarDisplayMode mode() const {
        return toolbar_.displayMode() == ToolbarDisplayMode::Default
                   ? ToolbarDisplayMode::IconAndLabel
                   : toolbar_.displayMode();
    }
    // Only Small gives 24; Regular and Default both give 32.
    double iconSize() const { return toolbar_.sizeMode() == ToolbarSizeMode::Small ? 24 : 32; }
    bool showsIcons() const { return mode() != ToolbarDisplayMode::LabelOnly; }
    bool showsLabels() const { return mode() != ToolbarDisplayMode::IconOnly; }
    double labelHeight() const { return std::ceil(labelFont().defaultLineHeightForFont()); }

    // The view's current frame size is raised to minSize, then lowered to maxSize in each
    // dimension whose max is positive; a max of 0 means no cap. Example: a view 50 wide with min
    // 80 and max 0 gives 80.
    Size viewSize(const ToolbarItem& item) const {
        Size size = item.view() ? item.view()->frame().size : ZeroSize;
        size.width = std::max(size.width, item.minSize().width);
        size.height = std::max(size.height, item.minSize().height);
        if (item.maxSize().width > 0)
            size.width = std::min(size.width, item.maxSize().width);
        if (item.maxSize().height > 0)
            size.height = std::min(size.height, item.maxSize().height);
        return size;
    }

    // The strip is as tall as its tallest item, and standard items count for nothing, so a strip
    // with no items or only standard items has height 0. A view item adds the label band only when
    // it has a label. An image item in IconOnly Small mode gives 2*4 + 24 = 32.
    double stripHeight() const {
        double height = 0;
        const double label = showsLabels() ? labelHeight() + 2 : 0;
        for (const auto& item : toolbar_.items_) {
            if (item->view()) {
                const double own = viewSize(*item).height;
                height = std::max(height, own + (item->label().empty() ? 0 : label));
            } else if (!item->isStandardItem()) {
                height = std::max(height, 2 * kEdge + (showsIcons() ? iconSize() : 0) + label);
            }
        }
        return std::ceil(height);
    }

    // Separators take 12, fixed spaces one icon width and flexible spaces 0, with room added
    // later. A view item takes its min width when that is positive, otherwise its clamped view
    // width. An image item takes the wider of its icon and its measured label, plus 8: IconOnly
    // Regular gives 32 + 8 = 40.
    double minWidth(const ToolbarItem& item) const {
        if (item.itemIdentifier() == ToolbarSeparatorItemIdentifier)
            return kSeparatorWidth;
        if (item.itemIdentifier() == ToolbarSpaceItemIdentifier)
            return iconSize();
        if (item.itemIdentifier() == ToolbarFlexibleSpaceItemIdentifier)
            return 0;
        if (item.view())
            return std::max(item.minSize().width, 0.0) > 0 ? item.minSize().width
                                                           : viewSize(item).width;
        double width = showsIcons() ? iconSize() : 0;
        if (showsLabels())
            width = std::max(
                width, std::ceil(sizeWithAttributes(item.label(), labelAttributes(true)).width));
        return width + 8;
    }

    // Lays the items out across `width`; items that do not fit are left out.
    std::vector<Slot> layout(double width) const {
        std::vector<Slot> slots;
        const auto& items = toolbar_.items_;
        // Both end margins are counted from the start.
        double used = 2 * kEdge;
        std::vector<double> widths;
        for (const auto& item : items) {
            const double w = minWidth(*item);
            const double needed = used + (slots.empty() ? 0 : kGap) + w;
            // The first item is always placed even when it is too wide. After that, placing stops
            // at the first item that overflows, and later, narrower items are not tried. Example:
            // width 100 and three items 40 wide: 8+40 = 48, then 48+4+40 = 92, then 136 > 100, so
            // two slots remain with 8 to spare.
            if (needed > width && !slots.empty())
                break;
            used = needed;
            slots.push_back({item, {}});
            widths.push_back(w);
        }
        // Room to spare goes to views that may grow, then to flexible spaces.
        double extra = std::max(0.0, width - used);
        for (std::size_t i = 0; i < slots.size() && extra > 0; ++i) {
            const ToolbarItem& item = *slots[i].item;
            if (!item.view())
                continue;
            // A view with no positive max width keeps the width it already has. Earlier views take
            // the spare room before later ones.
            const double max = item.maxSize().width > 0 ? item.maxSize().width : widths[i];
            const double grow = std::min(extra, std::max(0.0, max - widths[i]));
            widths[i] += grow;
            extra -= grow;
        }
        // Flexible spaces split the remaining room equally. With no flexible space, the remainder
        // stays empty at the right end.
        std::size_t flexible = 0;
        for (const auto& slot : slots)
            flexible += slot.item->itemIdentifier() == ToolbarFlexibleSpaceItemIdentifier;
        for (std::size_t i = 0; i < slots.size() && flexible > 0; ++i)
            if (slots[i].item->itemIdentifier() == ToolbarFlexibleSpaceItemIdentifier)
                widths[i] += extra / static_cast<double>(flexible);
        // Slot height is read from the strip's current bounds, so the strip's frame must be set
        // before layout runs.
        const double height = bounds().height();
        // An item wider than the whole strip (the first is always shown) is narrowed to it,
        // so that nothing is drawn past the window's edge.
        double x = kEdge;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // The frame is clipped to end at width - kEdge, but x still advances by the full
            // width.
            const double fitted = std::max(0.0, std::min(widths[i], width - kEdge - x));
            slots[i].frame = {x, 0, fitted, height};
            x += widths[i] + kGap;
        }
        return slots;
    }

    // Slots are recomputed for the current width. An item view that no longer fits is taken out
    // only if this strip is still its superview, so a view moved elsewhere is left alone.
    void relayout() {
        slots_ = layout(bounds().width());
        for (const auto& item : toolbar_.items_)
            if (item->view() && item->view()->superview() == this &&
                std::none_of(slots_.begin(), slots_.end(),
                             [&](const Slot& s) { return s.item == item; }))
                item->view()->removeFromSuperview();
        const double label = showsLabels() ? labelHeight() + 2 : 0;
        for (const Slot& slot : slots_) {
            const auto& view = slot.item->view();
            if (!view)
                continue;
            const Size size = viewSize(*slot.item);
            const double extraLabel = slot.item->label().empty() ? 0 : label;
            // The view is centred in the slot height that remains after the label band starting at
            // y 0. Example: slot 60 high, band 16, view 22 gives floor(16 + (60-16-22)/2) = 27.
            const double y =
                std::floor(extraLabel + (slot.frame.height() - extraLabel - size.height) / 2);
            view->setFrame({slot.frame.minX(), y, slot.frame.width(), size.height});
            if (view->superview() != this)
                addSubview(view);
        }
        setNeedsDisplay(true);
    }

    // Any change of size, including autoresizing with the window, lays the items out again.
    void setFrameSize(Size size) override {
        View::setFrameSize(size);
        relayout();
    }

    const std::vector<Slot>& slots() const { return slots_; }

    // Painting uses the slots_ from the last relayout. Spaces draw nothing, and separators draw a
    // 1-pixel line at the slot's middle, 6 in from each end. Labels sit in the band near y 0,
    // icons sit at the opposite end, and disabled icons are drawn at half opacity.
    void drawRect(const Rect& /*dirty*/) override {
        GraphicsContext* context = GraphicsContext::currentContext();
        if (!context)
            return;
        const Rect b = bounds();
        context->setFillColor(Color::colorWithCalibratedWhite(0.9, 1));
        context->fillRect(b);
        if (toolbar_.showsBaselineSeparator()) {
            context->setFillColor(Color::colorWithCalibratedWhite(0.62, 1));
            context->fillRect({b.minX(), b.minY(), b.width(), 1});
        }
        for (const Slot& slot : slots_) {
            const ToolbarItem& item = *slot.item;
            if (item.itemIdentifier() == ToolbarSeparatorItemIdentifier) {
                context->setFillColor(Color::colorWithCalibratedWhite(0.65, 1));
                context->fillRect(
                    {std::floor(slot.frame.midX()), b.minY() + 6, 1, b.height() - 12});
                continue;
            }
            if (item.isStandardItem())
                continue;
            const bool selected = toolbar_.selectedItemIdentifier() == item.itemIdentifier();
            // When an item is both selected and pressed, the lighter 0.12 shade of the selected
            // state is used.
            if (selected || &item == pressed_.get()) {
                context->setFillColor(Color::colorWithCalibratedWhite(0, selected ? 0.12 : 0.2));
                context->fillRect(slot.frame.insetBy(0, 2));
            }
            const double label = showsLabels() ? labelHeight() : 0;
            if (showsLabels() && !item.label().empty())
                drawInRect(item.label(),
                           {slot.frame.minX(), kEdge - 1, slot.frame.width(), label + 1},
                           labelAttributes(item.isEnabled()));
            if (item.view() || !showsIcons() || !item.image())
                continue;
            const Rect iconSlot{slot.frame.midX() - iconSize() / 2, b.height() - kEdge - iconSize(),
                                iconSize(), iconSize()};
            item.image()->drawInRect(rectForImageInFrame(item.image()->size(), iconSlot,
                                                         ImageScaling::ProportionallyUpOrDown),
                                     ZeroRect, CompositingOperation::SourceOver,
                                     item.isEnabled() ? 1.0 : 0.5, true);
        }
    }

    // Only image items are hit. View items receive their own events as subviews, and standard
    // items ignore clicks.
    std::shared_ptr<ToolbarItem> itemAt(Point p) const {
        for (const Slot& slot : slots_)
            if (slot.frame.containsPoint(p) && !slot.item->view() && !slot.item->isStandardItem())
                return slot.item;
        return nullptr;
    }

    void mouseDown(const Event& event) override {
        pressed_ = itemAt(pointInView(event, *this));
        // A disabled item is never recorded as pressed, so it gets no highlight and no action.
        if (pressed_ && !pressed_->isEnabled())
            pressed_.reset();
        setNeedsDisplay(true);
    }

    void mouseUp(const Event& event) override {
        auto pressed = std::move(pressed_);
        pressed_.reset();
        setNeedsDisplay(true);
        // The action fires only when the button is released over the same item it was pressed on.
        // pressed_ is cleared first, so the redraw drops the highlight whatever the action does.
        if (!pressed || itemAt(pointInView(event, *this)) != pressed)
            return;
        // Holds a reference to the strip for the rest of the handler, in case the selection change
        // or the action takes it out of the window.
        auto keep = weak_from_this().lock();
        if (toolbar_.delegate()) {
            // Selection is set before the action runs, and only for identifiers the delegate lists
            // as selectable.
            const auto selectable = toolbar_.delegate()->toolbarSelectableItemIdentifiers(toolbar_);
            if (std::find(selectable.begin(), selectable.end(), pressed->itemIdentifier()) !=
                selectable.end())
                toolbar_.setSelectedItemIdentifier(pressed->itemIdentifier());
        }
        pressed->performAction();
    }

private:
    Toolbar& toolbar_;
    std::vector<Slot> slots_;
    std::shared_ptr<ToolbarItem> pressed_;
};

Toolbar::Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}

// Clearing the back-pointer of items that outlive the toolbar keeps their toolbar() from returning
// it after destruction.
Toolbar::~Toolbar() {
    for (const auto& item : items_)
        if (item->toolbar_ == this)
            item->toolbar_ = nullptr;
    if (view_)
        view_->removeFromSuperview();
}

// Items that are already loaded are not reloaded for the new delegate, because loaded_ stays set.
void Toolbar::setDelegate(ToolbarDelegate* delegate) {
    delegate_ = delegate;
    if (window())
        updateView();
}

// Standard identifiers are built here without asking the delegate. Any other identifier yields
// nullptr when there is no delegate or the delegate does not know it.
std::shared_ptr<ToolbarItem> Toolbar::makeItem(const std::string& identifier, bool willBeInserted) {
    std::shared_ptr<ToolbarItem> item;
    if (identifier == ToolbarSeparatorItemIdentifier || identifier == ToolbarSpaceItemIdentifier ||
        identifier == ToolbarFlexibleSpaceItemIdentifier)
        item = std::make_shared<ToolbarItem>(identifier);
    else if (delegate_)
        item = delegate_->toolbarItemForItemIdentifier(*this, identifier, willBeInserted);
    return item;
}

void Toolbar::loadItemsIfNeeded() {
    // Loading happens at most once, and not before a delegate is set; a toolbar asked earlier
    // loads on a later call. Each insert goes through itemChanged, so within a window every item
    // triggers its own updateView.
    if (loaded_ || !delegate_)
        return;
    loaded_ = true;
    for (const auto& identifier : delegate_->toolbarDefaultItemIdentifiers(*this))
        insertItemWithItemIdentifier(identifier, static_cast<long>(items_.size()));
}

const std::vector<std::shared_ptr<ToolbarItem>>& Toolbar::items() {
    loadItemsIfNeeded();
    return items_;
}

std::vector<std::shared_ptr<ToolbarItem>> Toolbar::visibleItems() {
    loadItemsIfNeeded();
    auto* strip = dynamic_cast<ToolbarView*>(view_.get());
    // All items are returned unless the strip is shown in a window; in that case the result is the
    // items placed by the last relayout.
    if (!strip || !window() || !visible_)
        return items_;
    std::vector<std::shared_ptr<ToolbarItem>> visible;
    for (const auto& slot : strip->slots())
        visible.push_back(slot.item);
    return visible;
}

void Toolbar::insertItemWithItemIdentifier(const std::string& identifier, long index) {
    auto item = makeItem(identifier, true);
    // Unknown identifiers are dropped silently. The index is clamped, so -1 inserts first and any
    // index past the end appends.
    if (!item)
        return;
    index = std::clamp(index, 0L, static_cast<long>(items_.size()));
    item->toolbar_ = this;
    if (delegate_)
        delegate_->toolbarWillAddItem(*this, *item);
    items_.insert(items_.begin() + index, item);
    itemChanged();
}

void Toolbar::removeItemAtIndex(long index) {
    // An out-of-range index does nothing. The delegate is told only after the item has left items_
    // and the strip.
    if (index < 0 || index >= static_cast<long>(items_.size()))
        return;
    auto item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    if (item->view() && item->view()->superview() == view_.get())
        item->view()->removeFromSuperview();
    item->toolbar_ = nullptr;
    if (delegate_)
        delegate_->toolbarDidRemoveItem(*this, *item);
    itemChanged();
}

void Toolbar::setVisible(bool flag) {
    // Returning early when nothing changes means the notification is posted only for a real
    // change. updateView runs before the post, so observers already see the strip added or
    // removed.
    if (visible_ == flag)
        return;
    visible_ = flag;
    updateView();
    NotificationCenter::defaultCenter().postNotificationName(
        ToolbarDidChangeVisibilityNotification, this);
}

void Toolbar::setDisplayMode(ToolbarDisplayMode mode) {
    // There is no check for equality, so every call lays the strip out again when the toolbar is
    // in a window.
    displayMode_ = mode;
    itemChanged();
}

void Toolbar::setSizeMode(ToolbarSizeMode mode) {
    sizeMode_ = mode;
    itemChanged();
}

void Toolbar::setShowsBaselineSeparator(bool flag) {
    showsBaselineSeparator_ = flag;
    if (view_)
        view_->setNeedsDisplay(true);
}

void Toolbar::setSelectedItemIdentifier(std::optional<std::string> identifier) {
    // Without a delegate no identifier is selectable, so any identifier passed in clears the
    // selection.
    if (identifier && delegate_) {
        const auto selectable = delegate_->toolbarSelectableItemIdentifiers(*this);
        if (std::find(selectable.begin(), selectable.end(), *identifier) == selectable.end())
            identifier.reset();
    } else if (identifier) {
        identifier.reset();
    }
    selected_ = std::move(identifier);
    if (view_)
        view_->setNeedsDisplay(true);
}

Window* Toolbar::window() const {
    return window_.lock().get();
}

void Toolbar::attachToWindow(Window* window) {
    // Passing the same window returns early, except when both are null and the strip still has a
    // superview; that case falls through so the strip gets detached.
    if (window == this->window() && (window || !view_ || !view_->superview()))
        return;
    if (view_)
        view_->removeFromSuperview();
    // Only a weak reference is kept, so the toolbar does not keep its window alive.
    window_ = window ? window->weak_from_this() : std::weak_ptr<Window>();
    if (window)
        loadItemsIfNeeded();
    updateView();
}

View* Toolbar::toolbarView() const {
    return view_.get();
}

std::optional<Rect> Toolbar::frameOfItemWithIdentifier(std::string_view identifier) const {
    auto* strip = dynamic_cast<ToolbarView*>(view_.get());
    if (!strip)
        return std::nullopt;
    // The layout is recomputed from the current bounds rather than read from slots_. A zero-width
    // slot counts as not shown, for example a flexible space when there is no spare room.
    for (const auto& slot : strip->layout(strip->bounds().width()))
        if (slot.item && slot.item->itemIdentifier() == identifier && slot.frame.width() > 0)
            return slot.frame;
    return std::nullopt;
}

double Toolbar::height() {
    loadItemsIfNeeded();
    // The strip is created here so its height can be asked for before the toolbar is in a window.
    if (!view_)
        view_ = std::make_shared<ToolbarView>(*this);
    return static_cast<ToolbarView&>(*view_).stripHeight();
}

void Toolbar::itemChanged() {
    if (window())
        updateView();
}

void Toolbar::layout() {
    updateView();
}

// Puts the strip at the top of the window's root view, or takes it away.
void Toolbar::updateView() {
    Window* window = this->window();
    View* root = window ? window->rootView() : nullptr;
    // A hidden toolbar, or one without a root view, only takes the strip away; view_ is kept for
    // later use.
    if (!root || !visible_) {
        if (view_)
            view_->removeFromSuperview();
        return;
    }
    if (!view_)
        view_ = std::make_shared<ToolbarView>(*this);
    auto& strip = static_cast<ToolbarView&>(*view_);
    const double h = strip.stripHeight();
    const Rect bounds = root->bounds();
    const double inset = window->toolbarTopInset();
    // The strip sits at the top edge in either coordinate system. Example: an unflipped root 600
    // high, inset 0 and h 50 give y = 550.
    const double y = root->isFlipped() ? bounds.minY() + inset : bounds.maxY() - inset - h;
    // The strip's width follows the root, and the margin away from the top edge stretches, so the
    // strip stays pinned to the top.
    strip.setAutoresizingMask(ViewWidthSizable |
                              (root->isFlipped() ? ViewMaxYMargin : ViewMinYMargin));
    if (strip.superview() != root)
        root->addSubview(view_);
    strip.setFrame({bounds.minX(), y, bounds.width(), h});
    // Called explicitly so the slots are rebuilt even when the frame size did not change, for
    // example after items change.
    strip.relayout();
}

std::string Toolbar::description() const {
    return "<Toolbar " + identifier_ + ">";
}

} // namespace platform
