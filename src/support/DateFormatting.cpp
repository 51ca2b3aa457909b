/*
 * Formats moments as United States English date and time texts in the local zone, works out
 * calendar days, and keeps a replaceable clock for "now". Every formatter first breaks the moment
 * into local fields through localTime. dateText and timeText each render one half of the text, and
 * stringFromDate joins them. currentDate reads the provider that setCurrentDateProvider stored and
 * falls back to the system clock.
 */
#include "support/DateFormatting.h"

#include "platform/foundation/Format.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

namespace {

std::function<platform::Date()>& dateProvider() {
    // Created empty on first use, so currentDate uses the system clock until a provider is set.
    static std::function<platform::Date()> provider;
    return provider;
}

std::tm localTime(platform::Date date) {
    // Flooring rounds a moment before the epoch down, so -0.5 seconds falls in the last second
    // before the epoch rather than on it. localtime_r then fills the fields from the process time
    // zone.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixTime()));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

constexpr std::array<const char*, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string dateText(const std::tm& parts, DateFormatterStyle style) {
    if (style == DateFormatterStyle::Short) {
        // Example: 10 December 2026 has tm_mon 11 and tm_year 126, giving "12/10/26". The year
        // keeps two digits, padded with zero, so 2005 gives "05".
        return platform::formatString("%d/%d/%02d", parts.tm_mon + 1, parts.tm_mday,
                                      (parts.tm_year + 1900) % 100);
    }
    if (style == DateFormatterStyle::Long || style == DateFormatterStyle::Full) {
        // The remainders by 12 and by 7 keep each lookup inside its table.
        std::string text = platform::formatString("%@ %d, %d", kMonthNames.at(parts.tm_mon % 12),
                                                  parts.tm_mday, parts.tm_year + 1900);
        if (style == DateFormatterStyle::Full)
            text = std::string(kWeekdayNames.at(parts.tm_wday % 7)) + ", " + text;
        return text;
    }
    // Medium, and any style not handled above, ends here, e.g. "Dec 10, 2026".
    return platform::formatString("%@ %d, %d", kMonthAbbreviations.at(parts.tm_mon % 12),
                                  parts.tm_mday, parts.tm_year + 1900);
}

std::string timeText(const std::tm& parts, bool withSeconds, std::string_view am,
                     std::string_view pm) {
    int hour = parts.tm_hour % 12;
    // Midnight and noon have a remainder of 0 and show as 12: tm_hour 0 gives "12:… AM", 12 gives
    // "12:… PM" and 15 gives "3:… PM".
    if (hour == 0) {
        hour = 12;
    }
    const std::string_view period = parts.tm_hour < 12 ? am : pm;
    if (withSeconds) {
        return platform::formatString("%d:%02d:%02d %@", hour, parts.tm_min, parts.tm_sec, period);
    }
    return platform::formatString("%d:%02d %@", hour, parts.tm_min, period);
}

} // namespace

CalendarDay localCalendarDay(platform::Date date) {
    const std::tm parts = localTime(date);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

CalendarDay previousCalendarDay(CalendarDay day) {
    using namespace std::chrono;
    const year_month_day ymd{year{day.year}, month{static_cast<unsigned>(day.month)},
                             std::chrono::day{static_cast<unsigned>(day.day)}};
    // Arithmetic on whole days crosses month and year ends, and no clock time is involved:
    // 2024-03-01 gives 2024-02-29, and 2025-01-01 gives 2024-12-31.
    const year_month_day before{sys_days{ymd} - days{1}};
    return {static_cast<int>(before.year()), static_cast<int>(unsigned(before.month())),
            static_cast<int>(unsigned(before.day()))};
}

std::string stringFromDate(platform::Date date, DateFormatterStyle dateStyle,
                           DateFormatterStyle timeStyle, std::string_view amSymbol,
                           std::string_view pmSymbol) {
    const std::tm parts = localTime(date);
    std::string text;
    if (dateStyle != DateFormatterStyle::None) {
        text = dateText(parts, dateStyle);
    }
    if (timeStyle != DateFormatterStyle::None) {
        if (!text.empty()) {
            const bool longDate =
                dateStyle == DateFormatterStyle::Long || dateStyle == DateFormatterStyle::Full;
            // A separator is added only when a date comes before the time; a time on its own
            // starts the text.
            text += longDate ? " at " : ", ";
        }
        const bool longTime =
            timeStyle == DateFormatterStyle::Long || timeStyle == DateFormatterStyle::Full;
        // Only the Short time style leaves out the seconds.
        text += timeText(parts, timeStyle == DateFormatterStyle::Medium || longTime, amSymbol,
                         pmSymbol);
        // The zone abbreviation is appended only when localtime_r filled one in and it is not
        // empty.
        if (longTime && parts.tm_zone && *parts.tm_zone) {
            text += " ";
            text += parts.tm_zone;
        }
    }
    return text;
}

platform::Date currentDate() {
    const auto& provider = dateProvider();
    // An empty provider, whether never set or reset with an empty function, means the system
    // clock.
    return provider ? provider() : platform::Date::now();
}

void setCurrentDateProvider(std::function<platform::Date()> provider) {
    dateProvider() = std::move(provider);
}
