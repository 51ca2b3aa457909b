/*
 * Keeps an ordered list of named content views and shows one of them at a time as the window's
 * content. Views are added with size limits and are found by name or by pointer. Removing a view
 * keeps the index of the shown view in step. A swap first saves the outgoing view's content size.
 * It then reads the incoming view's size from user defaults and installs the view, its resize
 * handle, toolbar and zoom state, and only then sizes the window and rebuilds the key-view loop.
 */
#include "widgets/QXCollectionWindow.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Geometry.h"
#include "widgets/QXContentView.h"
#include "widgets/QXFrameView.h"
#include "widgets/QXToolBar.h"

#include <algorithm>

using platform::Rect;
using platform::Size;

QXCollectionWindow::~QXCollectionWindow() {
    _mainViews.clear();
}

void QXCollectionWindow::initialize() {
    QXBaseWindow::initialize();
    // Each call starts from no views and none shown, so a second initialize drops the views added
    // before it.
    _mainViews.clear();
    _mainViews.reserve(4);
    _currentView = -1;
    // The window answers its own delegate messages.
    setDelegate(this);
}

std::string QXCollectionWindow::sizeKeyForViewName(std::string_view name) {
    // A view named "prefs" gives "collectionWindow.prefs.size"; the name goes in as it is.
    return "collectionWindow." + std::string(name) + ".size";
}

void QXCollectionWindow::applyLimits(QXContentView& view, bool resizes) const {
    if (resizes) {
        // minSize and maxSize are frame sizes, and converting a rect at the origin turns them into
        // content sizes, so the view's limits leave room for the frame around it.
        view.setMinimumSize(contentRectForFrameRect(Rect({}, minSize())).size);
        view.setMaximumSize(contentRectForFrameRect(Rect({}, maxSize())).size);
    } else {
        // A fixed view is pinned to the size it has now. A later change to its frame does not move
        // these limits until applyLimits runs again.
        view.setMinimumSize(view.frame().size);
        view.setMaximumSize(view.frame().size);
    }
}

long QXCollectionWindow::addView(std::shared_ptr<QXContentView> view, std::string name) {
    // A null view is refused with -1. Otherwise the answer is the new view's index, the last one.
    // Names are not checked for duplicates, and lookups by name find the first match.
    if (!view)
        return -1;
    view->setName(std::move(name));
    applyLimits(*view, false);
    _mainViews.push_back(std::move(view));
    return static_cast<long>(_mainViews.size()) - 1;
}

long QXCollectionWindow::addView(std::shared_ptr<QXContentView> view, std::string name,
                                 bool resizes, std::shared_ptr<QXToolBar> toolbar) {
    if (!view)
        return -1;
    view->setName(std::move(name));
    applyLimits(*view, resizes);
    view->setToolbar(std::move(toolbar));
    _mainViews.push_back(std::move(view));
    return static_cast<long>(_mainViews.size()) - 1;
}

void QXCollectionWindow::setResize(bool resizes, std::string_view name) {
    // An unknown name changes nothing.
    const long index = indexOfViewNamed(name);
    if (index >= 0)
        applyLimits(*_mainViews[index], resizes);
}

void QXCollectionWindow::removeView(const QXContentView* view) {
    removeViewAtIndex(indexOfView(view));
}

void QXCollectionWindow::removeViewWithName(std::string_view name) {
    removeViewAtIndex(indexOfViewNamed(name));
}

// The shown view keeps its place: a view removed before it moves the index down, and the
// shown view itself removed leaves none shown by name until the next swap.
void QXCollectionWindow::removeViewAtIndex(long index) {
    if (index < 0 || index >= static_cast<long>(_mainViews.size()))
        return;
    _mainViews.erase(_mainViews.begin() + index);
    if (index < _currentView)
        --_currentView;
    else if (index == _currentView)
        _currentView = -1;
}

void QXCollectionWindow::swapViewWithName(std::string_view name) {
    const long index = indexOfViewNamed(name);
    if (index >= 0)
        swapViewWithIndex(index);
}

void QXCollectionWindow::swapViewWithIndex(long index) {
    // Swapping to the view already shown does nothing, so its size is neither saved nor restored.
    if (index == _currentView || index < 0 || index >= static_cast<long>(_mainViews.size()))
        return;
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // This is read before anything changes, so it is the outgoing view's size as the user left it.
    const Size shown = contentSize();
    if (QXContentView* current = currentView(); current && current->wantsRememberSize())
        defaults.setString(sizeKeyForViewName(current->name()), platform::stringFromSize(shown));

    _currentView = index;
    const std::shared_ptr<QXContentView> view = _mainViews[index];
    Size size;
    if (view->wantsRememberSize())
        if (auto stored = defaults.stringForKey(sizeKeyForViewName(view->name())))
            size = platform::sizeFromString(*stored);
    // A stored size under 0.01 on both sides counts as none, and the view's own frame size is used
    // instead; a size with only one tiny side is kept.
    if (size.width < 0.01 && size.height < 0.01)
        size = view->frame().size;

    setContentView(view);
    // Only a frame view of the QXFrameView kind shows or hides the resize handle; any other frame
    // view is left as it is.
    if (auto* frame = dynamic_cast<QXFrameView*>(frameView()))
        frame->showResize(view->canResize());
    installToolbarOf(*view);
    _zoomButtonEnabled = view->canResize();
    // The size is applied once the content view and toolbar are in place.
    setContentSize(size);
    // The loop is rebuilt for the new content and is then kept up to date automatically.
    recalculateKeyViewLoop();
    setAutorecalculatesKeyViewLoop(true);
}

QXContentView* QXCollectionWindow::currentView() const {
    // Before the first swap, and after the shown view is removed, the index is -1 and the answer
    // is null.
    if (_currentView < 0 || _currentView >= static_cast<long>(_mainViews.size()))
        return nullptr;
    return _mainViews[_currentView].get();
}

std::string QXCollectionWindow::currentViewName() const {
    const QXContentView* view = currentView();
    return view ? view->name() : std::string();
}

bool QXCollectionWindow::viewRemembersSize(long index) const {
    if (index < 0 || index >= static_cast<long>(_mainViews.size()))
        return false;
    return _mainViews[index]->wantsRememberSize();
}

void QXCollectionWindow::setViewRemembersSize(long index, bool remember) {
    if (index < 0 || index >= static_cast<long>(_mainViews.size()))
        return;
    _mainViews[index]->setWantsRememberSize(remember);
}

long QXCollectionWindow::indexOfViewNamed(std::string_view name) const {
    auto it = std::find_if(_mainViews.begin(), _mainViews.end(),
                           [name](const auto& view) { return view->name() == name; });
    return it == _mainViews.end() ? -1 : static_cast<long>(it - _mainViews.begin());
}

long QXCollectionWindow::indexOfView(const QXContentView* view) const {
    // This matches by pointer identity, not by name; the answer is -1 when the view is not held.
    auto it = std::find_if(_mainViews.begin(), _mainViews.end(),
                           [view](const auto& held) { return held.get() == view; });
    return it == _mainViews.end() ? -1 : static_cast<long>(it - _mainViews.begin());
}

void QXCollectionWindow::installToolbarOf(QXContentView& view) {
    if (view.hasToolbar()) {
        setShowsToolbarButton(true);
        setToolbar(view.toolbar()->nativeToolbar());
    } else {
        setShowsToolbarButton(false);
        setToolbar(nullptr);
    }
}
