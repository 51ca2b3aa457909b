/*
 * Keeps a control's value, state and look in a cell it always holds (cell_ is never null) and
 * forwards nearly every accessor to it, marking the view for display after changes. Clicks are
 * tracked with a nested loop that pulls mouse events; when no event comes, the click stays pending
 * and mouseDragged and mouseUp finish it. Text editing borrows the window's field editor: editor_
 * is a weak pointer, and currentEditor counts it only while this control is both its delegate and
 * its superview. While editing, value getters read the editor's text, and textDidEndEditing
 * commits it to the cell, notifies, sends the action and moves the keyboard focus.
 */
#include "platform/kit/Control.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/ActionCell.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <cmath>

namespace platform {

namespace {

// Windows lend their text fields a plain text view; the factory goes in when a window has
// none to give (nobody registered one, or a test cleared it).
TextView* fieldEditorOf(Window& window, Object* client) {
    // The window's own editor is used whenever it is a TextView.
    if (auto* editor = dynamic_cast<TextView*>(window.fieldEditor(true, client)))
        return editor;
    // The factory is installed on Window itself rather than on this window, and the window is then
    // asked again; the result can still be null, which beginEditing treats as a refusal.
    Window::setFieldEditorFactory([] {
        auto editor = std::make_shared<TextView>();
        editor->setFieldEditor(true);
        return std::static_pointer_cast<View>(editor);
    });
    return dynamic_cast<TextView*>(window.fieldEditor(true, client));
}

} // namespace

// With a manual clock the deadline is the current time, so no waiting is asked for. An empty
// result tells trackClick that no event came, and it then leaves the click pending.
std::optional<Event> nextEventForTracking(EventMask mask, RunLoopMode mode,
                                          const std::function<bool()>& giveUp) {
    RunLoop& loop = RunLoop::main();
    // A year is as good as forever for a user holding a mouse button.
    const TimeInterval until = loop.manualClock() ? loop.now() : loop.now() + 365.0 * 86400;
    return WindowServer::shared().nextEventMatchingMask(mask, until, mode, true, giveUp);
}

// A point from another window goes through screen coordinates into this view's window;
// convertPointFromView with nullptr then converts from window base coordinates into the view.
Point pointInView(const Event& event, const View& view) {
    Point base = event.locationInWindow();
    Window* own = view.window();
    Window* from = event.window();
    // An event without a window was handed to the view's window directly.
    if (own && from && from != own)
        base = own->convertScreenToBase(from->convertBaseToScreen(base));
    return view.convertPointFromView(base, nullptr);
}

// Every control starts with an ActionCell, so the forwarding methods below dereference cell_
// without checks.
Control::Control(const Rect& frame) : View(frame) {
    setCell(std::make_shared<ActionCell>());
}

// Each link is cut only if it still points here, so an editor or cell already taken by another
// control keeps its new owner.
Control::~Control() {
    if (auto editor = std::dynamic_pointer_cast<TextView>(editor_.lock()))
        if (editor->delegate() == this)
            editor->setDelegate(nullptr);
    if (cell_ && cell_->controlView() == this)
        cell_->setControlView(nullptr);
}

// A null cell is replaced by a fresh ActionCell to keep cell_ non-null; the old cell loses its
// control view only if that view is this control.
void Control::setCell(std::shared_ptr<Cell> cell) {
    if (cell_ && cell_->controlView() == this)
        cell_->setControlView(nullptr);
    cell_ = std::move(cell);
    if (!cell_)
        cell_ = std::make_shared<ActionCell>();
    cell_->setControlView(this);
    setNeedsDisplay(true);
}

ActionTarget* Control::target() const {
    return cell_->target();
}
void Control::setTarget(ActionTarget* target) {
    cell_->setTarget(target);
}
const std::string& Control::action() const {
    return cell_->action();
}
void Control::setAction(std::string action) {
    cell_->setAction(std::move(action));
}

// An empty action sends nothing and answers false. The strong reference keeps the control alive
// while the action runs, even if the target removes it.
bool Control::sendAction(std::string_view action, ActionTarget* target) {
    if (action.empty())
        return false;
    auto keep = weak_from_this().lock();
    return WindowServer::shared().sendAction(action, target, this);
}

bool Control::isContinuous() const {
    return cell_->isContinuous();
}
void Control::setContinuous(bool flag) {
    cell_->setContinuous(flag);
}

long Control::tag() const {
    return cell_->tag();
}
void Control::setTag(long tag) {
    cell_->setTag(tag);
}

// While editing, the cell's value may lag behind the typing, so the editor's current text is
// answered instead.
Value Control::objectValue() const {
    if (TextView* editor = currentEditor())
        return Value(editor->string());
    return cell_->objectValue();
}

void Control::setObjectValue(Value value) {
    // Editing is aborted first, so the editor's uncommitted text is dropped and cannot later
    // overwrite the new value.
    abortEditing();
    cell_->setObjectValue(std::move(value));
    setNeedsDisplay(true);
}

std::string Control::stringValue() const {
    if (TextView* editor = currentEditor())
        return editor->string();
    return cell_->stringValue();
}

void Control::setStringValue(std::string value) {
    // Setting the value while editing replaces the editor's text, so the two never differ.
    if (TextView* editor = currentEditor()) {
        // The cell gets a copy, because the editor receives the moved string on the next line.
        cell_->setStringValue(value);
        editor->setString(std::move(value));
        return;
    }
    // The text shown already, plain, is not drawn again.
    const bool same = !cell_->hasAttributedValue() && cell_->stringValue() == value;
    cell_->setStringValue(std::move(value));
    if (!same)
        setNeedsDisplay(true);
}

AttributedString Control::attributedStringValue() const {
    // Text from the editor carries no attributes.
    if (TextView* editor = currentEditor())
        return AttributedString(editor->string(), {});
    return cell_->attributedStringValue();
}

void Control::setAttributedStringValue(AttributedString value) {
    abortEditing();
    cell_->setAttributedStringValue(std::move(value));
    setNeedsDisplay(true);
}

bool Control::isEnabled() const {
    return cell_->isEnabled();
}

void Control::setEnabled(bool flag) {
    // Disabling drops any uncommitted text in the editor.
    if (!flag)
        abortEditing();
    const bool changed = cell_->isEnabled() != flag;
    cell_->setEnabled(flag);
    // A field still holding the keyboard through a disabled spell (made first responder while
    // disabled) types in the enabled colours again, not in the grey it began with.
    if (TextView* editor = currentEditor())
        cell_->setUpFieldEditorAttributes(*editor);
    if (changed)
        setNeedsDisplay(true);
}

bool Control::isHighlighted() const {
    return cell_->isHighlighted();
}

void Control::highlight(bool flag) {
    cell_->highlight(flag, bounds(), this);
}

const Font& Control::font() const {
    return cell_->font();
}

void Control::setFont(const Font& font) {
    // A live editor gets the new font, and below the new alignment, so the text being typed
    // matches what the cell will draw.
    cell_->setFont(font);
    if (TextView* editor = currentEditor())
        editor->setFont(font);
}

TextAlignment Control::alignment() const {
    return cell_->alignment();
}

void Control::setAlignment(TextAlignment alignment) {
    cell_->setAlignment(alignment);
    if (TextView* editor = currentEditor())
        editor->setAlignment(alignment);
}

LineBreakMode Control::lineBreakMode() const {
    return cell_->lineBreakMode();
}
void Control::setLineBreakMode(LineBreakMode mode) {
    cell_->setLineBreakMode(mode);
}

bool Control::refusesFirstResponder() const {
    return cell_->refusesFirstResponder();
}
void Control::setRefusesFirstResponder(bool flag) {
    cell_->setRefusesFirstResponder(flag);
}

void Control::drawRect(const Rect& /*dirtyRect*/) {
    cell_->drawWithFrame(bounds(), this);
}

void Control::updateCell(Cell* /*cell*/) {
    setNeedsDisplay(true);
}

void Control::drawCell(Cell* cell) {
    // Only this control's own cell is displayed at once; the whole view is marked for display in
    // every case.
    if (cell == cell_.get())
        displayIfNeeded();
    setNeedsDisplay(true);
}

void Control::setKeyboardFocusRingNeedsDisplayInRect(const Rect& rect) {
    // The rect grows by 3 on each side for the ring drawn outside it; 10x10 at (0,0) becomes 16x16
    // at (-3,-3).
    setNeedsDisplayInRect(rect.insetBy(-3, -3));
}

void Control::sizeToFit() {
    const Size size = cell_->cellSize();
    // Sizes round up to whole points: a cell size of 52.3 by 17.1 gives a frame of 53 by 18.
    setFrameSize({std::ceil(size.width), std::ceil(size.height)});
}

bool Control::mouseDownStartsEditing() const {
    return cell_->isSelectable();
}

Control::Track Control::trackClick(const Event& event) {
    Point last = pointInView(event, *this);
    // A cell that refuses to start tracking ends the click as if released outside, so no state
    // change or action follows.
    if (!cell_->startTrackingAt(last, this))
        return Track::UpOutside;
    for (;;) {
        // Each drag re-highlights by whether the pointer is inside the bounds and, for continuous
        // controls, sends the action while inside; only a mouse up ends the loop.
        auto next = nextEventForTracking(LeftMouseUpMask | LeftMouseDraggedMask);
        if (!next)
            return Track::Pending;
        const Point p = pointInView(*next, *this);
        const bool inside = mouseInRect(p, bounds());
        if (next->type() == EventType::LeftMouseUp) {
            cell_->stopTracking(last, p, this, true);
            return inside ? Track::UpInside : Track::UpOutside;
        }
        cell_->highlight(inside, bounds(), this);
        if (inside && isContinuous())
            sendAction(action(), target());
        cell_->continueTracking(last, p, this);
        last = p;
    }
}

void Control::mouseDown(const Event& event) {
    // The control is kept alive for the whole click, since actions sent during tracking may
    // release it.
    auto keep = weak_from_this().lock();
    if (!isEnabled())
        return;
    // For selectable text, becoming first responder starts editing through becomeFirstResponder,
    // and the click then goes to the editor so it can place the caret.
    if (mouseDownStartsEditing()) {
        if (!currentEditor() && window())
            window()->makeFirstResponder(this);
        if (TextView* editor = currentEditor())
            editor->mouseDown(event);
        return;
    }
    // With ignoresMultiClick_, the second and later clicks of a multi-click are dropped.
    if (ignoresMultiClick_ && event.clickCount() > 1)
        return;
    pendingClick_ = false;
    cell_->highlight(true, bounds(), this);
    if (isContinuous())
        sendAction(action(), target());
    switch (trackClick(event)) {
    case Track::Pending:
        // No event arrived, so mouseDragged and mouseUp finish this click while pendingClick_ is
        // set.
        pendingClick_ = true;
        return;
    case Track::UpInside:
        clickEnded(true);
        return;
    case Track::UpOutside:
        clickEnded(false);
        return;
    }
}

void Control::mouseDragged(const Event& event) {
    if (TextView* editor = currentEditor()) {
        editor->mouseDragged(event);
        return;
    }
    // Drags matter here only while a click is pending from mouseDown.
    if (!pendingClick_)
        return;
    const bool inside = mouseInRect(pointInView(event, *this), bounds());
    cell_->highlight(inside, bounds(), this);
    if (inside && isContinuous())
        sendAction(action(), target());
}

void Control::mouseUp(const Event& event) {
    if (TextView* editor = currentEditor()) {
        editor->mouseUp(event);
        return;
    }
    if (!pendingClick_)
        return;
    pendingClick_ = false;
    auto keep = weak_from_this().lock();
    clickEnded(mouseInRect(pointInView(event, *this), bounds()));
}

// The highlight is always removed; the state advances before the action is sent, so the target
// reads the new state, and neither happens for a release outside.
void Control::clickEnded(bool inside) {
    auto keep = weak_from_this().lock();
    cell_->highlight(false, bounds(), this);
    if (!inside)
        return;
    cell_->setNextState();
    sendAction(action(), target());
}

// The same steps as a click released inside, without tracking, bracketed by a highlight on and
// off.
void Control::performClick(Object* /*sender*/) {
    if (!isEnabled())
        return;
    auto keep = weak_from_this().lock();
    cell_->highlight(true, bounds(), this);
    cell_->setNextState();
    sendAction(action(), target());
    cell_->highlight(false, bounds(), this);
}

TextView* Control::currentEditor() const {
    auto editor = std::dynamic_pointer_cast<TextView>(editor_.lock());
    // editor_ can still point at an editor that another control has since taken or that was
    // removed from this view; then there is no current editor.
    if (!editor || editor->delegate() != this || editor->superview() != this)
        return nullptr;
    return editor.get();
}

bool Control::abortEditing() {
    TextView* editor = currentEditor();
    if (!editor)
        return false;
    // The editor is held alive across endEditing. Its text is not copied into the cell.
    auto keep = editor->weak_from_this().lock();
    cell_->endEditing(*editor);
    editor_.reset();
    return true;
}

void Control::validateEditing() {
    // Commits the typed text to the cell while editing goes on.
    if (TextView* editor = currentEditor())
        cell_->setStringValue(editor->string());
}

bool Control::beginEditing(const Event* event, bool selectAll) {
    Window* window = this->window();
    // Editing needs a window and a selectable cell.
    if (!window || !cell_->isSelectable())
        return false;
    TextView* editor = fieldEditorOf(*window, this);
    if (!editor)
        return false;
    auto keep = editor->weak_from_this().lock();
    // An editor still lent to another control comes back from it first.
    if (auto* other = dynamic_cast<Control*>(editor->delegate()); other && other != this)
        other->abortEditing();
    editor_ = keep;
    // Without an event, or when asked to, the whole value is selected; its length is the string's
    // size in bytes.
    if (selectAll || !event)
        cell_->selectWithFrame(bounds(), this, *editor, this, 0, cell_->stringValue().size());
    else
        cell_->editWithFrame(bounds(), this, *editor, this, event);
    return true;
}

void Control::selectText(Object* /*sender*/) {
    if (TextView* editor = currentEditor()) {
        editor->selectAll(this);
        return;
    }
    if (Window* window = this->window())
        window->makeFirstResponder(this);
}

bool Control::acceptsFirstResponder() const {
    return cell_->acceptsFirstResponder();
}

bool Control::becomeFirstResponder() {
    // The control always accepts; a selectable cell starts editing with all of its text selected.
    if (cell_->isSelectable() && !currentEditor())
        beginEditing(nullptr, true);
    return true;
}

bool Control::acceptsFirstMouse(const Event* /*event*/) {
    return false;
}

TextView* Control::editorFromNotification(const Notification& notification) const {
    return dynamic_cast<TextView*>(notification.object);
}

void Control::postControlNotification(
    std::string_view name, void (ControlTextEditingDelegate::*message)(const Notification&),
    TextView* editor, std::optional<int> movement) {
    // The editor goes into userInfo only while a shared owner still holds it. The delegate hears
    // first, then the default center posts the same notification.
    Value info;
    if (editor)
        if (auto shared = editor->weak_from_this().lock())
            info.setObject(FieldEditorKey, Value(std::static_pointer_cast<Object>(shared)));
    if (movement)
        info.setObject(TextMovementKey, Value(*movement));
    const Notification notification{std::string(name), this, std::move(info)};
    if (delegate_)
        (delegate_->*message)(notification);
    NotificationCenter::defaultCenter().postNotification(notification);
}

bool Control::textShouldBeginEditing(TextView& textView) {
    // Editing starts only for an editable, enabled cell; with no delegate the answer is yes.
    if (!cell_->isEditable() || !cell_->isEnabled())
        return false;
    return !delegate_ || delegate_->controlTextShouldBeginEditing(*this, textView);
}

bool Control::textShouldEndEditing(TextView& textView) {
    return !delegate_ || delegate_->controlTextShouldEndEditing(*this, textView);
}

void Control::textDidBeginEditing(const Notification& notification) {
    postControlNotification(ControlTextDidBeginEditingNotification,
                            &ControlTextEditingDelegate::controlTextDidBeginEditing,
                            editorFromNotification(notification));
}

void Control::textDidChange(const Notification& notification) {
    postControlNotification(ControlTextDidChangeNotification,
                            &ControlTextEditingDelegate::controlTextDidChange,
                            editorFromNotification(notification));
}

void Control::textDidEndEditing(const Notification& notification) {
    auto keep = weak_from_this().lock();
    TextView* editor = editorFromNotification(notification);
    // The movement comes from the editor's notification and is passed on in this control's own
    // notification.
    const int movement = notification.userInfo[TextMovementKey].intValue();
    std::shared_ptr<View> keepEditor = editor ? editor->weak_from_this().lock() : nullptr;
    // The order matters: the text is committed and editing ended before anyone is notified, so
    // delegates and the action read the final value.
    if (editor) {
        cell_->setStringValue(editor->string());
        cell_->endEditing(*editor);
    }
    editor_.reset();
    setNeedsDisplay(true);
    postControlNotification(ControlTextDidEndEditingNotification,
                            &ControlTextEditingDelegate::controlTextDidEndEditing, editor,
                            movement);
    bool sent = false;
    // The action goes out on Return, or on any end of editing when the cell asks for it.
    if (movement == ReturnTextMovement || cell_->sendsActionOnEndEditing())
        sent = sendAction(action(), target());
    Window* window = this->window();
    if (!window)
        return;
    // The window is held alive while focus moves between key views.
    auto keepWindow = window->sharedWindow();
    const auto stayHere = [&] {
        // Nobody took the keyboard (no next key view): editing goes on here.
        Responder* first = window->firstResponder();
        // When focus fell back to the window, or stayed with an editor that no longer has a
        // delegate, this field is selected again.
        if (first == window || (first == editor && editor && !editor->delegate()))
            selectText(this);
    };
    switch (movement) {
    case TabTextMovement:
        window->selectKeyViewFollowingView(this);
        stayHere();
        break;
    case BacktabTextMovement:
        window->selectKeyViewPrecedingView(this);
        stayHere();
        break;
    case ReturnTextMovement:
        stayHere();
        // Return a field took for no action of its own presses the window's default button.
        if (!sent && window->isVisible())
            window->performKeyEquivalent(Event::keyEvent(EventType::KeyDown, "\r", 0, window));
        break;
    default:
        break;
    }
}

bool Control::textViewDoCommandBySelector(TextView& textView, std::string_view selector) {
    // Without a delegate the command is left for the editor to perform.
    return delegate_ && delegate_->controlTextViewDoCommandBySelector(*this, textView, selector);
}

std::string Control::description() const {
    // The description appends the cell's string value in quotes.
    return View::description() + " \"" + cell_->stringValue() + "\"";
}

} // namespace platform
