/*
 * A text field that lists suggestions in a dropdown tool window below it while the user types.
 * awake builds the dropdown, puts the suggestion table in a scroll view as its content, and makes
 * the field the table's delegate and target. tryShowSuggestions lets a data source that is a
 * QXSearchFieldFilterDelegate filter by the text, then sizes the columns and the list and shows or
 * resizes the dropdown. Field editor commands move the table's selection, and Enter, Return or a
 * double click hand the selected row to the field's delegate when that delegate is a
 * QXSearchFieldFilterDelegate. _lastSearch holds the text last searched so unchanged text skips
 * the work, and it is reset whenever the list closes.
 */
#include "widgets/QXSearchField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/Event.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/StringExtensions.h"
#include "widgets/QXBaseFrameView.h"
#include "widgets/QXBaseWindow.h"
#include "widgets/QXGradient.h"
#include "widgets/QXToolWindow.h"

#include <algorithm>
#include <typeinfo>

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Enter and Return, the keys that pick a suggestion.
bool isPickKey(const platform::Event& event) {
    if (event.type() != platform::EventType::KeyDown)
        return false;
    const std::string& chars = event.charactersIgnoringModifiers();
    // The first code point, encoded again, must equal the whole string, so input of two or more
    // characters is never a pick key.
    if (chars.empty() || platform::utf8FromCodePoint(platform::firstCodePoint(chars)) != chars)
        return false;
    const char32_t c = platform::firstCodePoint(chars);
    return c == platform::EnterCharacter || c == platform::CarriageReturnCharacter;
}

bool isMouseDown(const platform::Event& event) {
    const platform::EventType type = event.type();
    return type == platform::EventType::LeftMouseDown ||
           type == platform::EventType::RightMouseDown ||
           type == platform::EventType::OtherMouseDown;
}

// The table a field gets when nobody gave it one: one text column, no header, in a scroll
// view that scrolls vertically.
std::shared_ptr<platform::TableView> makeDefaultDataView() {
    auto table = platform::make<platform::TableView>(Rect(0, 0, 100, 30));
    table->setHeaderView(nullptr);
    table->addTableColumn(platform::make<platform::TableColumn>("suggestion"));
    auto scroll = platform::make<platform::ScrollView>(Rect(0, 0, 100, 30));
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    scroll->setDocumentView(table);
    // Only the table is returned; awake finds the scroll view again through the table's superview
    // chain.
    return table;
}

} // namespace

QXSearchField::QXSearchField(const Rect& frame) : QXTextField(frame) {
    // Inside a skinned window, search fields share the editor that passes keys to them first.
    QXBaseWindow::registerSharedFieldEditorClass(typeid(QXSearchField), true);
}

QXSearchField::~QXSearchField() {
    // This also removes the resign-main observer that awake adds.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_dataView) {
        // The table goes with the field; it must not ask its data source anything on the way
        // (an owner going away may already be gone).
        _dataView->setDataSource(nullptr);
        if (_dataView->delegate() == this)
            _dataView->setDelegate(nullptr);
        if (_dataView->target() == this)
            _dataView->setTarget(nullptr);
    }
    if (_dropdown)
        _dropdown->orderOut();
    _dropdown.reset();
    _lastSearch.reset();
    _dataView.reset();
}

void QXSearchField::setDataView(std::shared_ptr<platform::TableView> dataView) {
    // Only a table set before awake gets wired into the dropdown; awake does not pick up a later
    // one.
    _dataView = std::move(dataView);
}

