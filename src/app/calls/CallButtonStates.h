#pragma once

#include <string_view>

class Conversation;
struct ConversationViewOutlets;

// One redraw of a call panel's buttons: whether each button shows and is enabled, resolved in
// order from what the button shows now (a value no state sets keeps it), the engine's answers,
// the row of the model's visual state and, last, the feature gates.
class CallButtonStates {
public:
    struct Flags {
        bool shown = false;
        bool enabled = true;
    };

    // What the panel's buttons show now.
    static CallButtonStates current(const ConversationViewOutlets& o);
    // The defaults the engine gives: what the call can do.
    void takeEngineDefaults(const Conversation& c);
    // The row of the visual state. `targetEntered`: the number entry holds a target;
    // `editing`: its field is being edited.
    void applyVisualState(std::string_view state, const Conversation& c, bool targetEntered,
                          bool editing);
    // Shows and enables the buttons, with the feature gates; `actionItems` is the number of
    // items of the actions menu (its title item included).
    void applyTo(const ConversationViewOutlets& o, const Conversation& c, long actionItems) const;

    Flags answer, answerVideo, decline, addContact, add, startVideo, stopVideo, transfer,
        transferNow, callForward, forwardNow, close, muteMic, actions, im, resume, hold;
    // The hold row: the inert Mute, Transfer and Video beside Resume.
    Flags holdRow;
    bool answerAudioShown = false;
    // The incoming look and the number-entry row.
    bool incoming = false;
    bool numberEntry = false;

private:
    struct Context {
        const Conversation& call;
        bool transferCapable;
        bool targetEntered;
        bool editing;
    };
    // The rows of the visual states, one each.
    void talking(const Context& x, bool failed);
    void ringing(const Context& x);
    void ringingWithVideo(const Context& x);
    void holdingLocally(const Context& x);
    void ended(const Context& x);
    void connecting(const Context& x);
    void preCalling(const Context& x);
    void transferBegin(const Context& x);
    void transferAttended(const Context& x);
    void transferAttendedHoldingLocally(const Context& x);
    void invitingToConference(const Context& x);
    void conference(const Context& x);
    void conferenceHoldingLocally(const Context& x);
    void forwardBegin(const Context& x);
};
