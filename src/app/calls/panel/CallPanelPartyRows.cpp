/*
 * Keeps the call panel's participant rows and the related-call strip as child controllers whose
 * views sit inside the conversation view, and resizes the panel around them. partyAdded() and
 * partyRemoved() keep the party list and add or drop the matching row, while showRelatedStrip()
 * swaps the strip. Each change ends in layout(), which sets the panel's height, moves the buttons
 * and number entry onto the strip, stacks the rows above them, then runs the resize callback. Rows
 * are matched to parties through each row's current participant, so a row is found only while it
 * still has one.
 */
#include "app/calls/panel/CallPanelPartyRows.h"

#include "app/calls/ConversationView.h"
#include "app/calls/ParticipantViewController.h"
#include "app/calls/RelatedConversationView.h"
#include "app/calls/RelatedConversationViewController.h"
#include "platform/kit/TextField.h"

#include <algorithm>

namespace {

// Where the rows start: above the buttons row.
constexpr double kRowsBottom = 38;

} // namespace

CallPanelPartyRows::CallPanelPartyRows(ConversationViewController& panel,
                                       ConversationViewOutlets& outlets,
                                       std::function<void()> panelResized)
    : _panel(panel), _o(outlets), _panelResized(std::move(panelResized)) {}

CallPanelPartyRows::~CallPanelPartyRows() = default;

// A party already listed is not added twice, and addRow() separately refuses a second row for the
// same party.
void CallPanelPartyRows::partyAdded(const std::shared_ptr<Participant>& party) {
    if (party && std::find(_parties.begin(), _parties.end(), party) == _parties.end())
        _parties.push_back(party);
    addRow(party);
}

void CallPanelPartyRows::partyRemoved(const std::shared_ptr<Participant>& party) {
    // Found by identity: a party gone is no longer anybody's delegate.
    auto it = std::find(_parties.begin(), _parties.end(), party);
    if (it != _parties.end())
        _parties.erase(it);
    removeRow(party);
}

ParticipantViewController*
CallPanelPartyRows::rowFor(const std::shared_ptr<Participant>& party) const {
    for (const auto& row : _rows)
        if (row->participant() && row->participant()->isEqualToInterface(party))
            return row.get();
    return nullptr;
}

void CallPanelPartyRows::addRow(const std::shared_ptr<Participant>& party) {
    // No row is made without a party, without the panel view to hold it, or when a row already
    // shows this party.
    if (!party || !_o.conversationView || rowFor(party))
        return;
    auto row = std::make_shared<ParticipantViewController>(party, &_panel);
    // A row that fails to instantiate is cleaned up and dropped, and the layout stays as it was.
    if (!row->instantiate()) {
        row->cleanup();
        return;
    }
    _rows.push_back(row);
    _o.conversationView->addSubview(row->view());
    layout();
}

void CallPanelPartyRows::removeRow(const std::shared_ptr<Participant>& party) {
    auto it = std::find_if(_rows.begin(), _rows.end(), [&](const auto& row) {
        return row->participant() && row->participant()->isEqualToInterface(party);
    });
    if (it == _rows.end())
        return;
    // This copy keeps the row alive after the erase, so its cleanup and view removal can still
    // run.
    auto row = *it;
    _rows.erase(it);
    row->cleanup();
    if (auto view = row->view())
        view->removeFromSuperview();
    layout();
}

void CallPanelPartyRows::showRelatedStrip(
    const std::shared_ptr<OVRelatedConversationModel>& model) {
    // When the same model is already shown there is nothing to do, so the strip is not rebuilt on
    // every call.
    if (_relatedStrip && _relatedStrip->relatedConversationModel() == model)
        return;
    // The old strip goes first, even when the new model is null or there is no panel view, so
    // passing a null model simply drops the strip.
    removeRelatedStrip();
    if (!model || !_o.conversationView)
        return;
    auto strip = std::make_shared<RelatedConversationViewController>(model, &_panel);
    if (!strip->instantiate()) {
        strip->cleanup();
        return;
    }
    _relatedStrip = strip;
    _o.conversationView->addSubview(strip->view());
    layout();
}

void CallPanelPartyRows::removeRelatedStrip() {
    // The strip is moved out before its cleanup, so the layout() run at the end already sees no
    // strip.
    auto strip = std::move(_relatedStrip);
    _relatedStrip.reset();
    if (!strip)
        return;
    strip->cleanup();
    if (auto view = strip->view())
        view->removeFromSuperview();
    layout();
}

void CallPanelPartyRows::clear() {
    _parties.clear();
    // The rows are moved out so the member is empty while each row is torn down. clear() lays out
    // only through removeRelatedStrip(), and only when a strip was shown.
    auto rows = std::move(_rows);
    _rows.clear();
    for (const auto& row : rows) {
        row->cleanup();
        if (auto view = row->view())
            view->removeFromSuperview();
    }
    removeRelatedStrip();
}

void CallPanelPartyRows::layout() {
    auto* panel = _o.conversationView.get();
    // Until setBaseHeight() gives a positive height, there is nothing to size the panel against.
    if (!panel || _baseHeight <= 0)
        return;
    double rowsHeight = 0;
    for (const auto& row : _rows)
        rowsHeight += row->view()->frame().height();
    // The second call's strip lies below the panel's own controls.
    const double stripHeight = _relatedStrip ? _relatedStrip->view()->frame().height() : 0;
    // The name label gives way to the rows; without rows the panel keeps its own height.
    const double baseRowsArea = _o.holdParticipant ? _o.holdParticipant->frame().height() + 4 : 0;
    // For example, take a base of 120, a name label of 20 (an area of 24), two rows of 40 and a
    // strip of 30: the height is 30 + max(120, 120 - 24 + 80) = 206. With no rows it is 30 + 120 =
    // 150.
    const double height =
        stripHeight + (_rows.empty() ? _baseHeight
                                     : std::max(_baseHeight, _baseHeight - baseRowsArea + rowsHeight));
    if (_o.holdParticipant)
        _o.holdParticipant->setHidden(!_rows.empty());
    panel->setFrameSize({panel->frame().width(), height});
    // The buttons and the number entry sit directly on top of the strip, or at the bottom when
    // there is no strip.
    for (const auto& row : {_o.buttonsView, _o.numberEntryView})
        if (row)
            row->setFrameOrigin({row->frame().minX(), stripHeight});
    if (_relatedStrip)
        _relatedStrip->view()->setFrame(platform::Rect(0, 0, panel->frame().width(), stripHeight));
    // The first party on top.
    double y = stripHeight + kRowsBottom + rowsHeight;
    // Starting from the top of the rows and stepping down by each row's height puts the first row
    // highest, and the last row at stripHeight + kRowsBottom.
    for (const auto& row : _rows) {
        auto view = row->view();
        const double h = view->frame().height();
        y -= h;
        view->setFrame(platform::Rect(0, y, panel->frame().width(), h));
    }
    // Runs after every layout, so the owner can react to the new height.
    if (_panelResized)
        _panelResized();
}
