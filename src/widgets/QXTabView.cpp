/*
 * Draws a tab view's content area and its own strip of labels, and handles the mouse on that
 * strip. shownLabelWidth and labelRectForItem fix every label's place, and hit testing, overflow,
 * the focus ring, drawing and drag reordering all work from them. The overflow list is rebuilt
 * after each frame change, insertion, removal and selection, and at every redraw; reportOverflow
 * tells the delegate only when the list changed, while drawRect tells it every time. A press, a
 * drag and a release share _pressOnSelectedLabel, _selectedByPress, _canDrag and _dragImage:
 * mouseDown decides whether the gesture may close, drag or only select, and a drag ends at mouseUp
 * or at the next mouseDown.
 */
#include "widgets/QXTabView.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Event.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"
#include "widgets/QXGradient.h"
#include "widgets/QXTabViewItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using platform::BezierPath;
using platform::Point;
using platform::Rect;
using platform::TabViewItem;

namespace {

// Only the ASCII capitals A to Z are folded; every other byte, including each byte of a multi-byte
// character, must match exactly. For example, "TAB1" matches "tab1". Strings of different lengths
// never match.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Returns null for a plain TabViewItem. Callers then skip the close-mark and hover calls, so such
// a tab can still be selected and dragged but is never closed by a click.
QXTabViewItem* labelItem(TabViewItem* item) {
    return dynamic_cast<QXTabViewItem*>(item);
}

} // namespace

QXTabView::QXTabView(const Rect& frame) : TabView(frame) {}

// Only an area that rebuildTrackingArea made is removed; a view that never got a frame or a window
// has none.
QXTabView::~QXTabView() {
    if (_trackingArea)
        removeTrackingArea(_trackingArea.get());
}

// Puts every style and layout setting back to its default and drops any drag under way. The
// tracking area is taken off the view before it is released. It is built again on the next
// setFrame or on the next move into a window.
void QXTabView::initialize() {
    TabView::initialize();
    _viewStyle = bezelView();
    _viewGradient.reset();
    _viewBorderColor.reset();
    _labelMinSize = 0;
    _labelMaxSize = 0;
    _labelHeight = 20;
    _labelWidth = 20;
    _labelSpacing = 0;
    _overflowControlWidth = 0;
    if (_trackingArea)
        removeTrackingArea(_trackingArea.get());
    _trackingArea.reset();
    _canDrag = false;
    _dragImage.reset();
    _dragStart = {};
    _currentDragIndex = -1;
    _arrayOverflowItems.clear();
    TabView::setTabViewType(platform::TabViewType::NoTabsNoBorder);
    TabView::setDrawsBackground(false);
}

// initialize runs after the base class's awake, so any style or label sizes set before awake() are
// reset; set them afterwards.
void QXTabView::awake() {
    TabView::awake();
    initialize();
}

// The argument is ignored because drawLabels draws the labels, so the platform's own tabs stay
// off.
void QXTabView::setTabViewType(platform::TabViewType /*type*/) {
    TabView::setTabViewType(platform::TabViewType::NoTabsNoBorder);
}

void QXTabView::setDrawsBackground(bool /*flag*/) {
    TabView::setDrawsBackground(false);
}

// Returns null when there is no delegate or when the delegate is not a QXTabViewDelegate; then no
// tab can close, and the move and overflow messages go nowhere.
QXTabViewDelegate* QXTabView::tabDelegate() const {
    return dynamic_cast<QXTabViewDelegate*>(delegate());
}

// Gives the x offset of the first drawn label: 2 for squareView, 6 for bezelView and 0 for any
// other style.
double QXTabView::stripStart() const {
    return _viewStyle == squareView() ? 2 : _viewStyle == bezelView() ? 6 : 0;
}

// A least size of 0, or a most size below the least, keeps every label at the fixed label width.
bool QXTabView::labelsShareStrip() const {
    return _labelMinSize > 0 && _labelMaxSize >= _labelMinSize;
}

