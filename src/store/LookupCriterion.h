#pragma once

#include <string>

// Which field a lookup reads. No lookup is ever made on Path.
enum class LookupField
{
    Name,
    Disk,
    Information
};

// Exact: the field equals the value without regard to case.
// Pattern: the value is a wildcard pattern (see PatternMatcher) matched against the whole field.
enum class MatchKind
{
    Exact,
    Pattern
};

// What a lookup looks for. The value is data only: no character in it changes the field or the
// kind of match, and a single quote matches itself.
struct LookupCriterion
{
    LookupField field = LookupField::Name;
    MatchKind match = MatchKind::Exact;
    std::string value;

    static LookupCriterion exact(LookupField f, std::string v)
    {
        return {f, MatchKind::Exact, std::move(v)};
    }
    static LookupCriterion pattern(LookupField f, std::string v)
    {
        return {f, MatchKind::Pattern, std::move(v)};
    }

    bool operator==(const LookupCriterion&) const = default;
};
