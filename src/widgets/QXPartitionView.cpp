#include "widgets/QXPartitionView.h"

#include "platform/kit/Screen.h"

#include "widgets/QXBaseWindow.h"

#include <algorithm>
#include <cmath>

using platform::Rect;
using platform::Size;
using platform::View;

namespace {

// Enough rounds for any stack: each round either fills the space or leaves out at least one
// module that reached a limit; the cap only guards against rounding that never settles.
constexpr int kMaxSharingRounds = 1000;

// Shares `available` along one axis among the placed modules, whose `length` on it and gaps
// fill it: modules that reach a limit keep it; the rest is shared among those that can still
// change (`grow` answers whether one took its share), and what nobody can take stays empty at
// the end (or overflows it).
template <class Placed, class Length, class Grow>
void shareLength(const std::vector<Placed>& placed, double available, Length length, Grow grow) {
    const auto total = [&] {
        double sum = 0;
        for (const Placed& p : placed)
            sum += length(*p.module) + p.gap;
        return sum;
    };
    double used = total();
    double share = (available - used) / static_cast<double>(placed.size());
    for (int round = 0; std::abs(available - used) > 0.01 && round < kMaxSharingRounds; ++round) {
        int took = 0;
        for (const Placed& p : placed)
            if (grow(*p.module, share))
                ++took;
        used = total();
        if (took == 0)
            break;
        share = (available - used) / took;
    }
}

// A size's length along a stack: its height in a vertical one, its width in a horizontal one.
double along(Size size, bool vertical) {
    return vertical ? size.height : size.width;
}

// Once the modules share `available` within their limits, the modules that give way lend
// what they hold above their least length: first to cover an overflow of the stack (minimums
// that do not fit), then to the other modules short of the length they prefer, in stack order.
template <class Placed>
void giveWay(const std::vector<Placed>& placed, double available, bool vertical) {
    const auto length = [&](const Module& m) { return along(m.frame().size, vertical); };
    const auto preferred = [&](const Module& m) {
        return std::min(along(m.preferredSize(), vertical), along(m.maxSize(), vertical));
    };
    const auto setLength = [&](Module& m, double to) {
        Rect frame = m.frame();
        (vertical ? frame.size.height : frame.size.width) = to;
        m.setFrame(frame);
    };
    double lendable = 0;
    double used = 0;
    for (const Placed& p : placed) {
        used += length(*p.module) + p.gap;
        if (const auto least = p.module->givesWayDownTo())
            lendable += std::max(0.0, length(*p.module) - *least);
    }
    const double overflow = std::max(0.0, used - available);
    double wanted = overflow;
    for (const Placed& p : placed)
        if (!p.module->givesWayDownTo())
            wanted += std::max(0.0, preferred(*p.module) - length(*p.module));
    double lent = std::min(wanted, lendable);
    if (lent <= 0.01)
        return;
    // Lent beyond the overflow goes to the modules short of their preferred length.
    double toShare = lent - std::min(lent, overflow);
    for (const Placed& p : placed) {
        Module& m = *p.module;
        if (const auto least = m.givesWayDownTo()) {
            const double taken = std::min(lent, std::max(0.0, length(m) - *least));
            setLength(m, length(m) - taken);
            lent -= taken;
        } else if (toShare > 0) {
            const double given = std::min(toShare, std::max(0.0, preferred(m) - length(m)));
            setLength(m, length(m) + given);
            toShare -= given;
        }
    }
}

} // namespace

Module::Module(std::string name, std::shared_ptr<View> view)
    : _view(std::move(view)), _name(std::move(name)) {}

Rect Module::frame() const {
    return _view ? _view->frame() : Rect();
}

void Module::setFrame(const Rect& frame) {
    if (_view)
        _view->setFrame(frame);
}

bool Module::visible() const {
    return _view && !_view->isHidden();
}

void Module::setVisible(bool visible) {
    if (_view)
        _view->setHidden(!visible);
}

void Module::validateFrame() {
    if (!_view)
        return;
    const Rect old = _view->frame();
    Size size = old.size;
    size.width = std::max(_minSize.width, std::min(_maxSize.width, size.width));
    size.height = std::max(_minSize.height, std::min(_maxSize.height, size.height));
    if (size != old.size)
        _view->setFrame(Rect(old.origin, size));
}

