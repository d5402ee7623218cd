/*
 * Converts sizes and times between 64-bit numbers and text, in both directions. Times pass through
 * a day count: isoTime splits seconds into a day and a time of day and turns the day into a date,
 * while parseTime turns a date into days and adds the time. The parsers refuse bad input by
 * returning nothing. parseTime moves one position through the text from left to right, and the
 * small readers advance it only when they succeed.
 */
#include "FactsText.h"

#include <cstdio>
#include <limits>

namespace {

constexpr std::int64_t SecondsPerDay = 86400;

// Rounds towards minus infinity, so that a time before 1970 falls on the day it belongs to.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Division in C++ cuts towards zero: -1 / 400 gives 0 with remainder -1, which the next line
    // corrects to -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back: the civil
// calendar algorithms that count in eras of 400 years (146,097 days each), exact for every
// 64-bit second.
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // Years are counted from March here, which puts a leap day at the very end of its year.
    // January and February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    // March is month 0, and (153 * m + 2) / 5 gives the days before month m: 0 for March, 31 for
    // April, 61 for May. The 153 is the length of five months in a row from March.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so 1970-01-01 comes out as 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    std::int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400, a year too many.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The inverse of the month formula in daysFromCivil: day 30 gives 152 / 153 = 0, still March,
    // and day 31 gives 157 / 153 = 1, April.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool leapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table; parseTime checks that before it
    // calls.
    return month == 2 && leapYear(year) ? 29 : Days[month - 1];
}

// Reads exactly `digits` decimal digits at text[at], moving at past them.
std::optional<int> readDigits(std::string_view text, std::size_t& at, std::size_t digits)
{
    // The callers keep at within the text, so this subtraction cannot wrap. On failure at stays
    // where it was.
    if (text.size() - at < digits)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

bool readChar(std::string_view text, std::size_t& at, char expected)
{
    // A mismatch leaves at unmoved, which lets parseTime try for a part that may be absent, such
    // as the seconds.
    if (at >= text.size() || text[at] != expected)
        return false;
    ++at;
    return true;
}

} // namespace

namespace FactsText {

std::string isoTime(std::int64_t seconds)
{
    // The day and the second within it, rounded towards the past, without a product that
    // could leave the range for the earliest times another program may have written.
    std::int64_t days = seconds / SecondsPerDay;
    std::int64_t ofDay = seconds % SecondsPerDay;
    // For -1 the division gives day 0 and second -1, which become day -1 and second 86399:
    // 1969-12-31T23:59:59Z.
    if (ofDay < 0) {
        ofDay += SecondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    char text[64];
    // In the signed form the width of 5 includes the sign, so year -1 shows as -0001 and year
    // 10000 as +10000.
    const bool plainYear = date.year >= 0 && date.year <= 9999;
    std::snprintf(text, sizeof text,
                  plainYear ? "%04lld-%02d-%02dT%02d:%02d:%02dZ"
                            : "%+05lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(date.year), date.month, date.day, int(ofDay / 3600),
                  int(ofDay / 60 % 60), int(ofDay % 60));
    return text;
}

std::string groupedDigits(std::int64_t number)
{
    // Through the unsigned value, which holds the magnitude of the most negative number too.
    const bool negative = number < 0;
    std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(number) : std::uint64_t(number);
    std::string reversed;
    int inGroup = 0;
    // The body runs once even for 0, which gives "0". A comma is added only when another digit
    // follows, so 123456 gets no comma in front.
    do {
        if (inGroup == 3) {
            reversed += ',';
            inGroup = 0;
        }
        reversed += char('0' + magnitude % 10);
        magnitude /= 10;
        ++inGroup;
    } while (magnitude != 0);
    if (negative)
        reversed += '-';
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string sizeText(std::int64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // Rounds to the nearest whole KB, halves upwards: 1536 bytes give (1536 + 512) / 1024 = 2 KB.
    if (bytes < 1024 * 1024)
        return std::to_string((bytes + 512) / 1024) + " KB";
    const double mb = double(bytes) / (1024.0 * 1024.0);
    char text[32];
    if (mb < 1024.0)
        std::snprintf(text, sizeof text, "%.1f MB", mb);
    else
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024.0);
    return text;
}

std::optional<std::int64_t> parseSize(std::string_view text)
{
    std::int64_t multiplier = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K':
            multiplier = std::int64_t(1) << 10;
            break;
        case 'm':
        case 'M':
            multiplier = std::int64_t(1) << 20;
            break;
        case 'g':
        case 'G':
            multiplier = std::int64_t(1) << 30;
            break;
        default:
            break;
        }
        if (multiplier != 1)
            text.remove_suffix(1);
    }
    // Catches a suffix without a number, such as "k", as well as empty text.
    if (text.empty())
        return std::nullopt;
    // Limiting the number before it is scaled keeps the final multiplication in range. With G the
    // limit is 8589934591.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max() / multiplier;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, so value never overflows. For 8589934592g, the last digit
        // meets 858993459 > (8589934591 - 2) / 10 = 858993458 and is refused.
        if (value > (most - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value * multiplier;
}

std::optional<std::int64_t> parseTime(std::string_view text)
{
    std::size_t at = 0;
    const auto year = readDigits(text, at, 4);
    if (!year || !readChar(text, at, '-'))
        return std::nullopt;
    const auto month = readDigits(text, at, 2);
    // The month's range must be settled before daysInMonth uses it for the day.
    if (!month || *month < 1 || *month > 12 || !readChar(text, at, '-'))
        return std::nullopt;
    const auto day = readDigits(text, at, 2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    std::int64_t seconds = daysFromCivil(*year, *month, *day) * SecondsPerDay;
    if (at == text.size())
        return seconds;

    if (text[at] != 'T' && text[at] != 't' && text[at] != ' ')
        return std::nullopt;
    ++at;
    const auto hour = readDigits(text, at, 2);
    if (!hour || *hour > 23 || !readChar(text, at, ':'))
        return std::nullopt;
    const auto minute = readDigits(text, at, 2);
    if (!minute || *minute > 59)
        return std::nullopt;
    int second = 0;
    // Without a colon the seconds stay 0 and at still points at what follows, so "12:00Z" goes on
    // to the zone.
    if (readChar(text, at, ':')) {
        const auto given = readDigits(text, at, 2);
        if (!given || *given > 59)
            return std::nullopt;
        second = *given;
    }
    seconds += *hour * 3600 + *minute * 60 + second;
    if (at == text.size())
        return seconds;

    if (text[at] == 'Z' || text[at] == 'z')
        return at + 1 == text.size() ? std::optional<std::int64_t>(seconds) : std::nullopt;
    if (text[at] != '+' && text[at] != '-')
        return std::nullopt;
    const int sign = text[at] == '+' ? 1 : -1;
    ++at;
    const auto offsetHours = readDigits(text, at, 2);
    if (!offsetHours || *offsetHours > 23 || !readChar(text, at, ':'))
        return std::nullopt;
    const auto offsetMinutes = readDigits(text, at, 2);
    // The offset must end the text; anything after it makes the whole time invalid.
    if (!offsetMinutes || *offsetMinutes > 59 || at != text.size())
        return std::nullopt;
    // A clock ahead of UTC (+02:00) reads 12:00 at 10:00 UTC.
    return seconds - sign * (*offsetHours * 3600 + *offsetMinutes * 60);
}

} // namespace FactsText
