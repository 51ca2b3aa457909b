/*
 * Runs a window that switches between panes from its toolbar. window() loads the window lazily
 * through a registered interface definition whose builder hands it back through setWindow, and
 * windowDidLoad then makes the controller the window's delegate. showWindow empties the pane
 * registers, lets setupToolbar refill them through addViewController, builds a toolbar if the
 * window has none, and shows the current, remembered or first pane. displayViewWithIdentifier
 * hides the shown pane through hideCurrentView, inserts the new pane's view and refits the
 * window's height while keeping its top edge. The toolbar delegate answers from the same
 * registers, and toolbar items and window commands reach the controller through tryToPerform.
 */
#include "widgets/QXPrefWindowController.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/View.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>

using platform::Rect;
using platform::Window;

namespace {

// The action of every toolbar item that addViewController makes; tryToPerform routes it to
// switchToolbarItem.
constexpr std::string_view kSwitchAction = "switchToolbarItem:";
// What the window asks of its delegate for Escape and Ctrl+W: both close the window.
constexpr std::string_view kCancelAction = "cancelOperation:";
constexpr std::string_view kCloseAction = "performClose:";

// The height the toolbar's strip takes from the top of the window's content: the kit lays
// the strip over the content view instead of adding it to the window's frame.
double toolbarStripHeight(const Window& window) {
    const auto& toolbar = window.toolbar();
    // A missing or hidden toolbar, or a strip view outside any hierarchy, takes no height, so the
    // pane gets the whole content height.
    if (!toolbar || !toolbar->isVisible())
        return 0;
    const platform::View* strip = toolbar->toolbarView();
    return strip && strip->superview() ? strip->frame().height() : 0;
}

} // namespace

// The builder runs on each load and makes a fresh 480 by 300 window that is not released on
// closing, so the controller can keep it and show it again.
void registerPreferencesInterfaceDefinition() {
    platform::InterfaceDefinition::registerDefinition(
        std::string(QXPrefWindowController::nibName()),
        [](platform::InterfaceDefinitionLoad& load) {
            auto window = platform::make<Window>(
                Rect(0, 0, 480, 300), platform::TitledWindowMask | platform::ClosableWindowMask |
                                          platform::MiniaturizableWindowMask);
            window->setTitle("Preferences");
            window->setReleasedWhenClosed(false);
            load.addTopLevelObject(window);
            // Only an owner that is a QXPrefWindowController gets the window as its outlet; any
            // other owner gets it only as a top-level object.
            if (auto* owner = dynamic_cast<QXPrefWindowController*>(load.owner()))
                owner->setWindow(window);
        });
}

QXPrefWindowController::QXPrefWindowController(std::shared_ptr<Window> window)
    : _window(std::move(window)) {}

// Clears this controller from the panes' items, the toolbar, its items and the window, but only
// where they point at this controller, so other targets and delegates are left alone.
QXPrefWindowController::~QXPrefWindowController() {
    for (auto& [identifier, pane] : _prefItems)
        if (pane->representedObject() && pane->representedObject()->target() == this)
            pane->representedObject()->setTarget(nullptr);
    if (!_window)
        return;
    if (const auto& toolbar = _window->toolbar()) {
        if (toolbar->delegate() == this)
            toolbar->setDelegate(nullptr);
        for (const auto& item : toolbar->items())
            if (item->target() == this)
                item->setTarget(nullptr);
    }
    if (_window->delegate() == this)
        _window->setDelegate(nullptr);
}

Window* QXPrefWindowController::window() {
    // _loading keeps a window() call made during the load from starting a second load; such a call
    // returns nullptr.
    if (!_window && !_loading) {
        const std::string name = windowNibName();
        // Only the default name gets its builder registered on demand; any other name must already
        // be registered.
        if (name == nibName() && !platform::InterfaceDefinition::isRegistered(name))
            registerPreferencesInterfaceDefinition();
        _loading = true;
        platform::InterfaceDefinition::load(name, this);
        _loading = false;
        // If the load never called setWindow, windowDidLoad is skipped, nullptr is returned, and
        // the next call tries again.
        if (_window)
            windowDidLoad();
    }
    return _window.get();
}

void QXPrefWindowController::setWindow(std::shared_ptr<Window> window) {
    _window = std::move(window);
}

// The pane decides the window's height, so the window shows no resize affordances, and the
// content keeps its top edge when the window grows or shrinks below it.
void QXPrefWindowController::windowDidLoad() {
    _window->setShowsResizeIndicator(false);
    _window->setShowsToolbarButton(false);
    if (platform::View* content = _window->contentView()) {
        content->setAutoresizesSubviews(true);
        content->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMaxYMargin);
    }
    // The bare title, kept before any pane label is appended; every title set by
    // displayViewWithIdentifier is built from it.
    _origTitle = _window->title();
    _window->setDelegate(this);
}