QXPartitionView::QXPartitionView(const Rect& frame) : QXContentView(frame) {
    // The stack places its modules itself.
    setAutoresizesSubviews(false);
}

Module* QXPartitionView::moduleAt(long index) const {
    if (index < 0 || index >= static_cast<long>(_modules.size()))
        return nullptr;
    return _modules[index].get();
}

void QXPartitionView::addModule(std::shared_ptr<View> view, std::string name) {
    if (!view)
        return;
    addSubview(view);
    _modules.push_back(std::make_shared<Module>(std::move(name), std::move(view)));
}

long QXPartitionView::getModuleIndex(const View* view) const {
    for (std::size_t i = 0; i < _modules.size(); ++i)
        if (_modules[i]->view().get() == view)
            return static_cast<long>(i);
    return -1;
}

View* QXPartitionView::getModuleView(long index) const {
    const Module* module = moduleAt(index);
    return module ? module->view().get() : nullptr;
}

void QXPartitionView::setModule(long index, bool visible) {
    Module* module = moduleAt(index);
    if (!module)
        return;
    module->setVisible(visible);
    if (module->view())
        module->view()->setNeedsDisplay(true);
    resizeWindowToDesiredSize();
}

bool QXPartitionView::moduleVisible(long index) const {
    const Module* module = moduleAt(index);
    return module && module->visible();
}

void QXPartitionView::moveModule(long index, long position) {
    if (!moduleAt(index))
        return;
    auto module = _modules[index];
    _modules.erase(_modules.begin() + index);
    position = std::clamp(position, 0L, static_cast<long>(_modules.size()));
    _modules.insert(_modules.begin() + position, std::move(module));
}

void QXPartitionView::moveModuleToFront(long index) {
    moveModule(index, 0);
}

void QXPartitionView::moveModuleToEnd(long index) {
    moveModule(index, static_cast<long>(_modules.size()));
}

void QXPartitionView::setModuleConstraints(long index, Size minimumSize, Size maximumSize) {
    Module* module = moduleAt(index);
    if (!module)
        return;
    module->setMaxSize(maximumSize);
    module->setMinSize(minimumSize);
    module->setPreferredSize({});
    module->validateFrame();
    resizeWindowToDesiredSize();
}

void QXPartitionView::setModuleConstraints(long index, Size minimumSize, Size maximumSize,
                                           Size preferredSize) {
    Module* module = moduleAt(index);
    if (!module)
        return;
    module->setMaxSize(maximumSize);
    module->setMinSize(minimumSize);
    module->setPreferredSize(preferredSize);
    Rect frame = module->frame();
    frame.size.height = preferredSize.height;
    module->setFrame(frame);
    module->validateFrame();
    resizeWindowToDesiredSize();
}

Size QXPartitionView::moduleSize(long index) const {
    const Module* module = moduleAt(index);
    return module ? module->frame().size : Size();
}

void QXPartitionView::setModuleSpaceing(long index, QXModuleSpace space) {
    if (Module* module = moduleAt(index))
        module->setSpace(space);
}

void QXPartitionView::setModuleGivesWay(long index, std::optional<double> downTo) {
    Module* module = moduleAt(index);
    if (module && module->givesWayDownTo() != downTo) {
        module->setGivesWayDownTo(downTo);
        adjustLayout();
    }
}

QXModuleSpace QXPartitionView::moduleSpace(long index) const {
    const Module* module = moduleAt(index);
    return module ? module->space() : QXModuleSpace();
}

std::vector<QXPartitionView::Placed> QXPartitionView::visibleModules() const {
    std::vector<Placed> placed;
    for (const auto& module : _modules)
        if (module->visible())
            placed.push_back({module.get(), 0});
    // The gap between neighbours is the larger of the upper's "after" and the lower's
    // "before"; the last module has none below it.
    for (std::size_t i = 0; i + 1 < placed.size(); ++i)
        placed[i].gap =
            std::max(placed[i].module->space().after, placed[i + 1].module->space().before);
    return placed;
}

