/*
 * Splits a search into one store lookup and the checks left over for the records it returns. The
 * constructor picks the pattern that drives the lookup and keeps only the others as matchers.
 * accepts then runs those matchers and the size and time bounds, which are strict: a size equal to
 * the bound fails.
 */
#include "SearchFilter.h"

SearchFilter::SearchFilter(const CliCommand& command, const std::string& pattern,
                           const std::optional<std::string>& diskPattern)
    : m_largerThan(command.largerThan), m_smallerThan(command.smallerThan),
      m_newerThan(command.newerThan), m_olderThan(command.olderThan)
{
    const bool patternNarrows = !PatternMatcher(pattern).matchesEverything();
    if (command.byPath) {
        m_path.emplace(pattern);
        if (!patternNarrows)
            m_path.reset();
    }
    if (!command.byPath && patternNarrows) {
        m_criterion = LookupCriterion::pattern(command.by, pattern);
        if (diskPattern)
            m_disk.emplace(*diskPattern);
    } else if (diskPattern) {
        // The disk pattern is the lookup itself here, so m_disk stays empty and accepts does not
        // test the disk again.
        m_criterion = LookupCriterion::pattern(LookupField::Disk, *diskPattern);
    } else {
        m_criterion = LookupCriterion::pattern(command.by, "*");
    }
}

bool SearchFilter::accepts(const CatalogueRecord& record, const FileFacts& facts) const
{
    if (m_path && !m_path->matches(record.Path))
        return false;
    if (m_disk && !m_disk->matches(record.Disk))
        return false;
    // An unknown size must be refused before the bounds below dereference it.
    if ((m_largerThan || m_smallerThan) && !facts.size)
        return false;
    if (m_largerThan && !(*facts.size > *m_largerThan))
        return false;
    if (m_smallerThan && !(*facts.size < *m_smallerThan))
        return false;
    if ((m_newerThan || m_olderThan) && !facts.modified)
        return false;
    if (m_newerThan && !(*facts.modified > *m_newerThan))
        return false;
    if (m_olderThan && !(*facts.modified < *m_olderThan))
        return false;
    return true;
}
