/*
 * Implements the headless backend: screen geometry from `size_`, counters bumped by the
 * window-server callbacks, PNG snapshots, and synthetic input. Each mouse method sets the recorded
 * pointer location to the screen point of the event's window location before the event is handled.
 * Every input method builds an Event and posts it to WindowServer::shared(), followed by
 * dispatchPendingEvents, so handlers have run by the time the call returns. Key events go to
 * whichever window is key when each event is built. keyCode derives characters from a key code,
 * while key, keyDown and keyUp derive the key code from a character.
 */
#include "platform/screen/HeadlessScreen.h"

#include "platform/graphics/Image.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

namespace platform {

namespace {

// Code point 0 (an unknown key) gives an empty string rather than an encoded NUL.
std::string charactersFor(char32_t c) {
    return c ? utf8FromCodePoint(c) : std::string();
}

// What a key types with Shift held: upper-case letters and the US keyboard's shifted symbols.
char32_t shifted(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    // The two strings pair by position: the character at index pos in `plain` shifts to the one at
    // the same index in `upper`, e.g. '1' at index 0 gives '!'.
    static const std::string_view plain = "1234567890-=[]\\;',./`";
    static const std::string_view upper = "!@#$%^&*()_+{}|:\"<>?~";
    // Only ASCII is looked up, since the narrowing cast to char would otherwise map unrelated code
    // points onto these symbols; anything without an entry comes back unchanged.
    if (c < 0x80)
        if (auto pos = plain.find(static_cast<char>(c)); pos != std::string_view::npos)
            return static_cast<unsigned char>(upper[pos]);
    return c;
}

} // namespace

// Named keys map directly; other codes are found by scanning printable ASCII and then the twelve
// function keys from F1 for a character whose keyCodeForCharacter equals this code.
char32_t characterForKeyCode(unsigned short code) {
    switch (code) {
    case KeyCode::Return:
        return CarriageReturnCharacter;
    case KeyCode::KeypadEnter:
        return EnterCharacter;
    case KeyCode::Tab:
        return TabCharacter;
    case KeyCode::Space:
        return ' ';
    case KeyCode::Delete:
        return DeleteCharacter;
    case KeyCode::Escape:
        return EscapeCharacter;
    case KeyCode::ForwardDelete:
        return DeleteFunctionKey;
    case KeyCode::Home:
        return HomeFunctionKey;
    case KeyCode::End:
        return EndFunctionKey;
    case KeyCode::PageUp:
        return PageUpFunctionKey;
    case KeyCode::PageDown:
        return PageDownFunctionKey;
    case KeyCode::LeftArrow:
        return LeftArrowFunctionKey;
    case KeyCode::RightArrow:
        return RightArrowFunctionKey;
    case KeyCode::DownArrow:
        return DownArrowFunctionKey;
    case KeyCode::UpArrow:
        return UpArrowFunctionKey;
    case KeyCode::Help:
        return HelpFunctionKey;
    default:
        break;
    }
    // Skipping capitals and requiring that Shift changes the character picks a key's unshifted
    // character: 'a' rather than 'A', and '1' rather than '!', since '!' shifts to itself.
    for (char32_t c = 0x20; c < 0x7f; ++c)
        if (keyCodeForCharacter(c) == code && !(c >= 'A' && c <= 'Z') && shifted(c) != c)
            return c;
    // Reached only when no printable character matches, e.g. for function-key codes.
    for (char32_t c = F1FunctionKey; c < F1FunctionKey + 12; ++c)
        if (keyCodeForCharacter(c) == code)
            return c;
    return 0;
}

HeadlessScreen& HeadlessScreen::install() {
    // The reference is taken before the unique_ptr is moved into setScreenBackend, which takes
    // ownership.
    auto screen = std::make_unique<HeadlessScreen>();
    HeadlessScreen& ref = *screen;
    setScreenBackend(std::move(screen));
    return ref;
}

std::vector<ScreenDescription> HeadlessScreen::screens() const {
    // A single screen at scale 1.0; the visible frame loses kMenuBarHeight from the height of
    // whatever size was set, not only the default one.
    return {{Rect(0, 0, size_.width, size_.height),
             Rect(0, 0, size_.width, size_.height - kMenuBarHeight), 1.0}};
}

void HeadlessScreen::setScreenSize(Size size) {
    size_ = size;
    // Runs after `size_` is stored, so anything it triggers that calls screens() sees the new
    // size.
    screensChanged();
}

void HeadlessScreen::windowOrderedIn(Window& /*window*/) {
    ++orderedIn_;
}

void HeadlessScreen::windowOrderedOut(Window& /*window*/) {
    ++orderedOut_;
}

void HeadlessScreen::windowDidDisplay(Window& window, const Rect& dirtyRect) {
    ++displayed_;
    // A display counts as whole when its dirty rect has the size of the window's frame; only sizes
    // are compared, not origins.
    if (dirtyRect.size == window.frame().size)
        ++displayedWhole_;
}

std::shared_ptr<Image> HeadlessScreen::snapshotWindow(Window& window) {
    return window.snapshot();
}

bool HeadlessScreen::writeWindowPNG(Window& window, const std::filesystem::path& path) {
    auto image = window.snapshot();
    // False when the window gives no image or the PNG write fails.
    return image && image->writePNG(path);
}

bool HeadlessScreen::writeScreenPNG(const std::filesystem::path& path) {
    auto image = snapshotScreen();
    return image && image->writePNG(path);
}

// Events already queued are dispatched first, since postEvent appends this one at the end, and all
// of them pass the window server's modal and sheet checks.
void HeadlessScreen::inject(const Event& event) {
    WindowServer::shared().postEvent(event);
    WindowServer::shared().dispatchPendingEvents();
}

void HeadlessScreen::mouse(EventType type, Window& window, Point location, EventModifierFlags flags,
                           long clickCount) {
    // The pointer location is set before the event is handled, so mouseLocation() agrees with the
    // event during dispatch.
    setMouseLocation(window.convertBaseToScreen(location));
    inject(Event::mouseEvent(type, location, flags, &window, clickCount));
}

void HeadlessScreen::click(Window& window, Point location, EventModifierFlags flags,
                           long clickCount) {
    // Both halves are queued before either is handled, so a control that tracks the mouse
    // in its own loop finds the up waiting, as it would with a real click.
    setMouseLocation(window.convertBaseToScreen(location));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseDown, location, flags, &window, clickCount));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseUp, location, flags, &window, clickCount));
    WindowServer::shared().dispatchPendingEvents();
}

