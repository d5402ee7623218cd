#pragma once

#include "CatalogueRecord.h"
#include "FileFacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The catalogue's two exchange formats, which export --format writes and import reads back:
// every record's four fields and its facts, in store order, so that an export imported into
// an empty catalogue gives the same catalogue. Nothing here opens a store or a file.
//
// CSV, by RFC 4180: a header row "name,disk,comment,path,size,modified", then one row per
// record, each row ended by CR LF; a field with a comma, a double quote, a CR or an LF is
// quoted, its quotes doubled. The fields are the catalogue's bytes exactly, so a name that is
// not UTF-8 is written as its own bytes. size is a number of bytes and modified an ISO 8601
// time in UTC ("2026-05-01T12:00:00Z"), each empty where not known.
//
// JSON: one object per line (JSON Lines), with the keys of search --format json: "name",
// "disk", "comment", "path" (strings), "size" (a number) and "modified" (an ISO 8601 string),
// null where not known. JSON strings hold Unicode only: a text that is not valid UTF-8 is
// written as the catalogue shows it (each such byte as \xNN) and its exact bytes are given
// beside it in hexadecimal under the key FIELD_hex ("name_hex"), which import takes instead.
namespace CatalogueExchange {

enum class Format
{
    Csv,
    Json
};

struct Entry
{
    CatalogueRecord record;
    FileFacts facts;

    bool operator==(const Entry&) const = default;
};

// What the file begins with (CSV's header row; JSON has none).
std::string header(Format format);
// One record, its line end included.
std::string line(Format format, const CatalogueRecord& record, const FileFacts& facts);

// The format a file to import is written in: by its name's extension (.csv; .json, .jsonl,
// .ndjson), else by its first bytes (a '{', or CSV's header row). None when neither
// tells.
std::optional<Format> formatOf(std::string_view fileName, std::string_view content);

// A file read whole, or the first mistake in it: its line (from 1) and what is wrong.
struct Reading
{
    std::vector<Entry> entries;
    std::int64_t errorLine = 0; // 0: no mistake
    std::string error;

    bool ok() const noexcept { return errorLine == 0; }
};
// Reads every record of content, checking all of it before any is taken.
Reading read(Format format, std::string_view content);

// An ISO 8601 time as the formats write it (a year beyond 0000 to 9999 with a sign and more
// digits), or any time that search's --newer-than takes; whole seconds since 1970 in UTC.
std::optional<std::int64_t> parseTime(std::string_view text);

} // namespace CatalogueExchange
