/*
 * Checks the help system in three layers: HelpFile turns text into topics, links and HTML,
 * HelpWindow moves between topics, and QtHelpEngine finds a help file and opens it. The parser and
 * window tests use small inline documents, while the shipped file is loaded from the source tree,
 * its links are walked, and pattern examples are run against real catalogue stores. The engine
 * tests write Velhelp.hlp into temporary directories and change the current directory of the whole
 * process, so it has to be put back before another test runs.
 */
#include "CatalogueStore.h"
#include "HelpFile.h"
#include "HelpWindow.h"
#include "OpenCatalogue.h"
#include "QtHelpEngine.h"
#include "StoreProbe.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// VELMORA_SOURCE_DIR must expand to a string literal, because it is joined to the rest of the path
// at compile time.
const QString ShippedHelpFile = QStringLiteral(VELMORA_SOURCE_DIR "/help/Velhelp.hlp");

// Replaces whatever the file held, which lets a test rewrite the same help file. The bytes are on
// disk when this returns, since the QFile closes in its destructor. A failed open is recorded and
// ends this function, but the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// ---- The shipped help file ----

TEST(ShippedHelpFileTest, ParsesWithContentsAtTenAndEveryLinkLeadsToATopic)
{
    QString error;
    const std::optional<HelpFile> help = HelpFile::load(ShippedHelpFile, &error);
    // This has to be an ASSERT because the optional is dereferenced from here on; the parser's
    // reason is printed if it is empty.
    ASSERT_TRUE(help) << error.toStdString();
    EXPECT_EQ(help->title(), "Velmora Help");
    EXPECT_EQ(help->contentsContext(), 10u);
    ASSERT_NE(help->topic(10), nullptr);
    EXPECT_EQ(help->topic(10)->title, "Contents");

    // Every topic can be reached from the contents, and no link is left hanging.
    std::set<unsigned long> reached{10};
    // The vector serves as a stack for a depth-first walk. A context is pushed only when its
    // insert into `reached` succeeds, so topics that link to each other in a circle are visited
    // once and the loop ends.
    std::vector<unsigned long> queue{10};
    while (!queue.empty()) {
        const HelpTopic* topic = help->topic(queue.back());
        queue.pop_back();
        for (unsigned long target : help->linksOf(*topic)) {
            EXPECT_NE(help->topic(target), nullptr)
                << "topic " << topic->context << " links to " << target;
            // A link without a topic has been reported just above and must not be queued, because
            // the loop dereferences the topic of whatever it pops.
            if (help->topic(target) && reached.insert(target).second)
                queue.push_back(target);
        }
    }
    // This is the opposite check: a topic that exists but was not met on the walk has no chain of
    // links from the contents.
    for (const HelpTopic& topic : help->topics())
        EXPECT_TRUE(reached.count(topic.context))
            << "topic " << topic.context << " cannot be reached";
}

