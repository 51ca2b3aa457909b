#pragma once

#include "app/calls/panel/CallPanelOutlets.h"

#include <string>

class Conversation;

// A call panel's lines of text: the status line (the account used, then what the model's
// connection display says) on the panel and its hold view, and the parties' line (name,
// address in brackets where it differs, "(Video)" for a party with video).
class CallPanelStatusLine {
public:
    explicit CallPanelStatusLine(ConversationViewOutlets& outlets) : _o(outlets) {}

    // `account`: the account used, shown first; `display`, `param`: the model's connection
    // display and its parameter.
    void showConnection(const std::string& account, int display, const std::string& param,
                        const Conversation* call);
    void showParties(const Conversation& call);

    // What the connection display says; "" for a display without text.
    static std::string connectionText(int display, const std::string& param,
                                      const Conversation* call);
    // Why a call failed to connect, when the network said.
    static std::string failureText(const Conversation* call);

private:
    ConversationViewOutlets& _o;
};
