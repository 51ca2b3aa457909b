/*
 * Keeps a Button's look and state in its cell and passes each accessor through to it. Settings
 * that only a ButtonCell has are read from a shared default ButtonCell when the cell is of another
 * class, and writes to them are dropped, though the button still redraws. A press or Space on a
 * button with a menu and no action drops the menu instead of clicking. The tracking area in
 * borderArea_ exists only while the cell shows its border on hover. It is rebuilt when the cell,
 * that flag or the window changes, and only that area's enter and exit events reach the cell.
 */
#include "platform/kit/Button.h"

#include "platform/kit/ButtonCell.h"
#include "platform/kit/Menu.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"

namespace platform {

namespace {

// A stand-in cell for reading a button whose cell is not a button cell.
const ButtonCell& plainButtonCell() {
    // One read-only, default-built ButtonCell, shared by every button whose cell is of another
    // class. It is only ever read, through READ.
    static const ButtonCell cell;
    return cell;
}

} // namespace

// Going through setCell also runs updateTrackingAreas, so a hover tracking area is in place from
// the start when the new cell asks for one.
Button::Button(const Rect& frame) : Control(frame) {
    setCell(std::make_shared<ButtonCell>());
}

// The target is stored, not owned. The title, target and action are set in turn on a fresh button.
std::shared_ptr<Button> Button::buttonWithTitle(std::string title, ActionTarget* target,
                                                std::string action, const Rect& frame) {
    auto button = make<Button>(frame);
    button->setTitle(std::move(title));
    button->setTarget(target);
    button->setAction(std::move(action));
    return button;
}

// Null when the cell is not a ButtonCell. READ and WRITE, and each accessor below, choose their
// path on this.
ButtonCell* Button::buttonCell() const {
    return dynamic_cast<ButtonCell*>(cell());
}

// The tracking area follows the cell, so it is rebuilt after the swap from the new cell's
// hover-border flag.
void Button::setCell(std::shared_ptr<Cell> cell) {
    Control::setCell(std::move(cell));
    updateTrackingAreas();
}

#define READ(expr) (buttonCell() ? buttonCell()->expr : plainButtonCell().expr)
// Forwards the setter only to a ButtonCell; any other cell ignores it. The button is marked for
// redraw either way.
#define WRITE(expr)                                                                                \
    do {                                                                                           \
        if (ButtonCell* c = buttonCell())                                                          \
            c->expr;                                                                               \
        setNeedsDisplay(true);                                                                     \
    } while (false)

std::string Button::title() const {
    // Falls back to the plain Cell title, so the title works for any cell class.
    return buttonCell() ? buttonCell()->title() : cell()->title();
}

void Button::setTitle(std::string title) {
    // The same title again draws nothing (a cell that drops an attributed title for it redraws
    // its control itself).
    const std::string before = cell()->title();
    cell()->setTitle(std::move(title));
    // Compares what the cell holds afterwards, not the argument, so the redraw follows a real
    // change.
    if (cell()->title() != before)
        setNeedsDisplay(true);
}

AttributedString Button::attributedTitle() const {
    return buttonCell() ? buttonCell()->attributedTitle() : cell()->attributedStringValue();
}

void Button::setAttributedTitle(AttributedString title) {
    // A non-button cell keeps the attributed title as its attributed string value.
    if (ButtonCell* c = buttonCell())
        c->setAttributedTitle(std::move(title));
    else
        cell()->setAttributedStringValue(std::move(title));
    setNeedsDisplay(true);
}

std::string Button::alternateTitle() const {
    return READ(alternateTitle());
}
void Button::setAlternateTitle(std::string title) {
    WRITE(setAlternateTitle(std::move(title)));
}
AttributedString Button::attributedAlternateTitle() const {
    return READ(attributedAlternateTitle());
}
void Button::setAttributedAlternateTitle(AttributedString title) {
    WRITE(setAttributedAlternateTitle(std::move(title)));
}

std::shared_ptr<Image> Button::image() const {
    return cell()->image();
}

void Button::setImage(std::shared_ptr<Image> image) {
    // The same image pointer returns before any change or redraw.
    if (image == cell()->image())
        return;
    const bool had = cell()->image() != nullptr;
    cell()->setImage(std::move(image));
    // The position is chosen only when a first image arrives on a ButtonCell that shows none. A
    // title of "Save" gives ImageLeft and an empty title gives ImageOnly. Replacing one image with
    // another keeps the position.
    if (ButtonCell* c = buttonCell();
        c && !had && c->image() && c->imagePosition() == CellImagePosition::NoImage)
        c->setImagePosition(c->title().empty() ? CellImagePosition::ImageOnly
                                               : CellImagePosition::ImageLeft);
    setNeedsDisplay(true);
}

std::shared_ptr<Image> Button::alternateImage() const {
    return READ(alternateImage());
}
void Button::setAlternateImage(std::shared_ptr<Image> image) {
    WRITE(setAlternateImage(std::move(image)));
}
CellImagePosition Button::imagePosition() const {
    return READ(imagePosition());
}
void Button::setImagePosition(CellImagePosition position) {
    WRITE(setImagePosition(position));
}
ImageScaling Button::imageScaling() const {
    return READ(imageScaling());
}
void Button::setImageScaling(ImageScaling scaling) {
    WRITE(setImageScaling(scaling));
}
void Button::setButtonType(int type) {
    WRITE(setButtonType(type));
}
BezelStyle Button::bezelStyle() const {
    return READ(bezelStyle());
}
void Button::setBezelStyle(BezelStyle style) {
    WRITE(setBezelStyle(style));
}
bool Button::isBordered() const {
    return cell()->isBordered();
}

// Works on any cell class, so it redraws without the WRITE path.
void Button::setBordered(bool flag) {
    cell()->setBordered(flag);
    setNeedsDisplay(true);
}

bool Button::isTransparent() const {
    return READ(isTransparent());
}
void Button::setTransparent(bool flag) {
    WRITE(setTransparent(flag));
}
bool Button::showsBorderOnlyWhileMouseInside() const {
    return READ(showsBorderOnlyWhileMouseInside());
}

void Button::setShowsBorderOnlyWhileMouseInside(bool flag) {
    WRITE(setShowsBorderOnlyWhileMouseInside(flag));
    // Creates or removes the hover tracking area to match the new flag.
    updateTrackingAreas();
}

CellStateValue Button::state() const {
    return cell()->state();
}

void Button::setState(CellStateValue state) {
    // The cell may store a different value than asked for, so a redraw follows only when the
    // stored state really changed.
    const CellStateValue before = cell()->state();
    cell()->setState(state);
    if (cell()->state() != before)
        setNeedsDisplay(true);
}

void Button::setNextState() {
    cell()->setNextState();
    setNeedsDisplay(true);
}

bool Button::allowsMixedState() const {
    return cell()->allowsMixedState();
}
void Button::setAllowsMixedState(bool flag) {
    // Changes no drawing, so no redraw is asked for.
    cell()->setAllowsMixedState(flag);
}
std::string Button::keyEquivalent() const {
    return cell()->keyEquivalent();
}
void Button::setKeyEquivalent(std::string key) {
    WRITE(setKeyEquivalent(std::move(key)));
}
unsigned Button::keyEquivalentModifierMask() const {
    return READ(keyEquivalentModifierMask());
}
void Button::setKeyEquivalentModifierMask(unsigned mask) {
    WRITE(setKeyEquivalentModifierMask(mask));
}

#undef READ
#undef WRITE

void Button::mouseDown(const Event& event) {
    // A menu button skips the Control's click tracking altogether.
    if (!dropsMenu()) {
        Control::mouseDown(event);
        return;
    }
    dropMenu();
}

bool Button::dropsMenu() const {
    // A menu, an empty action, enabled, and no sheet attached to the window; a button outside any
    // window passes the sheet test.
    return menu() && action().empty() && isEnabled() && !(window() && window()->attachedSheet());
}

void Button::dropMenu() {
    // The strong reference keeps the button alive until highlight(false) runs after the menu
    // closes. No item is passed for positioning, and the point is the bounds' bottom-left corner:
    // maxY when flipped, minY otherwise.
    const std::shared_ptr<Menu> dropped = menu();
    auto keep = weak_from_this().lock();
    highlight(true);
    const Rect b = bounds();
    dropped->popUpMenuPositioningItem(nullptr, {b.minX(), isFlipped() ? b.maxY() : b.minY()},
                                      this);
    highlight(false);
}

bool Button::performKeyEquivalent(const Event& event) {
    // A hidden or disabled button consumes nothing, leaving the key to other views.
    if (isHiddenOrHasHiddenAncestor() || !isEnabled())
        return false;
    if (keyEquivalentMatchesEvent(keyEquivalent(), keyEquivalentModifierMask(), event)) {
        performClick(this);
        return true;
    }
    return Control::performKeyEquivalent(event);
}

bool Button::canBecomeKeyView() const {
    // Needs a window, enabled, accepting first responder, shown, and some visible area.
    return window() && isEnabled() && !refusesFirstResponder() && !isHiddenOrHasHiddenAncestor() &&
           !visibleRect().isEmpty();
}

void Button::keyDown(const Event& event) {
    // Only Command, Control and Alternate count, so Shift or Caps Lock with Space still presses
    // the button.
    const unsigned modifiers =
        event.modifierFlags() & (CommandKeyMask | ControlKeyMask | AlternateKeyMask);
    if (!modifiers && event.charactersIgnoringModifiers() == " " && isEnabled()) {
        // A menu button drops its menu, as a press of the mouse does.
        if (dropsMenu())
            dropMenu();
        else
            performClick(this);
        return;
    }
    Control::keyDown(event);
}

void Button::updateTrackingAreas() {
    // The area is made anew whenever the button or its window's views are laid out again. One
    // made while the pointer is over the button starts inside, so that the button still hears
    // the pointer leave (a hover look would stay on otherwise); a button that left its window
    // has the pointer leave at once.
    const auto* buttonCell = dynamic_cast<const ButtonCell*>(cell());
    // The pointer counts as inside only if an old area existed and the cell still records the
    // pointer inside.
    const bool inside = borderArea_ && buttonCell && buttonCell->isMouseInside();
    if (borderArea_) {
        removeTrackingArea(borderArea_.get());
        borderArea_.reset();
    }
    // Without a window, or with the hover border turned off, no area can report the exit later, so
    // a made-up exit event clears the cell's hover state now.
    if (inside && (!window() || !showsBorderOnlyWhileMouseInside())) {
        cell()->mouseExited(Event::enterExitEventWithType(EventType::MouseExited, {}, 0, 0, 0, 0,
                                                          nullptr));
        setNeedsDisplay(true);
    }
    // Without the hover border there is nothing to track.
    if (!showsBorderOnlyWhileMouseInside())
        return;
    borderArea_ = std::make_shared<TrackingArea>(
        bounds(),
        TrackingMouseEnteredAndExited | TrackingActiveAlways | TrackingInVisibleRect |
            TrackingEnabledDuringMouseDrag | (inside && window() ? TrackingAssumeInside : 0),
        this);
    // Assume-inside is set only for a button in a window, matching the case where no exit was sent
    // above.
    addTrackingArea(borderArea_);
}

void Button::viewDidMoveToWindow() {
    // A new window, or none, changes whether the area can exist.
    updateTrackingAreas();
}

void Button::mouseEntered(const Event& event) {
    // Only events from the hover area go to the cell; other tracking areas reach Control as usual.
    if (event.trackingArea() && event.trackingArea() == borderArea_.get()) {
        cell()->mouseEntered(event);
        setNeedsDisplay(true);
        return;
    }
    Control::mouseEntered(event);
}

void Button::mouseExited(const Event& event) {
    if (event.trackingArea() && event.trackingArea() == borderArea_.get()) {
        cell()->mouseExited(event);
        setNeedsDisplay(true);
        return;
    }
    Control::mouseExited(event);
}

} // namespace platform
