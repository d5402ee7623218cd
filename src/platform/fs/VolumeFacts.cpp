#include "VolumeFacts.h"

#include "HexDigit.h"
#include "PosixDirectoryReading.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string_view>
#include <sys/statvfs.h>
#include <vector>

namespace {

// udev writes each character of a link's name outside [A-Za-z0-9#+-.:=@_] as \xNN.
std::string unescapedLinkName(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hexDigitValue(name[i + 2]) >= 0 && hexDigitValue(name[i + 3]) >= 0) {
            out += char(hexDigitValue(name[i + 2]) * 16 + hexDigitValue(name[i + 3]));
            i += 3;
        } else
            out += name[i];
    }
    return out;
}

// The kernel writes a space, tab, line break or backslash in a mount table's field as \ and
// three octal digits (\040 for a space).
std::string unescapedMountField(std::string_view field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else
            out += field[i];
    }
    return out;
}

// A line's fields, split at each single space: an empty field (a mount without a source)
// stays in its place rather than shifting the ones after it.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos)
            return fields;
        start = space + 1;
    }
}

struct Mount
{
    std::string point, type, source;
};

// The mount that holds path (resolved, absolute): the one with the longest mount path that
// holds it, and of two at one mount path the later, which covers the earlier.
std::optional<Mount> mountHolding(const std::string& path)
{
    // Each line: ID, parent ID, major:minor, root, mount point, options, optional fields
    // ending with "-", then the type, the source and the super block's options.
    std::ifstream table("/proc/self/mountinfo");
    std::optional<Mount> best;
    std::string line;
    while (std::getline(table, line)) {
        const std::vector<std::string_view> fields = fieldsOf(line);
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 2 >= fields.size())
            continue;
        std::string point = unescapedMountField(fields[4]);
        if (!isPathUnder(path, point) || (best && point.size() < best->point.size()))
            continue;
        best = Mount{std::move(point), unescapedMountField(fields[dash + 1]),
                     unescapedMountField(fields[dash + 2])};
    }
    return best;
}

std::optional<std::int64_t> bytesOf(std::uint64_t blocks, std::uint64_t blockSize)
{
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(blocks, blockSize, &bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

std::string udevLinkName(const std::string& linkDirectory, const std::string& device)
{
    char wanted[PATH_MAX];
    if (!realpath(device.c_str(), wanted))
        return {};
    std::unique_ptr<DIR, PosixDirectoryReading::DirCloser> dir(opendir(linkDirectory.c_str()));
    if (!dir)
        return {};
    while (dirent* e = readdir(dir.get())) {
        if (e->d_name[0] == '.')
            continue;
        const std::string link = linkDirectory + '/' + e->d_name;
        char target[PATH_MAX];
        if (realpath(link.c_str(), target) && std::strcmp(target, wanted) == 0)
            return displayText(unescapedLinkName(e->d_name));
    }
    return {};
}

std::string deviceLabel(const std::string& device)
{
    return udevLinkName("/dev/disk/by-label", device);
}

VolumeFacts volumeFactsOf(const FsPath& path)
{
    VolumeFacts facts;
    // The mount table names mount paths with every link resolved.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.raw.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        return facts;
    struct statvfs fs
    {
    };
    if (statvfs(resolved.get(), &fs) == 0) {
        facts.capacity = bytesOf(fs.f_blocks, fs.f_frsize);
        facts.freeBytes = bytesOf(fs.f_bavail, fs.f_frsize);
    }
    const std::optional<Mount> mount = mountHolding(resolved.get());
    if (!mount)
        return facts;
    facts.fileSystem = mount->type;
    if (mount->source.rfind("/dev/", 0) == 0) {
        facts.label = deviceLabel(mount->source);
        facts.uuid = udevLinkName("/dev/disk/by-uuid", mount->source);
    }
    return facts;
}
