#pragma once

#include "FileRow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CatalogueStore;

// What the Disks window's find looks for, and the find itself, without windows. The text is
// taken as the search window takes a pattern (its wildcards, names typed as the result list
// shows them); a text without any wildcard is a part of a name, as if written "*text*". It is
// matched against the file's name alone, or against its whole path (the folder, "/", the
// name). The scope is the whole catalogue or one disk (each of its spellings); the size and
// date bounds are those of velmora-cli's search: strictly larger, smaller, newer or older, and
// a file whose size or time is not known passes no such bound.
struct FindQuery
{
    enum class Against
    {
        Name,
        WholePath
    };

    std::string typed; // as the user typed it
    Against against = Against::Name;
    std::vector<std::string> diskSpellings;              // empty: every disk
    std::optional<std::int64_t> largerThan, smallerThan; // bytes
    std::optional<std::int64_t> newerThan, olderThan;    // seconds since 1970 UTC
    std::size_t limit = 1000;                            // rows found at most

    // Whether there is anything to look for: a text, or a size or date bound (which alone
    // looks at every file).
    bool empty() const;
    bool bounded() const;
    // The pattern in the catalogue's text.
    std::string pattern() const;
    // Whether a file of these facts passes the bounds.
    bool accepts(const FileFacts& facts) const;

    bool operator==(const FindQuery&) const = default;
};

struct FindOutcome
{
    std::vector<FileRow> rows; // in the lists' order of disk, folder and name
    bool more = false;         // more files match than the limit
};

// Thrown out of runFind when cancelled() said so: a later find has made this one useless.
struct FindCancelled
{
};

// Runs the find on store. A name alone over the whole catalogue with no bounds is matched by
// the store's own scan of names (held in memory, so a key press costs little), stopping at the
// limit, and each file found is then read by its identity (and kept only while it still bears
// the name found). Everything else reads every record's place once (or a disk's), without
// comments. cancelled is asked now and then.
FindOutcome runFind(CatalogueStore& store, const FindQuery& query,
                    const std::function<bool()>& cancelled);