// Example: a 400-point frame in bezel style (start 6) with 4 labels, spacing 2, least 60, most 120
// and label width 20 gives floor((400 - 6 - 6 - 6) / 4) = 95, which lies between 60 and 120, so
// 95. With 10 labels the share is 37; it is raised to 60, and the later labels overflow.
double QXTabView::shownLabelWidth() const {
    const long count = numberOfTabViewItems();
    if (!labelsShareStrip() || count == 0)
        return _labelWidth;
    // The whole pixels each label has when all of them end 5 points before the right edge.
    const double share =
        std::floor((frame().width() - 6 - stripStart() - (count - 1) * _labelSpacing) / count);
    const double least = std::max(_labelWidth, _labelMinSize);
    return std::max(least, std::min(share, static_cast<double>(_labelMaxSize)));
}

// Labels sit side by side at one width along the top of the unflipped view. Example: index 2,
// width 95, spacing 2 and bezel start 6 give x = 6 + 2 × 97 = 200. An item that is not in the view
// also gets the zero rectangle.
Rect QXTabView::labelRectForItem(const TabViewItem* item) const {
    const long index = indexOfTabViewItem(item);
    if (numberOfTabViewItems() == 0 || index == NotFound)
        return platform::ZeroRect;
    const double width = shownLabelWidth();
    return {stripStart() + index * (width + _labelSpacing), bounds().height() - _labelHeight, width,
            _labelHeight};
}

// Tab stops here only when the view is in a window, has tabs and shows some of itself.
bool QXTabView::canBecomeKeyView() const {
    return window() && numberOfTabViewItems() > 0 && !isHiddenOrHasHiddenAncestor() &&
           !visibleRect().isEmpty();
}

// When the selected label's rectangle is empty, or the label is not drawn because it overflows,
// the ring goes round the whole view.
Rect QXTabView::focusRingRect() const {
    const Rect label = labelRectForItem(selectedTabViewItem());
    return label.isEmpty() || overflows(label) ? bounds() : label;
}

// A label overflows when its right edge plus 5 points reaches the limit. Example: with frame width
// 400 and control width 30, a last label ending at 398 gives 398 + 5 ≥ 400, so the limit drops to
// 370; a label ending at 366 then also overflows, since 371 ≥ 370. While the last label fits, no
// room is kept for the control.
bool QXTabView::overflows(const Rect& labelRect) const {
    double limit = frame().width();
    // While the last label does not fit, the owner's control takes the end of a shared strip.
    if (labelsShareStrip() && _overflowControlWidth > 0 && numberOfTabViewItems() > 0) {
        const Rect last = labelRectForItem(tabViewItemAtIndex(numberOfTabViewItems() - 1));
        if (last.maxX() + 5 >= limit)
            limit -= _overflowControlWidth;
    }
    return labelRect.maxX() + 5 >= limit;
}

// The hit rectangles start at the strip's edge, without the start offset of the drawn labels.
// The strip is taken from the bounds, so that a tab view placed anywhere in its superview is
// hit where it draws.
TabViewItem* QXTabView::tabViewItemAtPoint(Point point) {
    const Rect b = bounds();
    const Rect strip(b.minX(), b.minY() + b.height() - _labelHeight, b.width(), _labelHeight);
    if (numberOfTabViewItems() == 0 || !mouseInRect(point, strip))
        return nullptr;
    // With no selection the index equals the count, so every label counts as left of the selected
    // one and loses its right overlap.
    const long selected =
        selectedTabViewItem() ? indexOfTabViewItem(selectedTabViewItem()) : numberOfTabViewItems();
    // Negative spacing makes neighbours overlap. Example: with width 100 and spacing -10, label 0
    // spans 0–100 and label 1 spans 90–190. If label 1 is selected, label 0 is cut to 0–90; if
    // label 0 is selected, label 1 becomes 100–190. Either way the shared 10 points go to the
    // selected label.
    const double overlap = _labelSpacing < 0 ? -_labelSpacing : 0;
    const double width = shownLabelWidth();
    for (long i = 0; i < numberOfTabViewItems(); ++i) {
        Rect r(strip.minX() + i * (width + _labelSpacing), strip.minY(), width, _labelHeight);
        // The selected label is drawn over its neighbours, so it wins where they overlap.
        if (overlap > 0 && i < selected) {
            r.size.width -= overlap;
        } else if (overlap > 0 && i > selected) {
            r.origin.x += overlap;
            r.size.width -= overlap;
        }
        // Labels are tested from left to right and the first hit wins; after the trimming, no
        // point belongs to two labels. Overflowing labels can still be hit here, and mouseDown
        // ignores them.
        if (mouseInRect(point, r))
            return tabViewItemAtIndex(i);
    }
    return nullptr;
}

