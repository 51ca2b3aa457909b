/*
 * Defines the two rule sets, one for the contact list and one for the personal address book, and
 * picks which operations object is in use. It translates presence status words to localised text
 * and back, using the word tables in the chosen rules. It also builds new contacts from a typed
 * address, a directory entry or a chat address. Each contact is made through the current phone's
 * contact manager.
 */
#include "app/contacts/ContactOperations.h"

#include "app/base/Features.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/OVDirectoryItem.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "support/Localization.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The contact list uses this one table in both directions, so reading a text back always gives the
// same engine word that produced it.
constexpr std::array<PresenceWord, 8> kContactListWords = {{
    {"Available", "msg.presence.status.available", "Available"},
    {"Busy", "msg.presence.status.busy", "Busy"},
    {"Away", "msg.presence.status.away", "Away"},
    {"On the phone", "msg.presence.status.on_the_phone", "On the phone"},
    {"Not available for calls", "msg.presence.status.NotAvailableForCalls",
     "Not available for calls"},
    {"Do not disturb", "msg.presence.status.dnd", "Do not disturb"},
    {"Offline", "msg.presence.status.offline", "Offline"},
    {"Idle", "msg.presence.status.idle", "Idle"},
}};

// Concatenates two word tables at compile time: the entries of `first` fill indices 0..A-1 and
// those of `second` follow. For example, 2 + 9 entries give an 11-entry table whose entry 2 is
// second[0].
template <std::size_t A, std::size_t B>
constexpr std::array<PresenceWord, A + B> joined(const std::array<PresenceWord, A>& first,
                                                 const std::array<PresenceWord, B>& second) {
    std::array<PresenceWord, A + B> words{};
    for (std::size_t i = 0; i < A; ++i)
        words[i] = first[i];
    for (std::size_t i = 0; i < B; ++i)
        words[A + i] = second[i];
    return words;
}

// The address book has words of its own ("Out To Lunch", "On Vacation")...
constexpr std::array<PresenceWord, 9> kAddressBookCommonWords = {{
    {"Busy", "msg.presence.status.busy", "Busy"},
    {"Away", "msg.presence.status.away", "Away"},
    {"On the phone", "msg.presence.status.on_the_phone", "On the phone"},
    {"Not available for calls", "msg.presence.status.NotAvailableForCalls",
     "Not available for calls"},
    {"Out To Lunch", "msg.presence.status.OutToLunch", "Out To Lunch"},
    {"On Vacation", "msg.presence.status.OnVacation", "On Vacation"},
    {"Do not disturb", "msg.presence.status.dnd", "Do not disturb"},
    {"Offline", "msg.presence.status.offline", "Offline"},
    {"Idle", "msg.presence.status.idle", "Idle"},
}};

// ...and shows "Available" as "Connected".
constexpr auto kAddressBookWords =
    joined(std::array<PresenceWord, 2>{{
               {"Available", "msg.presence.status.connected", "Connected"},
               {"Connected", "msg.presence.status.connected", "Connected"},
           }},
           kAddressBookCommonWords);

// Read back, both the "Available" and the "Connected" texts give "Connected".
constexpr auto kAddressBookWordsBack =
    joined(std::array<PresenceWord, 2>{{
               {"Connected", "msg.presence.status.available", "Available"},
               {"Connected", "msg.presence.status.connected", "Connected"},
           }},
           kAddressBookCommonWords);

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Cuts every leading and trailing character found in `characters`. Text made only of those
// characters gives an empty view. For example, trim("  a b ", " ") finds first=2 and last=4, so it
// returns the 3 characters "a b".
std::string_view trim(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

} // namespace

// Keeps every flag and the 0.2 split delay at the struct's defaults; only the word tables are set.
ContactOperationsRules ContactOperationsRules::contactList() {
    ContactOperationsRules rules;
    rules.presenceWords = kContactListWords;
    rules.presenceWordsBack = kContactListWords;
    return rules;
}

