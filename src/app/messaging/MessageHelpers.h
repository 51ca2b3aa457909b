#pragma once

#include <memory>

class OVEntity;

// How the contact lists and favourites open a chat with a contact.
class MessageHelpers {
public:
    // Opens a chat on the contact's presence address when a chat can be opened there, else on
    // the first of its chat addresses that can (an XMPP address over XMPP, a softphone address
    // over SIP). Nothing for a contact without one; the engine reports the new session and the
    // application opens its window.
    static void newIMSessionWithContact(const std::shared_ptr<OVEntity>& contact);
};