// Items are searched in tab order, so with duplicate identifiers only the earliest item is found.
TabViewItem* QXTabView::tabViewItemWithIdentifier(std::string_view identifier) const {
    for (const auto& item : tabViewItems())
        if (equalIgnoringCase(item->identifier(), identifier))
            return item.get();
    return nullptr;
}

// The origin is 0,0 and the size comes from the frame. Example: a 400 × 300 frame with label
// height 20 in bezel style gives (0, 0, 400, 280) inset by 3, which is (3, 3, 394, 274); other
// styles inset by 1.
Rect QXTabView::contentRect() const {
    const Rect f = frame();
    const double inset = _viewStyle == bezelView() ? 3 : 1;
    return Rect(0, 0, f.width(), f.height() - _labelHeight).insetBy(inset, inset);
}

// The selected view is fitted to the content area. Overflow is reported again because the list's
// order follows the selection, even when the same labels overflow.
void QXTabView::selectTabViewItem(TabViewItem* item) {
    TabView::selectTabViewItem(item);
    if (item && item->view())
        item->view()->setFrame(contentRect());
    reportOverflow();
}

void QXTabView::insertTabViewItem(std::shared_ptr<TabViewItem> item, long index) {
    TabView::insertTabViewItem(std::move(item), index);
    reportOverflow();
}

// _selectedByPress is a bare pointer, so it is cleared before the item goes; a later press
// therefore never compares against a removed tab.
void QXTabView::removeTabViewItem(TabViewItem* item) {
    if (item == _selectedByPress)
        _selectedByPress = nullptr;
    TabView::removeTabViewItem(item);
    reportOverflow();
}

void QXTabView::closeTabViewItem(TabViewItem* item) {
    QXTabViewDelegate* d = tabDelegate();
    // keep holds a reference so the item outlives its removal until the delegate has heard of it.
    // A null keep ends the call.
    const std::shared_ptr<TabViewItem> keep = sharedItem(item);
    if (!keep || !d || !d->tabViewCanCloseItem(*this, item))
        return;
    // Only the selected tab hands the selection on; closing another leaves it where it is.
    if (selectedTabViewItem() == item)
        selectNextTabViewItem(this);
    removeTabViewItem(item);
    // If nothing is selected after the removal, the first remaining tab is selected.
    if (!selectedTabViewItem())
        selectFirstTabViewItem(this);
    // The delegate is fetched again, so whichever delegate is set after the removal is the one
    // that hears of it.
    if (QXTabViewDelegate* after = tabDelegate())
        after->tabViewItemRemoved(*this, item);
}