void QXPrefWindowController::addViewController(std::shared_ptr<QXPrefPane> controller,
                                               const std::string& identifier,
                                               const std::string& label,
                                               std::shared_ptr<platform::Image> image) {
    // An identifier registered again replaces its pane in the map but is appended once more to the
    // ordered list.
    if (!controller || identifier.empty())
        return;
    auto item = std::make_shared<platform::ToolbarItem>(identifier);
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setImage(std::move(image));
    item->setTarget(this);
    item->setAction(std::string(kSwitchAction));
    // The pane holds its own item: toolbarItemForItemIdentifier hands out this same item, and the
    // window title reads its label.
    controller->setRepresentedObject(item);
    _prefItems[identifier] = std::move(controller);
    _prefIdentifiers.push_back(identifier);
}

void QXPrefWindowController::addViewController(std::shared_ptr<QXPrefPane> controller,
                                               const std::string& identifier,
                                               const std::string& label) {
    // An identifier such as "General" takes the image named "General".
    addViewController(std::move(controller), identifier, label,
                      platform::Image::imageNamed(identifier));
}

std::shared_ptr<QXPrefPane>
QXPrefWindowController::paneWithIdentifier(const std::string& identifier) const {
    auto it = _prefItems.find(identifier);
    return it == _prefItems.end() ? nullptr : it->second;
}

void QXPrefWindowController::switchToolbarItem(platform::ToolbarItem* item) {
    // A null item, such as a sender that is not a toolbar item, does nothing.
    if (item)
        displayViewWithIdentifier(item->itemIdentifier(), _animate);
}

bool QXPrefWindowController::tryToPerform(std::string_view action, platform::Object* sender) {
    // Both close actions count as handled even without a window.
    if (action == kCancelAction || action == kCloseAction) {
        if (_window)
            _window->performClose(this);
        return true;
    }
    if (action != kSwitchAction)
        return false;
    switchToolbarItem(dynamic_cast<platform::ToolbarItem*>(sender));
    return true;
}

bool QXPrefWindowController::respondsToAction(std::string_view action) const {
    return action == kSwitchAction || action == kCancelAction || action == kCloseAction;
}

void QXPrefWindowController::makeToolbar() {
    auto toolbar = platform::make<platform::Toolbar>(std::string(toolbarIdentifier));
    // Customization and autosave are off because the items come from registers that are rebuilt on
    // each show.
    toolbar->setAllowsUserCustomization(false);
    toolbar->setAutosavesConfiguration(false);
    toolbar->setSizeMode(platform::ToolbarSizeMode::Default);
    toolbar->setDisplayMode(platform::ToolbarDisplayMode::IconAndLabel);
    toolbar->setDelegate(this);
    _window->setToolbar(toolbar);
    if (!_hResize)
        return;
    // Wider until every item shows, but never past the window's own limit.
    for (;;) {
        const Rect content = _window->contentRectForFrameRect(_window->frame());
        if (toolbar->visibleItems().size() >= toolbar->items().size() ||
            _window->maxSize().width <= content.width())
            break;
        _window->setContentSize({content.width() + 10, content.height()});
    }
}

// A window shown with no pane registered (every feature behind its panes switched off) shows
// empty rather than pick the first of no panes.
void QXPrefWindowController::showWindow(platform::Object* /*sender*/) {
    Window* window = this->window();
    if (!window)
        return;
    // The registers start empty on each show; _currentPane and _currentIdentifier survive, so a
    // pane still shown stays in place and displayViewWithIdentifier returns early for it.
    _prefItems.clear();
    _prefIdentifiers.clear();
    setupToolbar();
    if (!window->toolbar())
        makeToolbar();
    window->center();
    window->makeKeyAndOrderFront(this);

    if (_prefIdentifiers.empty()) {
        platform::Logf("%@: no pane to show", windowNibName());
    } else {
        // The order of choice is the pane still shown, then the remembered one, then the first
        // registered: with ["General", "Advanced"] registered and "Advanced" remembered,
        // "Advanced" opens.
        std::string identifier = _prefIdentifiers.front();
        if (_currentIdentifier && _prefItems.count(*_currentIdentifier))
            identifier = *_currentIdentifier;
        else if (_rememberedIdentifier && _prefItems.count(*_rememberedIdentifier))
            identifier = *_rememberedIdentifier;
        displayViewWithIdentifier(identifier, false);
    }
    window->makeKeyAndOrderFront(this);
}

