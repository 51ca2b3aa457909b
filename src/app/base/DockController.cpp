/*
 * Composes the application icon afresh from the standard icon on each tick of a repeating timer: a
 * presence overlay in the middle and at most one badge in the corner. Badges keep a file-wide
 * running total through setCount and their destructor, and that total is the number drawn.
 * setBadge changes counts and adds badges to, or drops them from, the active rotation. updateIcon
 * draws the front badge, turns the rotation and skips composing when the picture would not change.
 * The shared controller lives in a static holder, so only sharedDockController creates it and
 * releaseSharedDockController ends it.
 */
#include "app/base/DockController.h"

#include "app/base/Hub.h"
#include "engine/OVConstants.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/ValueTransformer.h"
#include "platform/kit/Window.h"
#include "support/ValueTransformers.h"

#include <algorithm>

namespace {

// The cap applies to each badge alone; the total drawn is not capped and can reach three times
// this.
constexpr unsigned maximumCount = 99;

// The sum of the counts of every live badge, kept by setCount and the destructor; not capped.
unsigned cumulativeTotal = 0;

std::unique_ptr<DockController>& sharedHolder() {
    // The main loop holds the controller's timer, so it must be made first and go last.
    platform::RunLoop::main();
    static std::unique_ptr<DockController> controller;
    return controller;
}

// Empty until setMainWindowLookup installs one; mainWindow then falls back to the application's
// main window.
std::function<platform::Window*()>& mainWindowLookup() {
    static std::function<platform::Window*()> lookup;
    return lookup;
}

// Without a colour the foreground is left at the attributes' default.
platform::TextAttributes badgeAttributes(double fontSize,
                                         const std::optional<platform::Color>& color) {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName(DockIconBadge::fontName, fontSize);
    if (color) {
        attributes.foregroundColor = *color;
    }
    return attributes;
}

} // namespace

// ---- DockIconBadge ------------------------------------------------------------------------

DockIconBadge::DockIconBadge() = default;

DockIconBadge::DockIconBadge(int type, unsigned count, std::optional<platform::Color> fillColor,
                             std::optional<platform::Color> textColor)
    : _type(type), _fillColor(fillColor), _textColor(textColor) {
    // _count is still 0 here, so setCount subtracts nothing and adds the starting count to the
    // total.
    setCount(count);
}

DockIconBadge::~DockIconBadge() {
    // The min keeps the unsigned total from wrapping below zero if it already holds less than this
    // badge's count.
    cumulativeTotal -= std::min(cumulativeTotal, _count);
}

void DockIconBadge::setCount(unsigned count) {
    // Swaps this badge's old count for the new one: total 5, old 2, new 3 gives 5 - 2 + 3 = 6.
    cumulativeTotal = cumulativeTotal - std::min(cumulativeTotal, _count) + count;
    _count = count;
}

unsigned DockIconBadge::cumulativeTotalCount() {
    return cumulativeTotal;
}

DockIconBadge::Layout DockIconBadge::layout(platform::Size iconSize, bool useTotalCount) const {
    Layout result;
    // updateIcon passes true, so the icon shows the total of all badges whichever one is drawn.
    const unsigned shown = useTotalCount ? cumulativeTotal : _count;
    result.text = platform::formatString("%i", static_cast<int>(shown));
    result.fontSize = iconSize.width * fontScale;
    result.textSize =
        platform::sizeWithAttributes(result.text, badgeAttributes(result.fontSize, _textColor));
    // Worked example: a 128-wide icon gives font size 27.52; text of 16 x 32 gives d = 36 and a
    // disc at (89.5, 89.5 for a 128-high icon) of 36 x 36.
    const double d = std::max(result.textSize.width, result.textSize.height) + discPadding;
    result.disc =
        platform::Rect(iconSize.width - d - cornerInset, iconSize.height - d - cornerInset, d, d);
    // Centres the text in the disc, then lifts it by textRise.
    result.textOrigin =
        platform::Point(result.disc.minX() + d / 2 - result.textSize.width / 2,
                        result.disc.minY() + d / 2 - result.textSize.height / 2 + textRise);
    return result;
}