void HeadlessScreen::doubleClick(Window& window, Point location, EventModifierFlags flags) {
    // Two complete clicks, the second carrying click count 2, as handlers that test clickCount
    // expect.
    click(window, location, flags, 1);
    click(window, location, flags, 2);
}

void HeadlessScreen::rightClick(Window& window, Point location, EventModifierFlags flags) {
    // Same down-then-up queueing as click, with the click count fixed at 1.
    setMouseLocation(window.convertBaseToScreen(location));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::RightMouseDown, location, flags, &window, 1));
    WindowServer::shared().postEvent(
        Event::mouseEvent(EventType::RightMouseUp, location, flags, &window, 1));
    WindowServer::shared().dispatchPendingEvents();
}

void HeadlessScreen::mouseDown(Window& window, Point location, EventModifierFlags flags,
                               long clickCount) {
    mouse(EventType::LeftMouseDown, window, location, flags, clickCount);
}

void HeadlessScreen::mouseUp(Window& window, Point location, EventModifierFlags flags,
                             long clickCount) {
    mouse(EventType::LeftMouseUp, window, location, flags, clickCount);
}

void HeadlessScreen::mouseDragged(Window& window, Point location, EventModifierFlags flags) {
    mouse(EventType::LeftMouseDragged, window, location, flags, 1);
}

void HeadlessScreen::drag(Window& window, Point from, Point to, int steps,
                          EventModifierFlags flags) {
    // Zero or negative step counts become a single drag event, which lands at `to`.
    steps = std::max(1, steps);
    auto w = window.sharedWindow();
    mouseDown(window, from, flags);
    for (int i = 1; i <= steps; ++i) {
        // t runs from 1/steps up to 1, so no drag is sent at `from` and the last one is exactly at
        // `to`; e.g. steps 4 from (0,0) to (8,4) drags to (2,1), (4,2), (6,3), (8,4).
        const double t = static_cast<double>(i) / steps;
        mouseDragged(window, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, flags);
    }
    mouseUp(window, to, flags);
}

