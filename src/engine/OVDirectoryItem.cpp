/*
 * Builds a directory result from the directory's fields and places audio, video or conference
 * calls to its first callable address through a weakly held ConversationService, so a released
 * service makes each call a no-op.
 */
#include "engine/OVDirectoryItem.h"

#include "engine/ConversationService.h"

OVDirectoryItem::OVDirectoryItem(DirectoryEntryFields fields,
                                 std::weak_ptr<ConversationService> calls)
    : fields_(std::move(fields)), calls_(std::move(calls)) {
    // Empty fields are skipped and duplicate numbers are kept, so with only the mobile and other
    // number set, calls dial the mobile.
    for (const std::string* address :
         {&fields_.work, &fields_.sipUri, &fields_.mobile, &fields_.phone})
        if (!address->empty())
            addresses_.push_back(*address);
}

void OVDirectoryItem::call() {
    if (auto calls = calls_.lock(); calls && !addresses_.empty())
        calls->audioConversation(addresses_.front(), -1, fields_.displayName, nullptr);
}

void OVDirectoryItem::videoCall() {
    if (auto calls = calls_.lock(); calls && !addresses_.empty())
        calls->videoConversation(addresses_.front(), -1, fields_.displayName, nullptr);
}

void OVDirectoryItem::conferenceCall() {
    if (auto calls = calls_.lock(); calls && !addresses_.empty())
        calls->conferenceConversation(addresses_.front(), -1, fields_.displayName);
}
