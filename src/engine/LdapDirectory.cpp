#include "engine/LdapDirectory.h"

#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/TextEncoding.h"

// Only the library's types and constants come from its header; its functions are found when
// a directory is first searched, so that start-up does not load the library and what it
// brings (TLS, SASL).
#include <ldap.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <sys/time.h>

namespace {

struct LdapLibrary {
    decltype(&ldap_initialize) initialize = nullptr;
    decltype(&ldap_set_option) set_option = nullptr;
    decltype(&ldap_get_option) get_option = nullptr;
    decltype(&ldap_start_tls_s) start_tls_s = nullptr;
    decltype(&ldap_sasl_bind_s) sasl_bind_s = nullptr;
    decltype(&ldap_search_ext) search_ext = nullptr;
    decltype(&ldap_result) result = nullptr;
    decltype(&ldap_parse_result) parse_result = nullptr;
    decltype(&ldap_abandon_ext) abandon_ext = nullptr;
    decltype(&ldap_first_entry) first_entry = nullptr;
    decltype(&ldap_next_entry) next_entry = nullptr;
    decltype(&ldap_get_dn) get_dn = nullptr;
    decltype(&ldap_get_values_len) get_values_len = nullptr;
    decltype(&ldap_value_free_len) value_free_len = nullptr;
    decltype(&ldap_msgfree) msgfree = nullptr;
    decltype(&ldap_memfree) memfree = nullptr;
    decltype(&ldap_unbind_ext_s) unbind_ext_s = nullptr;
    decltype(&ldap_err2string) err2string = nullptr;
};

// Set once the library is loaded and started.
std::atomic<bool> librarySet{false};

// The SASL library's client side, started with no mechanism modules. Binds are simple ones
// (their password sent as is, over TLS where set), so no SASL mechanism is ever used; yet the
// LDAP library starts SASL's client at its first use, and SASL then opens every mechanism
// module installed (a third of a first search's CPU). Started here first, with a module
// folder that holds none, it opens no module, and the LDAP library's own start finds it
// started. Nothing is done when the LDAP library did not bring SASL in.
void startSaslWithoutModules() {
    void* sasl = ::dlopen("libsasl2.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!sasl)
        return;
    struct Callback {
        unsigned long id;
        int (*proc)();
        void* context;
    };
    using ClientInit = int (*)(const Callback*);
    using GetPath = int (*)(void*, const char**);
    constexpr unsigned long getPathCallback = 3; // SASL_CB_GETPATH
    static const GetPath noModules = [](void*, const char** path) {
        *path = "";
        return 0; // SASL_OK
    };
    // Kept: SASL holds on to its callbacks.
    static const Callback callbacks[] = {
        {getPathCallback, reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(noModules)),
         nullptr}, {0, nullptr, nullptr}};
    if (auto init = reinterpret_cast<ClientInit>(::dlsym(sasl, "sasl_client_init")))
        init(callbacks);
    ::dlclose(sasl);
}

// The library's own start (its global options, the configuration files, SASL), made by its
// first call: asking for an option makes it.
void start(const LdapLibrary& library) {
    int version = 0;
    library.get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
    librarySet.store(true, std::memory_order_release);
}

const LdapLibrary* ldapLibrary() {
    return platform::loadOnce<LdapLibrary>(
        {"libldap.so.2", "libldap-2.5.so.0", "libldap-2.4.so.2"},
        [](const platform::SharedLibrary& shared, LdapLibrary& library) {
            startSaslWithoutModules();
            const bool found = shared.find(library.initialize, "ldap_initialize") &&
                               shared.find(library.set_option, "ldap_set_option") &&
                               shared.find(library.get_option, "ldap_get_option") &&
                               shared.find(library.start_tls_s, "ldap_start_tls_s") &&
                               shared.find(library.sasl_bind_s, "ldap_sasl_bind_s") &&
                               shared.find(library.search_ext, "ldap_search_ext") &&
                               shared.find(library.result, "ldap_result") &&
                               shared.find(library.parse_result, "ldap_parse_result") &&
                               shared.find(library.abandon_ext, "ldap_abandon_ext") &&
                               shared.find(library.first_entry, "ldap_first_entry") &&
                               shared.find(library.next_entry, "ldap_next_entry") &&
                               shared.find(library.get_dn, "ldap_get_dn") &&
                               shared.find(library.get_values_len, "ldap_get_values_len") &&
                               shared.find(library.value_free_len, "ldap_value_free_len") &&
                               shared.find(library.msgfree, "ldap_msgfree") &&
                               shared.find(library.memfree, "ldap_memfree") &&
                               shared.find(library.unbind_ext_s, "ldap_unbind_ext_s") &&
                               shared.find(library.err2string, "ldap_err2string");
            if (found)
                start(library);
            return found;
        });
}

std::string serverURI(const std::string& server) {
    std::string uri;
    for (char c : server)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            uri += c;
    if (uri.find("://") == std::string::npos)
        uri = "ldap://" + uri;
    return uri;
}

bool isTLSTrouble(const std::string& text) {
    for (const char* word : {"TLS", "certificate", "cert ", "SSL"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

int statusForCode(int code) {
    switch (code) {
    case LDAP_SUCCESS:
        return OVDirectoryStatus::statusOK;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_UNAVAILABLE:
    case LDAP_BUSY:
        return OVDirectoryStatus::statusConnectionFailed;
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_CONFIDENTIALITY_REQUIRED:
    case LDAP_UNWILLING_TO_PERFORM:
    case LDAP_INSUFFICIENT_ACCESS:
        return OVDirectoryStatus::statusAuthenticationFailed;
    case LDAP_SIZELIMIT_EXCEEDED:
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_ADMINLIMIT_EXCEEDED:
    case LDAP_TIMEOUT:
        return OVDirectoryStatus::statusTimeoutReached;
    default:
        return OVDirectoryStatus::statusOtherError;
    }
}

std::string wrappedFilter(std::string expression) {
    std::size_t start = expression.find_first_not_of(" \t");
    expression = start == std::string::npos ? std::string() : expression.substr(start);
    while (!expression.empty() && (expression.back() == ' ' || expression.back() == '\t'))
        expression.pop_back();
    if (expression.empty())
        return "(objectClass=person)";
    return expression.front() == '(' ? expression : "(" + expression + ")";
}

std::string condition(const std::string& attribute, const std::string& value, bool anywhere) {
    if (attribute.empty() || value.empty())
        return {};
    const std::string escaped = LdapConnection::escapedFilterValue(value);
    return "(" + attribute + "=" + (anywhere ? "*" : "") + escaped + "*)";
}

// Whether the server answers when its certificate is not checked: then a failure with the
// check on was the certificate's, whatever words the library found for it.
bool answersWithoutCertificateCheck(const LdapLibrary& library, const std::string& uri,
                                    bool startTLS, long seconds) {
    LDAP* ld = nullptr;
    if (library.initialize(&ld, uri.c_str()) != LDAP_SUCCESS || !ld)
        return false;
    const int version = LDAP_VERSION3;
    library.set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    timeval limit{seconds, 0};
    library.set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &limit);
    library.set_option(ld, LDAP_OPT_TIMEOUT, &limit);
    const int never = LDAP_OPT_X_TLS_NEVER;
    library.set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &never);
    const int newContext = 0;
    library.set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &newContext);
    int code = startTLS ? library.start_tls_s(ld, nullptr, nullptr) : LDAP_SUCCESS;
    if (code == LDAP_SUCCESS) {
        berval none{0, nullptr};
        code = library.sasl_bind_s(ld, nullptr, LDAP_SASL_SIMPLE, &none, nullptr, nullptr,
                                   nullptr);
    }
    library.unbind_ext_s(ld, nullptr, nullptr);
    return code == LDAP_SUCCESS;
}

// The options every connection is made with: version 3, no referrals, the time limit, and a
// certificate that must check.
void setConnectionOptions(const LdapLibrary& library, LDAP* ld, long seconds) {
    const int version = LDAP_VERSION3;
    library.set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    library.set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    timeval limit{seconds, 0};
    library.set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &limit);
    library.set_option(ld, LDAP_OPT_TIMEOUT, &limit);
    // A certificate that does not check ends the connection, for LDAPS and StartTLS alike.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    library.set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    const int newContext = 0;
    library.set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &newContext);
}

