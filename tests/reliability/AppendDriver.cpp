// Appends numbered zoned lines to one file, as the export does, and says how far it got:
// "written K" after K lines, then "error NUMBER DESCRIPTION" for the line that failed. The
// fault tests run it under the full-disk shim, which only works in a process of its own.
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE LINES\n", argv[0]);
        return 64;
    }
    const std::string path = argv[1];
    const int lines = std::atoi(argv[2]);
    int written = 0;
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
