#pragma once

#include "engine/OVDirectoryItem.h"

#include <memory>
#include <string>
#include <vector>

// The answers of a directory search, with the numbers of the directory service's statuses.
struct OVDirectoryStatus {
    static constexpr int statusOK = 0;
    static constexpr int statusAutoUpdate = 1;
    static constexpr int statusLoading = 2;
    static constexpr int statusConnectionFailed = 3;
    static constexpr int statusAuthenticationFailed = 4;
    static constexpr int statusTimeoutReached = 5;
    static constexpr int statusEmptyResult = 6;
    static constexpr int statusOtherError = 7;
};

// How to reach an LDAP directory and read people from it: the settings group
// preferences/LDAP as the Directory pane writes it.
struct LdapSettings {
    // "ldap://host[:port]", "ldaps://host[:port]" or a bare "host[:port]" (plain LDAP).
    std::string server;
    // Upgrade a plain connection with StartTLS; the server's certificate must check.
    bool startTLS = false;
    bool simpleBind = false; // else anonymous
    std::string username;    // the bind DN
    std::string password;
    std::string rootDn; // the search base
    // The filter every search narrows ("(objectClass=person)" when empty).
    std::string queryExpression;
    long timeout = 0;   // seconds; 0: the default of ten
    long sizeLimit = 0; // the most entries kept; 0: as many as the server gives
    // The attribute that feeds each field; an empty name feeds nothing.
    DirectoryEntryFields keys;

    friend bool operator==(const LdapSettings&, const LdapSettings&) = default;
};

// What to search for: everything, one text (over names, title and numbers) or the extended
// search's texts field by field.
struct LdapSearch {
    enum class Kind { all, text, extended } kind = Kind::all;
    std::string text;
    std::string firstName, lastName, title, department, telNo, city;
};

struct LdapAnswer {
    int status = OVDirectoryStatus::statusOtherError;
    std::vector<DirectoryEntryFields> entries;
    // Why it failed, in the library's or this program's words ("" when it did not).
    std::string reason;
};

// One connection to an LDAP server through the OpenLDAP client library, which is loaded the
// first time a directory is searched. Blocking: the directory service calls it from its
// worker thread only. The connection stays bound between searches and is made again when the
// settings change or the server dropped it.
class LdapConnection {
public:
    LdapConnection();
    ~LdapConnection();
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    // No more than settings.sizeLimit entries are kept (with LDAP_SIZELIMIT_EXCEEDED's status
    // when more came); each value is cut at maximumValueBytes and loses its control characters.
    LdapAnswer search(const LdapSettings& settings, const LdapSearch& search);
    void close();

    // Whether the client library can be loaded (false when it is not installed).
    static bool libraryAvailable();
    // Whether the library is loaded and started already (without loading it).
    static bool libraryReady();
    // The filter a search sends: the query expression and the search's conditions, with the
    // user's text escaped so that it can only ever be matched, never read as filter syntax.
    static std::string filterFor(const LdapSettings& settings, const LdapSearch& search);
    static std::string escapedFilterValue(std::string_view text);

    // The longest value kept of an attribute (a name, a number, an address), in bytes.
    static constexpr std::size_t maximumValueBytes = 1024;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
