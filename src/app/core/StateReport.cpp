#include "app/core/StateReport.h"

#include "app/core/AppController.h"
#include "app/base/Features.h"
#include "app/base/SecureTextField.h"
#include "app/calls/ConversationView.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/LocalVideoService.h"
#include "engine/PhoneService.h"
#include "platform/graphics/TextLayout.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuBarView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/Screen.h"
#include "platform/kit/Scroller.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/WebView.h"
#include "widgets/QXTabView.h"
#include "widgets/QXTabViewItem.h"
#include "widgets/QXTextField.h"

#include <algorithm>
#include <utility>

namespace state_report {

namespace {

using platform::Value;

// A rectangle of the window's base coordinates on the X server's screen.
Value screenFrame(const platform::Window& window, const platform::Rect& base) {
    const platform::Screen* screen = platform::Screen::mainScreen();
    const double screenHeight = screen ? screen->frame().height() : 0;
    const platform::Rect frame = window.frame();
    Value result(Value::Dictionary{});
    result.setObject("x", frame.minX() + base.minX());
    result.setObject("y", screenHeight - (frame.minY() + base.minY() + base.height()));
    result.setObject("width", base.width());
    result.setObject("height", base.height());
    return result;
}

// Whether the text, laid out at the width of `room` as it is drawn there, loses ink at the
// room's sides: it breaks over more lines than it has, or its glyphs' ink reaches past an edge.
// A glyph whose advance is wider than the room while its ink lies inside shows whole.
bool inkPastSides(const platform::AttributedString& text, const platform::Rect& room) {
    const auto drawn = platform::TextLayout::cached(text, room.width());
    if (drawn->lineCount() > platform::TextLayout::cached(text, 0)->lineCount())
        return true;
    const platform::Rect ink = drawn->inkRect();
    return ink.minX() < -0.5 || ink.maxX() > room.width() + 0.5;
}

// Whether the cell's text needs more room than the part of `bounds` it is drawn in, so that
// the screen shows it clipped: wider than that part on one line with ink lost at its sides,
// or, wrapping, with more lines than it holds (a third of a line lost counts). A text
// shortened with an ellipsis shows whole in this sense.
bool textCut(const platform::Cell& cell, const platform::AttributedString& text,
             const platform::Rect& bounds) {
    using platform::LineBreakMode;
    const LineBreakMode mode = cell.lineBreakMode();
    if (text.empty() || mode == LineBreakMode::ByTruncatingHead ||
        mode == LineBreakMode::ByTruncatingTail || mode == LineBreakMode::ByTruncatingMiddle)
        return false;
    const platform::Rect room = cell.titleRectForBounds(bounds);
    const double slack = cell.font().defaultLineHeightForFont() / 3;
    if (cell.wraps())
        return text.boundingRectWithSize({room.width(), 0}).height() > room.height() + slack;
    const platform::Size needed = text.size();
    return (needed.width > room.width() + 1 && inkPastSides(text, room)) ||
           needed.height > room.height() + slack;
}

// The view's kind and what it shows; nullopt for views that only hold others.
std::optional<Value> describe(const platform::View& view) {
    Value entry(Value::Dictionary{});
    if (const auto* popUp = dynamic_cast<const platform::PopUpButton*>(&view)) {
        entry.setObject("kind", "popUpButton");
        entry.setObject("text", popUp->titleOfSelectedItem());
    } else if (const auto* button = dynamic_cast<const platform::Button*>(&view)) {
        entry.setObject("kind", "button");
        entry.setObject("text", button->title());
        if (const auto* cell = dynamic_cast<const platform::ButtonCell*>(button->cell());
            cell && !button->title().empty() &&
            cell->imagePosition() != platform::CellImagePosition::ImageOnly &&
            textCut(*cell, cell->attributedTitle(), view.bounds()))
            entry.setObject("cut", true);
        entry.setObject("state", static_cast<int>(button->state()));
        // A picture button is known by its tip; it looks hovered while the pointer is in it.
        if (!button->toolTip().empty())
            entry.setObject("toolTip", button->toolTip());
        if (const auto* cell = dynamic_cast<const platform::ButtonCell*>(button->cell());
            cell && cell->isMouseInside())
            entry.setObject("hovered", true);
    } else if (const auto* secure = dynamic_cast<const SecureTextField*>(&view)) {
        // A password shows as dots; so does the report.
        entry.setObject("kind", "secureField");
        entry.setObject("text", std::string(secure->stringValue().empty() ? 0 : 8, '*'));
        entry.setObject("placeholder", secure->placeholderString());
    } else if (const auto* field = dynamic_cast<const platform::TextField*>(&view)) {
        entry.setObject("kind", field->isEditable() ? "textField" : "label");
        entry.setObject("text", field->stringValue());
        if (const platform::Cell* cell = field->cell(); cell && !field->isEditable() &&
                                                        textCut(*cell, cell->attributedStringValue(),
                                                                view.bounds()))
            entry.setObject("cut", true);
        // The widgets' own text fields keep a styled placeholder of their own.
        const auto* own = dynamic_cast<const QXTextField*>(field);
        const auto styled = own ? own->placeholderString() : field->placeholderAttributedString();
        entry.setObject("placeholder", styled ? styled->string() : field->placeholderString());
    } else if (const auto* text = dynamic_cast<const platform::TextView*>(&view)) {
        entry.setObject("kind", "textView");
        entry.setObject("text", text->string());
        // A text view takes the keys itself, being its window's first responder.
        const platform::Window* window = view.window();
        entry.setObject("focused",
                        window && window->isKeyWindow() && window->firstResponder() == &view);
    } else if (const auto* web = dynamic_cast<const platform::WebView*>(&view)) {
        entry.setObject("kind", "webView");
        const platform::DOMElement body = web->mainFrameDocument().body();
        entry.setObject("text", body ? body.textContent() : std::string());
        // The links in sight, each where its first line is drawn.
        Value::Array links;
        for (const platform::WebLinkArea& link : web->linkAreas()) {
            const platform::Rect first = link.rects.front();
            if (!view.window() || !view.bounds().intersects(first))
                continue;
            Value shown(Value::Dictionary{});
            shown.setObject("url", link.url);
            shown.setObject("frame",
                            screenFrame(*view.window(), view.convertRectToView(first, nullptr)));
            links.push_back(std::move(shown));
        }
        entry.setObject("links", Value(std::move(links)));
    } else if (const auto* table = dynamic_cast<const platform::TableView*>(&view)) {
        entry.setObject("kind", "table");
        entry.setObject("rows", table->numberOfRows());
        // Where the first row lies, for what a row shows at its ends (its buttons).
        if (table->numberOfRows() > 0 && view.window())
            entry.setObject("firstRow",
                            screenFrame(*view.window(),
                                        view.convertRectToView(table->rectOfRow(0), nullptr)));
        // The rows in sight, first to last.
        Value::Array rows;
        const platform::Rect visible = table->visibleRect();
        for (long row = 0; view.window() && row < table->numberOfRows() && rows.size() < 50; ++row) {
            const platform::Rect rect = table->rectOfRow(row);
            if (rect.intersects(visible))
                rows.push_back(screenFrame(*view.window(), view.convertRectToView(rect, nullptr)));
            else if (!rows.empty())
                break;
        }
        entry.setObject("rowsShown", Value(std::move(rows)));
    } else if (dynamic_cast<const platform::Scroller*>(&view)) {
        // A scroll bar in sight, for what it stands beside.
        entry.setObject("kind", "scrollBar");
    } else if (const auto* panel = dynamic_cast<const ConversationView*>(&view)) {
        // A call panel's body; focused while it wears the ring that says it has the keyboard.
        entry.setObject("kind", "callPanel");
        const platform::Window* window = view.window();
        entry.setObject("focused", panel->hasFocus() && window && window->isKeyWindow());
    } else {
        return std::nullopt;
    }
    if (const auto* control = dynamic_cast<const platform::Control*>(&view)) {
        entry.setObject("enabled", control->isEnabled());
        // A field being typed into has the window's field editor.
        const platform::Window* window = view.window();
        const bool typing = control->currentEditor() && window && window->isKeyWindow() &&
                            window->firstResponder() == control->currentEditor();
        // A button, list or tab that Tab reached has the keyboard itself.
        const bool reached = window && window->isKeyWindow() && window->firstResponder() == &view;
        entry.setObject("focused", typing || reached);
    }
    return entry;
}

// The menu bar's titles, its icon ("icon") and its chevron ("overflow") as views of their own.
void collectMenuBar(const platform::Window& window, const platform::MenuBarView& bar,
                    Value::Array& into) {
    for (const auto& slot : bar.slots()) {
        Value entry(Value::Dictionary{});
        entry.setObject("kind", "menuTitle");
        switch (slot.kind) {
        case platform::MenuBarView::SlotKind::Icon:
            entry.setObject("text", "icon");
            break;
        case platform::MenuBarView::SlotKind::Overflow:
            entry.setObject("text", "overflow");
            break;
        case platform::MenuBarView::SlotKind::Title:
            entry.setObject("text", slot.item ? slot.item->title() : std::string());
            break;
        }
        entry.setObject("frame", screenFrame(window, bar.convertRectToView(slot.frame, nullptr)));
        into.push_back(std::move(entry));
    }
}

// A tab view's labels as views of their own ("tab"), those that did not fit left out.
void collectTabs(const platform::Window& window, const QXTabView& tabs, Value::Array& into) {
    const auto& overflow = tabs.overflowItems();
    for (const auto& item : tabs.tabViewItems()) {
        if (std::find(overflow.begin(), overflow.end(), item) != overflow.end())
            continue;
        Value entry(Value::Dictionary{});
        entry.setObject("kind", "tab");
        entry.setObject("text", item->label());
        entry.setObject("identifier", item->identifier());
        entry.setObject("selected", tabs.selectedTabViewItem() == item.get());
        // The shown tab has the keyboard while Tab left it on the labels.
        entry.setObject("focused", tabs.selectedTabViewItem() == item.get() &&
                                       window.isKeyWindow() && window.firstResponder() == &tabs);
        entry.setObject("frame", screenFrame(window, tabs.convertRectToView(
                                                         tabs.labelRectForItem(item.get()), nullptr)));
        // The close mark, where the shown tab draws it.
        if (const auto* label = dynamic_cast<const QXTabViewItem*>(item.get());
            label && label->labelCanClose() && tabs.selectedTabViewItem() == item.get() &&
            label->closeButtonState() != QXTabViewItem::kCloseHidden)
            entry.setObject("closeMark",
                            screenFrame(window, tabs.convertRectToView(label->closeButtonRect(),
                                                                       nullptr)));
        into.push_back(std::move(entry));
    }
}

void collect(const platform::Window& window, const platform::View& view, Value::Array& into) {
    if (view.isHidden())
        return;
    if (const auto* bar = dynamic_cast<const platform::MenuBarView*>(&view))
        collectMenuBar(window, *bar, into);
    if (const auto* tabs = dynamic_cast<const QXTabView*>(&view))
        collectTabs(window, *tabs, into);
    if (auto entry = describe(view)) {
        entry->setObject("frame",
                         screenFrame(window, view.convertRectToView(view.bounds(), nullptr)));
        into.push_back(std::move(*entry));
    }
    for (const auto& subview : view.subviews())
        collect(window, *subview, into);
}

// The toolbar's items as views of their own ("toolbarItem"), those not shown left out.
void collectToolbar(const platform::Window& window, platform::Toolbar& toolbar, Value::Array& into) {
    const platform::View* strip = toolbar.toolbarView();
    if (!strip || !toolbar.isVisible())
        return;
    for (const auto& item : toolbar.items()) {
        const auto frame = toolbar.frameOfItemWithIdentifier(item->itemIdentifier());
        if (!frame)
            continue;
        Value entry(Value::Dictionary{});
        entry.setObject("kind", "toolbarItem");
        entry.setObject("text", item->label());
        entry.setObject("enabled", item->isEnabled());
        entry.setObject("frame", screenFrame(window, strip->convertRectToView(*frame, nullptr)));
        into.push_back(std::move(entry));
    }
}

Value menuRows(const platform::Menu& menu) {
    Value::Array rows;
    const platform::Window* window = menu.trackingWindow();
    const platform::ScreenBackend* backend = platform::screenBackend();
    const long long native =
        window && backend ? static_cast<long long>(backend->nativeWindowId(*window)) : 0;
    // The title of the row this menu opens beside, when it is a submenu: submenus may share
    // a title, their rows do not.
    std::string openedFrom;
    if (const platform::Menu* parent = menu.supermenu())
        if (const platform::MenuItem* holder =
                parent->itemAtIndex(parent->indexOfItemWithSubmenu(&menu)))
            openedFrom = holder->title();
    for (long index = 0; window && index < menu.numberOfItems(); ++index) {
        const platform::MenuItem* item = menu.itemAtIndex(index);
        const auto frame = menu.frameOfItemAtIndex(index);
        if (!item || !frame || item->isSeparatorItem())
            continue;
        Value row(Value::Dictionary{});
        row.setObject("text", item->title());
        row.setObject("enabled", item->isEnabled());
        // Wearing the check mark.
        row.setObject("checked", item->state() == platform::OnState);
        // Lit under the pointer or the keys, and whether it opens a submenu beside it.
        row.setObject("highlighted", menu.highlightedItem() == item);
        row.setObject("menu", menu.title());
        if (!openedFrom.empty())
            row.setObject("openedFrom", openedFrom);
        if (item->hasSubmenu())
            row.setObject("submenu", item->submenu()->title());
        row.setObject("frame", screenFrame(*window, *frame));
        // The X window that shows the menu, so that a click waits until the server maps it.
        row.setObject("nativeWindow", native);
        rows.push_back(std::move(row));
    }
    return Value(std::move(rows));
}

} // namespace

platform::Value currentState() {
    Value state(Value::Dictionary{});
    const AppController* controller = AppController::sharedAppController();
    const MainAppWindow* main = controller ? controller->mainWindow() : nullptr;
    state.setObject("view", main ? main->currentViewName() : std::string());

    Value::Array windows;
    const platform::Window* key = platform::Application::sharedApplication().keyWindow();
    for (const platform::Window* window : platform::Application::sharedApplication().windows()) {
        if (!window->isVisible())
            continue;
        Value entry(Value::Dictionary{});
        entry.setObject("title", window->title());
        entry.setObject("key", window == key);
        entry.setObject("level", static_cast<long>(window->level()));
        entry.setObject("sheet", window->isSheet());
        if (const platform::ScreenBackend* backend = platform::screenBackend())
            entry.setObject("nativeWindow",
                            static_cast<long long>(backend->nativeWindowId(*window)));
        entry.setObject("frame", screenFrame(*window, platform::Rect{0, 0, window->frame().width(),
                                                                     window->frame().height()}));
        // Where the keyboard's focus ring is drawn, when one shows.
        if (const platform::Rect ring = window->keyboardFocusRingRect(); !ring.isEmpty())
            entry.setObject("focusRing", screenFrame(*window, ring));
        Value::Array views;
        if (const platform::View* root = window->rootView())
            collect(*window, *root, views);
        if (const auto& toolbar = window->toolbar())
            collectToolbar(*window, *toolbar, views);
        entry.setObject("views", Value(std::move(views)));
        windows.push_back(std::move(entry));
    }
    state.setObject("windows", Value(std::move(windows)));

    Value::Array menus;
    Value::Array arrows;
    for (const platform::Menu* menu : platform::Menu::trackingMenus()) {
        menus.push_back(menuRows(*menu));
        // The arrows of a menu cut to the screen, which scroll it while the pointer rests on
        // them.
        for (const auto& [edge, name] : {std::pair{platform::RectEdge::MaxY, "top"},
                                         std::pair{platform::RectEdge::MinY, "bottom"}})
            if (const auto frame = menu->frameOfScrollArrow(edge)) {
                Value arrow(Value::Dictionary{});
                arrow.setObject("menu", menu->title());
                arrow.setObject("edge", name);
                arrow.setObject("frame", screenFrame(*menu->trackingWindow(), *frame));
                arrows.push_back(std::move(arrow));
            }
    }
    state.setObject("menus", Value(std::move(menus)));
    state.setObject("menuArrows", Value(std::move(arrows)));
    // Whether the camera takes pictures.
    const auto phone = currentPhone();
    const auto camera = phone ? phone->getLocalVideoService() : nullptr;
    state.setObject("camera", camera && camera->started());
    return state;
}

} // namespace state_report
