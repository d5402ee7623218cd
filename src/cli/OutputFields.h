#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The fields that velmora-cli's formatters (OutputFormatter, BrowseFormatter) share, so that a
// size, a time or a count reads the same in every command's output: "-" for what is not known
// in text, an empty field in tsv and null in json; times in ISO 8601, UTC.
namespace OutputFields {

// What text shows for a fact that is not known.
inline constexpr const char* Unknown = "-";
// The columns of text output: sizes up to 9,999,999,999 bytes stay in line; a larger one
// pushes its line's text to the right rather than lose a digit.
inline constexpr std::size_t SizeWidth = 13;
inline constexpr std::size_t TimeWidth = 20; // "2026-05-01T12:00:00Z"

std::string padLeft(std::string text, std::size_t width);
std::string padRight(std::string text, std::size_t width);

// tsv: the number, or the time in ISO 8601; empty where not known.
std::string tsvNumber(const std::optional<std::int64_t>& value);
std::string tsvTime(const std::optional<std::int64_t>& seconds);

// json: the number, or the time as a string; null where not known.
std::string jsonNumber(const std::optional<std::int64_t>& value);
std::string jsonTime(const std::optional<std::int64_t>& seconds);

// text: digits in groups of three, or the time; "-" where not known.
std::string textNumber(const std::optional<std::int64_t>& value);
std::string textTime(const std::optional<std::int64_t>& seconds);
// "3,072 bytes (3 KB)": exact, and at a glance; "-" where not known.
std::string textBytes(const std::optional<std::int64_t>& bytes);
// "1 file", "1,204 files".
std::string textFiles(std::int64_t files);

} // namespace OutputFields
