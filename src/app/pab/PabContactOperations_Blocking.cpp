/*
 * Turns a contact, a group or a selection from the address book into the address lists a block or
 * unblock sends, finds which of those addresses other contacts also hold, asks before blocking
 * them, and passes the lists to the privacy service. block() drives the whole path: it builds the
 * lists with blockLists(), and only when blocking does it call sharedAddresses(). If any address
 * is shared, it shows sharedAddressesWarning() in a sheet before applyBlockLists() runs.
 * Unblocking skips the check and keeps repeated addresses.
 */
#include "app/base/Features.h"
#include "app/pab/PabContactOperations.h"
#include "engine/OVContactManager.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"
#include "support/Notifications.h"

#include <algorithm>

namespace {

// A linear search keeps the list in first-seen order. Adding "a", "b", "a" leaves {"a", "b"}.
void addOnce(std::vector<std::string>& list, const std::string& address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) {
        list.push_back(address);
    }
}

} // namespace

PabContactOperations::BlockLists PabContactOperations::blockLists(const ContactSelection& selection,
                                                                  bool blocking) {
    BlockLists lists;
    // Null entries and groups are skipped here. Groups are expanded one level by the loop below,
    // so a group that sits inside a group adds nothing.
    const auto take = [&](const std::shared_ptr<OVEntity>& contact) {
        if (!contact || contact->type() == OVEntity::typeGroup) {
            return;
        }
        for (const auto& field : contact->addresses()) {
            const std::string& address = field->valueStr();
            // Chat-server addresses go to the xmpp list whatever their type. When unblocking,
            // every address goes in, repeats included. When blocking, each address is kept once,
            // and the other addresses are kept only if their type matches the voice/video and
            // presence mask.
            if (field->name() == OVField::fieldJidAddr) {
                blocking ? addOnce(lists.xmpp, address) : lists.xmpp.push_back(address);
            } else if (!blocking) {
                lists.other.push_back(address);
            } else if (field->hasType(OVField::fieldTypeVoiceVideo | OVField::fieldTypePresence)) {
                addOnce(lists.other, address);
            }
        }
    };
    for (const auto& item : selection) {
        // A group stands for all of its members, so blocking a group blocks each member's
        // addresses.
        if (item && item->type() == OVEntity::typeGroup) {
            for (const auto& member : item->entitiesAll()) {
                take(member);
            }
        } else {
            take(item);
        }
    }
    return lists;
}

std::vector<std::string> PabContactOperations::sharedAddresses(const BlockLists& lists) {
    std::vector<std::string> shared;
    // Without a phone service nothing can be looked up, so the empty result lets block() go on
    // without asking.
    const auto service = currentPhone();
    if (!service) {
        return shared;
    }
    const auto manager = service->getContactManager();
    for (const auto* list : {&lists.other, &lists.xmpp}) {
        for (const auto& address : *list) {
            // An address counts as shared when the lookup finds two or more contacts for it. The
            // other list is scanned first, so its addresses come first in the warning, and an
            // address found in both lists appears once.
            if (manager->lookup("", address, "").size() >= 2) {
                addOnce(shared, address);
            }
        }
    }
    return shared;
}

std::string PabContactOperations::sharedAddressesWarning(const std::vector<std::string>& shared) {
    std::string text;
    for (const auto& address : shared) {
        // For shared {"a", "b"} the text starts "a\nb\n\n", and the warning follows it.
        text += address + "\n";
    }
    text += "\n";
    text += QXLS("msg.opt.dialog.message.confirmBlock",
                 "This contact contains above numbers shared by your other contacts. If you "
                 "block this contact, none of your contacts will be able to contact you from "
                 "the shared numbers. Are you sure you want to block this contact?");
    return text;
}

void PabContactOperations::block(const platform::Value& object, bool blocked) {
    const auto selection = contactSelectionFromValue(object);
    // An empty selection or a missing phone service ends the call before any list is built or any
    // sheet is shown.
    if (selection.empty() || !currentPhone()) {
        return;
    }
    const BlockLists lists = blockLists(selection, blocked);
    // Unblocking never asks: every address is sent, repeated ones included.
    if (!blocked) {
        applyBlockLists(lists, false);
        return;
    }
    const auto shared = sharedAddresses(lists);
    if (shared.empty()) {
        applyBlockLists(lists, true);
        return;
    }
    // Blocking an address that others hold cuts them off too: the user says so first, and a
    // No blocks nothing at all.
    showSheet(QXLS("msg.opt.dialog.caption.WARNING", "Warning"), sharedAddressesWarning(shared),
              [this, lists](int returnCode) {
                  // The lambda holds its own copy of the lists, so they are still there when the
                  // sheet ends after block() has returned. Any button other than the first leaves
                  // everything unblocked.
                  if (returnCode == platform::AlertFirstButtonReturn) {
                      applyBlockLists(lists, true);
                  }
              });
}

void PabContactOperations::applyBlockLists(const BlockLists& lists, bool blocked) {
    const auto service = currentPhone();
    // Without a phone service nothing is sent and the privacy pane is not told.
    if (!service) {
        return;
    }
    const auto privacy = service->getPrivacyService();
    const auto send = [&](const std::vector<std::string>& addresses, OVAccountProtocol protocol) {
        if (blocked) {
            privacy->blockAddresses(addresses, protocol);
        } else {
            privacy->unblockAddresses(addresses, protocol);
        }
    };
    // The other addresses are sent twice, once for each protocol, and the chat-server addresses
    // only over XMPP. The notification is posted after all three sends, even when the lists are
    // empty.
    send(lists.other, OVAccountProtocol::SIPprotocol);
    send(lists.other, OVAccountProtocol::XMPPprotocol);
    send(lists.xmpp, OVAccountProtocol::XMPPprotocol);
    platform::NotificationCenter::defaultCenter().postNotificationName(PrivacyChangedNotification,
                                                                       this, {});
}