// The address book flips every flag from its default and shortens the split delay from 0.2 to 0.1.
ContactOperationsRules ContactOperationsRules::personalAddressBook() {
    ContactOperationsRules rules;
    rules.offersMergeAndSplit = false;
    rules.skipsBlankAddresses = true;
    rules.audioCallMenuNeedsSeveralAddresses = true;
    rules.broadcastNeedsFeature = false;
    rules.groupChatNeedsOnline = false;
    rules.oneChatAddressTriesXmppFirst = true;
    rules.countsSelection = true;
    rules.alertNeedsShowAvailability = true;
    rules.keepsFallbackGroup = true;
    rules.deletesSeveralFromAllGroups = true;
    rules.splitDelay = 0.1;
    // The spans point into namespace-scope constexpr arrays, so they stay valid for the program's
    // whole life whichever copy of the rules holds them.
    rules.presenceWords = kAddressBookWords;
    rules.presenceWordsBack = kAddressBookWordsBack;
    return rules;
}

namespace {

// Not owned here; stays null until the address book registers, and is reset by passing nullptr.
ContactOperations* personalAddressBookOperations = nullptr;

} // namespace

// Built on the first call; its constructor registers it as the contacts presence translator.
ContactOperations& ContactOperations::instance() {
    static ContactOperations operations;
    return operations;
}

ContactOperations& ContactOperations::inUse() {
    // Checked at every call, so the answer follows the address book's enabled state. It falls back
    // to the contact-list instance when nothing is registered.
    if (personalAddressBookOperations && personalAddressBookEnabled()) {
        return *personalAddressBookOperations;
    }
    return instance();
}

void ContactOperations::setPersonalAddressBookOperations(ContactOperations* operations) {
    personalAddressBookOperations = operations;
}

ContactOperations::ContactOperations() : _rules(ContactOperationsRules::contactList()) {
    // Only this constructor registers; operations built from other rules leave the translator slot
    // alone.
    setPresenceMessageTranslator(PresenceMessageTranslatorKind::Contacts, this);
}

ContactOperations::ContactOperations(ContactOperationsRules rules) : _rules(std::move(rules)) {}

ContactOperations::~ContactOperations() {
    // Clears the slot only while it still holds this object, so another translator that registered
    // since is not removed.
    if (presenceMessageTranslator(PresenceMessageTranslatorKind::Contacts) == this) {
        setPresenceMessageTranslator(PresenceMessageTranslatorKind::Contacts, nullptr);
    }
}

// Each line end becomes one space, and blanks inside lines are kept. For example, "  Out\r\n  back
// soon \n" trims to "Out\r\n  back soon". Then '\r' and '\n' each add a space, giving "Out   back
// soon " and, after the final trim, "Out   back soon".
std::string ContactOperations::presenceNoteOnOneLine(std::string_view note) {
    const std::string_view trimmed = trim(note, " \t\n\r\v\f");
    if (trimmed.find_first_of("\n\r") == std::string_view::npos) {
        return std::string(trimmed);
    }
    std::string joined;
    std::size_t start = 0;
    // Runs to i == size so the last line, which has no line end, is still appended.
    for (std::size_t i = 0; i <= trimmed.size(); ++i) {
        if (i == trimmed.size() || isLineEnd(trimmed[i])) {
            joined.append(trimmed.substr(start, i - start));
            joined.push_back(' ');
            start = i + 1;
        }
    }
    return std::string(trim(joined, " \t"));
}

// The first engine word that matches exactly wins. Any other message is treated as the user's own
// note.
std::string ContactOperations::translatePresenceMessage(std::string_view message) const {
    for (const auto& word : _rules.presenceWords) {
        if (message == word.engineWord) {
            return QXLS(word.key, word.defaultText);
        }
    }
    return presenceNoteOnOneLine(message);
}

// Compares against the current localised text, so the result depends on the active language. In
// the address book the texts of both "Available" and "Connected" read back as "Connected".
std::string ContactOperations::translatePresenceMessageReverse(std::string_view text) const {
    for (const auto& word : _rules.presenceWordsBack) {
        if (text == QXLS(word.key, word.defaultText)) {
            return std::string(word.engineWord);
        }
    }
    return std::string(text);
}

namespace {

// Schemes an address may come with from calls, chats, the directory or a pasted link.
constexpr std::array<std::string_view, 9> kAddressSchemes = {
    "sip", "sips", "tel", "xmpp", "im", "pres", "h323", "callto", "mailto"};

// Strips the part up to the first ':' only when it is a known scheme, compared case-insensitively.
// For example, "SIP:alice@host:5060" gives "alice@host:5060", while "alice@host:5060" is returned
// unchanged because "alice@host" is no scheme.
std::string_view withoutLeadingScheme(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos) {
        return address;
    }
    const auto scheme = address.substr(0, colon);
    const bool known =
        std::any_of(kAddressSchemes.begin(), kAddressSchemes.end(), [&](std::string_view s) {
            return s.size() == scheme.size() &&
                   std::equal(s.begin(), s.end(), scheme.begin(), [](char a, char b) {
                       // Lowers the address's character, since every listed scheme is lowercase.
                       return a == std::tolower(static_cast<unsigned char>(b));
                   });
        });
    return known ? address.substr(colon + 1) : address;
}

} // namespace

