#pragma once

#include "engine/DelegateList.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <string>
#include <string_view>

class EngineContext;

class OVDialPlanServicePro {
public:
    virtual ~OVDialPlanServicePro() = default;
    // The text last asked about can be dialled.
    virtual void ovdsReadyToDial() {}
};

// The dial plan: what typed text or a link's target dials (read by DialString). A phone number
// keeps its digits, "*", "#" and a leading "+" (the separators people type and a tel link's
// parameters are dropped); an address with a scheme or an "@" is dialled as written, its
// escapes decoded and its URI headers dropped; a bare name becomes a SIP address at the domain
// of the account that places calls.
class DialPlanService : public platform::Object,
                        public DelegatingService<OVDialPlanServicePro>,
                        public std::enable_shared_from_this<DialPlanService> {
public:
    explicit DialPlanService(std::shared_ptr<EngineContext> context = nullptr)
        : context_(std::move(context)) {}

    // The address a call to the text goes to, or why the text dials nothing.
    struct Resolution {
        std::string address;
        std::string whyNot;
        explicit operator bool() const { return !address.empty(); }
    };
    Resolution resolve(std::string_view text) const;
    // The address a call to the text goes to; "" when the text dials nothing (blank, holding
    // control characters, malformed escapes).
    std::string dialString(std::string_view text) const { return resolve(text).address; }
    // The party the text names, as that party shows when it calls: what resolve() gives, a
    // phone number or an extension placed as a user at the calling account's domain ("1234"
    // is "sip:1234@example.com", as the account's server presents a caller from it). Without
    // a calling account, what resolve() gives.
    Resolution resolveParty(std::string_view text) const;
    // Whether the text dials something; when it does, ovdsReadyToDial follows on the next pass.
    bool isNumberCallable(std::string_view text);

    // Whether the text is a phone number: digits with the usual separators, "*" and "#".
    static bool isPhoneNumber(std::string_view text);

    // The phone number an address or a typed text dials, so that the forms of one number
    // compare equal: a number in its international form, "+" and its digits, where the dial
    // plan tells it ("555 010 0142", "1-555-010-0142", "011 1 555 010 0142",
    // "tel:+1-555-010-0142" and "sip:+15550100142@example.com;user=phone" are all
    // "+15550100142" in country 1); the digits alone (an extension, a local number, a service
    // code with "*" or "#"); "" when the text names no number (a name's address). The user part
    // of an address is the number, its URI parameters dropped.
    std::string dialledNumber(std::string_view text) const;
    // The same by the dial plan of the country `countryCode` (its calling code: "1", "44"):
    // country 1 dials other countries after "011" and its own long numbers after "1", or as
    // ten digits; any other after "00", and its own after "0".
    static std::string dialledNumber(std::string_view text, std::string_view countryCode);
    // The party a number names, as blocked numbers are compared: the number's international
    // form, else its digits at the address's server ("1234@example.com"), the calling
    // account's server for a number without one. "" when the text names no number.
    std::string dialledParty(std::string_view text) const;
    static std::string dialledParty(std::string_view text, std::string_view countryCode,
                                    std::string_view callingDomain);
    // The country code of the calling account's dial plan (its "Dial plan" setting: "+44" or
    // "44"); "1" when it names none.
    std::string countryCode() const;

    // The domain of the account that places calls; "" without one.
    std::string callingDomain() const;

private:
    std::shared_ptr<EngineContext> context_;
};
