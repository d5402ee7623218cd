// Another program (here the sqlite3 tool) writes the catalogue between two of the user's
// commands: every command sees the catalogue as it stands when it starts, with the other
// program's adds and renames found by exact lookups and by patterns with a literal start, as
// records of the program's own are.
#include "RecordsFixture.h"

#include "CatalogueStore.h"
#include "TreeRecorder.h"
#include "frmEdit.h"
#include "frmFileInfo.h"
#include "frmSingle.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Each test starts with one record of the program's own already listed by a search, so the later
// commands run in a program that read the catalogue before the other one wrote. What they find
// must therefore come from the file as it stands now, not from that first look.
class SharedCatalogueTest : public RecordsTest
{
protected:
    // The base SetUp comes first, since it starts the program whose store takes the record and
    // whose window runs the search.
    void SetUp() override
    {
        RecordsTest::SetUp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // the tool reports skipped tests, not failed ones.
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 tool is not installed";
        program.addRecords({{"mine.txt", "Home", "own", "/home"}});
        // The program has looked at the catalogue before the other program writes.
        search("File name", "*");
        ASSERT_EQ(entries().size(), 1u);
    }

    // Runs SQL in the sqlite3 tool, a process of its own, as a user at a shell would.
    void tool(const QString& sql)
    {
        // The arguments go to the process as a list, without a shell, so the quotes in the SQL
        // need no escaping. The .timeout command runs before the SQL and lets the tool wait up to
        // 5 seconds for a lock the program may hold.
        QProcess process;
        process.start(QStringLiteral("sqlite3"),
                      {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                       QString::fromStdString(program.catalogue()), sql});
        // The limit of 20 seconds is longer than the tool's own 5 second wait for a lock, so a
        // locked catalogue shows as an exit code with its error text and not as a wait that ran
        // out.
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // No rowid is given, so SQLite takes the one after the largest in use and the record follows
    // mine.txt in store order.
    void addHoliday()
    {
        tool(QStringLiteral("INSERT INTO Archive (Name, Disk, Information, Path) "
                            "VALUES ('holiday.jpg', 'Trip', 'summer', '/photos');"));
    }

    // Gives the first entry with exactly this name, letter case included, or -1 when the list has
    // none.
    int rowOf(const QString& name)
    {
        const std::vector<QString> listed = entries();
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (listed[i] == name)
                return int(i);
        return -1;
    }
};

// One added record has to be found by name, disk and comment. The patterns HOLIDAY.JPG and tr*
// also differ from the stored text in letter case, and none of the six fits mine.txt, so each
// search must list exactly one entry.
TEST_F(SharedCatalogueTest, SearchesFindWhatAnotherProgramAddedByEveryKindOfLookup)
{
    addHoliday();
    const struct
    {
        const char* choice;
        const char* pattern;
    } cases[] = {
        {"File name", "holiday*"},    // a literal start: the key index's range
        {"File name", "HOLIDAY.JPG"}, // no wildcard: an exact probe
        {"File name", "*day*"},       // a whole-table scan
        {"Disk name", "Trip"},        {"Disk name", "tr*"}, {"Comments", "summer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.pattern);
        // The messages pile up from search to search, so they are cleared for the check below to
        // speak of this pattern alone.
        program.messages->shown.clear();
        search(QString::fromLatin1(c.choice), QString::fromLatin1(c.pattern));
        EXPECT_EQ(entries(), std::vector<QString>{QStringLiteral("holiday.jpg")});
        EXPECT_TRUE(shown().empty());
    }
}

// One UPDATE changes both the name and the disk. Lookup keys left at the old values would make
// renamed* or Away come back empty, or mine* still list the record.
TEST_F(SharedCatalogueTest, ARenameByAnotherProgramIsFoundUnderItsNewNameOnly)
{
    tool(QStringLiteral(
        "UPDATE Archive SET Name = 'renamed.txt', Disk = 'Away' WHERE Name = 'mine.txt';"));
    search("File name", "renamed*");
    EXPECT_EQ(entries(), std::vector<QString>{QStringLiteral("renamed.txt")});
    search("Disk name", "Away");
    EXPECT_EQ(entries(), std::vector<QString>{QStringLiteral("renamed.txt")});
    program.messages->shown.clear();
    search("File name", "mine*");
    EXPECT_TRUE(entries().empty());
}

// Takes one foreign record through popup, edit, a second rename and delete. The edit puts a record
// last in store order; holiday.jpg is last already, so the order stays the same here.
TEST_F(SharedCatalogueTest, TheRecordOfAnotherProgramShowsInThePopupAndCanBeEditedAndDeleted)
{
    addHoliday();
    search("File name", "*");
    const int row = rowOf(QStringLiteral("holiday.jpg"));
    ASSERT_GE(row, 0);
    select(row);
    frmFileInfo* popup = main().windows().existingFileInfo();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());

    program.messages->shown.clear();
    program.trigger("mnuEdit");
    frmEdit* edit = main().windows().existingEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->Text3->text(), QStringLiteral("Trip"));
    edit->Text2->setText(QStringLiteral("winter"));
    edit->Command1->click();
    ProgramFixture::settle();
    EXPECT_EQ(program.recordsInFile(), (Records{{"mine.txt", "Home", "own", "/home"},
                                                {"holiday.jpg", "Trip", "winter", "/photos"}}));

