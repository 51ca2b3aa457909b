/*
 * A platform table that paints its own row backgrounds from four optional gradients, falling back
 * to the system's alternating and selection colours. It tracks the row under the mouse through
 * _hover and reports changes to a delegate that implements QXTableViewDelegate. That delegate may
 * also take Enter and the delete keys. QXListKeyCharacter reduces a key event to one character,
 * which keyDown then switches on.
 */
#include "widgets/QXTableView.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Window.h"
#include "widgets/QXTableCell.h"

#include <cmath>
#include <vector>

using platform::Color;
using platform::Event;
using platform::Rect;

std::optional<char32_t> QXListKeyCharacter(const Event& event) {
    if (event.type() != platform::EventType::KeyDown)
        return std::nullopt;
    const std::string& text = event.charactersIgnoringModifiers();
    if (text.empty())
        return std::nullopt;
    const char32_t c = platform::firstCodePoint(text);
    // Rejects keys that type more than one character: for "ab" the first code point encodes to 1
    // byte, against the string's 2.
    if (platform::utf8FromCodePoint(c).size() != text.size())
        return std::nullopt;
    return c;
}

bool QXListScrollPage(platform::View& list, char32_t c) {
    // Answers true for either page key even when there is no enclosing scroll view to move.
    if (c != platform::PageUpFunctionKey && c != platform::PageDownFunctionKey)
        return false;
    if (platform::ScrollView* scroll = platform::enclosingScrollView(list)) {
        if (c == platform::PageUpFunctionKey)
            scroll->pageUp(&list);
        else
            scroll->pageDown(&list);
    }
    return true;
}

namespace {

// Without a gradient, fills with a flat colour, and only when there is a current graphics context.
void paint(const Rect& rect, const QXGradient* gradient, const Color& fallback) {
    if (gradient) {
        gradient->drawInRect(rect);
        return;
    }
    if (platform::GraphicsContext* context = platform::GraphicsContext::currentContext()) {
        context->setFillColor(fallback);
        context->fillRect(rect);
    }
}

} // namespace

QXTableView::QXTableView(const Rect& frame) : platform::TableView(frame) {}

QXTableView::~QXTableView() {
    _hover.removeTrackingArea(*this);
}

void QXTableView::initialize() {
    platform::TableView::initialize();
    internalSetup();
}

void QXTableView::awake() {
    platform::TableView::awake();
    internalSetup();
}

void QXTableView::internalSetup() {
    // Runs from both initialize and awake, so a decoded table also starts with no hovered row and
    // no gradients, which means the platform colours are used.
    _hover.resetRows();
    setRowGradient(nullptr);
    setAlternateRowGradient(nullptr);
    setSelectedRowGradient(nullptr);
    setInactiveRowGradient(nullptr);
}

QXTableViewDelegate* QXTableView::qxDelegate() const {
    return dynamic_cast<QXTableViewDelegate*>(delegate());
}

void QXTableView::setTrackMouseOver(bool flag) {
    _hover.setTrackMouseOver(*this, flag);
}

void QXTableView::setRowGradient(std::shared_ptr<QXGradient> gradient) {
    _rowGradient = std::move(gradient);
}

void QXTableView::setAlternateRowGradient(std::shared_ptr<QXGradient> gradient) {
    _altRowGradient = std::move(gradient);
}

void QXTableView::setSelectedRowGradient(std::shared_ptr<QXGradient> gradient) {
    _selectedGradient = std::move(gradient);
}

void QXTableView::setInactiveRowGradient(std::shared_ptr<QXGradient> gradient) {
    _inactiveSelGradient = std::move(gradient);
}

void QXTableView::updateTrackingAreas() {
    platform::TableView::updateTrackingAreas();
    _hover.updateTrackingAreas(*this);
}

void QXTableView::mouseEntered(const Event& /*event*/) {
    _hover.mouseEntered();
}

void QXTableView::mouseExited(const Event& /*event*/) {
    _hover.mouseExited(*this);
}

void QXTableView::mouseMoved(const Event& event) {
    // The delegate hears only of changes that _hover reports.
    const auto change = _hover.mouseMoved(*this, event);
    if (!change)
        return;
    if (QXTableViewDelegate* d = qxDelegate())
        d->tableViewMouseChangedFromRow(*this, change->previousRow, change->newRow);
}

void QXTableView::rightMouseDown(const Event& event) {
    if (menu()) {
        // Marking the mouse as inside and running mouseMoved first updates mouseOverRow and tells
        // the delegate the clicked row before the menu opens.
        _hover.mouseEntered();
        mouseMoved(event);
        platform::Menu::popUpContextMenu(menu(), event, this);
        return;
    }
    platform::TableView::rightMouseDown(event);
}

