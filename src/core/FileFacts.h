#pragma once

#include <cstdint>
#include <optional>

// What the system tells of one file besides its name: its size in bytes and when its contents
// last changed, in whole seconds since 1970-01-01 00:00 UTC. Either may be unknown: a record
// that another program or an older version wrote has none, and a listing made without them
// (the windows' file lists) leaves both out.
struct FileFacts
{
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified;

    bool known() const noexcept { return size.has_value() || modified.has_value(); }
    bool operator==(const FileFacts&) const = default;
};
