#pragma once

#include "FileFacts.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the Disks window puts the catalogue's facts into words: sizes for people (of 1024, as
// velmora-cli writes them), counts with their thousands grouped, times in the local time zone
// to the minute, and names as the result list shows them (visibleText). It also reads the
// bounds the user types into the find's size and date boxes. No widgets: the models and the
// tests share it.
namespace BrowseText {

// "0 bytes", "1 byte", "512 bytes", "3.0 KB", "4.2 GB": one decimal, of 1024.
QString size(std::int64_t bytes);
// A total of which some sizes may be unknown: the size when all are known, "≥ 4.2 GB" when only
// some are, and "unknown" when none is (or empty for no files at all).
QString total(std::int64_t knownBytes, std::int64_t filesWithSize, std::int64_t files);
// "1,234,567".
QString count(std::int64_t number);
// "1 file", "1,234 files" and the like: a count and its noun, singular for exactly one.
QString counted(std::int64_t number, const QString& one, const QString& many);
// Whole seconds since 1970 UTC as the local date and time, "2026-05-01 14:03".
QString time(std::int64_t secondsUtc);
QString time(const std::optional<std::int64_t>& secondsUtc);
QString size(const std::optional<std::int64_t>& bytes);

// A recorded name, path or comment as a one-line place of the windows shows it: characters that
// take no room and control characters written visibly (see visibleText).
QString shown(std::string_view recorded);

// The file's whole path as the catalogue gives it: the directory, a "/" unless the directory
// ends in one already (a root), and the name; the name alone where the record has no directory.
std::string fullPath(std::string_view path, std::string_view name);

// A size bound as typed: a whole number of bytes, or one followed by k, M or G (either case)
// for KiB, MiB or GiB, with an optional decimal part ("1.5G"). Surrounding spaces are allowed.
// None for anything else, or for more than 2^63 - 1 bytes.
std::optional<std::int64_t> parseSize(const QString& text);
// A date bound as typed, YYYY-MM-DD, as the first second of that local day (UTC seconds). None
// for anything else.
std::optional<std::int64_t> parseDay(const QString& text);

} // namespace BrowseText