// Example: with tabs A B C D, moving A to 2 gives B C D after the removal and B C A D after the
// insertion, so A lands after its target C. Moving D to 1 gives A D B C, which puts D before its
// target B.
void QXTabView::moveViewItem(TabViewItem* item, long index) {
    const long from = indexOfTabViewItem(item);
    // The delegate hears only of moves that happen: it keeps the tabs' places in step with
    // ours.
    if (from == NotFound || index < 0 || index >= numberOfTabViewItems() || from == index)
        return;
    const std::shared_ptr<TabViewItem> keep = sharedItem(item);
    const std::shared_ptr<TabViewItem> target = sharedItem(tabViewItemAtIndex(index));
    if (QXTabViewDelegate* d = tabDelegate())
        d->tabViewItemWillMoveFrom(*this, item, target.get());
    // The will-move message may change the tabs, so the item and the index are checked again
    // before anything moves.
    if (indexOfTabViewItem(item) == NotFound || index >= numberOfTabViewItems())
        return;
    // The selection is held across the removal and the insertion and restored afterwards, so the
    // selected tab stays selected wherever it moves.
    const std::shared_ptr<TabViewItem> selected = sharedItem(selectedTabViewItem());
    removeTabViewItem(item);
    insertTabViewItem(keep, index);
    selectTabViewItem(selected.get());
    setNeedsDisplay(true);
    if (QXTabViewDelegate* d = tabDelegate())
        d->tabViewItemMovedFrom(*this, item, target.get());
}

void QXTabView::swapViewItemWithIndex(long first, long second) {
    if (first == second)
        return;
    const long low = std::min(first, second);
    const long high = std::max(first, second);
    // Equal or out-of-range indices leave the tabs as they are.
    if (low < 0 || high >= numberOfTabViewItems())
        return;
    const std::shared_ptr<TabViewItem> earlier = sharedItem(tabViewItemAtIndex(low));
    const std::shared_ptr<TabViewItem> later = sharedItem(tabViewItemAtIndex(high));
    const std::shared_ptr<TabViewItem> selected = sharedItem(selectedTabViewItem());
    // The later item comes out first and goes back in first, at the low index, so the high index
    // is right when the earlier item is inserted. Example: swapping 0 and 2 in A B C D gives B D
    // after the removals, then C B D, then C B A D.
    removeTabViewItem(later.get());
    removeTabViewItem(earlier.get());
    insertTabViewItem(later, low);
    insertTabViewItem(earlier, high);
    selectTabViewItem(selected.get());
    setNeedsDisplay(true);
}

void QXTabView::setFrame(const Rect& frame) {
    TabView::setFrame(frame);
    // Every item's view is resized, not only the one shown, so a tab switch needs no new layout.
    // The tracking area then moves with the strip to the new top edge.
    const Rect content = contentRect();
    for (const auto& item : tabViewItems())
        if (item->view())
            item->view()->setFrame(content);
    rebuildTrackingArea();
    // The owner hears of the overflow before the next redraw, never in the middle of one.
    reportOverflow();
}

void QXTabView::viewDidMoveToWindow() {
    TabView::viewDidMoveToWindow();
    // A tab view given its frame at creation has not been through setFrame yet; without the
    // area the close button would not follow the pointer.
    if (window() && !_trackingArea)
        rebuildTrackingArea();
}

// Only one area exists at a time. It covers the label strip at the top of the bounds, so
// mouseMoved, mouseEntered and mouseExited come only for the strip, and only while the application
// is active.
void QXTabView::rebuildTrackingArea() {
    if (_trackingArea)
        removeTrackingArea(_trackingArea.get());
    const Rect b = bounds();
    _trackingArea = std::make_shared<platform::TrackingArea>(
        Rect(b.minX(), b.minY() + b.height() - _labelHeight, b.width(), _labelHeight),
        platform::TrackingMouseEnteredAndExited | platform::TrackingMouseMoved |
            platform::TrackingActiveInActiveApp,
        this);
    addTrackingArea(_trackingArea);
}

// Draws the content first, then the labels, then the drag image over them. drawLabels refreshes
// the overflow list, and the delegate is told of it at every redraw, whether or not it changed.
void QXTabView::drawRect(const Rect& /*dirtyRect*/) {
    drawContentArea();
    drawLabels();
    if (_dragImage)
        _dragImage->drawInRect(Rect(_dragImageOrigin, _dragImage->size()), platform::ZeroRect,
                               platform::CompositingOperation::SourceOver, 1.0);
    if (QXTabViewDelegate* d = tabDelegate())
        d->tabViewOverflowItems(*this, _arrayOverflowItems);
}

