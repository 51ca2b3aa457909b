#pragma once

#include "app/calls/panel/CallPanelOutlets.h"

#include <functional>
#include <memory>
#include <vector>

class ConversationViewController;
class OVRelatedConversationModel;
class Participant;
class ParticipantViewController;
class RelatedConversationViewController;

// The rows of a call panel's parties (one a party, the first on top, above the buttons) and the
// strip of the call's second call at the panel's foot; the panel grows to hold them and never
// shrinks below its own height.
class CallPanelPartyRows {
public:
    // `panel` is the rows' and the strip's parent controller; `panelResized` runs after the
    // panel's height changed.
    CallPanelPartyRows(ConversationViewController& panel, ConversationViewOutlets& outlets,
                       std::function<void()> panelResized);
    ~CallPanelPartyRows();
    CallPanelPartyRows(const CallPanelPartyRows&) = delete;
    CallPanelPartyRows& operator=(const CallPanelPartyRows&) = delete;

    // The panel's height without rows, taken when it wakes.
    void setBaseHeight(double height) { _baseHeight = height; }

    void partyAdded(const std::shared_ptr<Participant>& party);
    void partyRemoved(const std::shared_ptr<Participant>& party);
    const std::vector<std::shared_ptr<ParticipantViewController>>& rows() const { return _rows; }
    // By the party itself: a row that cleaned itself up is no longer its party's delegate.
    ParticipantViewController* rowFor(const std::shared_ptr<Participant>& party) const;

    // Shows the strip of the second call, replacing or dropping the one shown.
    void showRelatedStrip(const std::shared_ptr<OVRelatedConversationModel>& model);
    void removeRelatedStrip();
    RelatedConversationViewController* relatedStrip() const { return _relatedStrip.get(); }

    // Every row and the strip go.
    void clear();

private:
    void addRow(const std::shared_ptr<Participant>& party);
    void removeRow(const std::shared_ptr<Participant>& party);
    // Stacks the rows above the buttons and sizes the panel to hold them.
    void layout();

    ConversationViewController& _panel;
    ConversationViewOutlets& _o;
    std::function<void()> _panelResized;
    std::vector<std::shared_ptr<Participant>> _parties;
    std::vector<std::shared_ptr<ParticipantViewController>> _rows;
    std::shared_ptr<RelatedConversationViewController> _relatedStrip;
    double _baseHeight = 0;
};
