#include "DirectorySource.h"
#include "CaseFold.h"
#include "DirectoryList.h"
#include "FakeDirectorySource.h"
#include "FileList.h"
#include "FsPath.h"
#include "KeptReadings.h"
#include "VelmoraError.h"
#include "VolumeFacts.h"
#include "WalkReadings.h"

#include "../reliability/Watchdog.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// A fresh temporary directory with helpers to fill it.
class TempTree
{
public:
    std::string root() const { return m_dir.path().toStdString(); }
    std::string at(const std::string& rel) const { return root() + "/" + rel; }
    void dir(const std::string& rel) const { ASSERT_EQ(mkdir(at(rel).c_str(), 0755), 0) << rel; }
    void file(const std::string& rel) const { std::ofstream(at(rel)) << "x"; }
    void link(const std::string& target, const std::string& rel) const
    {
        ASSERT_EQ(symlink(target.c_str(), at(rel).c_str()), 0) << rel;
    }
    void file(const std::string& rel, const std::string& bytes) const
    {
        std::ofstream(at(rel), std::ios::binary) << bytes;
    }
    void fifo(const std::string& rel) const { ASSERT_EQ(mkfifo(at(rel).c_str(), 0644), 0) << rel; }
    // Sets the entry's own modification time (a link's, not its target's) to a whole second.
    void modified(const std::string& rel, time_t seconds) const
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, at(rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
    }

private:
    QTemporaryDir m_dir;
};

std::vector<std::string> texts(const std::vector<FsPath>& names)
{
    std::vector<std::string> out;
    for (const auto& n : names)
        out.push_back(n.text);
    return out;
}

