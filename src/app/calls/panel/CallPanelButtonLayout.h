#pragma once

#include "app/calls/panel/CallPanelOutlets.h"
#include "widgets/QXConstraintLayoutManager.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Where a call panel's buttons stand: the two rows at the panel's foot (the call buttons and
// the number entry, one shown at a time), one chain of constraints placing each button, and the
// number entry's field fitted to the room its buttons leave.
class CallPanelButtonLayout {
public:
    // `panelResized` runs after the panel's height changed with the rows.
    CallPanelButtonLayout(ConversationViewOutlets& outlets, std::function<void()> panelResized)
        : _o(outlets), _panelResized(std::move(panelResized)) {}

    // Both rows sit at the panel's foot; the buttons built in the holder row join the call row.
    void placeRows();
    // The constraints of every button, once.
    void constrain();
    // The first state: the number entry hidden, every call button hidden and enabled, the
    // inert hold-row buttons disabled.
    void hideAll();
    // Shows the number entry (holding `entered`, focused) in place of the call buttons, or the
    // call buttons again; the panel grows or shrinks by the difference of the rows.
    void showNumberEntry(bool show, const std::string& entered);
    bool numberEntryShown() const { return _numberEntryShown; }
    // Places the shown buttons and fits the number entry among them.
    void layout();
    // Shows again what the call row hid for want of room, so that the buttons show what the
    // call's state gave them until the next layout.
    void showWhatGaveWay();

private:
    // The buttons of the call row (and the number entry's), each placed and reset alike.
    std::array<std::shared_ptr<platform::View>, 22> callButtons() const;
    // The in-call number entry takes the row's room left of its shown button and Cancel.
    void fitNumberEntryField();
    // The buttons placed from the left keep clear of those placed from the right.
    void fitCallRow();
    // Shortens the left buttons towards their titles' widths as far as the row needs; answers
    // by how much they still reach into the right ones (0 or less: clear of them).
    double shortenCallRow();

    ConversationViewOutlets& _o;
    std::function<void()> _panelResized;
    QXViewConstraintLayoutManager _layout;
    bool _numberEntryShown = true;
    // The call row's buttons' widths as built, which a narrow row shortens from.
    std::unordered_map<const platform::View*, double> _builtWidths;
    // The call row's controls hidden because the row had no room for them.
    std::vector<platform::View*> _gaveWay;
};
