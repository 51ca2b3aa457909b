/*
 * Turns vCard text into address-book people and provides two kinds of book: a folder (or single
 * file) of vCards, and, in builds with the desktop service, a desktop book loaded from a separate
 * module. peopleOfVCards parses with readVCards, drops cards for which givesContact is false, and
 * maps each remaining card through personOf, which labels numbers with phoneLabel and addresses
 * with emailLabel. The folder book reads each ".vcf" file in sorted order and passes its text to
 * peopleOfVCards. The desktop module receives that same function through a hooks struct, so both
 * kinds build a person the same way. system picks the user's chosen folder first, then the desktop
 * book, then the default folder.
 */
#include "platform/system/AddressBook.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/VCard.h"
#include "platform/system/DesktopAddressBookModule.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

// The label of a TEL property from its types.
std::string phoneLabel(const VCardProperty& property) {
    // The order of the checks decides the label when a property carries several types. Fax is
    // tested before work and home, so "work,fax" gives workFax and not work. Cell is tested before
    // work, so "work,cell" gives mobile.
    const auto is = [&](std::string_view type) { return property.hasParameter("type", type); };
    if (is("softphone") || is("x-softphone")) {
        return std::string(AddressBookSoftphoneLabel);
    }
    if (is("jid") || is("x-jid")) {
        return std::string(AddressBookJidLabel);
    }
    if (is("fax")) {
        // A fax without "work" counts as a home fax, even when it has no other type.
        return std::string(is("work") ? AddressBookWorkFaxLabel : AddressBookHomeFaxLabel);
    }
    if (is("pager")) {
        return std::string(AddressBookPagerLabel);
    }
    if (is("cell") || is("mobile") || is("iphone")) {
        return std::string(AddressBookMobileLabel);
    }
    if (is("work")) {
        return std::string(AddressBookWorkLabel);
    }
    if (is("home")) {
        return std::string(AddressBookHomeLabel);
    }
    // Otherwise the first type that says something beyond voice, pref or text becomes the label as
    // written; for example TYPE=voice,car gives "car".
    for (const auto& type : property.types()) {
        if (type != "voice" && type != "pref" && type != "text" && !type.empty()) {
            return type;
        }
    }
    return std::string(AddressBookOtherLabel);
}

std::string emailLabel(const VCardProperty& property) {
    for (const auto& type : property.types()) {
        // internet, pref and x400 say nothing about whose address it is, so they are passed over
        // like the generic TEL types.
        if (type != "internet" && type != "pref" && type != "x400" && !type.empty()) {
            return type;
        }
    }
    return std::string(AddressBookOtherLabel);
}

// Whether a card gives anything a contact is made of: a name, a number, an address. A card
// of groups alone, or of empty values, is no contact.
bool givesContact(const VCardCard& card) {
    for (const auto& property : card.properties) {
        const auto& name = property.name;
        if (name == "NICKNAME" || name == "TEL" || name == "EMAIL") {
            return true;
        }
        if (name == "CATEGORIES" || name == VCardPhotoProperty) {
            continue;
        }
        // For N, only the family and given names are checked; for ORG and every other property,
        // only the first part. resize pads a short value, so "N:Smith" is checked as "Smith" and
        // "", and "N:;;;Dr.;" gives nothing to count.
        auto parts = splitVCardValue(property.value, name == "N" || name == "ORG" ? ';' : 0);
        parts.resize(name == "N" ? 2 : 1);
        for (const auto& part : parts) {
            // A part of blanks and tabs alone does not count.
            if (!trimmedWhitespace(part, " \t").empty()) {
                return true;
            }
        }
    }
    return false;
}