TEST(FsPathTest, DisplayTextShowsEachInvalidByteAsHex)
{
    struct Case
    {
        std::string raw, shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                 // valid two-byte UTF-8 stays
        {"bad\xFF.txt", "bad\\xFF.txt"},                // a byte that never starts UTF-8
        {"latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9"},     // ISO 8859-1 é inside ASCII
        {"\xC0\xAF", "\\xC0\\xAF"},                     // overlong encoding of "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},            // a UTF-16 surrogate
        {"cut\xE2\x82", "cut\\xE2\\x82"},               // a sequence cut short at the end
        {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"}, // four-byte emoji stays
        {"lit \\xFF", "lit \\x5CxFF"},                  // text that reads like an escape
        {"a\\xff b\\x4 c\\", "a\\xff b\\x4 c\\"},       // backslashes that cannot be mistaken
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayText(c.raw), c.shown) << c.raw;
}

TEST(FsPathTest, VisibleTextWritesCharactersThatTakeNoRoomAsCodePoints)
{
    struct Case
    {
        std::string recorded, shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"}, // visible text stays
        {"\xEF\xBB\xBFreport.pdf", "\\u{FEFF}report.pdf"},                // byte order mark
        {"\xE2\x80\x8Breport.pdf", "\\u{200B}report.pdf"},                // zero-width space
        {"re\xE2\x80\x8Bport\xE2\x80\x8B", "re\\u{200B}port\\u{200B}"},   // anywhere in it
        {"\xC2\xADx", "\\u{00AD}x"},                                      // soft hyphen
        {"\xE2\x80\xAEgpj.exe", "\\u{202E}gpj.exe"},                      // right-to-left override
        {"\xE3\x85\xA4", "\\u{3164}"},                                    // Hangul filler
        {"\xF3\xA0\x80\x81tag", "\\u{E0001}tag"},                         // beyond U+FFFF
        // The joiners shape the letters beside them; alone at an edge they show nothing.
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
        {"\xE2\x80\x8C"
         "a",
         "\\u{200C}a"},
        {"a\xE2\x80\x8D", "a\\u{200D}"},
        {"/a\xE2\x80\x8D/\xE2\x80\x8D"
         "b",
         "/a\\u{200D}/\\u{200D}b"}, // each name of a path
        // A variation selector changes the character before it; at the start it has none.
        {"\xE2\x9D\xA4\xEF\xB8\x8F.jpg", "\xE2\x9D\xA4\xEF\xB8\x8F.jpg"},
        {"\xEF\xB8\x8F"
         "a",
         "\\u{FE0F}a"},
        // A backslash that reads like this escape is written as an escaped byte; one that reads
        // like an escaped byte already is (displayText), and stays as it stands.
        {"\\u{FEFF}report.pdf", "\\x5Cu{FEFF}report.pdf"},
        {"lone \\xFF byte", "lone \\xFF byte"},
        {"lit \\x5CxFF", "lit \\x5CxFF"},
        {"a\\uFEFF b\\ c\\", "a\\uFEFF b\\ c\\"},
        {"raw \xFF", "raw \\xFF"}, // bytes another program wrote: as displayText shows them
        // Control characters: a tab or a line break would show as blank room or break the
        // line; each is written as the byte it is, and those beyond ASCII as code points.
        {"tab\there", "tab\\x09here"},
        {"two\r\nlines", "two\\x0D\\x0Alines"},
        {std::string("nul\0", 4) + "\x01\x1B\x1F\x7F", "nul\\x00\\x01\\x1B\\x1F\\x7F"},
        {"next\xC2\x85line\xC2\x9F", "next\\u{0085}line\\u{009F}"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u{2028}b\\u{2029}"},             // the line and paragraph separators
        {"\xC2\xA0nbsp ~", "\xC2\xA0nbsp ~"}, // a no-break space takes room: it stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(visibleText(c.recorded), c.shown) << c.recorded;
    // Names on a disk, recorded (displayText) and shown: twins that differ by an invisible
    // first character never look alike, nor does a name spelling out either escape look like
    // the name holding what it spells.
    std::set<std::string> shown;
    for (const char* name :
         {"report.pdf", "\xEF\xBB\xBFreport.pdf", "\xE2\x80\x8Breport.pdf", "\\u{FEFF}report.pdf",
          "\\x5Cu{FEFF}report.pdf", "\xFFreport.pdf", "\\xFFreport.pdf", "\\x5CxFFreport.pdf"})
        EXPECT_TRUE(shown.insert(visibleText(displayText(name))).second) << name;
}

// The shortcut by which a writer of many texts copies a text through: it holds exactly where
// neither displayText nor visibleText changes the text (a backslash aside, which it leaves to
// them whatever follows it). Checked on texts that hold each kind of character that is shown
// otherwise, at each edge of a name; on every code point at the start, inside and at the end of
// a name; and with each byte that needs a look at every place of a text longer than the eight
// bytes it reads at a time.
TEST(FsPathTest, ATextShowsAsStoredExactlyWhereNeitherFormChangesIt)
{
    const auto unchanged = [](const std::string& text) {
        return text.find('\\') == std::string::npos && displayText(text) == text &&
               visibleText(text) == text;
    };
    struct Case
    {
        std::string text;
        bool asStored;
    } cases[] = {
        {"", true},
        {"plain.txt", true},
        {"/home/Tom's files/Holiday 2018/IMG_10234.JPG", true},
        {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e/\xC3\x9Cn\xC3\xAF"
         "code dir/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80",
         true},
        {"\xC2\xA0nbsp ~", true},
        {"\xEF\xBB\xBFreport.pdf", false},                      // byte order mark
        {"re\xE2\x80\x8Bport", false},                          // zero-width space inside
        {"x\xC2\xAD", false},                                   // soft hyphen at the end
        {"\xE2\x80\xAEgpj.exe", false},                         // right-to-left override
        {"\xE3\x85\xA4", false},                                // Hangul filler
        {"\xF3\xA0\x80\x81tag", false},                         // a tag beyond U+FFFF
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", true}, // a joiner inside
        {"\xE2\x80\x8C"
         "a",
         false},
        {"a\xE2\x80\x8D", false},
        {"a\xE2\x80\x8D/b", false}, // at the end of a name in a path
        {"a/\xE2\x80\x8D"
         "b",
         false},                                // at the start of one
        {"\xE2\x9D\xA4\xEF\xB8\x8F.jpg", true}, // a variation selector after its character
        {"\xEF\xB8\x8F"
         "a",
         false},
        {"a/\xEF\xB8\x8F", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {std::string("nul\0", 4), false},
        {"del\x7F", false},
        {"next\xC2\x85line", false}, // U+0085
        {"a\xE2\x80\xA8"
         "b",
         false}, // the line separator
        {"back\\slash", false},
        {"\\u{FEFF}", false},
        {"raw \xFF", false}, // not UTF-8
        {"cut \xC3", false}, // a sequence cut short
        {"\xC0\xAF overlong", false},
        {"\xED\xA0\x80 surrogate", false},
        {"\xF4\x90\x80\x80 beyond", false},
        {"\xC3\xA9\xC3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showsAsStored(c.text), c.asStored) << c.text;
        EXPECT_EQ(showsAsStored(c.text), unchanged(c.text)) << c.text;
    }

    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string character;
        CaseFold::appendUtf8(character, c);
        for (const std::string& text : {character + "name", "na" + character + "me",
                                        "name" + character, "dir/" + character + "/x"})
            ASSERT_EQ(showsAsStored(text), unchanged(text)) << std::hex << std::uint32_t(c);
    }

    const std::string clean = "abcdefghijklmnopqrstuvwxyz.TXT";
    for (const std::string& needsALook :
         {std::string(1, '\0'), std::string("\x01"), std::string("\x1F"), std::string("\x7F"),
          std::string("\\"), std::string("\x80"), std::string("\xFF"), std::string("\xEF\xBB\xBF")})
        for (std::size_t at = 0; at <= clean.size(); ++at) {
            const std::string text = clean.substr(0, at) + needsALook + clean.substr(at);
            EXPECT_FALSE(showsAsStored(text)) << at;
            EXPECT_TRUE(showsAsStored(clean.substr(0, at)));
        }
    for (unsigned b = 0x20; b < 0x7F; ++b) {
        if (b != '\\') {
            EXPECT_TRUE(showsAsStored(clean + char(b) + clean)) << b;
        }
    }
}

// What a user types to find a name: the name as the result list shows it. For every name that
// the walk records, typing what is shown gives back the recorded text, so an exact search for
// it finds that name and no other.
TEST(FsPathTest, TypingANameAsShownGivesBackItsRecordedText)
{
    const std::string rawNames[] = {"plain.txt",
                                    "tab\there",
                                    "two\r\nlines",
                                    "esc\x1B[0m",
                                    "del\x7F",
                                    "next\xC2\x85line",
                                    "\xEF\xBB\xBFreport.pdf",
                                    "re\xE2\x80\x8Bport",
                                    "a\xE2\x80\xA8"
                                    "b",
                                    "bad\xFF"
                                    "byte",
                                    "caf\xE9",
                                    "\\xFF",
                                    "\\x0A",
                                    "\\x5C",
                                    "\\x5Cu{FEFF}",
                                    "\\u{FEFF}",
                                    "\\u{0009}",
                                    "\\u{41}",
                                    "\\u{",
                                    "end\\",
                                    "\\x0a",
                                    "\\x5cu{FEFF}",
                                    "\\x09\t",
                                    "\\\\u{FEFF}",
                                    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"};
    std::set<std::string> recordedTexts;
    for (const std::string& raw : rawNames) {
        const std::string recorded = displayText(raw);
        EXPECT_EQ(textTypedAsShown(visibleText(recorded)), recorded) << raw;
        EXPECT_TRUE(recordedTexts.insert(recorded).second) << raw;
    }

    struct Case
    {
        std::string typed, text;
    } cases[] = {
        {"*\\x09*", "*\t*"},        // a tab between wildcards
        {"[\\x09\\x0A]", "[\t\n]"}, // inside brackets
        {"\\u{feff}a", "\xEF\xBB\xBF"
                       "a"},                                    // the digits in either case
        {"\\u{1F600}", "\xF0\x9F\x98\x80"},                     // beyond U+FFFF
        {"\\x41 \\xFF \\x5C \\x0a", "\\x41 \\xFF \\x5C \\x0a"}, // bytes and lower case: as typed
        {"\\u{2A}", "\\u{2A}"},                                 // never a wildcard
        {"\\u{D800} \\u{110000} \\u{} \\u{FEFF", "\\u{D800} \\u{110000} \\u{} \\u{FEFF"},
        {"\\u{1234567}", "\\u{1234567}"}, // seven digits: no character
        {"\\x5Cu{FEFF}", "\\u{FEFF}"},    // the backslash of a name's own "\u{"
        {"\\x", "\\x"},
        {"\\", "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textTypedAsShown(c.typed), c.text) << c.typed;
}

TEST(FsPathTest, ChildPathsAndDirectoryTexts)
{
    const FsPath root = FsPath::fromText("/");
    const FsPath games = root.child(FsPath::fromText("GAMES"));
    EXPECT_EQ(games.raw, "/GAMES");
    EXPECT_EQ(root.directoryText(), "/");
    EXPECT_EQ(games.directoryText(), "/GAMES/");
    const FsPath odd = games.child(FsPath::fromRaw("x\xFF"));
    EXPECT_EQ(odd.raw, "/GAMES/x\xFF");
    EXPECT_EQ(odd.text, "/GAMES/x\\xFF");
}

TEST(ListingOrderTest, AscendingWithoutRegardToCaseTiesByExactText)
{
    std::vector<std::string> names = {
        "b.txt", "B.txt", "a.TXT", "Zeta", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9",
        "_x",    "10",    "9"};
    sortListingNames(names);
    const std::vector<std::string> expected = {"10",
                                               "9",
                                               "_x",
                                               "a.TXT",
                                               "B.txt",
                                               "b.txt",
                                               "Zeta",
                                               "\xC3\x89t\xC3\xA9",
                                               "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(names, expected);
}

class PosixSourceTest : public ::testing::Test
{
protected:
    TempTree tree;
    DirectorySource& source = systemDirectorySource();
    std::shared_ptr<const DirectoryListing> readRoot()
    {
        return source.read(FsPath::fromRaw(tree.root()));
    }
};

TEST_F(PosixSourceTest, ListsDirectoriesAndFilesApartInOrderLeavingOutHiddenEntries)
{
    tree.dir("beta");
    tree.dir("Alpha");
    tree.dir(".hidden");
    tree.file("b.txt");
    tree.file("A.txt");
    tree.file(".profile");
    tree.file("it's.txt");
    const auto listing = readRoot();
    EXPECT_EQ(texts(listing->directories), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(listing->files, (std::vector<std::string>{"A.txt", "b.txt", "it's.txt"}));
}

// The live file system through the reader a window's lists use, and through a walk's own
// reader with the system as it is: either way, every change since the last reading is seen.
class ReadingAgainTest : public ::testing::TestWithParam<bool>
{
protected:
    TempTree tree;
    std::unique_ptr<DirectorySource> walkReader = systemDirectorySource().readerForOneWalk();
    DirectorySource& source = GetParam() ? *walkReader : systemDirectorySource();
    std::shared_ptr<const DirectoryListing> readRoot()
    {
        return source.read(FsPath::fromRaw(tree.root()));
    }
};

TEST_P(ReadingAgainTest, ReadingAgainSeesEveryChangeSinceTheLastReading)
{
    tree.dir("sub1");
    tree.file("f1");
    const auto first = readRoot();
    const auto same = readRoot();
    EXPECT_EQ(texts(same->directories), std::vector<std::string>{"sub1"});
    EXPECT_EQ(same->files, std::vector<std::string>{"f1"});
    tree.dir("Sub0");
    tree.file("F0");
    auto again = readRoot();
    EXPECT_EQ(texts(again->directories), (std::vector<std::string>{"Sub0", "sub1"}));
    EXPECT_EQ(again->files, (std::vector<std::string>{"F0", "f1"}));
    ASSERT_EQ(rmdir(tree.at("sub1").c_str()), 0);
    ASSERT_EQ(rename(tree.at("f1").c_str(), tree.at("a1").c_str()), 0);
    again = readRoot();
    EXPECT_EQ(texts(again->directories), std::vector<std::string>{"Sub0"});
    EXPECT_EQ(again->files, (std::vector<std::string>{"a1", "F0"}));
}

// A file system mounted on a subdirectory after a reading changes neither the directory's
// entries nor its times; the subdirectory is a mount point now and is left out, or a walk would
// cross onto the other volume. Unmounted again, it is a subdirectory again.
TEST_P(ReadingAgainTest, AMountOnASubdirectoryAfterAReadingIsLeftOutAtTheNextReading)
{
    tree.dir("mnt");
    tree.dir("plain");
    EXPECT_EQ(texts(readRoot()->directories), (std::vector<std::string>{"mnt", "plain"}));
    if (mount("velmoratest", tree.at("mnt").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    const auto mounted = readRoot();
    umount2(tree.at("mnt").c_str(), MNT_DETACH);
    EXPECT_EQ(texts(mounted->directories), std::vector<std::string>{"plain"});
    EXPECT_EQ(texts(readRoot()->directories), (std::vector<std::string>{"mnt", "plain"}));
}

INSTANTIATE_TEST_SUITE_P(BothReaders, ReadingAgainTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "AWalksReader" : "TheListsReader";
});

// A window's list shows the disk as it stands: each reading is a reading of its own.
TEST_F(PosixSourceTest, TheListsReaderReadsEveryTimeAfresh)
{
    tree.dir("sub");
    const auto first = readRoot();
    EXPECT_NE(readRoot(), first);
}

// The system as a test wants it, for a walk's kept readings: the stamp that every directory
// shows (as two trees swapped at one path with the same inode and times, or a file system whose
// times never change), the file system's type, the mount table's notices (only those the test
// gives, so that other programs' mounts meanwhile leave the test alone) and a clock set ahead.
class TestSystem : public KeptReadings::System
{
public:
    std::optional<DirectoryStamp> everyStamp;
    std::optional<std::int64_t> type;
    bool mountNotice = false;
    time_t clockAhead = 3600; // seconds: every reading comes long after the last change
    int readings = 0;         // directories actually read

    std::optional<DirectoryStamp> stamp(const FsPath& directory) override
    {
        return everyStamp ? everyStamp : System::stamp(directory);
    }
    DirectoryStamp stampOfOpened(const FsPath& directory, const struct stat& opened) override
    {
        ++readings;
        return everyStamp ? *everyStamp : System::stampOfOpened(directory, opened);
    }
    std::optional<std::int64_t> fileSystemType(int directoryFd) override
    {
        return type ? type : System::fileSystemType(directoryFd);
    }
    bool mountsChanged() override { return std::exchange(mountNotice, false); }
    timespec now() override
    {
        timespec t = System::now();
        t.tv_sec += clockAhead;
        return t;
    }
};

constexpr std::int64_t Ext4 = 0xEF53, Tmpfs = 0x01021994, Vfat = 0x4D44, Exfat = 0x2011BAB0,
                       Fuse = 0x65735546, Nfs = 0x6969, Cifs = 0xFF534D42, Smb2 = 0xFE534D42,
                       NineP = 0x01021997;

class KeptReadingsTest : public ::testing::Test
{
protected:
    TempTree tree;
    TestSystem* system = new TestSystem;
    KeptReadings walk{systemDirectorySource(), std::unique_ptr<KeptReadings::System>(system)};
    FsPath root() const { return FsPath::fromRaw(tree.root()); }
};

// A directory that has not changed for a while is not read again while its times stand; every
// change of its entries must still be seen, by its times.
TEST_F(KeptReadingsTest, ADirectoryUnchangedForAWhileStillShowsEveryLaterChange)
{
    struct Case
    {
        const char* what;
        std::function<void(const TempTree&)> change;
        std::vector<std::string> directories, files;
    };
    const std::vector<Case> cases = {
        {"a file added", [](const TempTree& t) { t.file("new.txt"); }, {"sub"}, {"f1", "new.txt"}},
        {"a directory added",
         [](const TempTree& t) { t.dir("Another"); },
         {"Another", "sub"},
         {"f1"}},
        {"a file removed",
         [](const TempTree& t) { ASSERT_EQ(unlink(t.at("f1").c_str()), 0); },
         {"sub"},
         {}},
        {"a directory removed",
         [](const TempTree& t) { ASSERT_EQ(rmdir(t.at("sub").c_str()), 0); },
         {},
         {"f1"}},
        {"a file renamed",
         [](const TempTree& t) { ASSERT_EQ(rename(t.at("f1").c_str(), t.at("g1").c_str()), 0); },
         {"sub"},
         {"g1"}},
        {"a file replaced by a directory of its name",
         [](const TempTree& t) {
             ASSERT_EQ(unlink(t.at("f1").c_str()), 0);
             t.dir("f1");
         },
         {"f1", "sub"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempTree t;
        t.dir("sub");
        t.file("f1");
        const FsPath path = FsPath::fromRaw(t.root());
        const auto first = walk.read(path);
        const int readings = system->readings;
        EXPECT_EQ(texts(first->directories), std::vector<std::string>{"sub"});
        EXPECT_EQ(walk.read(path), first); // unchanged: served by one stat
        EXPECT_EQ(system->readings, readings);
        c.change(t);
        const auto again = walk.read(path);
        EXPECT_EQ(texts(again->directories), c.directories);
        EXPECT_EQ(again->files, c.files);
    }
}

// A directory read again within a walk with the entries of the walk's earlier reading keeps
// that reading's classified and sorted lists, even where its times cannot tell.
TEST_F(KeptReadingsTest, TheSameEntriesReadAgainKeepTheirListsWhereTimesCannotTell)
{
    system->type = Vfat;
    tree.dir("sub");
    tree.file("f1");
    const auto first = walk.read(root());
    EXPECT_EQ(walk.read(root()), first);
    EXPECT_EQ(system->readings, 2); // read again, not served by its times
}

// A file system whose times cannot be trusted is read again at every reading, so a change that
// leaves the times as they were is seen: the root of a FAT stick has none at all, a FUSE server
// may never change them, another machine changes a network share. The test system shows the
// same stamp whatever happens, as such a file system may; on a trusted type, that stamp would
// serve the earlier reading (the last cases show the test system does lie).
// A kept reading served again, by its times or by its entries, is the reading it was, facts
// and hidden names included; one made without them never gains them.
TEST_F(KeptReadingsTest, AKeptReadingServedAgainKeepsItsFactsAndHiddenNames)
{
    tree.dir("sub");
    tree.file("a.txt", "abc");
    tree.modified("a.txt", 1'400'000'000);
    tree.file(".hidden", "z");
    tree.modified(".hidden", 1'400'000'001);
    struct Case
    {
        ReadingOptions options;
        std::int64_t fileSystem;
        bool servedByTimes;
        std::vector<std::string> files;
        std::vector<FileFacts> facts;
    };
    const std::vector<Case> cases = {
        {{.facts = true}, Ext4, true, {"a.txt"}, {{3, 1'400'000'000}}},
        {{.facts = true}, Vfat, false, {"a.txt"}, {{3, 1'400'000'000}}},
        {{.facts = true, .hidden = true},
         Ext4,
         true,
         {".hidden", "a.txt"},
         {{1, 1'400'000'001}, {3, 1'400'000'000}}},
        {{.hidden = true}, Vfat, false, {".hidden", "a.txt"}, {}},
        {{}, Ext4, true, {"a.txt"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "facts " << c.options.facts << ", hidden "
                                        << c.options.hidden << ", type " << c.fileSystem);
        auto* lying = new TestSystem;
        lying->type = c.fileSystem;
        KeptReadings reader(systemDirectorySource(), std::unique_ptr<KeptReadings::System>(lying),
                            c.options);
        const auto first = reader.read(root());
        const int readings = lying->readings;
        const auto again = reader.read(root());
        EXPECT_EQ(again, first);
        EXPECT_EQ(lying->readings, c.servedByTimes ? readings : readings + 1);
        EXPECT_EQ(again->files, c.files);
        ASSERT_EQ(again->fileFacts.size(), c.facts.size());
        for (std::size_t i = 0; i < c.facts.size(); ++i)
            EXPECT_EQ(again->fileFacts[i], c.facts[i]) << c.files[i];
    }
}

TEST_F(KeptReadingsTest, AFileSystemWhoseTimesCannotBeTrustedIsNeverServedByItsTimes)
{
    struct Case
    {
        const char* what;
        std::int64_t type;
        bool servedByItsTimes;
    } cases[] = {
        {"vfat", Vfat, false}, {"exFAT", Exfat, false},
        {"FUSE", Fuse, false}, {"NFS", Nfs, false},
        {"CIFS", Cifs, false}, {"SMB2", Smb2, false},
        {"9p", NineP, false},  {"not known", 0x12345678, false},
        {"ext4", Ext4, true},  {"tmpfs", Tmpfs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempTree t;
        t.dir("sub");
        t.file("old.txt");
        TestSystem* lying = new TestSystem;
        lying->type = c.type;
        lying->everyStamp = DirectoryStamp{42, 1, {0, 0}, {0, 0}};
        KeptReadings reader(systemDirectorySource(), std::unique_ptr<KeptReadings::System>(lying));
        const FsPath path = FsPath::fromRaw(t.root());
        reader.read(path);
        t.file("new.txt");
        const auto again = reader.read(path);
        EXPECT_EQ(again->files, c.servedByItsTimes
                                    ? std::vector<std::string>{"old.txt"}
                                    : (std::vector<std::string>{"new.txt", "old.txt"}));
    }
}

TEST(KeptReadingsTypesTest, OnlyLocalFileSystemsWithFineTimesAreTrusted)
{
    for (const std::int64_t type :
         {Ext4, Tmpfs, std::int64_t(0x58465342), std::int64_t(0x9123683E)})
        EXPECT_TRUE(KeptReadings::timesTrusted(type)) << std::hex << type;
    for (const std::int64_t type : {Vfat, Exfat, Fuse, Nfs, Cifs, Smb2, NineP, std::int64_t(0x517B),
                                    std::int64_t(0), std::int64_t(0x12345678)})
        EXPECT_FALSE(KeptReadings::timesTrusted(type)) << std::hex << type;
}

// More than three seconds after the last change, at full precision, of either time.
TEST(KeptReadingsMarginTest, AReadingIsSettledOnlyMoreThanThreeSecondsAfterTheLastChange)
{
    const timespec change{1'000'000, 500'000'000};
    struct Case
    {
        const char* what;
        timespec modified, statusChanged, readAt;
        bool settled;
    } cases[] = {
        {"3 s after", change, change, {1'000'003, 500'000'000}, false},
        {"1 ns short of 3 s", change, change, {1'000'003, 499'999'999}, false},
        {"1 ns past 3 s", change, change, {1'000'003, 500'000'001}, true},
        {"a minute after", change, change, {1'000'060, 0}, true},
        {"in the same second", change, change, {1'000'000, 900'000'000}, false},
        {"the status changed later", change, {1'000'010, 0}, {1'000'012, 0}, false},
        {"the entries changed later", {1'000'010, 0}, change, {1'000'012, 0}, false},
        {"times in the future", {2'000'000, 0}, {2'000'000, 0}, {1'000'060, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptReadings::settledBefore(DirectoryStamp{1, 2, c.modified, c.statusChanged},
                                              c.readAt),
                  c.settled)
            << c.what;
}

// A directory changed within the margin before it was read is read again next time, though
// its times are unchanged: a change in the same tick of the file system's clock could carry
// the very same times.
TEST_F(KeptReadingsTest, ADirectoryChangedWithinTheMarginIsReadAgain)
{
    tree.dir("sub");
    system->clockAhead = 0;
    walk.read(root());
    walk.read(root());
    EXPECT_EQ(system->readings, 2);
}

// Two trees at one path, one after the other, with the same device, inode and times (two FAT
// sticks mounted in turn at one place): a walk's reader that has read the first would serve it
// for the second, so each walk has a reader of its own, and a mount or an unmount meanwhile
// drops every reading a walk kept.
TEST_F(KeptReadingsTest, AnotherTreeAtThePathIsReadByTheNextWalkOrAfterAMountChange)
{
    TempTree first, second;
    first.dir("sub");
    first.file("first.txt");
    second.dir("sub");
    second.file("second.txt");
    const std::string at = tree.at("disk");
    auto swapIn = [&](const TempTree& t) {
        std::remove(at.c_str());
        ASSERT_EQ(symlink(t.root().c_str(), at.c_str()), 0);
    };
    system->everyStamp = DirectoryStamp{7, 1, {0, 0}, {0, 0}};
    system->type = Ext4; // trusted, to show that no stamp makes one walk's reading serve another
    const FsPath disk = FsPath::fromRaw(at);

    swapIn(first);
    EXPECT_EQ(walk.read(disk)->files, std::vector<std::string>{"first.txt"});
    swapIn(second);
    EXPECT_EQ(walk.read(disk)->files, std::vector<std::string>{"first.txt"}); // the lie holds

    system->mountNotice = true;
    EXPECT_EQ(walk.read(disk)->files, std::vector<std::string>{"second.txt"});

    swapIn(first);
    auto nextSystem = std::make_unique<TestSystem>();
    nextSystem->everyStamp = system->everyStamp;
    nextSystem->type = Ext4;
    KeptReadings nextWalk(systemDirectorySource(), std::move(nextSystem));
    EXPECT_EQ(nextWalk.read(disk)->files, std::vector<std::string>{"first.txt"});
}

TEST_F(PosixSourceTest, DirectoryLinksAreLeftOutWhileFileLinksAreFiles)
{
    tree.dir("real");
    tree.file("data.bin");
    tree.link(tree.at("real"), "dirlink");
    tree.link(tree.at("data.bin"), "filelink");
    tree.link(tree.at("nowhere"), "dangling");
    const auto listing = readRoot();
    EXPECT_EQ(texts(listing->directories), std::vector<std::string>{"real"});
    EXPECT_EQ(listing->files, (std::vector<std::string>{"dangling", "data.bin", "filelink"}));
}

// The reading asked for the facts, through the source itself and through a walk's reader.
class FactsReadingTest : public ::testing::TestWithParam<bool>
{
protected:
    TempTree tree;
    std::shared_ptr<const DirectoryListing> readRoot(ReadingOptions options)
    {
        const FsPath root = FsPath::fromRaw(tree.root());
        if (!GetParam())
            return systemDirectorySource().readWith(root, options);
        return systemDirectorySource().readerForOneWalk(options)->read(root);
    }
};

// Each kind of file with its size and time set apart from every other's, created in an order
// that sorting changes: each name must keep its own facts.
TEST_P(FactsReadingTest, EachFileKeepsItsOwnFactsInTheListsOrder)
{
    struct Case
    {
        const char* what;
        std::string name; // as listed
        FileFacts expected;
    };
    tree.file("b-regular.dat", "12345");
    tree.modified("b-regular.dat", 1'500'000'001);
    tree.file("A-empty", "");
    tree.modified("A-empty", 1'500'000'002);
    tree.link("b-regular.dat", "c-link");
    tree.modified("c-link", 1'500'000'003); // the link's own time, which is not its facts
    tree.link("nowhere/at/all", "D-dangling");
    tree.modified("D-dangling", 1'500'000'004);
    tree.fifo("e-fifo");
    tree.modified("e-fifo", 1'500'000'005);
    tree.file("\xFF-raw", "abc");
    tree.modified("\xFF-raw", 1'500'000'006);
    tree.file("Zeta.txt", "zz");
    tree.modified("Zeta.txt", 1'500'000'007);
    tree.dir("sub");
    const std::vector<Case> cases = {
        {"a name that is not UTF-8", "\\xFF-raw", {3, 1'500'000'006}},
        {"an empty file", "A-empty", {0, 1'500'000'002}},
        {"a regular file", "b-regular.dat", {5, 1'500'000'001}},
        {"a link to a file: its target's facts", "c-link", {5, 1'500'000'001}},
        {"a dangling link: its own", "D-dangling", {14, 1'500'000'004}},
        {"a FIFO, never opened", "e-fifo", {0, 1'500'000'005}},
        {"a file sorted last", "Zeta.txt", {2, 1'500'000'007}},
    };

    // Opening the FIFO to read it would wait for a writer that never comes.
    const Watchdog watchdog(std::chrono::seconds(20), "a reading with a FIFO in it");
    const auto withFacts = readRoot(ReadingOptions{.facts = true});
    const auto without = readRoot(ReadingOptions{});

    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name);
    EXPECT_EQ(withFacts->files, names);
    EXPECT_EQ(texts(withFacts->directories), std::vector<std::string>{"sub"});
    ASSERT_EQ(withFacts->fileFacts.size(), withFacts->files.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(withFacts->fileFacts[i].size, cases[i].expected.size);
        EXPECT_EQ(withFacts->fileFacts[i].modified, cases[i].expected.modified);
    }
    // Without them the same files are listed, and no facts at all.
    EXPECT_EQ(without->files, names);
    EXPECT_TRUE(without->fileFacts.empty());
    // QTemporaryDir cannot remove a name that is not UTF-8.
    unlink(tree.at("\xFF-raw").c_str());
}

// Hidden names are listed, files and directories alike and classified as any other entry,
// only where the reading asks for them; "." and ".." never.
TEST_P(FactsReadingTest, HiddenEntriesAreListedOnlyWhenAskedFor)
{
    tree.dir(".config");
    tree.dir("shown");
    tree.file(".profile", "four");
    tree.file("visible", "1");
    tree.link(tree.at("shown"), ".dirlink");
    tree.link("visible", ".filelink");
    struct Case
    {
        ReadingOptions options;
        std::vector<std::string> directories, files;
    } cases[] = {
        {{}, {"shown"}, {"visible"}},
        {{.facts = true}, {"shown"}, {"visible"}},
        {{.hidden = true}, {".config", "shown"}, {".filelink", ".profile", "visible"}},
        {{.facts = true, .hidden = true},
         {".config", "shown"},
         {".filelink", ".profile", "visible"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "facts " << c.options.facts << ", hidden " << c.options.hidden);
        const auto listing = readRoot(c.options);
        EXPECT_EQ(texts(listing->directories), c.directories);
        EXPECT_EQ(listing->files, c.files);
        EXPECT_EQ(listing->fileFacts.size(), c.options.facts ? c.files.size() : 0u);
        if (c.options.facts && c.options.hidden) {
            EXPECT_EQ(listing->fileFacts[0].size, 1); // .filelink: its target's
            EXPECT_EQ(listing->fileFacts[1].size, 4);
        }
    }
}

// A file removed between the reading of the names and its stat has no facts to tell: it is
// listed, as the reading found it, with unknown facts, and every other file keeps its own.
TEST_F(PosixSourceTest, AFileGoneBeforeItsStatIsListedWithUnknownFacts)
{
    tree.file("a.txt", "1");
    tree.file("c.txt", "333");
    const FsPath root = FsPath::fromRaw(tree.root());
    const ReadingOptions options{.facts = true};
    const PosixDirectoryReading::OpenedDirectory opened =
        PosixDirectoryReading::readDirectory(root, options);
    ASSERT_EQ(unlink(tree.at("a.txt").c_str()), 0);
    const auto listing = PosixDirectoryReading::listingOf(root, opened, options);
    ASSERT_EQ(listing->files, (std::vector<std::string>{"a.txt", "c.txt"}));
    ASSERT_EQ(listing->fileFacts.size(), 2u);
    EXPECT_FALSE(listing->fileFacts[0].known());
    EXPECT_EQ(listing->fileFacts[1].size, 3);
}

INSTANTIATE_TEST_SUITE_P(BothReaders, FactsReadingTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "AWalksReader" : "TheSourceItself";
});

// A walk's file list, filtered by a pattern, shows each matching file with its own facts; the
// lists read as before once the walk ends.
TEST_F(PosixSourceTest, AFilteredFileListKeepsEachNameWithItsFacts)
{
    tree.file("b.txt", "22");
    tree.file("a.doc", "1");
    tree.file("C.TXT", "333");
    tree.file("d.txt", "4444");
    tree.file(".e.txt", "55555");
    DirectoryList dirs(source);
    FileList files(source);
    struct Case
    {
        std::string pattern;
        std::vector<std::string> names;
        std::vector<std::int64_t> sizes;
    } cases[] = {{"*.*", {".e.txt", "a.doc", "b.txt", "C.TXT", "d.txt"}, {5, 1, 2, 3, 4}},
                 {"*.txt", {".e.txt", "b.txt", "C.TXT", "d.txt"}, {5, 2, 3, 4}},
                 {"?.t*", {"b.txt", "C.TXT", "d.txt"}, {2, 3, 4}},
                 {"a*", {"a.doc"}, {1}},
                 {"z*", {}, {}}};
    {
        const WalkReadings readings(dirs, files, ReadingOptions{.facts = true, .hidden = true});
        dirs.open(FsPath::fromRaw(tree.root()));
        files.setPath(dirs.path(), dirs.listing());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pattern);
            files.setPattern(c.pattern);
            EXPECT_EQ(files.names(), c.names);
            std::vector<std::int64_t> sizes;
            for (std::int64_t i = 0; i < files.count(); ++i)
                sizes.push_back(files.facts(i).size.value_or(-1));
            EXPECT_EQ(sizes, c.sizes);
        }
    }
    files.setPattern("*.txt");
    files.setPath(FsPath::fromRaw(tree.root()));
    EXPECT_EQ(files.names(), (std::vector<std::string>{"b.txt", "C.TXT", "d.txt"}));
    for (std::int64_t i = 0; i < files.count(); ++i)
        EXPECT_FALSE(files.facts(i).known()) << files.name(i);
}

// A recording's listing keeps each file's folded name beside it, in the list's order and
// through a pattern's filter, so that the walk looks every name up without folding it again;
// the lists' own readings keep none.
TEST_F(PosixSourceTest, AWalksFileListKeepsEachNamesFoldedKeyWithIt)
{
    for (const char* name : {"b.TXT", "A.txt", "\xC3\x89T\xC3\x89.txt", "Zeta.doc", "a.txt",
                             "\xCE\xA3igma.TXT", "bad\xFF.txt"})
        tree.file(name);
    DirectoryList dirs(source);
    FileList files(source);
    {
        const WalkReadings readings(dirs, files, ReadingOptions{.facts = true, .keys = true});
        dirs.open(FsPath::fromRaw(tree.root()));
        files.setPath(dirs.path(), dirs.listing());
        for (const char* pattern : {"*.*", "*.txt", "?.*", "z*"}) {
            SCOPED_TRACE(pattern);
            files.setPattern(pattern);
            for (std::int64_t i = 0; i < files.count(); ++i) {
                const std::string* key = files.key(i);
                ASSERT_NE(key, nullptr) << files.name(i);
                EXPECT_EQ(*key, CaseFold::foldUtf8(files.name(i)));
            }
        }
        files.setPattern("*.*");
        ASSERT_EQ(files.count(), 7);
    }
    files.setPath(FsPath::fromRaw(tree.root()));
    ASSERT_EQ(files.count(), 7);
    for (std::int64_t i = 0; i < files.count(); ++i)
        EXPECT_EQ(files.key(i), nullptr) << files.name(i);
}

// A source of a test's own tree tells no facts; its hidden names follow the walk's options.
TEST(FakeSourceTest, AWalksReaderOfItsOwnTreeListsHiddenNamesWhenAsked)
{
    FakeDirectorySource fake;
    fake.addFile("/d/.hidden");
    fake.addFile("/d/shown");
    const FsPath d = FsPath::fromText("/d");
    EXPECT_EQ(fake.read(d)->files, std::vector<std::string>{"shown"});
    const auto hidden = fake.readerForOneWalk(ReadingOptions{.facts = true, .hidden = true});
    const auto listing = hidden->read(d);
    EXPECT_EQ(listing->files, (std::vector<std::string>{".hidden", "shown"}));
    EXPECT_TRUE(listing->fileFacts.empty());
}

TEST_F(PosixSourceTest, NamesThatAreNotUtf8AreListedAndOpenable)
{
    tree.dir("dir\xFF");
    tree.file("dir\xFF/file\xE9.txt");
    const auto listing = readRoot();
    ASSERT_EQ(listing->directories.size(), 1u);
    EXPECT_EQ(listing->directories[0].text, "dir\\xFF");

    DirectoryList dirs(source);
    FileList files(source);
    dirs.open(FsPath::fromRaw(tree.root()));
    const FsPath inner = dirs.entry(0);
    dirs.open(inner); // opened by its bytes, not by the text shown
    files.setPath(dirs.path(), dirs.listing());
    EXPECT_EQ(dirs.path().text, displayText(tree.root()) + "/dir\\xFF");
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.name(0), "file\\xE9.txt");
}

TEST_F(PosixSourceTest, AnotherFileSystemMountedInsideIsLeftOut)
{
    tree.dir("mnt");
    tree.dir("plain");
    if (mount("velmoratest", tree.at("mnt").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    const auto listing = readRoot();
    umount(tree.at("mnt").c_str());
    EXPECT_EQ(texts(listing->directories), std::vector<std::string>{"plain"});
}

// lost+found, which only root may read, is left out at the root of a volume (a tmpfs here) for
// a user who cannot read it; below the root it is a directory like any other, and the walk
// reports it when it fails to open it.
TEST_F(PosixSourceTest, AnUnreadableLostAndFoundIsLeftOutAtAVolumesRootOnly)
{
    tree.dir("vol");
    if (geteuid() != 0 ||
        mount("velmoratest", tree.at("vol").c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "needs root, to mount a tmpfs and to read as another user";
    chmod(tree.root().c_str(), 0755);
    for (const char* d : {"vol/lost+found", "vol/Docs", "vol/Docs/lost+found"})
        tree.dir(d);
    chmod(tree.at("vol/lost+found").c_str(), 0700);
    chmod(tree.at("vol/Docs/lost+found").c_str(), 0700);

    std::vector<std::string> atRoot, below;
    ASSERT_EQ(seteuid(65534), 0); // an ordinary user: root's own directories are closed to it
    try {
        atRoot = texts(source.read(FsPath::fromRaw(tree.at("vol")))->directories);
        below = texts(source.read(FsPath::fromRaw(tree.at("vol/Docs")))->directories);
    } catch (const VelmoraError& e) {
        ADD_FAILURE() << e.description();
    }
    ASSERT_EQ(seteuid(0), 0);
    umount2(tree.at("vol").c_str(), MNT_DETACH);
    EXPECT_EQ(atRoot, std::vector<std::string>{"Docs"});
    EXPECT_EQ(below, std::vector<std::string>{"lost+found"});
}

TEST_F(PosixSourceTest, UnreadableDirectoriesGiveTheFileAccessNumbers)
{
    tree.file("afile");
    struct Case
    {
        std::string path;
        int number;
    } cases[] = {{tree.at("missing"), VelmoraError::PathNotFound},
                 {tree.at("afile"), VelmoraError::PathNotFound}};
    for (const auto& c : cases) {
        try {
            source.read(FsPath::fromRaw(c.path));
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.number(), c.number) << c.path;
        }
    }
}

TEST_F(PosixSourceTest, TheSystemDriveComesFirstAndPseudoFileSystemsAreLeftOut)
{
    const auto drives = source.drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().path.text, "/");
    for (const Drive& d : drives)
        for (const char* place : {"/proc", "/sys", "/dev", "/run"})
            EXPECT_NE(d.path.text.rfind(place, 0), 0u) << d.path.text;
}

TEST(DriveOfPathTest, TheLongestMountPathHoldingThePathWins)
{
    const std::vector<Drive> drives = {{FsPath::fromText("/"), {}},
                                       {FsPath::fromText("/media/usb"), "USB"},
                                       {FsPath::fromText("/media/usb2"), {}}};
    struct Case
    {
        std::string path, drive;
    } cases[] = {{"/", "/"},
                 {"/home/me", "/"},
                 {"/media/usb", "/media/usb"},
                 {"/media/usb/docs", "/media/usb"},
                 {"/media/usb2/x", "/media/usb2"},
                 {"/media/usbx", "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(driveOfPath(drives, FsPath::fromText(c.path))->path.text, c.drive) << c.path;
    EXPECT_EQ(drives[1].name(), "/media/usb [USB]");
}

TEST(FileListTest, PatternsFilterAndStarDotStarListsEveryFile)
{
    FakeDirectorySource fake;
    for (const char* f : {"/d/README", "/d/a.txt", "/d/B.TXT", "/d/c.doc"})
        fake.addFile(f);
    FileList files(fake);
    files.setPath(FsPath::fromText("/d"));
    struct Case
    {
        std::string pattern;
        std::vector<std::string> names;
    } cases[] = {{"*.*", {"a.txt", "B.TXT", "c.doc", "README"}},
                 {"*", {"a.txt", "B.TXT", "c.doc", "README"}},
                 {"*.txt", {"a.txt", "B.TXT"}},
                 {"?.doc", {"c.doc"}}};
    for (const auto& c : cases) {
        files.setPattern(c.pattern);
        EXPECT_EQ(files.names(), c.names) << c.pattern;
    }
}

TEST(DirectoryListTest, OpenReadsAfreshAndAFailedOpenLeavesTheListAsItWas)
{
    FakeDirectorySource fake;
    fake.addDirectory("/a/x");
    DirectoryList dirs(fake);
    int changes = 0;
    dirs.onPathChanged = [&] { ++changes; };
    dirs.open(FsPath::fromText("/a"));
    EXPECT_EQ(dirs.count(), 1u);
    fake.addDirectory("/a/y");
    dirs.open(FsPath::fromText("/a"));
    EXPECT_EQ(dirs.count(), 2u);
    EXPECT_EQ(dirs.entry(1).text, "/a/y");

    fake.failOn("/a/y");
    EXPECT_THROW(dirs.open(dirs.entry(1)), VelmoraError);
    EXPECT_EQ(dirs.path().text, "/a");
    EXPECT_EQ(changes, 2);
}

// The volume that holds a temporary file, whatever it is here, tells its size and type; a
// path that is not there tells nothing, and no error.
TEST(VolumeFactsTest, TheVolumeOfAPathTellsItsSizeAndTypeAndAMissingPathNothing)
{
    const TempTree tree;
    tree.file("f.txt", "x");
    const VolumeFacts facts = volumeFactsOf(FsPath::fromRaw(tree.at("f.txt")));
    ASSERT_TRUE(facts.capacity.has_value());
    EXPECT_GT(*facts.capacity, 0);
    ASSERT_TRUE(facts.freeBytes.has_value());
    EXPECT_LE(*facts.freeBytes, *facts.capacity);
    EXPECT_FALSE(facts.fileSystem.empty());

    VolumeFacts missing;
    EXPECT_NO_THROW(missing = volumeFactsOf(FsPath::fromRaw(tree.at("not/there"))));
    EXPECT_EQ(missing, VolumeFacts{});
}

// Labels and UUIDs are the names of udev's links to a device, with udev's \xNN escapes undone;
// a name with a backslash that is no such escape stays as it is, and a device that no link
// leads to has none.
TEST(VolumeFactsTest, AUdevLinkNamesTheDeviceItLeadsTo)
{
    const TempTree links;
    links.link("/dev/zero", "other");
    links.link("/dev/null", "My\\x20Disk\\xc3\\xa9");
    links.link("/dev/full", "odd\\xZZ\\x4");
    struct Case
    {
        std::string device, name;
    } cases[] = {{"/dev/null", "My Disk\xC3\xA9"},
                 {"/dev/zero", "other"},
                 {"/dev/full", "odd\\xZZ\\x4"},
                 {"/dev/random", ""},
                 {links.at("not-a-device"), ""}};
    for (const Case& c : cases) {
        std::string name = "unset";
        EXPECT_NO_THROW(name = udevLinkName(links.root(), c.device)) << c.device;
        EXPECT_EQ(name, c.name) << c.device;
    }
    EXPECT_EQ(udevLinkName(links.at("missing"), "/dev/null"), "");
}

// A volume mounted inside another, at a path with a space (which the mount table writes as
// \040), is the volume of the paths inside it, reached through a link too; its parent's paths
// beside it stay on the parent.
TEST(VolumeFactsTest, TheInnermostMountHoldingThePathIsItsVolume)
{
    const TempTree tree;
    tree.dir("my disk");
    tree.dir("beside");
    if (mount("velmoratest", tree.at("my disk").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    tree.dir("my disk/inner");
    tree.link(tree.at("my disk/inner"), "beside/to-inner");
    const VolumeFacts inner = volumeFactsOf(FsPath::fromRaw(tree.at("my disk/inner")));
    const VolumeFacts throughLink = volumeFactsOf(FsPath::fromRaw(tree.at("beside/to-inner")));
    const VolumeFacts beside = volumeFactsOf(FsPath::fromRaw(tree.at("beside")));
    umount2(tree.at("my disk").c_str(), MNT_DETACH);
    EXPECT_EQ(inner.fileSystem, "tmpfs");
    EXPECT_EQ(inner.capacity, 64 * 1024);
    EXPECT_TRUE(inner.label.empty());
    EXPECT_TRUE(inner.uuid.empty());
    EXPECT_EQ(throughLink, inner);
    EXPECT_NE(beside.capacity, inner.capacity);
}

} // namespace