// The attributes a search asks for: those the settings name, and the entry's UUID.
std::vector<std::string> attributeNames(const DirectoryEntryFields& keys) {
    std::vector<std::string> names;
    for (const std::string* key :
         {&keys.displayName, &keys.firstName, &keys.lastName, &keys.title, &keys.department,
          &keys.location, &keys.work, &keys.phone, &keys.mobile, &keys.sipUri, &keys.email,
          &keys.jabber})
        if (!key->empty())
            names.push_back(*key);
    names.emplace_back("entryUUID");
    return names;
}

// The value as it is kept: valid UTF-8 of at most maximumValueBytes, without control
// characters (C0 and DEL), which no name or number holds and which would break a line.
std::string cleanedValue(const char* bytes, std::size_t length) {
    std::string value = platform::text_encoding::repairedUtf8(
        std::string_view(bytes, std::min(length, LdapConnection::maximumValueBytes)));
    std::erase_if(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    // Repairing may have grown it: cut it back at the start of a character.
    platform::text_encoding::cutUtf8(value, LdapConnection::maximumValueBytes);
    return value;
}

// An attribute's first value, cleaned; empty when the entry has none.
std::string valueOf(const LdapLibrary& library, LDAP* ld, LDAPMessage* entry,
                    const std::string& attribute) {
    std::string value;
    if (attribute.empty())
        return value;
    if (berval** values = library.get_values_len(ld, entry, attribute.c_str())) {
        if (values[0])
            value = cleanedValue(values[0]->bv_val, values[0]->bv_len);
        library.value_free_len(values);
    }
    return value;
}

// One entry of an answer, its fields read by the attribute names in `keys`.
DirectoryEntryFields entryFields(const LdapLibrary& library, LDAP* ld, LDAPMessage* entry,
                                 const DirectoryEntryFields& keys) {
    const auto read = [&](const std::string& attribute) {
        return valueOf(library, ld, entry, attribute);
    };
    DirectoryEntryFields fields;
    fields.displayName = read(keys.displayName);
    fields.firstName = read(keys.firstName);
    fields.lastName = read(keys.lastName);
    fields.title = read(keys.title);
    fields.department = read(keys.department);
    fields.location = read(keys.location);
    fields.work = read(keys.work);
    fields.phone = read(keys.phone);
    fields.mobile = read(keys.mobile);
    fields.sipUri = read(keys.sipUri);
    fields.email = read(keys.email);
    fields.jabber = read(keys.jabber);
    fields.UUID = read("entryUUID");
    if (fields.UUID.empty())
        if (char* dn = library.get_dn(ld, entry)) {
            fields.UUID = cleanedValue(dn, std::strlen(dn));
            library.memfree(dn);
        }
    if (fields.displayName.empty())
        fields.displayName = (fields.firstName + " " + fields.lastName);
    if (fields.displayName == " ")
        fields.displayName = fields.UUID;
    fields.group = fields.department;
    return fields;
}

} // namespace

