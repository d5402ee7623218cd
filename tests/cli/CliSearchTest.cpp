// velmora-cli search: the Search window's patterns and letter-case rules in store order, the
// exit status of a search that matches nothing, and the three output formats on names that
// cannot be printed as they are.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace {

std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

struct PatternCase
{
    const char* what;
    std::string by;
    std::string pattern;
    std::vector<std::string> names; // in store order
};

std::ostream& operator<<(std::ostream& out, const PatternCase& c)
{
    return out << c.what;
}

class CliSearchPatterns : public ::testing::TestWithParam<PatternCase>
{
};

std::vector<std::string> firstColumn(const std::string& tsv)
{
    std::vector<std::string> names;
    std::istringstream lines(tsv);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

TEST_P(CliSearchPatterns, FindsWhatTheSearchWindowFindsInStoreOrder)
{
    const PatternCase& c = GetParam();
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        store->AddRecord("README.TXT", "Backup", "holiday photos", "/media/b");
        store->AddRecord("a1b", "Backup", "", "/media/b/x");
        store->AddRecord("a#b", "Other", "Notes", "/");
        store->AddRecord("\xC3\x89"
                         "clair.jpg",
                         "other", "", "/m"); // Éclair.jpg
        store->AddRecord("it's.txt", "Third", "it's mine", "/t");
    }
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"search", "--by", c.by, "--format", "tsv", c.pattern});

    EXPECT_EQ(firstColumn(r.out), c.names);
    EXPECT_EQ(r.status, c.names.empty() ? 1 : 0) << "grep's status: 1 when nothing matched";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSearchPatterns,
    ::testing::Values(PatternCase{"letter case aside", "name", "readme.txt", {"README.TXT"}},
                      PatternCase{"a star", "name", "*.TXT", {"README.TXT", "it's.txt"}},
                      PatternCase{"every record",
                                  "name",
                                  "*",
                                  {"README.TXT", "a1b", "a#b",
                                   "\xC3\x89"
                                   "clair.jpg",
                                   "it's.txt"}},
                      PatternCase{"a hash is a digit", "name", "a#b", {"a1b"}},
                      PatternCase{"a hash in brackets is itself", "name", "a[#]b", {"a#b"}},
                      PatternCase{"letters beyond ASCII fold",
                                  "name",
                                  "\xC3\xA9*",
                                  {"\xC3\x89"
                                   "clair.jpg"}},
                      PatternCase{"a single quote is data", "name", "it's*", {"it's.txt"}},
                      PatternCase{"by disk",
                                  "disk",
                                  "OTHER",
                                  {"a#b", "\xC3\x89"
                                          "clair.jpg"}},
                      PatternCase{"by comment", "comment", "*photos*", {"README.TXT"}},
                      PatternCase{"nothing matches", "name", "nothing*", {}}),
    [](const ::testing::TestParamInfo<PatternCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct FormatCase
{
    const char* format;
    // The expected output, with ROOT for the recorded directory and FACTS for a file's size and
    // time in tsv and json.
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    return out << c.format;
}

class CliSearchFormats : public ::testing::TestWithParam<FormatCase>
{
};

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

std::string withRoot(std::string text, const std::string& root)
{
    return replaced(std::move(text), "ROOT", root);
}

// The files' facts as tsv or json gives them: each file is empty and was last changed at
// 2026-05-01 12:00:00 UTC, or nothing is known of it, while the walk keeps no facts.
std::string withFacts(std::string text, const std::string& format, bool walkKeptFacts)
{
    const std::string facts =
        format == "tsv" ? (walkKeptFacts ? "0\t2026-05-01T12:00:00Z" : "\t")
                        : (walkKeptFacts ? "\"size\":0,\"modified\":\"2026-05-01T12:00:00Z\""
                                         : "\"size\":null,\"modified\":null");
    return replaced(std::move(text), "FACTS", facts);
}

// Names holding a backslash, text that reads like an escaped byte, a byte that is not UTF-8,
// a line break and a tab, recorded by the walk, under a disk name holding a tab and a comment
// holding a line break: every record stays on its line in text and tsv; json carries the
// catalogue's text exactly.
TEST_P(CliSearchFormats, ShowNamesThatCannotBePrintedAsTheyAreEscaped)
{
    CliTestEnv env;
    const std::vector<std::string> files = {"tree/back\\slash.txt", "tree/esc\\x41.txt",
                                            "tree/bad\xFF"
                                            "byte.txt",
                                            "tree/line\nbreak.txt", "tree/tab\there.txt"};
    env.make(files);
    env.setModified(files, 1777636800); // 2026-05-01 12:00:00 UTC
    const CliTestEnv::Output recorded =
        env.run({"record", "tree", "--disk", "D\t1", "--comment", "two\nlines"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;

    const CliTestEnv::Output r = env.run({"search", "--format", GetParam().format, "*"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, withFacts(withRoot(GetParam().expected, realPath(env.path("tree"))),
                               GetParam().format, CliTestEnv::anyFacts(env.catalogue())));
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CliSearchFormats,
    ::testing::Values(
        FormatCase{"text", "D\\x091: ROOT/back\\slash.txt\n"
                           "D\\x091: ROOT/bad\\xFFbyte.txt\n"
                           "D\\x091: ROOT/esc\\x5Cx41.txt\n"
                           "D\\x091: ROOT/line\\x0Abreak.txt\n"
                           "D\\x091: ROOT/tab\\x09here.txt\n"},
        FormatCase{"tsv", "back\\slash.txt\tD\\x091\ttwo\\x0Alines\tROOT\tFACTS\n"
                          "bad\\xFFbyte.txt\tD\\x091\ttwo\\x0Alines\tROOT\tFACTS\n"
                          "esc\\x5Cx41.txt\tD\\x091\ttwo\\x0Alines\tROOT\tFACTS\n"
                          "line\\x0Abreak.txt\tD\\x091\ttwo\\x0Alines\tROOT\tFACTS\n"
                          "tab\\x09here.txt\tD\\x091\ttwo\\x0Alines\tROOT\tFACTS\n"},
        FormatCase{
            "json",
            "{\"name\":\"back\\\\slash.txt\",\"disk\":\"D\\t1\",\"comment\":\"two\\nlines\","
            "\"path\":\"ROOT\",FACTS}\n"
            "{\"name\":\"bad\\\\xFFbyte.txt\",\"disk\":\"D\\t1\",\"comment\":\"two\\nlines\","
            "\"path\":\"ROOT\",FACTS}\n"
            "{\"name\":\"esc\\\\x5Cx41.txt\",\"disk\":\"D\\t1\",\"comment\":\"two\\nlines\","
            "\"path\":\"ROOT\",FACTS}\n"
            "{\"name\":\"line\\nbreak.txt\",\"disk\":\"D\\t1\",\"comment\":\"two\\nlines\","
            "\"path\":\"ROOT\",FACTS}\n"
            "{\"name\":\"tab\\there.txt\",\"disk\":\"D\\t1\",\"comment\":\"two\\nlines\","
            "\"path\":\"ROOT\",FACTS}\n"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        return std::string(info.param.format);
    });

// A name printed with an escape (a tab as \x09, a byte order mark as \u{FEFF}) is found by
// giving it as printed, as the Search window finds it, and so are names whose bytes are not
// UTF-8 or that spell an escape out: each exact search finds that name alone.
TEST(CliSearch, ANameIsFoundByGivingItAsItIsPrinted)
{
    CliTestEnv env;
    const std::vector<std::string> names = {"tab\there.txt",
                                            "line\nbreak.txt",
                                            "\xEF\xBB\xBF"
                                            "report.pdf",
                                            "report.pdf",
                                            "esc\x1B.txt",
                                            "bad\xFF"
                                            "byte.txt",
                                            "spelt\\x09.txt",
                                            "\\u{FEFF}x.pdf",
                                            "\\x5Cu{FEFF}y.pdf"};
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back("tree/" + name);
    env.make(files);
    ASSERT_EQ(env.run({"record", "tree", "--disk", "D", "--comment", "c"}).status, 0);

    std::istringstream printed(env.run({"search", "--format", "tsv", "*"}).out);
    std::vector<std::string> shown;
    for (std::string line; std::getline(printed, line);)
        shown.push_back(line.substr(0, line.find('\t')));
    ASSERT_EQ(shown.size(), names.size());
    for (const char* escaped : {"tab\\x09here.txt", "line\\x0Abreak.txt", "\\u{FEFF}report.pdf",
                                "esc\\x1B.txt", "spelt\\x5Cx09.txt", "\\x5Cu{FEFF}x.pdf"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), escaped), shown.end()) << escaped;
    for (const std::string& name : shown) {
        const CliTestEnv::Output r = env.run({"search", "--format", "tsv", name});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(firstColumn(r.out), std::vector<std::string>{name});
    }
    EXPECT_EQ(firstColumn(env.run({"search", "--format", "tsv", "*\\x09*"}).out),
              std::vector<std::string>{"tab\\x09here.txt"});
}

// A value that another program wrote as raw bytes, not UTF-8, is shown as the walk would have
// recorded it, and json stays valid UTF-8.
TEST(CliSearch, AValueThatIsNotUtf8IsShownAsItsEscapedBytes)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
    }
    CliTestEnv::insertWithoutKeys(env.catalogue(), {"raw\xFE.txt", "D", "", "/"});

    EXPECT_EQ(env.run({"search", "*"}).out, "D: /raw\\xFE.txt\n");
    EXPECT_EQ(env.run({"search", "--format", "json", "*"}).out,
              "{\"name\":\"raw\\\\xFE.txt\",\"disk\":\"D\",\"comment\":\"\",\"path\":\"/\","
              "\"size\":null,\"modified\":null}\n");
}

// Twins that differ only by an invisible first character print differently, as in the result
// list; json keeps the catalogue's text exactly.
TEST(CliSearch, ACharacterThatTakesNoRoomIsShownAsItsCodePoint)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        store->AddRecord("report.pdf", "D", "", "/");
        store->AddRecord("\xEF\xBB\xBF"
                         "report.pdf",
                         "D", "", "/");
    }
    EXPECT_EQ(env.run({"search", "*report*"}).out, "D: /report.pdf\nD: /\\u{FEFF}report.pdf\n");
    EXPECT_EQ(env.run({"search", "--format", "json", "\xEF\xBB\xBF*"}).out,
              "{\"name\":\"\xEF\xBB\xBF"
              "report.pdf\",\"disk\":\"D\",\"comment\":\"\",\"path\":\"/\",\"size\":null,"
              "\"modified\":null}\n");
}

} // namespace