void HeadlessScreen::moveMouse(Point screenPoint, EventModifierFlags flags) {
    setMouseLocation(screenPoint);
    // With no window under the point, the event carries no window and its location stays in screen
    // coordinates.
    Window* window = WindowServer::shared().windowAtPoint(screenPoint);
    const Point location = window ? window->convertScreenToBase(screenPoint) : screenPoint;
    inject(Event::mouseEvent(EventType::MouseMoved, location, flags, window, 0));
}

void HeadlessScreen::moveMouse(Window& window, Point location, EventModifierFlags flags) {
    mouse(EventType::MouseMoved, window, location, flags, 0);
}

void HeadlessScreen::scroll(Window& window, Point location, double deltaX, double deltaY) {
    setMouseLocation(window.convertBaseToScreen(location));
    inject(Event::scrollWheelEvent(location, deltaX, deltaY, 0, &window));
}

void HeadlessScreen::typeText(std::string_view utf8, EventModifierFlags flags) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t c = firstCodePoint(utf8.substr(i));
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The byte count comes from the UTF-8 lead byte: below 0x80 one byte, 110xxxxx two,
        // 1110xxxx three, else four; e.g. "é" (lead 0xC3) advances by 2.
        i += lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
        // Each code point goes through key, so ASCII capitals get Shift added in keyDown and
        // keyUp.
        key(c, flags);
    }
}

void HeadlessScreen::key(char32_t character, EventModifierFlags flags) {
    keyDown(character, flags);
    keyUp(character, flags);
}

void HeadlessScreen::keyCode(unsigned short code, EventModifierFlags flags) {
    // `plain` is the key's unshifted character and `typed` the one Shift gives when ShiftKeyMask
    // is in flags; an unknown code gives empty strings for both.
    const char32_t c = characterForKeyCode(code);
    const std::string plain = charactersFor(c);
    const std::string typed = charactersFor((flags & ShiftKeyMask) ? shifted(c) : c);
    // Read once, so the down and the up go to the same window even if handling the down changes
    // which window is key.
    Window* window = WindowServer::shared().keyWindow();
    inject(Event::keyEvent(EventType::KeyDown, typed, flags, window, code, plain));
    inject(Event::keyEvent(EventType::KeyUp, typed, flags, window, code, plain));
}

// Characters ignoring modifiers are what the key gives without Shift (letters in lower case),
// the way key handlers compare them; the characters carry Shift's effect.
void HeadlessScreen::keyDown(char32_t character, EventModifierFlags flags, bool isARepeat) {
    Window* window = WindowServer::shared().keyWindow();
    // Only ASCII capitals imply Shift; other characters keep the flags as given, so e.g. '!'
    // arrives without ShiftKeyMask.
    const bool upper = character >= 'A' && character <= 'Z';
    if (upper)
        flags |= ShiftKeyMask;
    const char32_t plain = upper ? character - 'A' + 'a' : character;
    // The key code is looked up from the character as given, 0 when keyCodeForCharacter has none.
    inject(Event::keyEvent(EventType::KeyDown, charactersFor(character), flags, window,
                           keyCodeForCharacter(character).value_or(0), charactersFor(plain),
                           isARepeat));
}

// Mirrors keyDown, without the repeat flag.
void HeadlessScreen::keyUp(char32_t character, EventModifierFlags flags) {
    Window* window = WindowServer::shared().keyWindow();
    const bool upper = character >= 'A' && character <= 'Z';
    if (upper)
        flags |= ShiftKeyMask;
    const char32_t plain = upper ? character - 'A' + 'a' : character;
    inject(Event::keyEvent(EventType::KeyUp, charactersFor(character), flags, window,
                           keyCodeForCharacter(character).value_or(0), charactersFor(plain)));
}

void HeadlessScreen::flagsChanged(EventModifierFlags flags) {
    Window* window = WindowServer::shared().keyWindow();
    // Carries no characters and the main run loop's current time; window number 0 when no window
    // is key.
    inject(Event::keyEventWithType(EventType::FlagsChanged, {}, flags, RunLoop::main().now(),
                                   window ? window->windowNumber() : 0, "", "", false, 0));
}

} // namespace platform