// The guide's pattern examples say what the catalogue's lookups do.
TEST(ShippedHelpFileTest, PatternExamplesHoldInTheCatalogue)
{
    // One pattern with the values it must find and those it must pass over. `matches` is compared
    // as a sequence, so its order is the order in which the store is expected to return the
    // records.
    struct Example
    {
        LookupField field;
        const char* pattern;
        std::vector<const char*> matches, misses;
    };
    // `?` takes one character and `#` one digit, so "disk#.iso" finds disk1.iso but not
    // disk10.iso. Inside brackets these signs stand for themselves: "[#]1" finds "#1" and not
    // "11". Letters match regardless of case, which is why "[a-c]*" finds "Cherry".
    const Example examples[] = {
        {LookupField::Name, "*", {"a", "", "x.y"}, {}},
        {LookupField::Name, "*.jpg", {"photo.jpg", "PHOTO.JPG"}, {"photo.jpeg"}},
        {LookupField::Name, "holiday*", {"holiday.png", "Holiday"}, {"my holiday"}},
        {LookupField::Name, "*holiday*", {"my holiday.png"}, {"holi day"}},
        {LookupField::Name, "report.doc", {"REPORT.DOC"}, {"report.docx"}},
        {LookupField::Name, "track??.mp3", {"track01.mp3", "trackAB.mp3"}, {"track1.mp3"}},
        {LookupField::Name, "disk#.iso", {"disk1.iso", "disk9.iso"}, {"diskA.iso", "disk10.iso"}},
        {LookupField::Name, "[a-c]*", {"apple", "Cherry"}, {"date"}},
        {LookupField::Name, "[!a-c]*", {"date"}, {"apple"}},
        {LookupField::Name, "it's*", {"it's here.txt"}, {"its.txt"}},
        {LookupField::Name, "[#]1", {"#1"}, {"11"}},
        {LookupField::Name, "[*]*", {"*star"}, {"star"}},
        {LookupField::Name, "[[]", {"["}, {"[["}},
        {LookupField::Name, "zürich", {"ZÜRICH"}, {"zurich"}},
        {LookupField::Disk, "#", {"7"}, {"17"}},
        {LookupField::Disk, "##", {"17"}, {"7"}},
        {LookupField::Information, "*backup*", {"weekly BACKUP"}, {"back up"}},
    };
    QTemporaryDir dir;
    for (const Example& e : examples) {
        SCOPED_TRACE(e.pattern);
        // A separate catalogue for each pattern keeps the values of one example out of the next.
        // The pattern is written in hex because signs such as `*` and `?` are awkward or forbidden
        // in file names: "*" becomes 2a.mdb.
        const auto store = openCatalogue(
            dir.filePath(QString::fromUtf8(e.pattern).toUtf8().toHex() + ".mdb").toStdString());
        for (const auto* list : {&e.matches, &e.misses})
            for (const char* value : *list) {
                const std::string v = value;
                // The value goes into the field under test and the other fields get fixed fillers.
                store->AddRecord(e.field == LookupField::Name ? v : "n",
                                 e.field == LookupField::Disk ? v : "d",
                                 e.field == LookupField::Information ? v : "i", "/");
            }
        std::vector<std::string> found;
        const LookupCriterion criterion = LookupCriterion::pattern(e.field, e.pattern);
        // FindNext has to be given the same criterion as FindFirst, and the current record is read
        // only after NoMatch has said that there is one.
        for (store->FindFirst(criterion); !store->NoMatch(); store->FindNext(criterion)) {
            const CatalogueRecord& r = currentRecord(*store);
            found.push_back(e.field == LookupField::Name   ? r.Name
                            : e.field == LookupField::Disk ? r.Disk
                                                           : r.Information);
        }
        // Comparing the whole list catches a missing match, a miss that was found, and a change of
        // order at once.
        EXPECT_EQ(found, std::vector<std::string>(e.matches.begin(), e.matches.end()));
    }
}

// ---- The format ----

TEST(HelpFileTest, RendersParagraphsHeadingsListsExamplesAndLinks)
{
    // The text ends its lines with CR LF and covers three kinds of link: a bare number, a number
    // with its own label, and a number that has no topic.
    const auto help =
        HelpFile::parse("VELHELP 1\r\ntitle: T\r\n# a comment\r\n"
                        "@10 Contents\r\n"
                        "First line\r\ngoes on.\r\n\r\n"
                        "== Head <b>\r\n"
                        "- one [[20]]\r\n- two [[20|the other]] and [[99|nowhere]]\r\n"
                        "    a*b  <x>\r\n    c?d\r\n"
                        "@20 Other & more\r\ntext\r\n");
    ASSERT_TRUE(help);
    const QString html = help->topicHtml(*help->topic(10));
    EXPECT_TRUE(html.contains("<h2>Contents</h2>"));
    // Adjacent lines are joined with a space, and the blank line ends the paragraph.
    EXPECT_TRUE(html.contains("<p>First line goes on.</p>"));
    EXPECT_TRUE(html.contains("<h3>Head &lt;b&gt;</h3>"));
    // A bare link shows the title of its target, escaped for HTML. The link to 99 leads to no
    // topic, so its label is left as plain text.
    EXPECT_TRUE(html.contains("<ul><li>one <a href=\"topic:20\">Other &amp; more</a></li>"
                              "<li>two <a href=\"topic:20\">the other</a> and nowhere</li></ul>"));
    // The four-space indent is removed, while the double space inside the line stays.
    EXPECT_TRUE(html.contains("<pre>a*b  &lt;x&gt;\nc?d</pre>"));
    // Links come back in text order with repeats and missing targets included. The walk through
    // the shipped file relies on this to notice hanging links.
    EXPECT_EQ(help->linksOf(*help->topic(10)), (std::vector<unsigned long>{20, 20, 99}));
}