Size QXPartitionView::desiredSize() const {
    Size size;
    for (const Placed& p : visibleModules()) {
        Size frame = p.module->frame().size;
        // One that lent its room asks for its minimum back.
        if (p.module->givesWayDownTo()) {
            frame.width = std::max(frame.width, p.module->minSize().width);
            frame.height = std::max(frame.height, p.module->minSize().height);
        }
        if (_layout == kVertical) {
            size.height += frame.height + p.gap;
        } else {
            size.width += frame.width + p.gap;
            size.height = std::max(size.height, frame.height);
        }
    }
    return size;
}

Size QXPartitionView::limitSize(bool maximum) const {
    Size size;
    for (const Placed& p : visibleModules()) {
        const Size limit = maximum ? p.module->maxSize() : p.module->minSize();
        // A module that may shrink to nothing brings no spacing with it.
        if (_layout == kVertical) {
            size.height += limit.height + (limit.height > 0 ? p.gap : 0);
            size.width = std::max(size.width, limit.width);
        } else {
            size.width += limit.width + (limit.width > 0 ? p.gap : 0);
            size.height = std::max(size.height, limit.height);
        }
    }
    return size;
}

Size QXPartitionView::minimumSize() const {
    return limitSize(false);
}

Size QXPartitionView::maximumSize() const {
    return limitSize(true);
}

bool QXPartitionView::moduleGrowHeightBy(Module& module, double amount) {
    Rect frame = module.frame();
    const double target = frame.height() + amount;
    frame.size.height = std::max<double>(module.minSize().height,
                                         std::min<double>(module.maxSize().height, target));
    module.setFrame(frame);
    return target <= module.maxSize().height && target >= module.minSize().height;
}

bool QXPartitionView::moduleGrowWidthBy(Module& module, double amount) {
    Rect frame = module.frame();
    const double target = frame.width() + amount;
    frame.size.width =
        std::max<double>(module.minSize().width, std::min<double>(module.maxSize().width, target));
    module.setFrame(frame);
    return target <= module.maxSize().width && target >= module.minSize().width;
}

// A module that moves or changes size redraws where it was and where it is; one that stays
// as it was does not.
void QXPartitionView::adjustLayout() {
    if (_layout == kVertical)
        layoutVertically();
    else
        layoutHorizontally();
}

void QXPartitionView::layoutVertically() {
    const std::vector<Placed> placed = visibleModules();
    if (placed.empty())
        return;
    const Rect b = bounds();
    shareLength(
        placed, b.height(), [](const Module& m) { return m.frame().height(); },
        [](Module& m, double by) { return moduleGrowHeightBy(m, by); });
    giveWay(placed, b.height(), true);

    double y = b.height();
    for (const Placed& p : placed) {
        Module& module = *p.module;
        moduleGrowWidthBy(module, b.width() - module.frame().width());
        const Size size = module.frame().size;
        y -= size.height;
        module.setFrame(Rect((b.width() - size.width) * 0.5, y, size.width, size.height));
        y -= p.gap;
    }
}

// The main window always stacks vertically; the horizontal stack mirrors the vertical one,
// left to right, with shorter modules centred vertically.
void QXPartitionView::layoutHorizontally() {
    const std::vector<Placed> placed = visibleModules();
    if (placed.empty())
        return;
    const Rect b = bounds();
    shareLength(
        placed, b.width(), [](const Module& m) { return m.frame().width(); },
        [](Module& m, double by) { return moduleGrowWidthBy(m, by); });
    giveWay(placed, b.width(), false);

    double x = 0;
    for (const Placed& p : placed) {
        Module& module = *p.module;
        moduleGrowHeightBy(module, b.height() - module.frame().height());
        const Size size = module.frame().size;
        module.setFrame(Rect(x, (b.height() - size.height) * 0.5, size.width, size.height));
        x += size.width + p.gap;
    }
}

void QXPartitionView::setFrame(const Rect& frame) {
    View::setFrameOrigin(frame.origin);
    View::setFrameSize(frame.size);
    rememberGivenSize(frame.size);
    adjustLayout();
}

void QXPartitionView::setFrameSize(Size size) {
    View::setFrameSize(size);
    rememberGivenSize(size);
    adjustLayout();
}