void QXTabView::drawContentArea() const {
    const Rect b = bounds();
    Rect area(b.minX(), b.minY(), b.width(), b.height() - _labelHeight);
    // Styles 1 and 2 draw a border in the border colour under the gradient; any other style not
    // listed draws only a gradient over the whole area. A missing colour or gradient skips just
    // that layer.
    switch (_viewStyle) {
    case 1:
        if (_viewBorderColor) {
            _viewBorderColor->setFill();
            BezierPath::fillRect(area);
        }
        area = area.insetBy(1, 1);
        if (_viewBorderColor) {
            _viewBorderColor->highlightWithLevel(0.2).setFill();
            BezierPath::fillRect(area);
        }
        // The area loses one point at its top, so a one-point line of the lightened border colour
        // shows above the gradient.
        area.size.height -= 1;
        if (_viewGradient)
            _viewGradient->drawInBezierPath(BezierPath::bezierPathWithRect(area));
        break;
    case 2:
        if (_viewBorderColor) {
            _viewBorderColor->setFill();
            BezierPath::bezierPathWithRoundedRect(area, 5, 5).fill();
        }
        area = area.insetBy(1, 1);
        if (_viewGradient)
            _viewGradient->drawInBezierPath(BezierPath::bezierPathWithRoundedRect(area, 5, 5));
        break;
    case 3:
        // In this style the area reaches one point up into the label strip.
        area.size.height += 1;
        if (_viewBorderColor) {
            _viewBorderColor->setFill();
            BezierPath::fillRect(area);
        }
        area = area.insetBy(1, 1);
        if (_viewGradient)
            _viewGradient->drawInBezierPath(BezierPath::bezierPathWithRect(area));
        break;
    default:
        if (_viewGradient)
            _viewGradient->drawInRect(area);
        break;
    }
}

// Labels nearer the selected one are drawn over farther ones, and the selected one last.
std::vector<std::shared_ptr<TabViewItem>> QXTabView::overflowingItems() const {
    std::vector<std::shared_ptr<TabViewItem>> items;
    const long count = numberOfTabViewItems();
    TabViewItem* selected = selectedTabViewItem();
    // With no selection s equals the count, so the first loop takes every label and the other two
    // take none.
    const long s = selected ? indexOfTabViewItem(selected) : count;
    const auto add = [&](TabViewItem* item) {
        if (overflows(labelRectForItem(item)))
            items.push_back(sharedItem(item));
    };
    for (long i = 0; i < s; ++i)
        add(tabViewItemAtIndex(i));
    for (long i = count - 1; i > s; --i)
        add(tabViewItemAtIndex(i));
    if (selected)
        add(selected);
    return items;
}

void QXTabView::reportOverflow() {
    std::vector<std::shared_ptr<TabViewItem>> items = overflowingItems();
    // The vectors are compared element by element by pointer, so a change in order alone counts as
    // a change.
    if (items == _arrayOverflowItems)
        return;
    _arrayOverflowItems = std::move(items);
    if (QXTabViewDelegate* d = tabDelegate())
        d->tabViewOverflowItems(*this, _arrayOverflowItems);
}

void QXTabView::drawLabels() {
    // The list is stored without the comparison that reportOverflow makes; drawRect then tells the
    // delegate.
    _arrayOverflowItems = overflowingItems();
    const long count = numberOfTabViewItems();
    TabViewItem* selected = selectedTabViewItem();
    const long s = selected ? indexOfTabViewItem(selected) : count;
    for (long i = 0; i < s; ++i)
        drawItemLabel(tabViewItemAtIndex(i));
    for (long i = count - 1; i > s; --i)
        drawItemLabel(tabViewItemAtIndex(i));
    // While a drag is under way the dragged label is the drag image.
    if (selected && !_dragImage)
        drawItemLabel(selected);
}