// A text the parser must refuse. `what` becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores; `reason` need only be a part of the error text.
struct BadFormat
{
    const char* what;
    QByteArray text;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in place of the
// bytes of the struct.
void PrintTo(const BadFormat& c, std::ostream* out)
{
    *out << c.what;
}

class HelpFileRefusalTest : public ::testing::TestWithParam<BadFormat>
{
};

TEST_P(HelpFileRefusalTest, IsRefusedWithTheReason)
{
    QString error;
    EXPECT_FALSE(HelpFile::parse(GetParam().text, &error));
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().reason))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, HelpFileRefusalTest,
    ::testing::Values(
        BadFormat{"NoMagic", "@10 Contents\ntext\n", "not a Velmora help file"},
        BadFormat{"OtherVersion", "VELHELP 2\n@10 Contents\n", "not a Velmora help file"},
        BadFormat{"NoTopics", "VELHELP 1\ntitle: T\n", "no topics"},
        BadFormat{"DuplicateContext", "VELHELP 1\n@10 A\n@10 B\n",
                  "line 3: context number 10 is used twice"},
        BadFormat{"TopicWithoutNumber", "VELHELP 1\n@x A\n", "line 2"},
        BadFormat{"ContextTooLarge", "VELHELP 1\n@99999999999999999999999 A\n", "line 2"},
        BadFormat{"UnknownHeader", "VELHELP 1\ncolour: red\n@10 A\n", "unknown header"},
        BadFormat{"MissingContents", "VELHELP 1\ncontents: 30\n@10 A\n", "contents topic 30"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- The window ----

TEST(HelpWindowTest, FollowsLinksAndGoesBackAndToTheContents)
{
    const auto help =
        HelpFile::parse("VELHELP 1\ntitle: T\ncontents: 10\n"
                        "@10 Contents\nsee [[20]]\n@20 Second\nsee [[30]]\n@30 Third\nend\n");
    ASSERT_TRUE(help);
    HelpWindow window;
    EXPECT_FALSE(window.showTopic(*help, 11));
    ASSERT_TRUE(window.showTopic(*help, 10));
    // With no earlier topic there is nothing to go back to, and the contents topic is already on
    // show, so both buttons start disabled.
    EXPECT_FALSE(window.cmdBack->isEnabled());
    EXPECT_FALSE(window.cmdContents->isEnabled());

    // Emitting the browser's signal takes the place of a mouse click on the link.
    emit window.txtTopic->anchorClicked(QUrl("topic:20"));
    emit window.txtTopic->anchorClicked(QUrl("topic:30"));
    EXPECT_EQ(window.currentContext(), 30u);
    EXPECT_EQ(window.windowTitle(), "T - Third");
    emit window.txtTopic->anchorClicked(QUrl("https://example.org/")); // not a topic: ignored
    EXPECT_EQ(window.currentContext(), 30u);

    window.cmdBack->click();
    EXPECT_EQ(window.currentContext(), 20u);
    // Going to the contents counts as a visit of its own. After 10, 20, 30 and one Back the
    // history holds 10; Contents leaves topic 20 and adds it, so the next two Backs lead to 20 and
    // then 10, where the history is empty.
    window.cmdContents->click();
    EXPECT_EQ(window.currentContext(), 10u);
    window.cmdBack->click();
    EXPECT_EQ(window.currentContext(), 20u);
    window.cmdBack->click();
    EXPECT_EQ(window.currentContext(), 10u);
    EXPECT_FALSE(window.cmdBack->isEnabled());
}

// ---- Finding the file ----

class HelpSearchTest : public ::testing::Test
{
protected:
    // Moves into an empty directory, so that a Velhelp.hlp lying where the tests were started
    // cannot be found by accident.
    void SetUp() override
    {
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(current.path()));
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the process has left
    // `current` by the time QTemporaryDir deletes it.
    void TearDown() override { QDir::setCurrent(previous); }
    // The title tells the copies apart: a test reads it back to learn which file was opened.
    static void helpIn(const QTemporaryDir& dir, const QByteArray& title)
    {
        writeFile(dir.filePath("Velhelp.hlp"),
                  "VELHELP 1\ntitle: " + title + "\n@10 Contents\nx\n");
    }

    QString previous;
    QTemporaryDir current, besideProgram, dataDir;
};

TEST_F(HelpSearchTest, LooksInTheCurrentDirectoryThenBesideTheProgramThenTheDataDirectory)
{
    // The current directory is not in this list; the engine looks there by itself, before the
    // listed directories.
    QtHelpEngine engine({besideProgram.path(), dataDir.path()});
    EXPECT_EQ(engine.locate("Velhelp.hlp"), QString());
    EXPECT_FALSE(engine.WinHelp(nullptr, "Velhelp.hlp", HELP_CONTEXT, 10));

    // The files appear from the last place searched to the first. Each new one must win over those
    // already there, which proves the order without removing anything.
    helpIn(dataDir, "data");
    EXPECT_EQ(engine.locate("Velhelp.hlp"), dataDir.filePath("Velhelp.hlp"));
    helpIn(besideProgram, "beside");
    EXPECT_EQ(engine.locate("Velhelp.hlp"), besideProgram.filePath("Velhelp.hlp"));
    helpIn(current, "current");
    // Canonical paths are compared because the engine may name the current directory differently,
    // for instance relatively or through a symbolic link.
    EXPECT_EQ(QFileInfo(engine.locate("Velhelp.hlp")).canonicalFilePath(),
              QFileInfo(current.filePath("Velhelp.hlp")).canonicalFilePath());

    ASSERT_TRUE(engine.WinHelp(nullptr, "Velhelp.hlp", HELP_CONTEXT, 10));
    EXPECT_EQ(engine.window()->file()->title(), "current");
    EXPECT_TRUE(engine.window()->isVisible());
}

TEST_F(HelpSearchTest, ReadsTheFileAfreshAtEachCallAndRefusesOtherCommands)
{
    QtHelpEngine engine(QStringList{});
    helpIn(current, "first");
    ASSERT_TRUE(engine.WinHelp(nullptr, "Velhelp.hlp", HELP_CONTEXT, 10));
    // The same path now holds other text, so a copy kept from the first call would still show the
    // title "first".
    helpIn(current, "second");
    ASSERT_TRUE(engine.WinHelp(nullptr, "Velhelp.hlp", HELP_CONTEXT, 10));
    EXPECT_EQ(engine.window()->file()->title(), "second");
    // The help file is present and readable here, so the refusal comes from the command alone, and
    // on the next line from the empty file name.
    EXPECT_FALSE(engine.WinHelp(nullptr, "Velhelp.hlp", 2, 0));
    EXPECT_FALSE(engine.WinHelp(nullptr, QString(), HELP_CONTEXT, 10));
}

// A current directory whose name is not UTF-8 (it holds the byte 0xFF): the help file in it is
// found all the same, not looked for in a directory of a look-alike name.
TEST(HelpSearchBytesTest, FindsTheFileInACurrentDirectoryNamedWithBytesThatAreNotUtf8)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // The path is kept as raw bytes and handed to the system calls directly, since a lone 0xFF is
    // not valid UTF-8 and could be altered on its way through a QString.
    const std::string dir = QFile::encodeName(base.path()).toStdString() + "/help-\xff";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const QString previous = QDir::currentPath();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // Puts the current directory back and removes the odd one even when an ASSERT leaves the test
    // early. Being declared after `base`, it is destroyed first, so the directory is gone before
    // QTemporaryDir cleans up.
    struct Leave
    {
        const QString& previous;
        const std::string& dir;
        ~Leave()
        {
            QDir::setCurrent(previous);
            std::filesystem::remove_all(dir); // QTemporaryDir's own removal skips such names
        }
    } leave{previous, dir};
    {
        // The inner block closes the stream, so the text is written out before the engine reads
        // the file.
        std::ofstream out(dir + "/Velhelp.hlp", std::ios::binary);
        out << "VELHELP 1\ntitle: here\n@10 Contents\nx\n";
    }

    QtHelpEngine engine(QStringList{});
    EXPECT_FALSE(engine.locate("Velhelp.hlp").isEmpty());
    ASSERT_TRUE(engine.WinHelp(nullptr, "Velhelp.hlp", HELP_CONTEXT, 10));
    EXPECT_EQ(engine.window()->file()->title(), "here");
}

TEST_F(HelpSearchTest, ANameWithADirectoryIsTakenAsItStands)
{
    helpIn(dataDir, "there");
    QtHelpEngine engine({dataDir.path()});
    EXPECT_EQ(engine.locate(dataDir.filePath("Velhelp.hlp")), dataDir.filePath("Velhelp.hlp"));
    // The data directory does hold a Velhelp.hlp, so an empty result shows that the directory part
    // was not dropped to search by the bare name.
    EXPECT_EQ(engine.locate("sub/Velhelp.hlp"), QString()); // not looked for elsewhere
}

} // namespace