// A card's REV: a date and time, basic ("20240102T030405Z") or extended
// ("2024-01-02T03:04:05Z"), UTC unless it gives no zone; a date alone counts from midnight.
std::optional<double> revisionTime(std::string text) {
    // Keeping digits alone makes the basic and extended forms the same: "2024-01-02T03:04:05Z"
    // becomes "20240102030405".
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    // Eight digits is a date alone, and 14 or more is a date and time; 9 to 13 digits are
    // rejected. Digits past the fourteenth are never read.
    if (digits.size() != 8 && digits.size() < 14)
        return std::nullopt;
    // The zero-initialised fields give midnight when only a date was found.
    struct tm when {};
    when.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    when.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    when.tm_mday = std::stoi(digits.substr(6, 2));
    if (digits.size() >= 14) {
        when.tm_hour = std::stoi(digits.substr(8, 2));
        when.tm_min = std::stoi(digits.substr(10, 2));
        when.tm_sec = std::stoi(digits.substr(12, 2));
    }
    // tm_sec may be 60 to allow a leap second. The day is only checked against 31, so a day past
    // the month's end reaches timegm, which carries it into the next month.
    if (when.tm_mon < 0 || when.tm_mon > 11 || when.tm_mday < 1 || when.tm_mday > 31 ||
        when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 60)
        return std::nullopt;
    // timegm reads the fields as UTC; the result is seconds since 1970.
    return static_cast<double>(::timegm(&when));
}

// For FN, N, UID, REV, ORG and NICKNAME the first non-empty value wins and later ones are ignored.
// Every TEL and EMAIL is kept, in card order.
AddressBookPerson personOf(const VCardCard& card) {
    AddressBookPerson person;
    std::string softphone;
    std::string jid;
    for (const auto& property : card.properties) {
        const auto& name = property.name;
        if (name == "FN") {
            if (person.fullName.empty()) {
                person.fullName = trimmedWhitespace(unescapedVCardValue(property.value), " \t");
            }
        } else if (name == "N") {
            auto parts = splitVCardValue(property.value, ';');
            // Padding to two fields lets a bare "N:Smith" give an empty first name instead of
            // reading past the end.
            parts.resize(std::max<std::size_t>(parts.size(), 2));
            if (person.lastName.empty()) {
                person.lastName = parts[0];
            }
            if (person.firstName.empty()) {
                person.firstName = parts[1];
            }
        } else if (name == "UID") {
            if (person.uid.empty())
                person.uid = trimmedWhitespace(unescapedVCardValue(property.value), " \t");
        } else if (name == "REV") {
            if (!person.modified)
                person.modified = revisionTime(unescapedVCardValue(property.value));
        } else if (name == "ORG") {
            if (person.organization.empty()) {
                // Only the organisation name is kept, not its units.
                person.organization = splitVCardValue(property.value, ';').front();
            }
        } else if (name == "IMPP") {
            const std::string address = unescapedVCardValue(property.value);
            // The scheme is checked without regard to case. An xmpp address is kept bare, while a
            // SIP address keeps its scheme.
            if (startsWithIgnoringCase(address, "xmpp:")) {
                if (jid.empty()) {
                    jid = address.substr(5);
                }
            } else if (startsWithIgnoringCase(address, "sip:") ||
                       startsWithIgnoringCase(address, "sips:")) {
                if (softphone.empty()) {
                    softphone = address;
                }
            }
        } else if (name == "X-JABBER") {
            if (jid.empty()) {
                jid = unescapedVCardValue(property.value);
            }
        } else if (name == VCardSoftphoneProperty || name == "X-SIP") {
            // The softphone address the program wrote is exact; it replaces an IMPP form.
            softphone = unescapedVCardValue(property.value);
        }
        // Only NICKNAME, TEL and EMAIL go past this point; any of them whose value is blank after
        // trimming is dropped.
        if (name != "NICKNAME" && name != "TEL" && name != "EMAIL") {
            continue;
        }
        const std::string value = trimmedWhitespace(unescapedVCardValue(property.value), " \t");
        if (value.empty()) {
            continue;
        }
        if (name == "NICKNAME" && person.nickname.empty()) {
            // Only the first nickname of a comma list is kept: "Bob,Rob" gives "Bob". With no
            // comma, find returns npos and the whole value is kept.
            person.nickname = value.substr(0, value.find(','));
        } else if (name == "TEL") {
            std::string number = value;
            // Requiring more than four characters keeps a bare "tel:" as it stands instead of
            // emptying it. Only the all-lower and all-upper schemes are stripped.
            if (number.size() > 4 &&
                (number.compare(0, 4, "tel:") == 0 || number.compare(0, 4, "TEL:") == 0)) {
                number = number.substr(4);
            }
            person.phones.emplace_back(phoneLabel(property), std::move(number));
        } else if (name == "EMAIL") {
            std::string address = value;
            // Only a lowercase "mailto:" followed by an address is stripped.
            if (address.size() > 7 && address.compare(0, 7, "mailto:") == 0) {
                address = address.substr(7);
            }
            person.emails.emplace_back(emailLabel(property), std::move(address));
        }
    }
    // Addresses the card gives as chat or SIP addresses count as the custom labels.
    if (!softphone.empty()) {
        // At most one softphone and one chat address are added, after every TEL number.
        person.phones.emplace_back(AddressBookSoftphoneLabel, std::move(softphone));
    }
    if (!jid.empty()) {
        person.phones.emplace_back(AddressBookJidLabel, std::move(jid));
    }
    return person;
}