// For example, "sip:bob@host:5061" with an empty display name loses "sip:" and then ":5061", which
// yields the name "bob" and the address "bob@host". An address without '@' becomes the whole name.
std::vector<std::pair<std::string, std::string>>
ContactOperations::quickContactFields(std::string_view displayName, std::string_view address,
                                      std::string_view fieldName) {
    std::string_view bare = withoutLeadingScheme(address);
    // A colon left after any scheme is taken as the start of a port, and everything from it onward
    // is dropped.
    if (const auto colon = bare.find(':'); colon != std::string_view::npos) {
        bare = bare.substr(0, colon);
    }
    std::string name(displayName);
    if (name.empty()) {
        name = std::string(bare.substr(0, bare.find('@')));
    }
    return {{std::string(OVField::fieldDisplayName), std::move(name)},
            {std::string(fieldName), std::string(bare)}};
}

// A SIP user is completed only when both it and the domain are non-empty. For example, "1234" with
// "corp" gives "1234@corp". The fields keep the order of the list below.
std::vector<std::pair<std::string, std::string>>
ContactOperations::directoryItemFields(const OVDirectoryItem& item, std::string_view callDomain) {
    const DirectoryEntryFields& entry = item.fields();
    std::string sip = entry.sipUri;
    if (!sip.empty() && !callDomain.empty()) {
        sip += "@";
        sip += callDomain;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    // An entry without one value keeps every other.
    for (const auto& [name, value] : std::initializer_list<std::pair<std::string_view, std::string>>{
             {OVField::fieldDisplayName, entry.displayName},
             {OVField::fieldFirstName, entry.firstName},
             {OVField::fieldLastName, entry.lastName},
             {OVField::fieldSoftphone, sip},
             {OVField::fieldJidAddr, entry.jabber},
             {OVField::fieldHomeNum, entry.phone},
             {OVField::fieldWorkNum, entry.work},
             {OVField::fieldMobileNum, entry.mobile},
             {OVField::fieldEmailAddr, entry.email}}) {
        if (!value.empty()) {
            fields.emplace_back(std::string(name), value);
        }
    }
    return fields;
}

std::shared_ptr<OVEntity>
ContactOperations::createContactFromDirectoryItem(const OVDirectoryItem& item) const {
    const auto phone = currentPhone();
    if (!phone) {
        return nullptr;
    }
    std::string domain;
    // Without a default calling account the domain stays empty, and the softphone field keeps the
    // bare SIP user.
    if (const auto account =
            phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall)) {
        domain = account->domain();
    }
    return phone->getContactManager()->createLogicalEntityWithFields(
        directoryItemFields(item, domain));
}

std::shared_ptr<OVEntity>
ContactOperations::createXMPPEntity(const std::string& displayName, const std::string& jid,
                                    const std::string& introMessage,
                                    const std::shared_ptr<OVAccount>& provider) const {
    const auto phone = currentPhone();
    // Both the phone and the serving account are required before any contact is created.
    if (!phone || !provider) {
        return nullptr;
    }
    // The introduction would go with the roster request; the network here takes none.
    (void)introMessage;
    auto contact = phone->getContactManager()->createLogicalEntityWithFields(
        quickContactFields(displayName, jid, OVField::fieldJidAddr));
    // Protocol and provider are set after creation, on the contact the manager returned.
    contact->setProviderProtocol(OVProviderProtocol::protocolXmpp);
    contact->setProvider(provider->providerId());
    return contact;
}

std::shared_ptr<OVEntity> ContactOperations::createContact(std::string_view displayName,
                                                           std::string_view address,
                                                           std::string_view fieldName) const {
    const auto phone = currentPhone();
    if (!phone) {
        return nullptr;
    }
    return phone->getContactManager()->createLogicalEntityWithFields(
        quickContactFields(displayName, address, fieldName));
}