    // Deleted by the other program's name for it, once the other program has renamed it again.
    tool(QStringLiteral("UPDATE Archive SET Name = 'holiday2.jpg' WHERE Name = 'holiday.jpg';"));
    // The list still holds the name from before the rename, so a new search has to bring in the
    // entry that is then selected.
    search("File name", "holiday2*");
    ASSERT_EQ(entries(), std::vector<QString>{QStringLiteral("holiday2.jpg")});
    select(0);
    // The answer is queued before the command, because the question comes up while the command
    // runs.
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuDelete");
    EXPECT_EQ(program.recordsInFile(), (Records{{"mine.txt", "Home", "own", "/home"}}));
}

// Another program may give a record a rowid of 0 or below; it is listed first in store order,
// and the popup, Edit and Delete find it as they find any other.
TEST_F(SharedCatalogueTest, ARecordWithARowidOfZeroOrBelowIsSeenByEveryCommand)
{
    tool(QStringLiteral(
        "INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
        "(-5, 'below.jpg', 'Trip', 'summer', '/photos'), (0, 'zero.jpg', 'Trip', '', '/z');"));
    search("File name", "*");
    ASSERT_EQ(entries(),
              (std::vector<QString>{QStringLiteral("below.jpg"), QStringLiteral("zero.jpg"),
                                    QStringLiteral("mine.txt")}));
    // The disk pattern trip fits zero.jpg as well, so only the first entry is compared: rowid -5
    // comes before rowid 0.
    for (const auto& [choice, pattern] :
         {std::pair{"File name", "BELOW.JPG"}, {"File name", "below*"}, {"Disk name", "trip"}}) {
        SCOPED_TRACE(std::string(choice) + " " + pattern);
        search(QString::fromLatin1(choice), QString::fromLatin1(pattern));
        ASSERT_FALSE(entries().empty());
        EXPECT_EQ(entries()[0], QStringLiteral("below.jpg"));
    }

    search("File name", "*");
    select(0);
    frmFileInfo* popup = main().windows().existingFileInfo();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Label5->text(), QStringLiteral("summer"));

    program.messages->shown.clear();
    program.trigger("mnuEdit");
    frmEdit* edit = main().windows().existingEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(edit->isVisible());
    edit->Text2->setText(QStringLiteral("winter"));
    edit->Command1->click();
    ProgramFixture::settle();
    // The edited record leaves its place at the front and comes last, behind zero.jpg and
    // mine.txt.
    EXPECT_EQ(program.recordsInFile(), (Records{{"zero.jpg", "Trip", "", "/z"},
                                                {"mine.txt", "Home", "own", "/home"},
                                                {"below.jpg", "Trip", "winter", "/photos"}}));

    // The edit has changed the store order, so the list is filled again and the row is looked up
    // by name.
    search("File name", "*");
    select(rowOf(QStringLiteral("zero.jpg")));
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuDelete");
    EXPECT_EQ(program.recordsInFile(), (Records{{"mine.txt", "Home", "own", "/home"},
                                                {"below.jpg", "Trip", "winter", "/photos"}}));
}

TEST_F(SharedCatalogueTest, ANameAnotherProgramAddedIsNotRecordedAgainNorAddedByHand)
{
    addHoliday();
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    for (const char* name : {"holiday.jpg", "new.jpg"}) {
        QFile file(tree.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The recorder works on the store the running program has had open since before the tool
    // wrote, and that store has to know the foreign name.
    TreeRecorder recorder(main().store(), "Camera", "card");
    recorder.record(QDir::toNativeSeparators(tree.path()).toStdString());
    EXPECT_TRUE(recorder.messagesShown().empty());

    program.trigger("mnuSingle");
    frmSingle* single = main().windows().existingSingle();
    ASSERT_NE(single, nullptr);
    // Only the letter case differs from the stored holiday.jpg, and the disk and path are others;
    // the name alone is enough for the refusal.
    single->Text1->setText(QStringLiteral("Holiday.JPG"));
    single->Text2->setText(QStringLiteral("D9"));
    single->Text3->setText(QStringLiteral("by hand"));
    single->Text4->setText(QStringLiteral("/x"));
    program.messages->shown.clear();
    single->Command1->click();
    ProgramFixture::settle();
    EXPECT_EQ(program.messages->texts(),
              std::vector<QString>{QStringLiteral("This file is already on disk")});

    std::vector<std::string> names;
    for (const Record& r : program.recordsInFile())
        names.push_back(r[0]);
    // holiday.jpg stands once, under neither a second disk nor another spelling, while new.jpg
    // shows that the recorder did go through the directory.
    EXPECT_EQ(names, (std::vector<std::string>{"mine.txt", "holiday.jpg", "new.jpg"}));
}

} // namespace