void QXPartitionView::rememberGivenSize(Size size) {
    // Sizes the stack gives itself are not the user's.
    if (_fittingWindow)
        return;
    const bool vertical = _layout == kVertical;
    const double length = vertical ? size.height : size.width;
    if (answersLastFit(length)) {
        // The one answer a fit gets: the length stays the user's, a change across the stack
        // is still taken. A drag of the window's edge brings many sizes, so at most one of the
        // user's is mistaken for it.
        _lastFit.reset();
        (vertical ? _givenShare.width : _givenShare.height) =
            vertical ? size.width : size.height;
        return;
    }
    _lastFit.reset();
    _givenShare = size;
    (vertical ? _givenShare.height : _givenShare.width) -= fixedLength();
}

bool QXPartitionView::answersLastFit(double length) const {
    if (!_lastFit)
        return false;
    const auto [before, asked] = *_lastFit;
    return length >= std::min(before, asked) && length <= std::max(before, asked);
}

double QXPartitionView::fixedLength() const {
    double length = 0;
    for (const Placed& p : visibleModules()) {
        const Size least = p.module->minSize();
        const Size most = p.module->maxSize();
        length += p.gap;
        if (_layout == kVertical && least.height == most.height)
            length += least.height;
        else if (_layout != kVertical && least.width == most.width)
            length += least.width;
    }
    return length;
}

Size QXPartitionView::givenSize() const {
    Size size = _givenShare;
    (_layout == kVertical ? size.height : size.width) += fixedLength();
    return size;
}

void QXPartitionView::restoreUserShare(Size share) {
    _lastFit.reset();
    Size size = share;
    (_layout == kVertical ? size.height : size.width) += fixedLength();
    setFrameSize(size);
    // In its window, the window takes that size too (or what the modules need, if more).
    resizeWindowToDesiredSize();
}

void QXPartitionView::resizeWindowToDesiredSize() {
    QXBaseWindow* baseWindow = window();
    if (!baseWindow)
        return;
    const Size content = baseWindow->contentSize();
    Size wanted = desiredSize();
    // Modules that go leave the window at least as large as the user made it, as far as the
    // modules can grow; the room goes to those that can take it.
    const Size most = maximumSize();
    const Size given = givenSize();
    wanted.height = std::max(wanted.height, std::min(given.height, most.height));
    wanted.width = std::max(wanted.width, std::min(given.width, most.width));
    const bool vertical = _layout == kVertical;
    const Size current = View::frame().size;
    const double before = vertical ? current.height : current.width;
    const double asked = vertical ? wanted.height : wanted.width;
    if (before != asked)
        _lastFit = std::make_pair(before, asked);
    _fittingWindow = true;
    // A window moved since a growth raised it stays where it was put.
    if (_raisedFrame && (baseWindow->frame().minX() != _raisedFrame->minX() ||
                         baseWindow->frame().maxY() != _raisedFrame->maxY())) {
        _topBeforeRaise.reset();
        _raisedFrame.reset();
    }
    const Rect placed = baseWindow->frame();
    baseWindow->setContentSize(_layout == kVertical ? Size{content.width, wanted.height}
                                                    : Size{wanted.width, content.height});
    // A window that grew is kept on its screen: it moves up, and is cut to the screen's height
    // at most. One that shrinks keeps its top, or goes back down towards where its top stood
    // before a growth raised it, as far as it stays on the screen.
    Rect frame = baseWindow->frame();
    if (const platform::Screen* screen = baseWindow->screen()) {
        if (_topBeforeRaise && frame.height() < placed.height()) {
            const double lowest = baseWindow->visibleFrameForFrame(screen).minY() + frame.height();
            const double top = std::min(frame.maxY(), std::max(*_topBeforeRaise, lowest));
            if (top != frame.maxY()) {
                frame.origin.y = top - frame.height();
                baseWindow->setFrame(frame, true);
                frame = baseWindow->frame();
            }
            if (frame.maxY() <= *_topBeforeRaise) {
                _topBeforeRaise.reset();
                _raisedFrame.reset();
            }
        }
        const Rect fitted = baseWindow->constrainFrameRect(frame, screen);
        if (fitted != frame)
            baseWindow->setFrame(fitted, true);
        frame = baseWindow->frame();
        if (frame.maxY() > placed.maxY() && !_topBeforeRaise)
            _topBeforeRaise = placed.maxY();
        if (_topBeforeRaise)
            _raisedFrame = frame;
    }
    _fittingWindow = false;
}