class VCardFolderAddressBook : public AddressBook {
public:
    explicit VCardFolderAddressBook(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::string location() const override { return folder_.string(); }

    // A path to a regular file reads that one file. A failure with one file in a folder goes to
    // skipped, while failing to list the folder fills failure and returns no people.
    AddressBookContents people() const override {
        AddressBookContents contents;
        std::error_code error;
        // The error code only keeps these checks from throwing. If the status cannot be read, the
        // path falls through to the directory check.
        if (std::filesystem::is_regular_file(folder_, error)) {
            return vCardFile();
        }
        if (!std::filesystem::is_directory(folder_, error)) {
            contents.failure = "the folder " + folder_.string() + " does not exist";
            return contents;
        }
        std::vector<std::filesystem::path> files;
        // Listing stops at the first error. One error during the listing fails the whole read,
        // even if some files were already found.
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
             it.increment(error)) {
            std::string extension = it->path().extension().string();
            // The extension is lowercased so ".VCF" files count too.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == ".vcf" && it->is_regular_file(error)) {
                files.push_back(it->path());
            }
        }
        if (error) {
            contents.failure =
                "the folder " + folder_.string() + " cannot be read: " + error.message();
            return contents;
        }
        // Sorting the paths fixes the order of people by file name, whatever order the directory
        // gives.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A file that could not be opened leaves the stream failed without end-of-file, so it
            // is reported and skipped.
            if (!in.good() && !in.eof()) {
                contents.skipped.push_back(name + ": the file cannot be read");
                continue;
            }
            auto people = peopleOfVCards(text.str());
            if (const auto* failure = std::get_if<std::string>(&people)) {
                contents.skipped.push_back(name + ": " + *failure);
                continue;
            }
            auto& read = std::get<std::vector<AddressBookPerson>>(people);
            // A file whose cards name no one is reported rather than dropped silently.
            if (read.empty()) {
                contents.skipped.push_back(name + ": no card in the file names anyone");
                continue;
            }
            std::move(read.begin(), read.end(), std::back_inserter(contents.people));
        }
        return contents;
    }

private:
    // The people of the one vCard file the folder's place names.
    AddressBookContents vCardFile() const {
        // Unlike the folder read, a failure here fails the whole book. A file that gives no people
        // yields an empty list with nothing in skipped.
        AddressBookContents contents;
        std::ifstream in(folder_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in.good() && !in.eof()) {
            contents.failure = "the file " + folder_.string() + " cannot be read";
            return contents;
        }
        auto people = peopleOfVCards(text.str());
        if (const auto* failure = std::get_if<std::string>(&people)) {
            contents.failure = folder_.filename().string() + ": " + *failure;
            return contents;
        }
        contents.people = std::move(std::get<std::vector<AddressBookPerson>>(people));
        return contents;
    }

    std::filesystem::path folder_;
};

} // namespace