void QXPrefWindowController::endAttachedSheet() {
    // Any sheet is ended with code 0 before the shown pane is hidden or the window closes.
    if (_window && _window->attachedSheet())
        platform::WindowServer::shared().endSheet(*_window->attachedSheet(), 0);
}

void QXPrefWindowController::displayViewWithIdentifier(const std::string& identifier,
                                                       bool animate) {
    auto it = _prefItems.find(identifier);
    if (it == _prefItems.end())
        return;
    // Choosing the pane already shown changes nothing, not even the frame.
    if (_currentIdentifier == identifier)
        return;
    Window* window = this->window();
    if (!window)
        return;
    endAttachedSheet();
    hideCurrentView();
    _currentIdentifier = identifier;
    // The current identifier is cleared on hiding, while the remembered one outlives closing the
    // window.
    _rememberedIdentifier = identifier;

    std::shared_ptr<QXPrefPane> pane = it->second;
    _currentPane = pane;
    // viewWillShow comes before the view is in the window; viewDidShow comes after the new frame
    // is set.
    pane->viewWillShow(*this);
    std::shared_ptr<platform::View> view = pane->view();
    if (view && window->contentView())
        window->contentView()->addSubview(view);
    if (const auto& toolbar = window->toolbar())
        toolbar->setSelectedItemIdentifier(identifier);

    Rect frame = window->frame();
    const double top = frame.maxY();
    const Rect content = window->contentRectForFrameRect(frame);
    // The chrome is everything in the frame's height except the pane area: frame 300, content 278
    // and strip 56 give a pane area of 222 and chrome of 78.
    const double paneArea = content.height() - toolbarStripHeight(*window);
    const double chrome = frame.height() - paneArea;
    if (view) {
        view->setFrameSize({content.width(), view->frame().height()});
        const platform::AutoresizingMask mask = view->autoresizingMask();
        // A view pinned to the top is lifted so that its top meets the pane area's top: a height
        // of 150 in 222 gives y = 72.
        if ((mask & platform::ViewMinYMargin) && !(mask & platform::ViewMaxYMargin))
            view->setFrameOrigin({0, paneArea - view->frame().height()});
        // With a view 150 high and chrome 78, the frame becomes 228 high; with vertical resize
        // off, the height stays as it was.
        if (_vResize)
            frame.size.height = view->frame().height() + chrome;
    }
    // Setting the origin to top minus height keeps the top edge still whichever way the height
    // changed.
    frame.origin.y = top - frame.height();

    const auto& item = pane->representedObject();
    // This gives "Preferences - General"; a pane without an item gets the bare title with " - "
    // appended.
    window->setTitle(_origTitle + " - " + (item ? item->label() : std::string()));
    window->setFrame(frame, true, animate);
    pane->viewDidShow(*this);
}

void QXPrefWindowController::hideCurrentView() {
    // The local copy keeps the pane alive through its callbacks; commitEditing runs while the view
    // is still in the window.
    if (_currentIdentifier && _currentPane) {
        auto pane = _currentPane;
        pane->viewWillHide(*this);
        pane->commitEditing();
        if (auto view = pane->view())
            view->removeFromSuperview();
        pane->viewDidHide(*this);
    }
    // Both fields are cleared even when nothing was shown.
    _currentPane.reset();
    _currentIdentifier.reset();
}

platform::Rect QXPrefWindowController::windowWillPositionSheet(platform::Window&,
                                                               platform::Window& sheet,
                                                               platform::Rect proposed) {
    return _currentPane ? _currentPane->positionSheet(sheet, proposed) : proposed;
}

void QXPrefWindowController::windowWillClose(Window& /*window*/) {
    endAttachedSheet();
    // Closing commits the shown pane's edits through hideCurrentView; the remembered identifier
    // stays, so the next show reopens that pane.
    hideCurrentView();
}

std::vector<std::string>
QXPrefWindowController::toolbarDefaultItemIdentifiers(platform::Toolbar& /*toolbar*/) {
    // Each registered pane is a default, allowed and selectable item, in registration order.
    return _prefIdentifiers;
}

std::vector<std::string>
QXPrefWindowController::toolbarAllowedItemIdentifiers(platform::Toolbar& /*toolbar*/) {
    return _prefIdentifiers;
}

std::vector<std::string>
QXPrefWindowController::toolbarSelectableItemIdentifiers(platform::Toolbar& /*toolbar*/) {
    return _prefIdentifiers;
}

std::shared_ptr<platform::ToolbarItem> QXPrefWindowController::toolbarItemForItemIdentifier(
    platform::Toolbar& /*toolbar*/, const std::string& identifier, bool /*willBeInserted*/) {
    // Returns the pane's existing item, or null for an unknown identifier.
    auto pane = paneWithIdentifier(identifier);
    return pane ? pane->representedObject() : nullptr;
}