void QXSearchField::awake() {
    QXTextField::awake();
    _dropdown = platform::make<QXToolWindow>();
    _dropdown->setType(QXToolWindow::dropdownType());
    _dropdown->setBackgroundGradient(
        QXGradient::linearGradientWithAngle(90,
                                            {Color::colorWithCalibratedRed(0.99, 1.0, 0.99, 0.99),
                                             Color::colorWithCalibratedRed(0.99, 1.0, 0.99, 0.9)},
                                            {0.92, 1.0}));
    _dropdown->setHasShadow(true);

    // Without a table of its own, the field gets the default one with a single column.
    if (!_dataView)
        _dataView = makeDefaultDataView();
    std::shared_ptr<platform::View> scroll;
    // Looks two levels up, from table to clip view to scroll view, so that a table already in a
    // scroll view keeps it.
    if (platform::View* clip = _dataView->superview())
        if (platform::View* enclosing = clip->superview())
            if (dynamic_cast<platform::ScrollView*>(enclosing))
                scroll = enclosing->sharedView();
    if (!scroll) {
        // A table outside a scroll view still scrolls in the list.
        auto made = platform::make<platform::ScrollView>(Rect(0, 0, 100, 30));
        made->setHasVerticalScroller(true);
        made->setAutohidesScrollers(true);
        _dataView->removeFromSuperview();
        made->setDocumentView(_dataView);
        scroll = made;
    }
    // A 100 by 30 placeholder; tryShowSuggestions sets the real content size before the list
    // shows.
    scroll->setFrame(Rect(0, 0, 100, 30));
    // Taken out of any view it was in, so it can become the dropdown's content.
    scroll->removeFromSuperview();
    _dropdown->setContentView(scroll);

    _dataView->setDelegate(this);
    _dataView->setAllowsEmptySelection(true);
    _dataView->setTarget(this);
    // With no single-click action a click only selects; a double click sends tryDialSelection,
    // which tryToPerform handles.
    _dataView->setAction(std::string());
    _dataView->setDoubleAction("tryDialSelection");

    // At most three rows show before the list scrolls.
    _maxVisLines = 3;
    _lastSearch.reset();

    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated awake from adding a second observer.
    center.removeObserver(this, platform::WindowDidResignMainNotification, nullptr);
    // A window that stops being main closes the list at once, without fading.
    center.addObserver(this, platform::WindowDidResignMainNotification, nullptr,
                       [this](const platform::Notification&) { tidyup(false); });
}

platform::TableViewDataSource* QXSearchField::dataSource() const {
    return _dataView ? _dataView->dataSource() : nullptr;
}

void QXSearchField::setDataSource(platform::TableViewDataSource* dataSource) {
    // Without a table the data source is dropped, so a source set before awake, with no table
    // given, is lost.
    if (_dataView)
        _dataView->setDataSource(dataSource);
}

void QXSearchField::setDropdownGradient(std::shared_ptr<QXGradient> gradient) {
    if (_dropdown)
        _dropdown->setBackgroundGradient(std::move(gradient));
}

bool QXSearchField::isDropDownVisible() const {
    // A list fading out is already closed for the keys: they must not move through rows that
    // are about to vanish, and Down must open it afresh.
    return _dropdown && _dropdown->isVisible() && !_dropdown->isFading();
}

QXSearchFieldFilterDelegate* QXSearchField::filterDelegate() const {
    return dynamic_cast<QXSearchFieldFilterDelegate*>(delegate());
}

void QXSearchField::fadeOutDropdown() {
    if (_dropdown && _dropdown->isVisible())
        _dropdown->orderOut(nullptr);
}

