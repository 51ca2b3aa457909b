#pragma once

#include <string>

class OVNumberEntryModel;
namespace platform {
class Event;
class ActionTarget;
class Menu;
} // namespace platform

// Key handling that the call entry lends to the other fields taking a number (the call
// panels' in-call entries): the text goes to the field's number-entry model, and a dial key
// plays its tone while held.
class Helpers {
public:
    static Helpers& instance();

    // The model takes the text first; then a dial key among the event's characters is pressed.
    void numberEntryKeyPressed(const platform::Event& event, OVNumberEntryModel& model,
                               const std::string& value);
    // A dial key among the event's characters is released.
    void numberEntryKeyReleased(const platform::Event& event, OVNumberEntryModel& model);

    // The choice of the account for calls, for a menu: "Auto Select" and one "Use %@ for calls"
    // per call account, the one in use checked; each sends "toggleAccountForCall:" to `target`
    // (the call entry). Only with several call accounts and the feature "multipleSipEnabled";
    // a separator first when asked.
    void accountOptions(platform::Menu& menu, platform::ActionTarget& target, bool addSeparator);
};
