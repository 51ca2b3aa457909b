#pragma once

#include <memory>

class OVEntity;

// How the contact lists and favourites open a chat with a contact.
class MessageHelpers {
public:
    // Opens a chat on the contact's presence address, over XMPP for a chat address and over
    // SIP for a softphone address, and on nothing else when the contact has a presence
    // address of another kind. Without one, on the first of its chat addresses that can take a
    // chat: over XMPP for a chat address the chat server accepts, else over SIP. Answers
    // whether the engine took the session; it reports the session and the application opens
    // its window.
    static bool newIMSessionWithContact(const std::shared_ptr<OVEntity>& contact);
};
