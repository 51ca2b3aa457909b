#include "app/calls/panel/CallPanelButtonLayout.h"

#include "app/calls/ConversationView.h"
#include "platform/kit/Button.h"
#include "platform/kit/Cell.h"
#include "platform/kit/Window.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXImageButtonCell.h"
#include "widgets/QXSearchField.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

using ViewPtr = std::shared_ptr<platform::View>;

void CallPanelButtonLayout::placeRows() {
    for (const auto& row : {_o.numberEntryView, _o.buttonsView}) {
        if (!row)
            continue;
        auto frame = row->frame();
        frame.origin.y = _o.conversationView->frame().origin.y;
        row->setFrame(frame);
    }
    if (_o.buttonsPlaceholderView && _o.buttonsView) {
        const auto subviews = _o.buttonsPlaceholderView->subviews();
        for (const auto& view : subviews) {
            view->removeFromSuperview();
            _o.buttonsView->addSubview(view);
        }
    }
}

void CallPanelButtonLayout::constrain() {
    using C = QXViewConstraint;
    auto add = [&](const ViewPtr& view, C::Attribute attr, const ViewPtr& source,
                   C::Attribute sourceAttr, double offset) {
        if (!view || !source)
            return;
        _layout.addConstraint(C(attr, source, sourceAttr, offset), view);
        // Buttons placed from the right edge stay at it when the window's width changes.
        if (attr == C::MaxX)
            view->setAutoresizingMask(platform::ViewMinXMargin);
    };
    auto containerOf = [&](const ViewPtr& view) {
        auto* parent = view ? view->superview() : nullptr;
        if (parent == _o.buttonsView.get())
            return _o.buttonsView;
        if (parent == _o.numberEntryView.get())
            return _o.numberEntryView;
        return ViewPtr();
    };
    // The rows span the panel: their buttons keep clear of its rounded border.
    constexpr double inset = 8;
    auto top = [&](const ViewPtr& view, double offset = 6) {
        if (auto container = containerOf(view))
            add(view, C::MinY, container, C::MinY, offset);
    };
    auto fromMin = [&](const ViewPtr& view) {
        if (auto container = containerOf(view))
            add(view, C::MinX, container, C::MinX, inset);
    };
    auto fromMax = [&](const ViewPtr& view, double offset) {
        if (auto container = containerOf(view))
            add(view, C::MaxX, container, C::MaxX, offset - inset);
    };
    // One chain for the call row and the hold row: each hold-row button follows the call
    // button it stands in for, so whichever of the two shows takes the same place.
    fromMin(_o.muteMic);
    add(_o.mute, C::MinX, _o.muteMic, C::MaxX, 3);
    add(_o.hold, C::MinX, _o.mute, C::MaxX, 3);
    add(_o.resume, C::MinX, _o.hold, C::MaxX, 3);
    add(_o.transfer, C::MinX, _o.resume, C::MaxX, 3);
    add(_o.quickTransfer, C::MinX, _o.transfer, C::MaxX, 1);
    add(_o.transferInert, C::MinX, _o.quickTransfer, C::MaxX, 3);
    // Start and Stop Video, and the hold row's Video standing in for them, follow one another:
    // whichever shows takes the place after Transfer, and none lies over another.
    add(_o.startVideo, C::MinX, _o.transferInert, C::MaxX, 3);
    add(_o.stopVideo, C::MinX, _o.startVideo, C::MaxX, 3);
    add(_o.video, C::MinX, _o.stopVideo, C::MaxX, 3);
    fromMin(_o.answerVideo);
    add(_o.answerAudio, C::MinX, _o.answerVideo, C::MaxX, 3);
    add(_o.answer, C::MinX, _o.answerAudio, C::MaxX, 3);
    add(_o.callForward, C::MinX, _o.answer, C::MaxX, 3);
    // One chain from the right edge through whichever of them show: Decline (ringing), End,
    // "...", IM and "+". A hidden one gives its place to the next, so none lies over another.
    fromMax(_o.decline, 0);
    add(_o.close, C::MaxX, _o.decline, C::MinX, -3);
    add(_o.actionMenuButton, C::MaxX, _o.close, C::MinX, -3);
    add(_o.im, C::MaxX, _o.actionMenuButton, C::MinX, -3);
    add(_o.addContact, C::MaxX, _o.im, C::MinX, -3);
    fromMin(_o.numberEntryTextField);
    fromMax(_o.cancel, 0);
    add(_o.transferNow, C::MinX, _o.numberEntryTextField, C::MaxX, 8);
    add(_o.add, C::MinX, _o.numberEntryTextField, C::MaxX, 5);
    add(_o.forwardNow, C::MinX, _o.numberEntryTextField, C::MaxX, 5);
    for (const auto& view : callButtons())
        top(view);
    top(_o.numberEntryTextField);
    top(_o.cancel, 9);
}