void DockIconBadge::drawBadge(platform::Size iconSize, bool useTotalCount) const {
    const Layout place = layout(iconSize, useTotalCount);
    auto disc = platform::BezierPath::bezierPathWithOvalInRect(place.disc);
    // Either colour may be absent; then that part (fill or ring) is not drawn, and the text is
    // drawn regardless.
    if (_fillColor) {
        _fillColor->setFill();
        disc.fill();
    }
    if (_textColor) {
        _textColor->setStroke();
        disc.setLineWidth(strokeWidth);
        disc.stroke();
    }
    platform::drawAtPoint(place.text, place.textOrigin,
                          badgeAttributes(place.fontSize, _textColor));
}

// ---- DockController -----------------------------------------------------------------------

DockController& DockController::sharedDockController() {
    // Key is private, so only DockController's own members can construct one, and this is the only
    // place that does.
    auto& holder = sharedHolder();
    if (!holder) {
        holder = std::make_unique<DockController>(Key{});
    }
    return *holder;
}

bool DockController::sharedDockControllerExists() {
    return sharedHolder() != nullptr;
}

void DockController::releaseSharedDockController() {
    sharedHolder().reset();
}

void DockController::setMainWindowLookup(std::function<platform::Window*()> lookup) {
    mainWindowLookup() = std::move(lookup);
}

// The three badges start at 0 with a red fill and white text. The timer captures this, which holds
// only because the destructor invalidates it.
DockController::DockController(Key /*key*/)
    : _missedCallBadge(std::make_shared<DockIconBadge>(DockIconBadge::typeMissedCalls, 0,
                                                       platform::Color::redColor(),
                                                       platform::Color::whiteColor())),
      _missedImBadge(std::make_shared<DockIconBadge>(DockIconBadge::typeUnreadMessages, 0,
                                                     platform::Color::redColor(),
                                                     platform::Color::whiteColor())),
      _voicemailBadge(std::make_shared<DockIconBadge>(DockIconBadge::typeVoicemail, 0,
                                                      platform::Color::redColor(),
                                                      platform::Color::whiteColor())) {
    _updateTimer = platform::Timer::scheduledTimerWithTimeInterval(
        updateInterval, true, [this](platform::Timer&) { updateIcon(); });
}

DockController::~DockController() {
    // Stops the timer before the members go, so its callback cannot run updateIcon on a destroyed
    // controller.
    if (_updateTimer) {
        _updateTimer->invalidate();
    }
    _activeBadges.clear();
}

DockIconBadge* DockController::badgeOfType(int type) const {
    switch (type) {
    case DockIconBadge::typeMissedCalls:
        return _missedCallBadge.get();
    case DockIconBadge::typeUnreadMessages:
        return _missedImBadge.get();
    case DockIconBadge::typeVoicemail:
        return _voicemailBadge.get();
    default:
        return nullptr;
    }
}

void DockController::setBadge(int type, unsigned count) {
    DockIconBadge* badge = badgeOfType(type);
    if (!badge) {
        return;
    }
    // For unread messages, 1 adds one (up to 99) and 0 takes one away but not below zero; any
    // other count changes nothing.
    if (type == DockIconBadge::typeUnreadMessages) {
        // Messaging windows report one message at a time: 1 for a new one, 0 for one read.
        if (count == 1) {
            badge->setCount(std::min(badge->count() + 1, maximumCount));
        } else if (count == 0 && badge->count() > 0) {
            badge->setCount(badge->count() - 1);
        }
    } else {
        badge->setCount(std::min(count, maximumCount));
    }

    // Finds whether this badge is already in the rotation, so it is added once at most and removed
    // when it drops to zero.
    auto it = std::find_if(_activeBadges.begin(), _activeBadges.end(),
                           [&](const auto& active) { return active.get() == badge; });
    if (badge->count() > 0 && it == _activeBadges.end()) {
        // badgeOfType gave a raw pointer; this picks the matching shared_ptr so the rotation
        // shares ownership of the badge.
        const auto& owner = type == DockIconBadge::typeMissedCalls      ? _missedCallBadge
                            : type == DockIconBadge::typeUnreadMessages ? _missedImBadge
                                                                        : _voicemailBadge;
        _activeBadges.push_back(owner);
    } else if (badge->count() == 0 && it != _activeBadges.end()) {
        _activeBadges.erase(it);
    }
}

void DockController::setMode(std::string_view mode) {
    _mode = std::string(mode);
}