void QXSearchField::tryShowSuggestions(bool force) {
    // The strong reference keeps the field alive while the data source and delegate calls run; the
    // other handlers take one for the same reason.
    auto keep = weak_from_this().lock();
    const std::string text = stringValue();
    // Unchanged text skips the search unless forced, as the Down key does.
    if (!force && _lastSearch && *_lastSearch == text) {
        _lastSearch = text;
        return;
    }
    if (_dataView && _dropdown) {
        if (auto* filter = dynamic_cast<QXSearchFieldFilterDelegate*>(_dataView->dataSource()))
            filter->applySearchFilter(text);
        _dataView->reloadData();
        const long rows = _dataView->numberOfRows();

        // Each column as wide as its widest row (with a little air), within its limits.
        double widths = 0;
        const auto columns = _dataView->tableColumns();
        for (long c = 0; c < static_cast<long>(columns.size()); ++c) {
            platform::TableColumn& column = *columns[c];
            // The width starts at minWidth and grows to the widest cell plus 5, capped at
            // maxWidth: with minimum 40, maximum 200 and cells 60 and 250 wide, it goes 40, 65,
            // then 200.
            double w = column.minWidth();
            for (long r = 0; r < rows; ++r) {
                const auto cell = _dataView->preparedCellAtColumn(c, r);
                if (!cell)
                    continue;
                const double needed = cell->cellSize().width + 5;
                if (needed > w)
                    w = std::min(needed, column.maxWidth());
            }
            column.setWidth(w);
            widths += w;
        }
        const Size spacing = _dataView->intercellSpacing();
        // Row height 17 with spacing 2 and five rows gives 19 times 3, or 57; no rows give 0.
        const double height = (_dataView->rowHeight() + spacing.height) *
                              static_cast<double>(std::min<long>(_maxVisLines, rows));
        double width = widths + spacing.width * static_cast<double>(columns.size());
        // A list longer than it shows has its scroll bar beside the rows, not over their ends.
        if (rows > _maxVisLines)
            if (const auto* scroll = platform::enclosingScrollView(*_dataView);
                scroll && scroll->hasVerticalScroller())
                width += platform::Scroller::scrollerWidth();

        platform::Window* window = this->window();
        // A list with no rows has a height of 0 and fades out rather than showing empty.
        if (height <= 3 || width <= 3) {
            fadeOutDropdown();
        } else if (window) {
            platform::View* frameView = nullptr;
            // In a skinned window the field's frame is converted into the window's frame view;
            // anywhere else the view passed is null.
            if (auto* skinned = dynamic_cast<QXBaseWindow*>(window))
                frameView = skinned->frameView();
            const Rect f =
                superview() ? superview()->convertRectToView(frame(), frameView) : frame();
            if (!isDropDownVisible()) {
                // The list is anchored 10 points in from the field's minimum-x edge and 1 point
                // past its minimum-y edge.
                const Point anchor(f.minX() + 10, f.minY() - 1);
                // A list that opens afresh has no row selected; an open list keeps its selection
                // while it is resized.
                _dataView->deselectAll(nullptr);
                _dropdown->setContentSize(Size(width, height));
                _dropdown->showForWindow(window, anchor);
            } else {
                _dropdown->setContentSize(Size(width, height));
            }
            if (platform::View* content = _dropdown->contentView())
                content->setFrameOrigin(
                    _dropdown->contentRectForFrameRect(_dropdown->frame()).origin);
        }
    }
    // The text is recorded even when there is no table or dropdown.
    _lastSearch = text;
}

void QXSearchField::tidyup(bool fade) {
    if (_dropdown) {
        if (fade)
            fadeOutDropdown();
        else
            _dropdown->orderOut();
    }
    // Forgetting the last search makes the next search run even for the same text.
    _lastSearch.reset();
    QXTextField::tidyup();
}

void QXSearchField::tryDialSelection() {
    auto keep = weak_from_this().lock();
    // A double click with a row selected reports that row to the delegate; the field's own action
    // is sent either way.
    const long row = _dataView ? _dataView->selectedRow() : -1;
    if (row >= 0)
        if (QXSearchFieldFilterDelegate* picker = filterDelegate())
            picker->rowEntryDoubleClicked(row);
    sendActionToTargetIfAnswered();
}

std::optional<bool> QXSearchField::keyPressed(const platform::Event& event) {
    auto keep = weak_from_this().lock();
    // With the list open and a row selected, Enter or Return picks the row, closes the list at
    // once and consumes the key, but only if the delegate is a filter delegate; otherwise the base
    // class handles the key.
    if (isPickKey(event) && isDropDownVisible() && _dataView && _dataView->selectedRow() >= 0) {
        if (QXSearchFieldFilterDelegate* picker = filterDelegate()) {
            picker->rowEntryPicked(_dataView->selectedRow());
            tidyup(false);
            return true;
        }
    }
    return QXTextField::keyPressed(event);
}

void QXSearchField::textDidChange(const platform::Notification& notification) {
    auto keep = weak_from_this().lock();
    const std::string value = stringValue();
    // Input that is only whitespace is cleared; the base class's textDidChange still runs
    // afterwards.
    if (OrvantaExtensions::whitespaceAndNewlineTrimmed(value).empty()) {
        // Blank input leaves the field empty. An empty field is left alone, so that deleting
        // the last character can still be undone.
        if (!value.empty())
            setStringValue(std::string());
    } else if (isDropDownVisible()) {
        if (value.empty()) {
            fadeOutDropdown();
            _lastSearch.reset();
        }
        // Only an open list searches again while the user types; a closed one waits for the Down
        // key.
        tryShowSuggestions(false);
    }
    QXTextField::textDidChange(notification);
}