void QXTabView::drawItemLabel(TabViewItem* item) {
    const Rect r = labelRectForItem(item);
    // Overflowing labels are skipped, so only labels that fit are drawn.
    if (!overflows(r))
        item->drawLabel(true, r);
}

// With a window, the whole root view is marked for redraw; without one, only this view is.
void QXTabView::redisplayWindow() {
    if (platform::Window* w = window())
        w->rootView()->setNeedsDisplay(true);
    else
        setNeedsDisplay(true);
}

Point QXTabView::screenPointFromView(Point point) const {
    // Converts from view to window base to screen; without a window the base point is used as it
    // is. draggedImageMovedTo makes the reverse trip.
    const Point base = convertPointToView(point, nullptr);
    return window() ? window()->convertBaseToScreen(base) : base;
}

void QXTabView::mouseDown(const platform::Event& event) {
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // A drag whose release never reached us (the window lost the pointer) ends here, or the
    // dragged label would stay hidden.
    if (_dragImage)
        draggedImageEndedAt(*_dragImage, screenPointFromView(_dragImageOrigin));
    TabViewItem* hit = tabViewItemAtPoint(p);
    // A label that did not fit is not there to click, even where its hit rectangle still
    // reaches into the view.
    if (hit && overflows(labelRectForItem(hit)))
        return;
    // A press on another label selects it and nothing else: the close mark is drawn on the
    // selected label only, and only a press on that label may end in a close.
    _pressOnSelectedLabel = hit && hit == selectedTabViewItem() &&
                            !(event.clickCount() > 1 && hit == _selectedByPress);
    // Example: a first click on the unselected label B selects it and records B. The double
    // click's second press finds B selected, but because its click count is 2 on the recorded
    // label, it is not taken as a press on the selected label, so it cannot close B.
    _selectedByPress = nullptr;
    if (hit && hit != selectedTabViewItem()) {
        selectTabViewItem(hit);
        _selectedByPress = hit;
        // A press that changes the selection never starts a drag; a label must already be selected
        // before it can be dragged.
        _canDrag = false;
    } else {
        QXTabViewItem* item = labelItem(selectedTabViewItem());
        // mouseDownInLabel is asked only when the press falls on the selected label; when the item
        // takes the press, dragging stays off for this gesture.
        const bool onCloseButton = _pressOnSelectedLabel && item && item->mouseDownInLabel(p);
        _canDrag = !onCloseButton;
        if (_canDrag)
            _dragStart = p;
    }
    setNeedsDisplay(true);
}

void QXTabView::mouseDragged(const platform::Event& event) {
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // Example: with anchor (200, 280), the press at (210, 290) and the pointer now at (250, 292),
    // the image origin becomes (240, 282).
    if (_dragImage) {
        // The drag carries the image with the pointer.
        _dragImageOrigin = {_dragImageAnchor.x + p.x - _dragMouseStart.x,
                            _dragImageAnchor.y + p.y - _dragMouseStart.y};
        setNeedsDisplay(true);
        // draggedImageMovedTo tests the image's lower-left corner against the labels, not the
        // pointer.
        draggedImageMovedTo(*_dragImage, screenPointFromView(_dragImageOrigin));
        return;
    }
    // Without a drag, the movement goes to the selected item only when the press fell on its
    // label, which lets the item follow the pointer over its close mark.
    if (!_canDrag) {
        QXTabViewItem* item = labelItem(selectedTabViewItem());
        if (item && _pressOnSelectedLabel)
            item->mouseMovedInLabel(p);
        setNeedsDisplay(true);
        return;
    }
    // Measures whole-point distance across plus down. Example: moving 4.6 across and 2.9 down
    // counts as 4 + 2 = 6, which is short of 7.
    const int distance = std::abs(static_cast<int>(p.x - _dragStart.x)) +
                         std::abs(static_cast<int>(p.y - _dragStart.y));
    if (distance < kDragThreshold)
        return;
    TabViewItem* hit = tabViewItemAtPoint(p);
    // The drag begins only if the pointer is over the selected label when it passes the threshold;
    // otherwise the next drag event tries again.
    if (!hit || hit != selectedTabViewItem())
        return;
    startDrag(hit, p);
}

