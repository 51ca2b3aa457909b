/*
 * Turns engine values into what the user interface shows: localized labels, icon images, clock and
 * date texts, and flags for hiding or enabling controls, with reverse conversions where an edited
 * control writes a value back. Each transformer is a small stateless class, apart from the icon
 * transformers, which keep the brand dictionary, and ListTransformer and
 * ChoiceToRadioButtonTransformer, which keep a list or a choice. The helpers in the anonymous
 * namespace hold the shared lookup tables (address fields, coded texts, storage methods) and the
 * number and clock parsing. registerValueTransformers publishes the stateless transformers and the
 * two brand icon transformers under their class names.
 */
#include "support/ValueTransformers.h"

#include "engine/CallHistoryItem.h"
#include "engine/OVConstants.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"
#include "support/PresenceMessageTranslator.h"

#include <array>
#include <cctype>
#include <charconv>
#include <limits>

using platform::Value;

namespace {

// Passes the key and its default text to QXLS and wraps the result in a Value. Every label in this
// file is built either here or by calling QXLS directly.
Value text(std::string_view key, std::string_view defaultText) {
    return Value(QXLS(key, defaultText));
}

// Wraps the named image in a Value, so image transformers return the same kind of value as text
// transformers.
Value image(std::string_view name) {
    return platform::valueWithImage(platform::Image::imageNamed(name));
}

// The AM and PM symbols are localized and handed to each date formatting call, so times follow the
// brand's strings and not the system's own symbols.
std::string amSymbol() {
    return QXLS("msg.timestamp.am", "AM");
}

std::string pmSymbol() {
    return QXLS("msg.timestamp.pm", "PM");
}

// Asks the startup service for the engine's phone service each time it is called, so the helpers
// below see the current service and may get none.
std::shared_ptr<PhoneService> phoneService() {
    return StartupService::instance().phoneService();
}

// The engine's phone status number; 0 when the engine has none.
int phoneStatusValue() {
    // Walks phone, status service and status, stopping at the first missing link, so a partly
    // started engine yields 0 and does not crash.
    const auto phone = phoneService();
    const auto statusService = phone ? phone->getPhoneStatusService() : nullptr;
    const auto status = statusService ? statusService->status() : nullptr;
    return status ? status->value() : 0;
}

// False when there is no phone service or no connect service, so a missing engine counts as not
// connected.
bool hostedServiceConnected() {
    const auto phone = phoneService();
    const auto connect = phone ? phone->getConnectService() : nullptr;
    return connect && connect->isConnected();
}

// Pairs an engine address field name with the localization key and default text of its label.
struct FieldLabel {
    std::string_view field;
    std::string_view key;
    std::string_view defaultText;
};

// One row per address field the engine names. fieldLabel searches it in order, so a duplicate
// field would only ever use its first row.
constexpr std::array<FieldLabel, 10> kFieldLabels = {{
    {OVFieldNames::fieldSoftphone, "msg.contact.address_type.uri", "Softphone"},
    {OVFieldNames::fieldJidAddr, "msg.contact.address_type.jid", "Instant Message"},
    {OVFieldNames::fieldHomeNum, "msg.contact.address_type.home", "Home"},
    {OVFieldNames::fieldWorkNum, "msg.contact.address_type.business", "Work"},
    {OVFieldNames::fieldMobileNum, "msg.contact.address_type.mobile", "Mobile"},
    {OVFieldNames::fieldEmailAddr, "msg.contact.address_type.email", "Email"},
    {OVFieldNames::fieldFaxNum, "msg.contact.address_type.fax", "Fax"},
    {OVFieldNames::fieldPagerNum, "msg.contact.address_type.pager", "Pager"},
    {OVFieldNames::fieldWebAddr, "msg.contact.address_type.web", "Web"},
    {OVFieldNames::fieldOtherAddr, "msg.contact.address_type.other", "Other"},
}};

// Linear search over the ten rows. A field that is not in the table gives a null Value, not an
// "Other" label.
Value fieldLabel(std::string_view field) {
    for (const auto& label : kFieldLabels) {
        if (label.field == field) {
            return text(label.key, label.defaultText);
        }
    }
    return {};
}

// A text of the brand's strings for each code of a number the engine stores.
struct CodedText {
    int code;
    std::string_view key;
    std::string_view defaultText;
};

// The text of `code` in `table`, or `otherwise` for a code the table does not name.
template <std::size_t N>
Value textOfCode(int code, const std::array<CodedText, N>& table, Value otherwise = {}) {
    // Linear search that returns the first row with a matching code. With the default `otherwise`,
    // an unnamed code gives a null Value.
    for (const auto& entry : table) {
        if (entry.code == code) {
            return text(entry.key, entry.defaultText);
        }
    }
    return otherwise;
}

// Maps an address field to its icon name. The fax field shares the "work" icon, and an unknown
// field, the pager included, gives a null Value.
Value fieldImage(std::string_view field) {
    struct FieldImage {
        std::string_view field;
        std::string_view image;
    };
    // A pager has no icon of its own.
    static constexpr std::array<FieldImage, 9> images = {{
        {OVFieldNames::fieldSoftphone, "softphone"},
        {OVFieldNames::fieldJidAddr, "chat"},
        {OVFieldNames::fieldHomeNum, "home"},
        {OVFieldNames::fieldWorkNum, "work"},
        {OVFieldNames::fieldMobileNum, "mobile"},
        {OVFieldNames::fieldEmailAddr, "email"},
        {OVFieldNames::fieldFaxNum, "work"},
        {OVFieldNames::fieldWebAddr, "web"},
        {OVFieldNames::fieldOtherAddr, "other"},
    }};
    for (const auto& entry : images) {
        if (entry.field == field) {
            return image(entry.image);
        }
    }
    return {};
}

// Returns an empty view for anything that is not a string, so callers cannot tell an empty string
// from a missing one.
std::string_view stringOf(const Value& value) {
    const std::string* s = value.string();
    return s ? std::string_view(*s) : std::string_view();
}

// dynamic_cast of a null pointer yields null, so a value with no object and a value holding
// another class both give null here.
const FieldTypePair* fieldTypePair(const Value& value) {
    return dynamic_cast<const FieldTypePair*>(value.object().get());
}

// Compares the pair's stored integer with the enum cast to int, because the pair keeps its
// communication type as a plain number.
bool isCommunication(const FieldTypePair& pair, OVCommunicationType type) {
    return pair.communicationType() == static_cast<int>(type);
}

// Links a stored storage-method name to the key and default text of its label. The reverse
// transformer needs both texts.
struct StorageMethod {
    std::string_view method;
    std::string_view key;
    std::string_view defaultText;
};

// Read in both directions: the method is what settings store, and the default text is one of the
// labels the reverse lookup accepts.
constexpr std::array<StorageMethod, 5> kStorageMethods = {{
    {"local", "msg.storagemethod.local", "Local"},
    {"webdav", "msg.storagemethod.webdav", "WebDAV"},
    {"xcap", "msg.storagemethod.xcap", "XCAP"},
    {"custom_mac", "msg.storagemethod.custom_mac", "Mac Address Book"},
    {"custom_sdk", "msg.storagemethod.custom_sdk", "Custom"},
}};

// The text as a 64-bit integer, read as a number scanner reads: blanks, a sign, digits;
// too large a number stops at the type's limit. nullopt when no digit comes first.
std::optional<std::int64_t> scanLongLong(std::string_view text) {
    // Skips leading blanks first. For example, "  -12abc" skips two blanks, takes the minus sign,
    // reads the digits "12", stops at 'a' and gives -12.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    // No digit right after the optional sign, as in "abc" or "-", gives nullopt. The caller turns
    // this into its own fallback.
    if (end == at) {
        return std::nullopt;
    }
    // The sign goes back in front of the digits, so from_chars sees exactly one signed decimal
    // number that it can parse whole.
    const std::string digits = (negative ? "-" : "") + std::string(text.substr(at, end - at));
    std::int64_t result = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // An overflowing number clamps instead of failing. "99999999999999999999" gives the int64
    // maximum, and the same digits after a minus sign give the minimum.
    if (error == std::errc::result_out_of_range) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

// Splits seconds into hours, minutes and seconds. For example, 3725 gives 1, 62 % 60 = 2 and 5, so
// "01:02:05" with the callers' formats. Hours do not wrap at 24, so 90000 gives 25:00:00.
std::string clockText(std::string_view format, std::int64_t seconds) {
    return platform::formatString(format, seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

} // namespace

// Non-numbers, and numbers outside the named statuses, give "StatusIconNone". Idle reuses the away
// icon, and "not available for calls" shares the do-not-disturb icon.
std::string PresenceStatusIconNameTransformer::iconNameForStatus(const Value& value) {
    if (!value.isNumber()) {
        return "StatusIconNone";
    }
    switch (static_cast<OVPresenceStatus>(value.intValue())) {
    case OVPresenceStatus::statusAvailable:
        return "StatusIconAvailable";
    case OVPresenceStatus::statusBusy:
        return "StatusIconBusy";
    case OVPresenceStatus::statusAway:
        return "StatusIconAway";
    case OVPresenceStatus::statusOnThePhone:
        return "StatusIconOnThePhone";
    case OVPresenceStatus::statusNotAvailableForCalls:
    case OVPresenceStatus::statusDoNotDisturb:
        return "StatusIconDND";
    case OVPresenceStatus::statusOffline:
        return "StatusIconOffline";
    case OVPresenceStatus::statusNone:
        return "StatusIconNone";
    case OVPresenceStatus::statusIdle:
        return "StatusIconAway";
    }
    return "StatusIconNone";
}

Value PresenceStatusIconNameTransformer::transformedValue(const Value& value) const {
    return Value(iconNameForStatus(value));
}

// The main icon set is read from the "main" brand entry and falls back to set 1.
PresenceStatusIconTransformer::PresenceStatusIconTransformer(Value brandDictionary)
    : PresenceStatusIconTransformer(std::move(brandDictionary), "main", 1) {}

PresenceStatusIconTransformer::PresenceStatusIconTransformer(Value brandDictionary,
                                                             std::string_view iconSetKey,
                                                             int smallestSetFallback)
    : brandDictionary_(std::move(brandDictionary)), iconSetKey_(iconSetKey),
      smallestSetFallback_(smallestSetFallback) {}

// The brand's PresenceIconSet entry picks the icon set, and an entry below 1 uses the fallback.
// For example, an available status with set 2 loads the image "StatusIconAvailable_2".
Value PresenceStatusIconTransformer::transformedValue(const Value& value) const {
    int iconSet = brandDictionary_["PresenceIconSet"][iconSetKey_].intValue();
    if (iconSet < 1) {
        iconSet = smallestSetFallback_;
    }
    return image(platform::formatString(
        "%@_%i", PresenceStatusIconNameTransformer::iconNameForStatus(value), iconSet));
}

// The dock uses the same naming but reads the "dock" brand entry and falls back to set 3.
PresenceStatusDockIconTransformer::PresenceStatusDockIconTransformer(Value brandDictionary)
    : PresenceStatusIconTransformer(std::move(brandDictionary), "dock", 3) {}

// Null gives an empty text, and code 3 and codes outside the table give a null Value. Codes 7 and
// 8 both read as Offline.
Value PresenceStatusMessageTransformer::transformedValue(const Value& value) const {
    if (value.isNull()) {
        return Value("");
    }
    static constexpr std::array<CodedText, 8> statuses = {{
        {0, "msg.presence.status.available", "Available"},
        {1, "msg.presence.status.busy", "Busy"},
        {2, "msg.presence.status.away", "Away"},
        {4, "msg.presence.status.on_the_phone", "On the phone"},
        {5, "msg.presence.status.NotAvailableForCalls", "Not available for calls"},
        {6, "msg.presence.status.dnd", "Do not disturb"},
        {7, "msg.presence.status.offline", "Offline"},
        {8, "msg.presence.status.offline", "Offline"},
    }};
    return textOfCode(value.intValue(), statuses);
}

// Translates a free-text presence message for display. Non-strings give null, so a bound field
// shows nothing.
Value DefaultPresenceMessageStringTransformer::transformedValue(const Value& value) const {
    if (!value.isString()) {
        return {};
    }
    return Value(translatePresenceMessage(*value.string()));
}

// The inverse translation for text the user typed, so the stored message stays in the form
// translatePresenceMessage expects.
Value DefaultPresenceMessageStringTransformer::reverseTransformedValue(const Value& value) const {
    if (!value.isString()) {
        return {};
    }
    return Value(translatePresenceMessageReverse(*value.string()));
}

Value PresenceMessageStringTransformer::transformedValue(const Value& value) const {
    // An empty message is replaced by a status label: "Connected" when the personal address book
    // is enabled, otherwise "Available". Any other value, non-strings included, goes to the base
    // translation.
    if (value.isString() && value.string()->empty()) {
        return personalAddressBookEnabled() ? text("msg.presence.status.connected", "Connected")
                                            : text("msg.presence.status.available", "Available");
    }
    return DefaultPresenceMessageStringTransformer::transformedValue(value);
}

Value PresenceMessageHiddenTransformer::transformedValue(const Value& value) const {
    // True only for status code 8. Any other code, and any value whose intValue is not 8, gives
    // false.
    return Value(value.intValue() == 8);
}

Value NumberTypeStringTransformer::transformedValue(const Value& value) const {
    // Takes an engine field name. A non-string or an unlisted field gives null.
    return value.isString() ? fieldLabel(*value.string()) : Value();
}

Value NumberTypeImageTransformer::transformedValue(const Value& value) const {
    return value.isString() ? fieldImage(*value.string()) : Value();
}

// Indexed by the contact address type number. Index 5 shows the "work" icon and index 6 the email
// icon, and any number outside 0 to 7, negatives included, shows "other".
Value ContactAddressImageTransformer::transformedValue(const Value& value) const {
    static constexpr std::array<std::string_view, 8> images = {"softphone", "chat", "home",  "work",
                                                               "mobile",    "work", "email", "web"};
    const int type = value.intValue();
    if (type >= 0 && type < static_cast<int>(images.size())) {
        return image(images[static_cast<std::size_t>(type)]);
    }
    return image("other");
}

Value ContactAddressStringTransformer::transformedValue(const Value& value) const {
    // The same type numbering as the image table above, so index 5 gives the fax label.
    // Out-of-range numbers give the "Other" label, not null.
    static constexpr std::array<std::string_view, 8> fields = {
        OVFieldNames::fieldSoftphone, OVFieldNames::fieldJidAddr,   OVFieldNames::fieldHomeNum,
        OVFieldNames::fieldWorkNum,   OVFieldNames::fieldMobileNum, OVFieldNames::fieldFaxNum,
        OVFieldNames::fieldEmailAddr, OVFieldNames::fieldWebAddr};
    const int type = value.intValue();
    if (type >= 0 && type < static_cast<int>(fields.size())) {
        return fieldLabel(fields[static_cast<std::size_t>(type)]);
    }
    return fieldLabel(OVFieldNames::fieldOtherAddr);
}

Value FieldTypePairStringTransformer::transformedValue(const Value& value) const {
    // Anything other than a FieldTypePair gives null, before any field is read.
    const FieldTypePair* pair = fieldTypePair(value);
    if (!pair) {
        return {};
    }
    const std::string field = pair->addressType();
    // Two combinations get their own label before the general field lookup: a mobile number used
    // for SMS, and a softphone address used for instant messages.
    if (field == OVFieldNames::fieldMobileNum &&
        isCommunication(*pair, OVCommunicationType::commTypeSMS)) {
        return text("msg.contact.address_type.mobile_sms", "Mobile Text Message");
    }
    if (field == OVFieldNames::fieldSoftphone &&
        isCommunication(*pair, OVCommunicationType::commTypeIM)) {
        return text("msg.contact.address_type.uri_im", "Instant Message");
    }
    return fieldLabel(field);
}

Value FieldTypePairImageTransformer::transformedValue(const Value& value) const {
    const FieldTypePair* pair = fieldTypePair(value);
    if (!pair) {
        return {};
    }
    const std::string field = pair->addressType();
    // Mirrors the string transformer's special cases, so the icon and label of a pair always
    // agree. Mobile SMS keeps the mobile icon, and a softphone IM address shows the chat icon.
    if (field == OVFieldNames::fieldMobileNum &&
        isCommunication(*pair, OVCommunicationType::commTypeSMS)) {
        return image("mobile");
    }
    if (field == OVFieldNames::fieldSoftphone &&
        isCommunication(*pair, OVCommunicationType::commTypeIM)) {
        return image("chat");
    }
    return fieldImage(field);
}

Value DateStringTransformer::transformedValue(const Value& value) const {
    const platform::Date* date = value.date();
    if (!date) {
        return {};
    }
    // Days are compared as calendar days of the local time zone, and yesterday is the
    // calendar day before today: a fixed 24 hours back lands on the wrong day across a
    // daylight-saving change.
    const CalendarDay day = localCalendarDay(*date);
    const CalendarDay today = localCalendarDay(currentDate());
    // The AM and PM symbols are fetched once here and captured by the lambda, so each branch
    // formats with the same pair.
    const std::string am = amSymbol();
    const std::string pm = pmSymbol();
    const auto time = [&] {
        return stringFromDate(*date, DateFormatterStyle::None, DateFormatterStyle::Short, am, pm);
    };
    if (day == today) {
        return Value(
            platform::formatString(QXLS("msg.dateString.label.today", "Today %@"), time()));
    }
    if (day == previousCalendarDay(today)) {
        return Value(
            platform::formatString(QXLS("msg.dateString.label.yesterday", "Yesterday %@"), time()));
    }
    // Dates older than yesterday, and dates in the future, show the medium date with the short
    // time and no day word.
    return Value(
        stringFromDate(*date, DateFormatterStyle::Medium, DateFormatterStyle::Short, am, pm));
}

Value EnabledOnPhoneStatusTransformer::transformedValue(const Value& value) const {
    // Phone status codes 2, 3 and 4 always enable the control. Any other code enables it only
    // while the hosted connect service reports connected.
    const int status = value.intValue();
    if (status == 2 || status == 3 || status == 4) {
        return Value(true);
    }
    return Value(hostedServiceConnected());
}

Value EnabledPresenceStatusTransformer::transformedValue(const Value& value) const {
    const int status = value.intValue();
    // True for codes 2, 4 and 7 only.
    return Value(status == 2 || status == 4 || status == 7);
}

Value VoiceMailCountTransformer::transformedValue(const Value& value) const {
    // Null gives true. A number gives true when it is zero or negative and false once the count is
    // above zero.
    if (value.isNull()) {
        return Value(true);
    }
    return Value(!(value.integerValue() > 0));
}

Value HiddenOnNullTransformer::transformedValue(const Value& value) const {
    return Value(value.isNull());
}

Value HiddenOnNotNullTransformer::transformedValue(const Value& value) const {
    return Value(!value.isNull());
}

Value HiddenOnEmptyTransformer::transformedValue(const Value& value) const {
    // Null, an empty string, an empty array or dictionary, and empty data read as empty. Numbers,
    // dates, booleans and objects always give false, even zero.
    switch (value.type()) {
    case Value::Type::Null:
        return Value(true);
    case Value::Type::String:
        return Value(value.string()->empty());
    case Value::Type::Array:
    case Value::Type::Dictionary:
        return Value(value.count() == 0);
    case Value::Type::Data:
        return Value(value.data()->empty());
    default:
        return Value(false);
    }
}

Value HiddenOnReverseBoolTransformer::transformedValue(const Value& value) const {
    return Value(!value.boolValue());
}

Value ReverseBoolTransformer::transformedValue(const Value& value) const {
    return Value(!value.boolValue());
}

Value MicMuteTransformer::transformedValue(const Value& value) const {
    // Maps truthiness to the numbers 1 and 0.
    return Value(value.boolValue() ? 1 : 0);
}

Value MicMuteTransformer::reverseTransformedValue(const Value& value) const {
    // The reverse direction applies the same mapping, so a control writing back still stores 1 or
    // 0.
    return transformedValue(value);
}

Value CallHistoryStatusIconTransformer::transformedValue(const Value& value) const {
    // Code 0 is outgoing and 2 is missed. Every other code, 1 included, shows the incoming icon.
    switch (value.intValue()) {
    case 0:
        return image("CallHistoryOutgoing");
    case 2:
        return image("CallHistoryMissed");
    default:
        return image("CallHistoryIncoming");
    }
}

Value CallHistoryTypeTransformer::transformedValue(const Value& value) const {
    static constexpr std::array<CodedText, 3> types = {{
        {0, "msg.calltype.outgoing", "Outgoing"},
        {1, "msg.calltype.incoming", "Incoming"},
        {2, "msg.calltype.missed", "Missed"},
    }};
    // An unnamed code gives an empty text instead of null, so a table cell shows blank.
    return textOfCode(value.intValue(), types, Value(""));
}

Value EmptyDeviceTransformer::transformedValue(const Value& value) const {
    // An empty name is shown as the localized "None", so a device menu never shows a blank entry.
    const std::string name = value.stringValue();
    if (name.empty()) {
        return text("msg.devices.no_choice", "None");
    }
    return Value(name);
}

Value ArrayHasElements::transformedValue(const Value& value) const {
    // Non-arrays give true. An array gives true only with two or more elements, so a one-element
    // array gives false.
    if (!value.isArray()) {
        return Value(true);
    }
    return Value(value.count() >= 2);
}

Value ArrayHasAtMostFiveElements::transformedValue(const Value& value) const {
    // Non-arrays give true. Arrays give true up to five elements, an empty one included.
    if (!value.isArray()) {
        return Value(true);
    }
    return Value(value.count() <= 5);
}

// A value holding no date gives an empty text, and a date gives the medium date with the medium
// time.
Value DateTransformer::transformedValue(const Value& value) const {
    const platform::Date* date = value.date();
    if (!date) {
        return Value("");
    }
    return Value(stringFromDate(*date, DateFormatterStyle::Medium, DateFormatterStyle::Medium,
                                amSymbol(), pmSymbol()));
}

Value TimeTransformer::transformedValue(const Value& value) const {
    // Non-numbers give an empty text. A number is read as whole seconds and formatted by
    // clockText.
    if (!value.isNumber()) {
        return Value("");
    }
    return Value(clockText("%02lld:%02lld:%02lld", value.integerValue()));
}

// Integer division truncates, so 1999 ms gives 1 s. A round trip through reverseTransformedValue
// then gives 1000, losing the remainder.
Value MillisecondToSecondTransformer::transformedValue(const Value& value) const {
    return Value(value.integerValue() / 1000);
}

Value MillisecondToSecondTransformer::reverseTransformedValue(const Value& value) const {
    return Value(value.integerValue() * 1000);
}

// The list is set before the transformer is registered, so a lookup by name never finds it empty.
// The same instance is returned to the caller.
std::shared_ptr<ListTransformer>
ListTransformer::createListTransformerWithName(std::string_view name, Value::Array objects) {
    auto transformer = std::make_shared<ListTransformer>();
    transformer->setList(std::move(objects));
    platform::ValueTransformer::setValueTransformer(transformer, name);
    return transformer;
}

// Returns the position of the first element equal to the value, so with duplicates the first one
// wins. Null, or a value not in the list, gives null.
Value ListTransformer::transformedValue(const Value& value) const {
    if (value.isNull()) {
        return {};
    }
    for (std::size_t index = 0; index < list_.size(); ++index) {
        if (list_[index] == value) {
            return Value(static_cast<unsigned long long>(index));
        }
    }
    return {};
}

Value ListTransformer::reverseTransformedValue(const Value& value) const {
    if (value.isNull()) {
        return {};
    }
    // Read as unsigned: a negative index is far beyond the list.
    const auto index = static_cast<std::uint64_t>(value.integerValue());
    // For example, -1 becomes 2^64 - 1 and fails this bound, so it gives null like any other index
    // past the end.
    if (index >= list_.size()) {
        return {};
    }
    return list_[static_cast<std::size_t>(index)];
}

// The isString check keeps a non-string from matching through stringOf's empty view. Unknown or
// non-string methods give the localized "Unknown".
Value StorageMethodTransformer::transformedValue(const Value& value) const {
    const std::string_view method = stringOf(value);
    for (const auto& entry : kStorageMethods) {
        if (value.isString() && entry.method == method) {
            return text(entry.key, entry.defaultText);
        }
    }
    return text("msg.storagemethod.unknown", "Unknown");
}

// Accepts either the default English label or the localized label. Anything else, non-strings
// included, gives the method text "Unknown".
Value StorageMethodTransformer::reverseTransformedValue(const Value& value) const {
    if (value.isString()) {
        const std::string_view label = *value.string();
        for (const auto& entry : kStorageMethods) {
            if (label == entry.defaultText || label == QXLS(entry.key, entry.defaultText)) {
                return Value(entry.method);
            }
        }
    }
    return Value("Unknown");
}

// A number passes through as an integer, and a string is scanned like "  42" → 42. Anything else,
// or a string with no leading digit, gives -1, so an entered "-1" cannot be told apart from a
// failed parse.
Value SettingLongValueTransformer::reverseTransformedValue(const Value& value) const {
    if (value.isNumber()) {
        return Value(value.integerValue());
    }
    if (!value.isString()) {
        return Value(-1);
    }
    return Value(scanLongLong(*value.string()).value_or(-1));
}

Value FileSizeTransformer::transformedValue(const Value& value) const {
    // 64-bit throughout: files of several gigabytes are common.
    const std::int64_t bytes = value.integerValue();
    // Units are decimal and divisions truncate. For example, 1000 gives "1000 Bytes", 1500 gives
    // "1 KB" and 2500000 gives "2 MB". There is no unit above MB.
    if (bytes <= 1000) {
        return Value(platform::formatString("%lld Bytes", bytes));
    }
    if (bytes <= 1000000) {
        return Value(platform::formatString("%lld KB", bytes / 1000));
    }
    return Value(platform::formatString("%lld MB", bytes / 1000000));
}

Value ChoiceToRadioButtonTransformer::transformedValue(const Value& value) const {
    // Numbers of 1901 and up are compared with choice_ and give 1 or 0. Below that, 1 maps to
    // choice_ and anything else to 0. For example, with choice_ 1905, both 1905 → 1 and 1 → 1905.
    const std::int64_t number = value.integerValue();
    if (number >= 1901) {
        return Value(number == static_cast<std::int64_t>(choice_) ? 1 : 0);
    }
    return Value(number == 1 ? choice_ : 0U);
}

Value AccountInfoStatusTransformer::transformedValue(const Value& value) const {
    // The texts here are fixed and not localized. Null gives an empty text, and a non-number or an
    // unnamed status gives "Unknown".
    if (value.isNull()) {
        return Value("");
    }
    if (!value.isNumber()) {
        return Value("Unknown");
    }
    switch (static_cast<OVAccountStatus>(value.intValue())) {
    case OVAccountStatus::statusEnabling:
        return Value("Enabling");
    case OVAccountStatus::statusEnabled:
        return Value("Enabled");
    case OVAccountStatus::statusDisabling:
        return Value("Disabling");
    case OVAccountStatus::statusDisabled:
        return Value("Disabled");
    case OVAccountStatus::statusFailed:
        return Value("Failed");
    case OVAccountStatus::statusShutdown:
        return Value("Shutdown");
    }
    return Value("Unknown");
}

Value AccountFailureCauseTransformer::transformedValue(const Value& value) const {
    // Phone status 8 is checked before the value, so it replaces every failure cause with the
    // "Network Down." text.
    if (phoneStatusValue() == 8) {
        return text("msg.phone.status.networkdown", "Network Down.");
    }
    if (!value.isNumber()) {
        // Unknown causes reuse the storage method's "Unknown" key, so both read the same localized
        // text.
        return text("msg.storagemethod.unknown", "Unknown");
    }
    switch (static_cast<OVAccountFailureCause>(value.intValue())) {
    // No failure gives an empty text, so a status line shows nothing for a healthy account.
    case OVAccountFailureCause::failureNone:
        return Value("");
    case OVAccountFailureCause::failureInvalidSettings:
        return text("msg.accountfailurecause.invalid", "Invalid settings");
    case OVAccountFailureCause::failureServerNotFound:
        return text("msg.accountfailurecause.servernotfound", "Server not found");
    case OVAccountFailureCause::failureServerNotAvailable:
        return text("msg.accountfailurecause.servernotavailable", "Server not available");
    case OVAccountFailureCause::failureConnectionError:
        return text("msg.accountfailurecause.connectionerror", "Connection error");
    case OVAccountFailureCause::failureAuthNotSupported:
        return text("msg.accountfailurecause.authnotsup", "Authorization not supported");
    case OVAccountFailureCause::failureTLSCert:
        return text("msg.accountfailurecause.tlscert", "TLS cert failed");
    case OVAccountFailureCause::failureCredentials:
        return text("msg.accountfailurecause.credentials", "Credential errors");
    case OVAccountFailureCause::failureResourceConflict:
        return text("msg.accountfailurecause.resourceerror", "Resource conflict error");
    case OVAccountFailureCause::failureUnknownError:
        return text("msg.accountfailurecause.problemserver", "Problem at Server");
    }
    return text("msg.storagemethod.unknown", "Unknown");
}

Value AccountProtocolTransformer::transformedValue(const Value& value) const {
    // Only SIP and XMPP have names. The other protocols, non-numbers and unnamed numbers give
    // "Unknown".
    if (value.isNumber()) {
        switch (static_cast<OVAccountProtocol>(value.intValue())) {
        case OVAccountProtocol::SIPprotocol:
            return Value("SIP");
        case OVAccountProtocol::XMPPprotocol:
            return Value("XMPP");
        case OVAccountProtocol::FacebookProtocol:
        case OVAccountProtocol::MacAddressBookProtocol:
            break;
        }
    }
    return Value("Unknown");
}

Value NetworkBandwidthTransformer::transformedValue(const Value& value) const {
    // Converts any incoming value to its integer reading before display.
    return Value(value.integerValue());
}

Value ConnectionTypeIsCustomTransformer::transformedValue(const Value& value) const {
    // Non-numbers give null. A number gives true only for code 4.
    if (!value.isNumber()) {
        return {};
    }
    return Value(value.intValue() == 4);
}

Value ArchiveItemTypeTransformer::transformedValue(const Value& value) const {
    // Non-numbers give null, and numbers outside 0 to 3 give null through textOfCode's default.
    if (!value.isNumber()) {
        return {};
    }
    static constexpr std::array<CodedText, 4> types = {{
        {0, "msg.imarchive.column.itemtype.call", "Call"},
        {1, "msg.imarchive.column.itemtype.im", "Instant Message"},
        {2, "msg.imarchive.column.itemtype.groupchat", "Group Chat"},
        {3, "msg.imarchive.column.itemtype.sms", "Mobile Text Message"},
    }};
    return textOfCode(value.intValue(), types);
}

Value HistoryNameDisplayTransformer::transformedValue(const Value& value) const {
    // The value must hold a CallHistoryItem object; anything else gives null.
    const auto* item = dynamic_cast<const CallHistoryItem*>(value.object().get());
    if (!item) {
        return {};
    }
    // A blocked entry shows its display text followed by the localized "Blocked" in parentheses.
    if (item->isBlocked()) {
        return Value(platform::formatString("%@ (%@)", item->display(),
                                            QXLS("msg.contact.blocked", "Blocked")));
    }
    return Value(item->display());
}

Value CallTimerTransformer::transformedValue(const Value& value) const {
    const std::int64_t seconds = value.integerValue();
    // A zero or negative duration gives an empty text, so a timer stays blank until the first
    // second. Precision 2 in the format pads each field to two digits, like the TimeTransformer
    // format.
    if (seconds <= 0) {
        return Value("");
    }
    return Value(clockText("%0.2lld:%0.2lld:%0.2lld", seconds));
}

// Registers each transformer under its own class name, which is the name lookups must use. Only
// the two brand icon transformers take the brand dictionary. ListTransformer and
// ChoiceToRadioButtonTransformer are not registered here, because they hold a list or a choice of
// their own.
void registerValueTransformers(const Value& brandDictionary) {
    using platform::ValueTransformer;
    // A thin wrapper so each registration reads as one call with the transformer and its name.
    const auto add = [](std::shared_ptr<ValueTransformer> transformer, std::string_view name) {
        ValueTransformer::setValueTransformer(std::move(transformer), name);
    };
    add(std::make_shared<PresenceStatusIconNameTransformer>(), "PresenceStatusIconNameTransformer");
    add(std::make_shared<PresenceStatusIconTransformer>(brandDictionary),
        "PresenceStatusIconTransformer");
    add(std::make_shared<PresenceStatusDockIconTransformer>(brandDictionary),
        "PresenceStatusDockIconTransformer");
    add(std::make_shared<PresenceStatusMessageTransformer>(), "PresenceStatusMessageTransformer");
    add(std::make_shared<DefaultPresenceMessageStringTransformer>(),
        "DefaultPresenceMessageStringTransformer");
    add(std::make_shared<PresenceMessageStringTransformer>(), "PresenceMessageStringTransformer");
    add(std::make_shared<PresenceMessageHiddenTransformer>(), "PresenceMessageHiddenTransformer");
    add(std::make_shared<NumberTypeStringTransformer>(), "NumberTypeStringTransformer");
    add(std::make_shared<NumberTypeImageTransformer>(), "NumberTypeImageTransformer");
    add(std::make_shared<ContactAddressImageTransformer>(), "ContactAddressImageTransformer");
    add(std::make_shared<ContactAddressStringTransformer>(), "ContactAddressStringTransformer");
    add(std::make_shared<FieldTypePairStringTransformer>(), "FieldTypePairStringTransformer");
    add(std::make_shared<FieldTypePairImageTransformer>(), "FieldTypePairImageTransformer");
    add(std::make_shared<DateStringTransformer>(), "DateStringTransformer");
    add(std::make_shared<EnabledOnPhoneStatusTransformer>(), "EnabledOnPhoneStatusTransformer");
    add(std::make_shared<EnabledPresenceStatusTransformer>(), "EnabledPresenceStatusTransformer");
    add(std::make_shared<VoiceMailCountTransformer>(), "VoiceMailCountTransformer");
    add(std::make_shared<HiddenOnNullTransformer>(), "HiddenOnNullTransformer");
    add(std::make_shared<HiddenOnNotNullTransformer>(), "HiddenOnNotNullTransformer");
    add(std::make_shared<HiddenOnEmptyTransformer>(), "HiddenOnEmptyTransformer");
    add(std::make_shared<HiddenOnReverseBoolTransformer>(), "HiddenOnReverseBoolTransformer");
    add(std::make_shared<ReverseBoolTransformer>(), "ReverseBoolTransformer");
    add(std::make_shared<MicMuteTransformer>(), "MicMuteTransformer");
    add(std::make_shared<CallHistoryStatusIconTransformer>(), "CallHistoryStatusIconTransformer");
    add(std::make_shared<CallHistoryTypeTransformer>(), "CallHistoryTypeTransformer");
    add(std::make_shared<EmptyDeviceTransformer>(), "EmptyDeviceTransformer");
    add(std::make_shared<ArrayHasElements>(), "ArrayHasElements");
    add(std::make_shared<ArrayHasAtMostFiveElements>(), "ArrayHasAtMostFiveElements");
    add(std::make_shared<DateTransformer>(), "DateTransformer");
    add(std::make_shared<TimeTransformer>(), "TimeTransformer");
    add(std::make_shared<MillisecondToSecondTransformer>(), "MillisecondToSecondTransformer");
    add(std::make_shared<StorageMethodTransformer>(), "StorageMethodTransformer");
    add(std::make_shared<SettingLongValueTransformer>(), "SettingLongValueTransformer");
    add(std::make_shared<FileSizeTransformer>(), "FileSizeTransformer");
    add(std::make_shared<AccountInfoStatusTransformer>(), "AccountInfoStatusTransformer");
    add(std::make_shared<AccountFailureCauseTransformer>(), "AccountFailureCauseTransformer");
    add(std::make_shared<AccountProtocolTransformer>(), "AccountProtocolTransformer");
    add(std::make_shared<NetworkBandwidthTransformer>(), "NetworkBandwidthTransformer");
    add(std::make_shared<ConnectionTypeIsCustomTransformer>(), "ConnectionTypeIsCustomTransformer");
    add(std::make_shared<ArchiveItemTypeTransformer>(), "ArchiveItemTypeTransformer");
    add(std::make_shared<HistoryNameDisplayTransformer>(), "HistoryNameDisplayTransformer");
    add(std::make_shared<CallTimerTransformer>(), "CallTimerTransformer");
}
