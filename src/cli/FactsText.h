#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The sizes and times of velmora-cli's output and of its filters, as text. Times are whole
// seconds since 1970-01-01 00:00 UTC, as the catalogue keeps them, and are always written in
// UTC, so that output never depends on the machine's time zone and a time copied from it can
// be given back to --newer-than or --older-than as it stands.
namespace FactsText {

// ISO 8601 in UTC: "2026-05-01T12:00:00Z". A year beyond 0000 to 9999 (a time another program
// wrote) takes a sign and as many digits as it needs, as ISO 8601's expanded years do.
std::string isoTime(std::int64_t seconds);

// Digits in groups of three: "1,234,567".
std::string groupedDigits(std::int64_t number);

// A size for people: "1 byte", "512 bytes", "3 KB", "1.5 MB", "2.0 GB" (of 1024).
std::string sizeText(std::int64_t bytes);

// A size as the size filters take it: a whole number of bytes, or of KiB, MiB or GiB with a
// suffix k, M or G (either letter case). None for anything else, or beyond 2^63 - 1 bytes.
std::optional<std::int64_t> parseSize(std::string_view text);

// A time as the date filters take it: YYYY-MM-DD (that day's first second), or that followed by
// "T" (or a space) and HH:MM or HH:MM:SS, optionally ended by "Z" or an offset +HH:MM / -HH:MM
// from UTC; without an offset in UTC, as the output writes times. None for anything else, a
// month's thirty-second day or a 24th hour included.
std::optional<std::int64_t> parseTime(std::string_view text);

} // namespace FactsText