struct LdapConnection::Impl {
    LDAP* ld = nullptr;
    LdapSettings settings;
};

LdapConnection::LdapConnection() : impl_(std::make_unique<Impl>()) {}

LdapConnection::~LdapConnection() {
    close();
}

void LdapConnection::close() {
    if (impl_->ld) {
        if (const LdapLibrary* library = ldapLibrary())
            library->unbind_ext_s(impl_->ld, nullptr, nullptr);
        impl_->ld = nullptr;
    }
}

bool LdapConnection::libraryAvailable() {
    return ldapLibrary() != nullptr;
}

bool LdapConnection::libraryReady() {
    return librarySet.load(std::memory_order_acquire);
}

std::string LdapConnection::escapedFilterValue(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == 0) {
            out += '\\';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string LdapConnection::filterFor(const LdapSettings& settings, const LdapSearch& search) {
    const std::string base = wrappedFilter(settings.queryExpression);
    const DirectoryEntryFields& keys = settings.keys;
    std::string conditions;
    bool any = false;
    if (search.kind == LdapSearch::Kind::text) {
        if (search.text.empty())
            return base;
        std::string alternatives = condition(keys.displayName, search.text, true) +
                                   condition(keys.firstName, search.text, false) +
                                   condition(keys.lastName, search.text, false) +
                                   condition(keys.title, search.text, true) +
                                   condition(keys.work, search.text, true) +
                                   condition(keys.mobile, search.text, true);
        if (alternatives.empty())
            return base;
        return "(&" + base + "(|" + alternatives + "))";
    }
    if (search.kind == LdapSearch::Kind::extended) {
        auto add = [&](const std::string& part) {
            if (!part.empty()) {
                conditions += part;
                any = true;
            }
        };
        add(condition(keys.firstName, search.firstName, false));
        add(condition(keys.lastName, search.lastName, false));
        add(condition(keys.title, search.title, true));
        add(condition(keys.department, search.department, true));
        if (!search.telNo.empty()) {
            const std::string numbers = condition(keys.work, search.telNo, true) +
                                        condition(keys.mobile, search.telNo, true) +
                                        condition(keys.phone, search.telNo, true);
            if (!numbers.empty())
                add("(|" + numbers + ")");
        }
        add(condition(keys.location, search.city, true));
    }
    return any ? "(&" + base + conditions + ")" : base;
}

LdapAnswer LdapConnection::search(const LdapSettings& settings, const LdapSearch& search) {
    LdapAnswer answer;
    const LdapLibrary* library = ldapLibrary();
    if (!library) {
        answer.reason = "The LDAP client library (libldap) could not be loaded.";
        return answer;
    }
    if (settings.server.empty()) {
        answer.status = OVDirectoryStatus::statusConnectionFailed;
        answer.reason = "No directory server is set.";
        return answer;
    }
    if (impl_->ld && !(impl_->settings == settings))
        close();

    const long seconds = settings.timeout > 0 ? settings.timeout : 10;
    auto diagnostic = [&](int code) {
        char* message = nullptr;
        std::string text;
        if (impl_->ld &&
            library->get_option(impl_->ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) == 0 &&
            message) {
            text = message;
            library->memfree(message);
        }
        const std::string words = library->err2string(code);
        return text.empty() || text == words ? words : words + ": " + text;
    };
    const std::string uri = serverURI(settings.server);
    const bool ldaps = uri.rfind("ldaps://", 0) == 0;
    auto fail = [&](int code, const std::string& what) {
        answer.status = statusForCode(code);
        answer.reason = what + diagnostic(code);
        const bool tls = ldaps || settings.startTLS;
        if (answer.status == OVDirectoryStatus::statusConnectionFailed && tls &&
            (isTLSTrouble(answer.reason) ||
             answersWithoutCertificateCheck(*library, uri, settings.startTLS && !ldaps, seconds)))
            answer.reason = "The server's certificate was refused: it does not check against "
                            "the trusted authorities (" +
                            diagnostic(code) + ").";
        close();
        return answer;
    };

    if (!impl_->ld) {
        int code = library->initialize(&impl_->ld, uri.c_str());
        if (code != LDAP_SUCCESS || !impl_->ld) {
            impl_->ld = nullptr;
            answer.status = OVDirectoryStatus::statusConnectionFailed;
            answer.reason = "The directory server's address is not valid: " + settings.server;
            return answer;
        }
        impl_->settings = settings;
        setConnectionOptions(*library, impl_->ld, seconds);
        if (settings.startTLS && !ldaps) {
            code = library->start_tls_s(impl_->ld, nullptr, nullptr);
            if (code != LDAP_SUCCESS) {
                // A server without TLS, or one whose certificate does not check: either way
                // nothing is sent in the clear.
                answer = fail(code, "StartTLS failed: ");
                answer.status = OVDirectoryStatus::statusConnectionFailed;
                return answer;
            }
        }
        berval credentials{0, nullptr};
        std::string dn;
        if (settings.simpleBind) {
            dn = settings.username;
            credentials.bv_val = const_cast<char*>(settings.password.c_str());
            credentials.bv_len = settings.password.size();
        }
        code = library->sasl_bind_s(impl_->ld, dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE,
                                    &credentials, nullptr, nullptr, nullptr);
        if (code != LDAP_SUCCESS) {
            answer = fail(code, "");
            // A server that takes the connection but never answers the bind was not reached;
            // its silence is no search limit.
            if (code == LDAP_TIMEOUT)
                answer.status = OVDirectoryStatus::statusConnectionFailed;
            return answer;
        }
    }

    std::vector<std::string> names = attributeNames(settings.keys);
    std::vector<char*> attributes;
    for (auto& name : names)
        attributes.push_back(name.data());
    attributes.push_back(nullptr);

    const std::string filter = filterFor(settings, search);
    timeval limit{seconds, 0};
    const std::size_t most =
        settings.sizeLimit > 0 ? static_cast<std::size_t>(settings.sizeLimit) : SIZE_MAX;
    int id = 0;
    int code = library->search_ext(
        impl_->ld, settings.rootDn.empty() ? nullptr : settings.rootDn.c_str(), LDAP_SCOPE_SUBTREE,
        filter.c_str(), attributes.data(), 0, nullptr, nullptr, &limit,
        most == SIZE_MAX ? 0 : static_cast<int>(std::min<std::size_t>(most, 1 << 30)), &id);
    // The entries are read one message at a time and each freed once read, so that a big
    // answer is never held twice; no more than the size limit are kept, whatever the server
    // sends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (bool finished = false; code == LDAP_SUCCESS && !finished;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            library->abandon_ext(impl_->ld, id, nullptr, nullptr);
            code = LDAP_TIMELIMIT_EXCEEDED;
            break;
        }
        timeval wait{static_cast<time_t>(left.count() / 1000000),
                     static_cast<suseconds_t>(left.count() % 1000000)};
        LDAPMessage* message = nullptr;
        const int type = library->result(impl_->ld, id, LDAP_MSG_ONE, &wait, &message);
        if (type == 0) {
            library->abandon_ext(impl_->ld, id, nullptr, nullptr);
            code = LDAP_TIMELIMIT_EXCEEDED;
        } else if (type < 0) {
            library->get_option(impl_->ld, LDAP_OPT_RESULT_CODE, &code);
            if (code == LDAP_SUCCESS)
                code = LDAP_SERVER_DOWN;
        } else if (type == LDAP_RES_SEARCH_ENTRY) {
            if (answer.entries.size() == most) {
                library->abandon_ext(impl_->ld, id, nullptr, nullptr);
                code = LDAP_SIZELIMIT_EXCEEDED;
            } else {
                answer.entries.push_back(entryFields(*library, impl_->ld, message, settings.keys));
            }
        } else if (type == LDAP_RES_SEARCH_RESULT) {
            int done = LDAP_OTHER;
            if (library->parse_result(impl_->ld, message, &done, nullptr, nullptr, nullptr,
                                      nullptr, 0) != LDAP_SUCCESS)
                done = LDAP_OTHER;
            code = done;
            finished = true;
        }
        if (message)
            library->msgfree(message);
    }

    if (code != LDAP_SUCCESS) {
        const int status = statusForCode(code);
        if (status == OVDirectoryStatus::statusConnectionFailed) {
            // The server dropped the connection kept since the last search (it restarted, or
            // closed an idle one): one fresh connection is tried before giving up.
            close();
            static thread_local bool retrying = false;
            if (!retrying) {
                retrying = true;
                LdapAnswer again = this->search(settings, search);
                retrying = false;
                return again;
            }
        }
        answer.status = status;
        answer.reason = library->err2string(code);
        if (status != OVDirectoryStatus::statusTimeoutReached)
            answer.entries.clear();
        return answer;
    }
    answer.status = answer.entries.empty() ? OVDirectoryStatus::statusEmptyResult
                                           : OVDirectoryStatus::statusOK;
    return answer;
}