std::array<ViewPtr, 22> CallPanelButtonLayout::callButtons() const {
    return {_o.muteMic,     _o.hold,        _o.transfer,      _o.quickTransfer,
            _o.startVideo,  _o.stopVideo,   _o.close,         _o.actionMenuButton,
            _o.mute,        _o.resume,      _o.transferInert, _o.video,
            _o.answerVideo, _o.answerAudio, _o.answer,        _o.callForward,
            _o.decline,     _o.im,          _o.addContact,    _o.transferNow,
            _o.add,         _o.forwardNow};
}

void CallPanelButtonLayout::hideAll() {
    _gaveWay.clear();
    if (_o.numberEntryView)
        _o.numberEntryView->setHidden(true);
    _numberEntryShown = false;
    for (const auto& b : callButtons())
        if (b) {
            b->setHidden(true);
            if (auto* control = dynamic_cast<platform::Control*>(b.get()))
                control->setEnabled(true);
        }
    for (const auto& b : {_o.mute, _o.transferInert, _o.video, _o.forwardOnHold, _o.videoOnHold})
        if (b)
            b->setEnabled(false);
    if (_o.muteOnHold)
        _o.muteOnHold->setEnabled(false);
}

void CallPanelButtonLayout::showNumberEntry(bool show, const std::string& entered) {
    if (!_o.numberEntryView || !_o.buttonsView || !_o.conversationView)
        return;
    auto& panel = *_o.conversationView;
    auto frame = panel.frame();
    const double entryHeight = _o.numberEntryView->frame().height();
    const double buttonsHeight = _o.buttonsView->frame().height();
    if (!show && _numberEntryShown) {
        frame.size.height = frame.height() - entryHeight + buttonsHeight;
        panel.setFrameSize(frame.size);
        _o.numberEntryView->setHidden(true);
        _o.buttonsView->setHidden(false);
        _numberEntryShown = false;
    } else if (show && !_numberEntryShown) {
        frame.size.height = frame.height() + entryHeight - buttonsHeight;
        panel.setFrameSize(frame.size);
        _o.numberEntryView->setHidden(false);
        _o.buttonsView->setHidden(true);
        _numberEntryShown = true;
        if (_o.numberEntryTextField) {
            _o.numberEntryTextField->setStringValue(entered);
            if (auto* window = panel.window())
                window->makeFirstResponder(_o.numberEntryTextField.get());
        }
    } else if (!show) {
        _o.numberEntryView->setHidden(true);
        _o.buttonsView->setHidden(false);
    }
    if (_panelResized)
        _panelResized();
}

void CallPanelButtonLayout::layout() {
    _layout.layout();
    fitCallRow();
    fitNumberEntryField();
}

void CallPanelButtonLayout::showWhatGaveWay() {
    for (platform::View* view : std::exchange(_gaveWay, {}))
        view->setHidden(false);
}

// Where the buttons from the left (Mute, Hold, Transfer, Start or Stop Video; Answer and
// Forward) would run into those from the right (Decline, End, "...", IM), the left ones give up
// part of their margins, each in proportion to what it has to spare and never below its title's
// width. Where that is not room enough, controls that act the least give way, one at a time,
// until the row holds the rest: the hold row's inert Video, Transfer and Mute, then the
// quick-transfer arrow (Transfer does as much through its number entry), and last a Transfer
// greyed while the call is held. In a row with room they show again with their
// built widths.
void CallPanelButtonLayout::fitCallRow() {
    if (!_o.buttonsView || _o.buttonsView->isHidden())
        return;
    showWhatGaveWay();
    const auto greyed = [](const ViewPtr& view) {
        auto* control = dynamic_cast<platform::Control*>(view.get());
        return control && !control->isEnabled();
    };
    for (const auto& view : {_o.video, _o.transferInert, _o.mute, _o.quickTransfer, _o.transfer}) {
        if (shortenCallRow() <= 0)
            return;
        if (view && !view->isHidden() && (view != _o.transfer || greyed(view))) {
            view->setHidden(true);
            _gaveWay.push_back(view.get());
        }
    }
    shortenCallRow();
}

