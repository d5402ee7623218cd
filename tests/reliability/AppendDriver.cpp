// Appends numbered zoned lines to one file, as the skipped-files log does (a line at a time) or,
// with "gathered", as the export does (one open file, its lines gathered and written many at a
// time), and says how far it got: "written K" after K lines reached the file, then "error
// NUMBER DESCRIPTION" for the failure. The fault tests run it under the full-disk shim, which
// only works in a process of its own.
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE LINES [gathered]\n", argv[0]);
        return 64;
    }
    const std::string path = argv[1];
    const int lines = std::atoi(argv[2]);
    int written = 0;
    if (argc > 3 && std::string(argv[3]) == "gathered") {
        std::optional<ZonedFile> file;
        try {
            file.emplace(path);
            file->gatherLines();
            for (int i = 0; i < lines; ++i)
                file->append({ZonedItem::Text("line" + std::to_string(i)), ZonedItem::Text("Disk"),
                              ZonedItem::Text("Comments"), ZonedItem::Text("/some/path")});
            file->close();
        } catch (const VelmoraError& e) {
            std::printf("written %lld\nerror %d %s\n",
                        static_cast<long long>(file ? file->linesWritten() : 0), e.number(),
                        e.description().c_str());
            return 2;
        }
        std::printf("written %lld\n", static_cast<long long>(file->linesWritten()));
        return 0;
    }
    try {
        for (; written < lines; ++written)
            AppendZonedLine(path, {ZonedItem::Text("line" + std::to_string(written)),
                                   ZonedItem::Text("Disk"), ZonedItem::Text("Comments"),
                                   ZonedItem::Text("/some/path")});
    } catch (const VelmoraError& e) {
        std::printf("written %d\nerror %d %s\n", written, e.number(), e.description().c_str());
        return 2;
    }
    std::printf("written %d\n", written);
    return 0;
}