void QXSearchField::textDidEndEditing(const platform::Notification& notification) {
    auto keep = weak_from_this().lock();
    // Ending the edit fades the list and forgets the search.
    fadeOutDropdown();
    _lastSearch.reset();
    QXTextField::textDidEndEditing(notification);
}

bool QXSearchField::textViewDoCommandBySelector(platform::TextView& textView,
                                                std::string_view selector) {
    auto keep = weak_from_this().lock();
    const bool visible = isDropDownVisible();
    // Escape with the list open only closes the list; with the list closed, the base class handles
    // it.
    if (selector == "cancelOperation:" && visible) {
        fadeOutDropdown();
        return true;
    }
    if (selector == "insertNewline:" && visible) {
        // Return picks the selected row and fades the list, and returning false lets the field's
        // usual Return handling run as well.
        const long row = _dataView ? _dataView->selectedRow() : -1;
        if (row >= 0)
            if (QXSearchFieldFilterDelegate* picker = filterDelegate())
                picker->rowEntryPicked(row);
        fadeOutDropdown();
        return false;
    }
    if (selector == "moveDown:") {
        if (!visible) {
            tryShowSuggestions(true);
        } else if (_dataView) {
            // From no selection, -1, this selects row 0; at the last row it stays put.
            const long next = _dataView->selectedRow() + 1;
            if (next < _dataView->numberOfRows()) {
                _dataView->selectRow(next, false);
                _dataView->scrollRowToVisible(next);
            }
        }
        return true;
    }
    if (selector == "moveUp:") {
        if (visible && _dataView) {
            const long selected = _dataView->selectedRow();
            // Up from the first row, or from no selection, clears the selection; with the list
            // closed, Up is still consumed.
            if (selected <= 0) {
                _dataView->deselectAll(nullptr);
            } else {
                _dataView->selectRow(selected - 1, false);
                _dataView->scrollRowToVisible(selected - 1);
            }
        }
        return true;
    }
    return QXTextField::textViewDoCommandBySelector(textView, selector);
}

platform::View* QXSearchField::hitTest(Point point) {
    if (isDropDownVisible() && superview()) {
        const platform::Event* event = platform::WindowServer::shared().currentEvent();
        // A mouse down outside the field's frame while the list is open fades the list; hit
        // testing then goes on as usual.
        if (event && isMouseDown(*event)) {
            const Point p = platform::pointInView(*event, *superview());
            if (!superview()->mouseInRect(p, frame()))
                fadeOutDropdown();
        }
    }
    return QXTextField::hitTest(point);
}

void QXSearchField::viewWillMoveToWindow(platform::Window* window) {
    QXTextField::viewWillMoveToWindow(window);
    // Before the move, this->window() is still the old window, so the field leaves the old skinned
    // window's observers and joins the new one's.
    if (auto* old = dynamic_cast<QXBaseWindow*>(this->window()))
        old->removeObserverView(this);
    if (auto* skinned = dynamic_cast<QXBaseWindow*>(window))
        skinned->addObserverView(this);
}

void QXSearchField::tableViewSelectionDidChange(const platform::Notification& /*notification*/) {}

std::optional<bool> QXSearchField::tableViewIsSelectionEmphasized(platform::TableView& /*tableView*/) {
    const platform::Window* window = this->window();
    // The selection looks emphasized only while the field's window is key.
    return window && window->isKeyWindow();
}

bool QXSearchField::tryToPerform(std::string_view action, platform::Object* sender) {
    // The double action named in awake, routed here by name.
    if (action == "tryDialSelection") {
        tryDialSelection();
        return true;
    }
    return QXTextField::tryToPerform(action, sender);
}

bool QXSearchField::respondsToAction(std::string_view action) const {
    return action == "tryDialSelection" || QXTextField::respondsToAction(action);
}