platform::Window* DockController::mainWindow() {
    return mainWindowLookup() ? mainWindowLookup()()
                              : platform::Application::sharedApplication().mainWindow();
}

void DockController::applicationAlert() {
    auto& application = platform::Application::sharedApplication();
    platform::Window* mainWindow = DockController::mainWindow();
    // Only an active application with a hidden main window brings it forward; the attention
    // request happens in every case.
    if (application.isActive() && mainWindow && !mainWindow->isVisible()) {
        mainWindow->orderFront(nullptr);
    }
    application.requestUserAttention(platform::RequestUserAttentionType::InformationalRequest);
}

std::shared_ptr<platform::Image> DockController::overlayImage(std::string_view mode) const {
    // Muted is checked first and uses its own image; modes not listed here, such as AM_available,
    // draw no overlay.
    if (mode == AM_onCallMuted) {
        return platform::Image::imageNamed("mute_mic_3");
    }
    OVPresenceStatus status;
    if (mode == AM_offline) {
        status = OVPresenceStatus::statusOffline;
    } else if (mode == AM_away) {
        status = OVPresenceStatus::statusAway;
    } else if (mode == AM_busy) {
        status = OVPresenceStatus::statusBusy;
    } else if (mode == AM_dnd) {
        status = OVPresenceStatus::statusDoNotDisturb;
    } else if (mode == AM_onCall) {
        status = OVPresenceStatus::statusOnThePhone;
    } else {
        return nullptr;
    }
    // Made on the first status overlay and kept; the field is mutable so this const method can
    // fill it.
    if (!_dockIconTransformer) {
        _dockIconTransformer = std::make_shared<PresenceStatusDockIconTransformer>(hub::brand());
    }
    return platform::imageFromValue(
        _dockIconTransformer->transformedValue(platform::Value(static_cast<int>(status))));
}

platform::Rect DockController::overlayRect(platform::Size iconSize) {
    // A 128 x 128 icon gives side 64 and the rect (32, 32, 64, 64), a half-width square in the
    // middle.
    const double side = iconSize.width / 2;
    return platform::Rect(iconSize.width / 4, (iconSize.height - side) / 2, side, side);
}

void DockController::updateIcon() {
    auto& application = platform::Application::sharedApplication();

    // What this tick shows: the mode's overlay and at most one badge.
    const DockIconBadge* drawn = nullptr;
    // The front badge is drawn, then moved to the back, so successive ticks cycle through the
    // active badges.
    if (!_activeBadges.empty()) {
        bool draw = true;
        // While any message is unread the toggle flips each tick and hides whichever badge is at
        // the front on alternate ticks, not only the message badge.
        if (_missedImBadge->count() > 0) {
            // Unread messages make the badge blink: it shows on every other redraw.
            draw = _showBlinkingBadge;
            _showBlinkingBadge = !_showBlinkingBadge;
        }
        if (draw) {
            drawn = _activeBadges.front().get();
        }
        std::rotate(_activeBadges.begin(), _activeBadges.begin() + 1, _activeBadges.end());
    }
    const auto standardIcon = application.dockTile().standardApplicationIcon();
    // The total is 0 when no badge is drawn, so a change in counts alone does not force a redraw
    // of a badge-less icon.
    ShownIcon shown{_mode, drawn, drawn ? DockIconBadge::cumulativeTotalCount() : 0,
                    standardIcon.get()};
    // Nothing blinks or turns and nothing changed: the icon shown is already this one.
    if (_shownIcon && *_shownIcon == shown &&
        application.dockTile().applicationIconImage() == _shownImage) {
        // The image check redraws when the application icon is no longer the one set here, even if
        // nothing else changed.
        return;
    }

    // Draws into a copy so the standard icon stays untouched; lockFocus makes the copy the context
    // drawBadge draws into.
    auto icon = standardIcon->copy();
    const platform::Size size = icon->size();
    icon->lockFocus();
    if (auto overlay = overlayImage(_mode)) {
        overlay->drawInRect(overlayRect(size), platform::Rect(),
                            platform::CompositingOperation::SourceOver, 1.0);
    }
    if (drawn) {
        drawn->drawBadge(size, true);
    }
    icon->unlockFocus();
    // Stored only after a full composition, so the next tick compares against what is actually
    // set.
    _shownIcon = std::move(shown);
    _shownImage = icon;
    application.setApplicationIconImage(std::move(icon));
}