void QXTableView::keyDown(const Event& event) {
    // Holds the table for the whole call, so an action or delegate call that drops its last owner
    // does not destroy it midway.
    auto keep = weak_from_this().lock();
    const std::optional<char32_t> c = QXListKeyCharacter(event);
    if (c) {
        switch (*c) {
        case platform::EnterCharacter:
        case platform::CarriageReturnCharacter:
            // A sent double action consumes the key; otherwise the delegate may take it, and if
            // neither does the key goes to the platform table.
            if (_sendActionOnEnter && !doubleAction().empty()) {
                sendAction(doubleAction(), target());
                return;
            }
            if (QXTableViewDelegate* d = qxDelegate(); d && d->enterKeyPressed())
                return;
            break;
        case platform::BackspaceCharacter:
        case platform::DeleteCharacter:
        case platform::DeleteFunctionKey:
            if (const long row = selectedRow(); row >= 0)
                if (QXTableViewDelegate* d = qxDelegate();
                    d && d->tableViewShouldDeleteRow(*this, row))
                    return;
            break;
        default:
            // Page keys scroll and still reach the platform table below.
            QXListScrollPage(*this, *c);
            break;
        }
    }
    platform::TableView::keyDown(event);
}

// Paints every row of the clip rectangle itself, selected or not, then empty stripes below the
// last row; the platform's highlighting is not drawn.
void QXTableView::highlightSelectionInClipRect(const Rect& clipRect) {
    if (!platform::GraphicsContext::currentContext())
        return;
    const platform::IndexSet selected = selectedRowIndexes();
    const platform::Window* window = this->window();
    // The selection gets the active colours only while this table is first responder in the key
    // window.
    const bool focused = window && window->firstResponder() == this && window->isKeyWindow();
    const bool alternating = usesAlternatingRowBackgroundColors();
    const std::vector<Color> colors = Color::controlAlternatingRowBackgroundColors();
    const Color& plainColor = colors.at(0);
    // A colour list with one entry serves for both plain and alternate rows.
    const Color& alternateColor = colors.size() > 1 ? colors[1] : colors[0];
    const double spacing = intercellSpacing().height;

    const auto paintUnselected = [&](const Rect& rect, long number) {
        // With alternating on, even rows (0, 2, 4) take the alternate look.
        if (alternating && number % 2 == 0)
            paint(rect, _altRowGradient.get(), alternateColor);
        else
            paint(rect, _rowGradient.get(), plainColor);
    };

    // Starts at the row under the clip rectangle's top, probed one point inside that edge at
    // mid-width.
    long row = rowAtPoint({clipRect.minX() + clipRect.width() * 0.5, clipRect.minY() + 1});
    while (row >= 0) {
        const Rect rect = rectOfRow(row);
        if (!rect.intersects(clipRect))
            break;
        if (selected.count(row) != 0) {
            if (focused)
                paint(rect, _selectedGradient.get(), Color::alternateSelectedControlColor());
            else
                paint(rect, _inactiveSelGradient.get(), Color::secondarySelectedControlColor());
        } else {
            paintUnselected(rect, row);
        }
        const long next = rowAtPoint({rect.minX() + rect.width() * 0.5, rect.maxY() + spacing + 1});
        // If the probe past this row's bottom and the spacing does not find a later row, the loop
        // ends. This also covers the -1 of no row.
        row = next > row ? next : -1;
    }

    const double step = rowHeight() + spacing;
    if (step <= 0)
        return;
    const long rows = numberOfRows();
    // Stripes continue from the last row's bottom, or from 0 in an empty table. They are numbered
    // on from the row count, so the alternation carries on.
    double y = rows > 0 ? rectOfRow(rows - 1).maxY() : 0;
    long counter = rows;
    // A redraw of part of the empty area starts at the first stripe it reaches, with the
    // parity the stripes above it would have had.
    if (clipRect.minY() >= y + step) {
        // Example: a last row ending at y = 100, a step of 20 and a clip starting at 165 give skip
        // = 3, so painting starts at y = 160 with counter rows + 3.
        const long skip = static_cast<long>(std::floor((clipRect.minY() - y) / step));
        y += static_cast<double>(skip) * step;
        counter += skip;
    }
    // Each stripe spans the table's full width and one row step, and painting stops at the first
    // stripe outside the clip.
    for (Rect stripe{0, y, frame().width(), step}; stripe.intersects(clipRect);
         stripe = stripe.offsetBy(0, step), ++counter)
        paintUnselected(stripe, counter);
}

void QXTableView::resetCursorRects() {
    platform::TableViewDelegate* d = delegate();
    // Cursor rectangles come from cells the delegate hands out, so a table without a delegate adds
    // none.
    if (!d)
        return;
    const platform::RowRange rows = rowsInRect(visibleRect());
    for (long row = rows.location; row < rows.end(); ++row) {
        const Rect rowRect = rectOfRow(row);
        for (const auto& column : tableColumns()) {
            const auto cell = d->tableViewDataCellForTableColumn(*this, column.get(), row);
            // The first column without a cell ends the whole rebuild, for this row and all later
            // ones.
            if (!cell)
                return;
            // Only QXTableCell cells add cursor rectangles, and each gets the whole row's
            // rectangle.
            if (auto* tableCell = dynamic_cast<QXTableCell*>(cell->get()))
                tableCell->addCursorRectsForFrame(rowRect, this);
        }
    }
}