double CallPanelButtonLayout::shortenCallRow() {
    const auto shown = [this](const ViewPtr& view) {
        return view && !view->isHidden() && view->superview() == _o.buttonsView.get();
    };
    std::vector<platform::Control*> left;
    for (const auto& view : std::initializer_list<ViewPtr>{
             _o.muteMic, _o.mute, _o.hold, _o.resume, _o.transfer, _o.quickTransfer,
             _o.transferInert, _o.startVideo, _o.stopVideo, _o.video, _o.answerVideo,
             _o.answerAudio, _o.answer, _o.callForward})
        if (auto* control = dynamic_cast<platform::Control*>(view.get()); control && shown(view))
            left.push_back(control);
    double right = _o.buttonsView->bounds().maxX();
    for (const auto& view : std::initializer_list<ViewPtr>{_o.decline, _o.close,
                                                            _o.actionMenuButton, _o.im,
                                                            _o.addContact})
        if (shown(view))
            right = std::min(right, view->frame().minX() - 3);
    if (left.empty())
        return 0;

    // Placed afresh from the built widths: a control that gave way or came back moves the rest.
    for (platform::Control* control : left) {
        const auto built = _builtWidths.try_emplace(control, control->frame().width()).first;
        if (control->frame().width() != built->second)
            control->setFrameSize({built->second, control->frame().height()});
    }
    _layout.layout();
    const auto reach = [&left] {
        double most = 0;
        for (const platform::Control* control : left)
            most = std::max(most, control->frame().maxX());
        return most;
    };
    const double overflow = reach() - right;
    if (overflow <= 0)
        return overflow;
    std::vector<double> spare;
    double spareTotal = 0;
    // The least width shows the title on one line inside the button's margins.
    const auto leastWidth = [](platform::Control& control) {
        auto* button = dynamic_cast<QXImageButton*>(&control);
        if (!button || !button->imageCell())
            return control.cell() ? control.cell()->cellSize().width : control.frame().width();
        const auto& m = button->imageCell()->margins();
        return std::ceil(button->attributedTitle().size().width) + m.left + m.right + 2;
    };
    for (platform::Control* control : left) {
        const double least = leastWidth(*control);
        spare.push_back(std::max(0.0, control->frame().width() - least));
        spareTotal += spare.back();
    }
    if (spareTotal <= 0)
        return overflow;
    const double share = std::min(1.0, overflow / spareTotal);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const platform::Rect frame = left[i]->frame();
        left[i]->setFrameSize({std::floor(frame.width() - spare[i] * share), frame.height()});
    }
    _layout.layout();
    return reach() - right;
}

// Neither the shown button nor Cancel covers the field, and the field shows as much of its
// text as the row allows.
void CallPanelButtonLayout::fitNumberEntryField() {
    if (!_o.numberEntryTextField || !_o.numberEntryView || _o.numberEntryView->isHidden())
        return;
    auto& field = *_o.numberEntryTextField;
    double right = _o.numberEntryView->bounds().maxX() - 8;
    if (_o.cancel && !_o.cancel->isHidden())
        right = _o.cancel->frame().minX() - 8;
    double buttons = 0;
    for (const auto& [button, gap] :
         {std::pair{ViewPtr(_o.transferNow), 8.0}, std::pair{ViewPtr(_o.add), 5.0},
          std::pair{ViewPtr(_o.forwardNow), 5.0}})
        if (button && !button->isHidden())
            buttons = std::max(buttons, button->frame().width() + gap);
    const double width = std::max(80.0, right - buttons - field.frame().minX());
    if (width == field.frame().width())
        return;
    field.setFrameSize({width, field.frame().height()});
    _layout.layout();
}
