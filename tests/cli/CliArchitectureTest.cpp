// The command-line program is the test of the layering: it links the catalogue, the walk and
// the file-system layers, and nothing that needs a display. The dynamic linker's list of the
// built program's libraries must therefore hold no Qt Widgets and no Qt GUI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string librariesOf(const std::string& program)
{
    std::string listing;
    if (FILE* ldd = ::popen(("ldd '" + program + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, ldd)) > 0;)
            listing.append(buffer, n);
        ::pclose(ldd);
    }
    return listing;
}

TEST(CliArchitecture, TheProgramLinksNoQtWidgetsAndNoQtGui)
{
    // The catalogue, the walk, the export and the file-system layer need no windows.
    const std::string libraries = librariesOf(VELMORA_CLI);
    ASSERT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Gui"), std::string::npos) << libraries;
}

} // namespace