void QXTabView::startDrag(TabViewItem* item, Point point) {
    const Rect r = labelRectForItem(item);
    // The label is drawn at full opacity into a scratch image and then copied into the drag image
    // at kDragImageOpacity, so the whole drawn label is composited once at that opacity.
    _dragImage = std::make_shared<platform::Image>(r.size);
    platform::Image label(r.size);
    label.lockFocus();
    item->drawLabel(true, Rect(platform::ZeroPoint, r.size));
    label.unlockFocus();
    _dragImage->lockFocus();
    label.drawInRect(Rect(platform::ZeroPoint, r.size), platform::ZeroRect,
                     platform::CompositingOperation::SourceOver, kDragImageOpacity);
    _dragImage->unlockFocus();
    // Once _dragImage is set, drawLabels leaves the selected label out, so the window redraws with
    // the image in its place.
    redisplayWindow();
    _currentDragIndex = indexOfTabViewItem(item);
    _dragImageAnchor = r.origin;
    _dragImageOrigin = r.origin;
    _dragMouseStart = point;
}

void QXTabView::draggedImageMovedTo(const platform::Image& /*image*/, Point screenPoint) {
    const Point base = window() ? window()->convertScreenToBase(screenPoint) : screenPoint;
    const Point p = convertPointFromView(base, nullptr);
    const double overlap = _labelSpacing < 0 ? -_labelSpacing : 0;
    // Each label is narrowed by the overlap on both sides, so a corner in the part two labels
    // share moves nothing. Example: with spacing -10, a label at 90–190 is tested only on 100–180.
    // Once the pointer has moved down from the press, the corner lies below the strip and no tab
    // moves.
    for (long i = 0; i < numberOfTabViewItems(); ++i) {
        Rect r = labelRectForItem(tabViewItemAtIndex(i));
        r.origin.x += overlap;
        r.size.width -= 2 * overlap;
        if (!r.containsPoint(p))
            continue;
        // Over the dragged item's own label, moveViewItem does nothing because the indices match.
        moveViewItem(tabViewItemAtIndex(_currentDragIndex), i);
        _currentDragIndex = i;
        redisplayWindow();
        return;
    }
}

void QXTabView::draggedImageEndedAt(const platform::Image& /*image*/, Point /*screenPoint*/) {
    // Only the image is dropped, so the selected label is drawn again; _currentDragIndex keeps its
    // last value.
    _dragImage.reset();
    setNeedsDisplay(true);
}

void QXTabView::mouseUp(const platform::Event& event) {
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (_dragImage) {
        // The release ends the drag; it is not a click on the label.
        draggedImageEndedAt(*_dragImage, screenPointFromView(_dragImageOrigin));
        return;
    }
    QXTabViewItem* item = labelItem(selectedTabViewItem());
    // mouseUpInLabel is called first, so the item hears every release; a release closes the tab
    // only when the press also fell on the selected label.
    const bool closes = item && item->mouseUpInLabel(p) && _pressOnSelectedLabel;
    _pressOnSelectedLabel = false;
    if (closes)
        closeTabViewItem(item);
    setNeedsDisplay(true);
}

void QXTabView::mouseMoved(const platform::Event& event) {
    // Moves reach the selected label's item wherever they fall within the tracked strip.
    if (QXTabViewItem* item = labelItem(selectedTabViewItem()))
        item->mouseMovedInLabel(convertPointFromView(event.locationInWindow(), nullptr));
    setNeedsDisplay(true);
}

void QXTabView::mouseEntered(const platform::Event& /*event*/) {}

void QXTabView::mouseExited(const platform::Event& /*event*/) {
    // Tells the selected item that the pointer has left the tracked strip.
    if (QXTabViewItem* item = labelItem(selectedTabViewItem()))
        item->mouseExitedLabel();
    setNeedsDisplay(true);
}