// The path is not checked here; each call to people() checks it again.
std::unique_ptr<AddressBook> AddressBook::vCardFolder(std::filesystem::path folder) {
    return std::make_unique<VCardFolderAddressBook>(std::move(folder));
}

std::variant<std::vector<AddressBookPerson>, std::string>
AddressBook::peopleOfVCards(std::string text) {
    // A parse error is returned as its description string, and no cards are examined.
    auto cards = readVCards(std::move(text));
    if (const auto* failure = std::get_if<VCardError>(&cards)) {
        return failure->description();
    }
    std::vector<AddressBookPerson> people;
    for (const auto& card : std::get<std::vector<VCardCard>>(cards)) {
        if (givesContact(card)) {
            people.push_back(personOf(card));
        }
    }
    return people;
}

std::filesystem::path AddressBook::defaultVCardFolder() {
    // XDG_DATA_HOME is used only when it is an absolute path; an empty or relative value falls
    // back to HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        return std::filesystem::path(data) / "contacts";
    }
    const char* home = std::getenv("HOME");
    // With HOME unset the result is the relative path ".local/share/contacts".
    return std::filesystem::path(home ? home : "") / ".local" / "share" / "contacts";
}

std::unique_ptr<AddressBook>
AddressBook::system(const std::optional<std::filesystem::path>& chosen) {
    // An empty chosen path counts as no choice.
    if (chosen && !chosen->empty()) {
        return vCardFolder(*chosen);
    }
    if (auto book = desktop()) {
        return book;
    }
    return vCardFolder(defaultVCardFolder());
}

#ifndef LUMIQ_HAVE_EBOOK
// Without the desktop service this always returns nullptr, so system falls through to the default
// folder.
std::unique_ptr<AddressBook> AddressBook::desktop() {
    return nullptr;
}
#else
namespace {

// Whether the session has a message bus to ask, found the way GLib finds it, without the
// fallback of starting one: DBUS_SESSION_BUS_ADDRESS (an empty one means none), else the
// socket $XDG_RUNTIME_DIR/bus.
bool hasSessionBus() {
    // A set but empty variable means no bus. A non-empty one counts as a bus without trying to
    // connect.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        return *address != '\0';
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime directory is not used.
    if (!runtime || *runtime != '/') {
        return false;
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    // The path must exist and be a socket; stat follows a symbolic link to it.
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The module's entry, loaded once.
DesktopAddressBookOpen desktopAddressBookEntry(std::string* why) {
    // The static slot keeps the loaded entry, or its failure, for later calls.
    static ModuleEntrySlot slot;
    return reinterpret_cast<DesktopAddressBookOpen>(
        moduleEntry(slot, kDesktopAddressBookModuleName, kDesktopAddressBookOpenSymbol,
                    "the module", why));
}

// A plain function, so that its address fits the function pointer in the hooks.
std::variant<std::vector<AddressBookPerson>, std::string> peopleOfVCardsHook(std::string text) {
    return AddressBook::peopleOfVCards(std::move(text));
}

} // namespace

std::unique_ptr<AddressBook> AddressBook::desktop() {
    // Without a session bus GLib would try to start one; the folder is the book then.
    if (!hasSessionBus()) {
        return nullptr;
    }
    std::string why;
    const DesktopAddressBookOpen open = desktopAddressBookEntry(&why);
    if (!open) {
        Logf("Contacts: the desktop's address-book module cannot be loaded (%@); the vCard "
             "folder is the address book",
             why);
        return nullptr;
    }
    // Static, so the pointer handed to the module stays valid for as long as any book it returns.
    static const DesktopAddressBookHooks hooks{&peopleOfVCardsHook};
    // The module returns a raw pointer; the unique_ptr below deletes it through AddressBook's
    // virtual destructor.
    AddressBook* book = open(&hooks, &why);
    if (!book) {
        // A desktop without the service (another desktop, a bare window manager): the folder
        // is the book there too.
        Logf("Contacts: the desktop's address-book service cannot be reached (%@); the vCard "
             "folder is the address book",
             why);
        return nullptr;
    }
    return std::unique_ptr<AddressBook>(book);
}
#endif

} // namespace platform
