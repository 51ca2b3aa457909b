#pragma once

#include "app/calls/panel/CallPanelOutlets.h"

namespace platform {
class View;
} // namespace platform

// The views of one call panel, built in code: the panel with its status line and indicators,
// the call buttons' row, the number-entry row and the hold view. Every button carries its
// action and no target; the panel's controller becomes the target when it wakes.
class CallPanelViews {
public:
    // The panel's width as built; the call area sizes it afterwards.
    static constexpr double kWidth = 330;

    static ConversationViewOutlets build();

private:
    static void buildStatusLine(ConversationViewOutlets& o);
    static void buildButtonsRow(ConversationViewOutlets& o);
    static void buildNumberEntryRow(ConversationViewOutlets& o);
    static void buildHoldView(ConversationViewOutlets& o);
    static void buildRecordingStop(ConversationViewOutlets& o);
};
