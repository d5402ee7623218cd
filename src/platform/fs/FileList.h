#pragma once

#include "DirectorySource.h"
#include "PatternMatcher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The file list without its widget: the files of one directory whose names match a pattern,
// in the list's order. "*.*" and "*" list every file. FileListBox shows one.
class FileList
{
public:
    explicit FileList(DirectorySource& source);

    // Shows the files of path, read afresh; a reading just made of that very path (the
    // directory list's) may be passed to save reading it twice. Throws VelmoraError when the
    // directory cannot be read, and the list stays as it was.
    void setPath(const FsPath& path, std::shared_ptr<const DirectoryListing> justRead = nullptr);
    const FsPath& path() const noexcept { return m_listing->path; }

    void setPattern(const std::string& pattern);
    const std::string& pattern() const noexcept { return m_pattern; }

    std::int64_t count() const noexcept { return std::int64_t(names().size()); }
    const std::string& name(std::int64_t i) const { return names().at(std::size_t(i)); }
    const std::vector<std::string>& names() const noexcept
    {
        return m_filtered ? m_filtered->names : m_listing->files;
    }
    // The facts of file i as the reading told them: unknown for a reading made without them.
    const FileFacts& facts(std::int64_t i) const;
    // The folded name of file i (CaseFold::foldUtf8 of name(i)) where the reading kept it (see
    // ReadingOptions::keys); null otherwise.
    const std::string* key(std::int64_t i) const;

    DirectorySource& source() const noexcept { return m_source; }
    void setSource(DirectorySource& source) { m_source = source; }

private:
    void applyPattern();

    std::reference_wrapper<DirectorySource> m_source;
    std::shared_ptr<const DirectoryListing> m_listing;
    std::string m_pattern = "*.*";
    std::optional<PatternMatcher> m_matcher; // none when the pattern lists every file
    // The files that match the pattern, their facts and keys (where the reading has them) at
    // the same places as their names.
    struct Filtered
    {
        std::vector<std::string> names;
        std::vector<FileFacts> facts;
        std::vector<std::string> keys;
    };
    std::optional<Filtered> m_filtered;
};
