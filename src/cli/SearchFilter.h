#pragma once

#include "CatalogueRecord.h"
#include "CliCommand.h"
#include "FileFacts.h"
#include "LookupCriterion.h"
#include "PatternMatcher.h"

#include <cstdint>
#include <optional>
#include <string>

// What search looks for: the store's lookup on one field, and the filters that velmora-cli
// applies to each record the lookup gives (its directory, its disk, its size and time), with
// the store's own pattern matching. It adds no lookup of its own to the store: the directory,
// which the store never looks records up by, is matched over a scan of every record (or of a
// disk's, with --on).
//
// A record whose size or time is not known never passes a size or time filter: nothing says
// it is larger, or newer, than anything.
class SearchFilter
{
public:
    // pattern and diskPattern as catalogue text (typed as shown); the command gives the field
    // and the bounds.
    SearchFilter(const CliCommand& command, const std::string& pattern,
                 const std::optional<std::string>& diskPattern);

    // The store's lookup: the pattern on its field, unless that pattern matches every record
    // and a disk pattern is given (then the disk's, which the disk key index answers), or the
    // field is the directory (then every record, or the disk's).
    const LookupCriterion& criterion() const noexcept { return m_criterion; }

    // Whether a record that the lookup found passes the other filters.
    bool accepts(const CatalogueRecord& record, const FileFacts& facts) const;
    // Whether accepts looks at a record's facts (a size or time filter).
    bool looksAtFacts() const noexcept
    {
        return m_largerThan || m_smallerThan || m_newerThan || m_olderThan;
    }

private:
    LookupCriterion m_criterion;
    std::optional<PatternMatcher> m_path;
    std::optional<PatternMatcher> m_disk;
    std::optional<std::int64_t> m_largerThan, m_smallerThan;
    std::optional<std::int64_t> m_newerThan, m_olderThan;
};
