/*
 * Drives the window that adds a single record: it is opened by its menu command, its four boxes
 * are filled by typing or from the directory, drive and file lists, and Record is clicked. The
 * outcome is read in three places, the messages shown, the boxes afterwards and the records in the
 * catalogue file. The fixtures build on one another: the first opens the window and fills the
 * boxes, two more run tables of cases through it, and the picker fixtures put a made-up file
 * system under the program. That file system must be in place before the program starts, so those
 * fixtures do the start themselves.
 */
#include "RecordsFixture.h"

#include "DirListBox.h"
#include "DriveListBox.h"
#include "FakeDirectorySource.h"
#include "FileListBox.h"
#include "OpenCatalogue.h"
#include "frmSingle.h"

#include <QTest>

#include <QLineEdit>
#include <QPushButton>

namespace {

const ShownMessage FileRecorded{"File recorded", 0, "Velmora"};
const ShownMessage AlreadyOnDisk{"This file is already on disk", 0, "Velmora"};

// The four boxes in the order File Name, Disk Name Or Number, Comments, Path is.
using Boxes = std::array<QString, 4>;

class SingleRecordTest : public RecordsTest
{
protected:
    // Running the menu command again shows the window that exists already, so a test may call this
    // twice and compare the addresses.
    frmSingle& open()
    {
        program.trigger("mnuSingle");
        frmSingle* single = main().windows().existingSingle();
        // The ASSERT macros need a function that returns nothing; a throw ends the test as a
        // failure instead of handing out a null reference.
        if (!single)
            throw std::runtime_error("the add window was not made");
        return *single;
    }

    static void type(frmSingle& w, const Boxes& boxes)
    {
        w.Text1->setText(boxes[0]);
        w.Text2->setText(boxes[1]);
        w.Text3->setText(boxes[2]);
        w.Text4->setText(boxes[3]);
    }

    // Reads the boxes in the same order as type() fills them, so the result compares directly with
    // the values a test typed.
    static Boxes boxes(const frmSingle& w)
    {
        return {w.Text1->text(), w.Text2->text(), w.Text3->text(), w.Text4->text()};
    }

    // Types the boxes, presses Record and returns the messages it showed.
    std::vector<ShownMessage> record(frmSingle& w, const Boxes& values)
    {
        type(w, values);
        // Messages of earlier steps are dropped first, so the returned list belongs to this one
        // click and its length can be checked too.
        program.messages->shown.clear();
        w.Command1->click();
        ProgramFixture::settle();
        return shown();
    }
};

TEST_F(SingleRecordTest, OpensCentredWithEmptyBoxesBesideTheMainWindow)
{
    frmSingle& w = open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(w.windowTitle(), "Add Single Record");
    EXPECT_EQ(boxes(w), (Boxes{"", "", "", ""}));
    EXPECT_EQ(w.Label1->text(), "File Name:");
    EXPECT_EQ(w.Label2->text(), "Disk Name Or Number:");
    EXPECT_EQ(w.Label3->text(), "Comments:");
    EXPECT_EQ(w.Label4->text(), "Path is:");
    EXPECT_EQ(w.Command1->text(), "&Record");
    EXPECT_EQ(w.Command2->text(), "&Cancel");
    const QSize screen = program.screen.screenSize;
    // Half pixels are cut off: a window 401 wide on a screen 1024 wide stands at 311, from 311.5.
    EXPECT_EQ(w.pos(), QPoint(int((screen.width() - w.width()) / 2.0),
                              int((screen.height() - w.height()) / 2.0)));
}

struct Refusal
{
    // Becomes part of the test's name, so it may hold letters, digits and underscores only and
    // must differ from case to case.
    const char* name;
    Boxes boxes;
    const char* message;
};

class SingleRecordRefusalTest : public SingleRecordTest,
                                public ::testing::WithParamInterface<Refusal>
{
};

// A refused add shows a single message however many boxes are at fault, leaves the window open
// with the boxes as typed, and writes nothing. The record added first makes the last check
// meaningful and is also the one that the duplicate case runs into.
TEST_P(SingleRecordRefusalTest, ShowsOneMessageAndKeepsEverything)
{
    program.addRecords({{"kept.txt", "D1", "c", "/"}});
    frmSingle& w = open();
    EXPECT_EQ(record(w, GetParam().boxes),
              (std::vector<ShownMessage>{{GetParam().message, 0, "Velmora"}}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(boxes(w), GetParam().boxes);
    EXPECT_EQ(program.recordsInFile(), (Records{{"kept.txt", "D1", "c", "/"}}));
}

const char* const Quote = "The single quote character is an illegal entry!";

INSTANTIATE_TEST_SUITE_P(
    Checks, SingleRecordRefusalTest,
    ::testing::Values(
        Refusal{"AllEmptyOnlyTheFirst", {"", "", "", ""}, "You must enter a filename"},
        Refusal{"EmptinessBeforeQuotes", {"x.txt", "", "it's", "/"}, "You must enter a disk name"},
        Refusal{"NoComment", {"x.txt", "D", "", "/"}, "You must enter a comment"},
        Refusal{"NoPath", {"x'.txt", "D", "c", ""}, "A path must be specified"},
        Refusal{"QuotesInSeveralBoxesOnce", {"it's.txt", "Bob's", "c'", "/o'"}, Quote},
        Refusal{"QuoteInThePathAlone", {"x.txt", "D", "c", "/it's"}, Quote},
        Refusal{"NameCataloguedUnderAnotherDisk",
                {"KEPT.TXT", "D2", "other", "/elsewhere"},
                "This file is already on disk"}),
    [](const auto& info) { return std::string(info.param.name); });

// A catalogue that records every file refuses a name only at its place: that disk, that path,
// that very name (byte for byte); it takes a single quote in the name and the path, as files
// hold them. Without the setting, a name catalogued anywhere is refused, as is every quote.
struct EveryFileAdd
{
    const char* name;
    bool everyFile;
    Boxes boxes;
    const char* message; // FileRecorded's text: the record is added
};

// GoogleTest finds this by the type's namespace and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const EveryFileAdd& c, std::ostream* out)
{
    *out << c.name;
}

// The one record in the catalogue before each case; the boxes of a case differ from it in the part
// that the case is about.
const Record Catalogued{"IMG_0001.JPG", "Card 1", "first", "/DCIM"};
const char* const Recorded = "File recorded";
const char* const OnDisk = "This file is already on disk";

// Several boxes appear with the setting on and off, so that only the setting explains the
// difference: img_0001.jpg on Card 1 in /DCIM is recorded when it is on and refused when it is
// off. A quote in the disk name or the comment is refused even when it is on.
const EveryFileAdd EveryFileAdds[] = {
    {"OnTheSameNameOnAnotherDisk", true, {"IMG_0001.JPG", "Card 2", "c", "/DCIM"}, Recorded},
    {"OnTheSameNameInAnotherPath", true, {"IMG_0001.JPG", "Card 1", "c", "/DCIM/101"}, Recorded},
    {"OnTheSamePlaceAndName", true, {"IMG_0001.JPG", "Card 1", "another", "/DCIM"}, OnDisk},
    {"OnACaseTwinAtTheSamePlace", true, {"img_0001.jpg", "Card 1", "c", "/DCIM"}, Recorded},
    // The disk is the disk whatever letters its name is typed in, as the known-disk rule has it.
    {"OnTheSamePlaceOfTheDiskTypedInOtherLetters",
     true,
     {"IMG_0001.JPG", "CARD 1", "c", "/DCIM"},
     OnDisk},
    {"OnANameWithAQuote", true, {"Bob's photo.jpg", "Card 1", "c", "/DCIM"}, Recorded},
    {"OnAPathWithAQuote", true, {"IMG_0001.JPG", "Card 1", "c", "/Bob's"}, Recorded},
    {"OnADiskNameWithAQuote", true, {"x.jpg", "Bob's", "c", "/"}, Quote},
    {"OnACommentWithAQuote", true, {"x.jpg", "Card 1", "it's", "/"}, Quote},
    {"OffTheSameNameOnAnotherDisk", false, {"IMG_0001.JPG", "Card 2", "c", "/DCIM"}, OnDisk},
    {"OffACaseTwinAtTheSamePlace", false, {"img_0001.jpg", "Card 1", "c", "/DCIM"}, OnDisk},
    {"OffANameWithAQuote", false, {"Bob's photo.jpg", "Card 1", "c", "/DCIM"}, Quote},
    {"OffAPathWithAQuote", false, {"x.jpg", "Card 1", "c", "/Bob's"}, Quote},
};

class SingleRecordEveryFileTest : public SingleRecordTest,
                                  public ::testing::WithParamInterface<EveryFileAdd>
{
};

// Each case shows exactly one message. An added record comes after the existing one and the window
// hides; a refused one leaves the file, the window and the boxes alone.
TEST_P(SingleRecordEveryFileTest, RefusesOnlyWhatTheSettingRefuses)
{
    const EveryFileAdd& c = GetParam();
    program.addRecords({Catalogued});
    {
        // Set through a store of its own on the same file, as velmora-cli sets it.
        const std::unique_ptr<CatalogueStore> other = openCatalogue(program.catalogue());
        // The block ends the second store before the add window opens, so the running program has
        // to pick up a setting that changed in the file after it started.
        other->setSettings({c.everyFile, false});
    }
    frmSingle& w = open();
    EXPECT_EQ(record(w, c.boxes), (std::vector<ShownMessage>{{c.message, 0, "Velmora"}}));
    Records expected{Catalogued};
    // The string_view makes this a comparison of the text; two plain char pointers would be
    // compared by address.
    if (std::string_view(c.message) == Recorded) {
        expected.push_back({c.boxes[0].toStdString(), c.boxes[1].toStdString(),
                            c.boxes[2].toStdString(), c.boxes[3].toStdString()});
        EXPECT_FALSE(w.isVisible());
    } else {
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(boxes(w), c.boxes);
    }
    EXPECT_EQ(program.recordsInFile(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleRecordEveryFileTest, ::testing::ValuesIn(EveryFileAdds),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing is trimmed: a disk name of two spaces and a comment of one space count as filled in, and
// the spaces around the file name reach the file. The Ü checks that text beyond ASCII survives the
// way there and back.
TEST_F(SingleRecordTest, RecordAddsTheBoxesAsTheyStandAndHandsBackToTheMainWindow)
{
    frmSingle& w = open();
    const Boxes values{" spaced name.txt ", "  ", " ", "/media/disk/Über"};
    EXPECT_EQ(record(w, values), std::vector<ShownMessage>{FileRecorded});
    EXPECT_EQ(program.recordsInFile(),
              (Records{{" spaced name.txt ", "  ", " ", "/media/disk/Über"}}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(main().isVisible());

    // The next opening shows the same window with the values of the last add.
    EXPECT_EQ(&open(), &w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(boxes(w), values);
}

TEST_F(SingleRecordTest, NamesWithWildcardCharactersAreRecordedOnceAndRefusedTheSecondTime)
{
    // Each of these matches another name when taken as a pattern, or does not match itself.
    program.addRecords({{"a1b", "D1", "c", "/"}, {"abc", "D1", "c", "/"}, {"x", "D1", "c", "/"}});
    frmSingle& w = open();
    // As a pattern, a#b fits a1b, a* and a?c fit abc, [x] fits x, and * fits everything, so a
    // lookup by pattern would refuse the first add. [!a]bc does not fit itself, so such a lookup
    // would let the second add through.
    for (const QString name : {"a#b", "a*", "a?c", "[x]", "[!a]bc", "*"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(record(w, {name, "D2", "c", "/"}), std::vector<ShownMessage>{FileRecorded});
        // The second try names another disk and is still refused, since this catalogue does not
        // record every file.
        EXPECT_EQ(record(w, {name, "D3", "c", "/"}), std::vector<ShownMessage>{AlreadyOnDisk});
        EXPECT_EQ(boxes(w), (Boxes{name, "D3", "c", "/"})); // kept for the user to change
    }
    const Records inFile = program.recordsInFile();
    // Three records to start with and one for each of the six names; the first of the six
    // therefore stands at index 3 and the last at index 8.
    ASSERT_EQ(inFile.size(), 9u);
    EXPECT_EQ(inFile[3], (Record{"a#b", "D2", "c", "/"}));
    EXPECT_EQ(inFile[8], (Record{"*", "D2", "c", "/"}));
}

// Cancel only hides the window, so the same object comes back with what was typed. Closing it
// discards the window, and the next opening makes a new one with empty boxes. Neither way adds a
// record or shows a message.
TEST_F(SingleRecordTest, CancelKeepsTheBoxesAndTheCloseBoxStartsAfresh)
{
    frmSingle& w = open();
    type(w, {"a.txt", "D1", "c", "/"});
    w.Command2->click();
    ProgramFixture::settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(program.recordsInFile().empty());
    EXPECT_EQ(&open(), &w);
    EXPECT_EQ(boxes(w), (Boxes{"a.txt", "D1", "c", "/"}));

    // From here on w must not be used, because the close gives up the window it refers to; the
    // check below calls open() for a new one.
    w.close();
    ProgramFixture::settle();
    EXPECT_EQ(main().windows().existingSingle(), nullptr);
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(boxes(open()), (Boxes{"", "", "", ""}));
    EXPECT_TRUE(program.recordsInFile().empty());
    EXPECT_TRUE(shown().empty());
}

// The picker, on a file system of the test's own.
class SingleRecordPickerTest : public SingleRecordTest
{
protected:
    // Does not call the base SetUp, which would start the program at once: the directory source
    // has to be filled and handed over before the start.
    void SetUp() override
    {
        fake->addDirectory("/home/me/Music");
        fake->addDirectory("/home/me/docs");
        fake->addFile("/home/me/notes.txt");
        fake->addFile("/home/me/Todo.txt");
        fake->addFile("/top.iso");
        fake->addDirectory("/media/usb/backup");
        fake->addFile("/media/usb/backup/old.zip");
        // The lists open at the program's current directory, so the made-up file system needs that
        // directory too, with one file to recognise it by.
        fake->addDirectory(program.dir().toStdString());
        fake->addFile(program.dir().toStdString() + "/here.txt");
        // The order matters to the tests, which choose drives by index: 0 is the root, 1 the drive
        // labelled BACKUP and 2 the one that fails when read.
        fake->setDrives({{FsPath::fromText("/"), {}},
                         {FsPath::fromText("/media/usb"), "BACKUP"},
                         {FsPath::fromText("/media/cdrom"), {}}});
        fake->failOn("/media/cdrom", VelmoraError::PathNotFound);
        program.directories = fake;
        ASSERT_TRUE(program.start());
    }

    // Sends a real mouse click to the middle of the row, so that what the window does on a click
    // runs as well, which setting the current row in code might not bring about. The row has to be
    // in view, since the point lies in the viewport.
    static void click(QListView& list, int row)
    {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(list.model()->index(row, 0)).center());
        ProgramFixture::settle();
    }

    // Looks a file up by its exact name, so the tests do not depend on how the list sorts; -1
    // means it is not listed.
    static int fileRow(const FileListBox& files, const QString& name)
    {
        for (std::int64_t i = 0; i < files.count(); ++i)
            if (files.fileName(i) == name)
                return int(i);
        return -1;
    }

    // Made together with the fixture, before any SetUp runs, so a derived fixture can add failures
    // ahead of the start. The program shares it, so a test can still change it while the program
    // runs.
    std::shared_ptr<FakeDirectorySource> fake = std::make_shared<FakeDirectorySource>();
};

TEST_F(SingleRecordPickerTest, ListsStartAtTheCurrentDirectoryAndTheBoxesEmpty)
{
    frmSingle& w = open();
    EXPECT_EQ(w.Dir1->path(), program.dir());
    EXPECT_EQ(w.File1->path(), program.dir());
    ASSERT_EQ(w.File1->count(), 1);
    EXPECT_EQ(w.File1->fileName(0), "here.txt");
    EXPECT_EQ(w.Drive1->drive(), "/");
    EXPECT_EQ(boxes(w), (Boxes{"", "", "", ""}));

    // Directory list, drive list, file list, then the boxes and the buttons.
    std::vector<QWidget*> order{w.Dir1};
    // The focus chain is a ring that also passes through inner parts of the lists, which the
    // parent check leaves out. With too few stops the walk comes round to Dir1 again, so it still
    // ends and the comparison fails.
    for (QWidget* next = w.Dir1->nextInFocusChain(); order.size() < 9;
         next = next->nextInFocusChain())
        if (next->focusPolicy() != Qt::NoFocus && next->isEnabled() && next->parentWidget() == &w)
            order.push_back(next);
    EXPECT_EQ(order, (std::vector<QWidget*>{w.Dir1, w.Drive1, w.File1, w.Text1, w.Text2, w.Text3,
                                            w.Text4, w.Command1, w.Command2}));
}

// A click on a file fills the name and the path together, while moving through directories leaves
// the path box alone. Disk name and comment are never filled by the click, so they are typed
// before Record.
TEST_F(SingleRecordPickerTest, PickingAFileFillsFileNameAndPathIs)
{
    frmSingle& w = open();
    w.Dir1->openText("/home/me");
    ProgramFixture::settle();
    EXPECT_EQ(w.File1->path(), "/home/me"); // the file list follows the directory list
    EXPECT_EQ(w.Text4->text(), "");         // Path is does not

    click(*w.File1, fileRow(*w.File1, "Todo.txt"));
    EXPECT_EQ(w.Text1->text(), "Todo.txt");
    EXPECT_EQ(w.Text4->text(), "/home/me");
    // A picked value is shown from its start, however long.
    EXPECT_EQ(w.Text1->cursorPosition(), 0);
    EXPECT_EQ(w.Text4->cursorPosition(), 0);

    // At a root the path ends in the separator.
    w.Dir1->openText("/");
    ProgramFixture::settle();
    click(*w.File1, fileRow(*w.File1, "top.iso"));
    EXPECT_EQ(w.Text1->text(), "top.iso");
    EXPECT_EQ(w.Text4->text(), "/");

    w.Text2->setText("D1");
    w.Text3->setText("from the picker");
    program.messages->shown.clear();
    w.Command1->click();
    EXPECT_EQ(shown(), std::vector<ShownMessage>{FileRecorded});
    EXPECT_EQ(program.recordsInFile(), (Records{{"top.iso", "D1", "from the picker", "/"}}));
}

TEST_F(SingleRecordPickerTest, AClickOnTheDirectoryListCopiesItsPathAndOpeningFollows)
{
    frmSingle& w = open();
    w.Dir1->openText("/home/me");
    ProgramFixture::settle();
    // A click on the line of the directory that is already open changes no list; it only copies
    // the path, and the file name stays empty.
    click(*w.Dir1, w.Dir1->openLine());
    EXPECT_EQ(w.Text4->text(), "/home/me");
    EXPECT_EQ(w.Text4->cursorPosition(), 0);
    EXPECT_EQ(w.Text1->text(), "");

    // The subdirectories are sorted without regard to letter case: docs is one line below the open
    // directory and Music two, though in byte order the capital M would come first.
    click(*w.Dir1, w.Dir1->openLine() + 2); // "Music": a click only highlights it
    EXPECT_EQ(w.Dir1->path(), "/home/me");
    QTest::keyClick(w.Dir1, Qt::Key_Return); // and Enter opens it
    ProgramFixture::settle();
    EXPECT_EQ(w.Dir1->path(), "/home/me/Music");
    EXPECT_EQ(w.File1->path(), "/home/me/Music");
}

// The drive opens at its top directory and both lists follow, but the path box changes only on a
// click in the directory or file list, so all four boxes stay empty.
TEST_F(SingleRecordPickerTest, ChangingTheDriveAloneFillsNeitherBox)
{
    frmSingle& w = open();
    w.Drive1->choose(1);
    ProgramFixture::settle();
    EXPECT_EQ(w.Dir1->path(), "/media/usb");
    EXPECT_EQ(w.File1->path(), "/media/usb");
    EXPECT_EQ(boxes(w), (Boxes{"", "", "", ""}));
}

TEST_F(SingleRecordPickerTest, ADriveThatCannotBeReadPutsTheListsBackWithoutAMessage)
{
    frmSingle& w = open();
    // Starts below the top of the drive to show where the lists go back to: the drive's top
    // directory, /media/usb, and not the backup directory that was open.
    w.Dir1->openText("/media/usb/backup");
    w.Drive1->setDriveOf(w.Dir1->fsPath());
    program.messages->shown.clear();
    w.Drive1->choose(2); // /media/cdrom
    ProgramFixture::settle();
    EXPECT_EQ(w.Drive1->drive(), "/media/usb [BACKUP]");
    EXPECT_EQ(w.Dir1->path(), "/media/usb");
    EXPECT_EQ(w.File1->path(), "/media/usb");
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(program.endedWith.empty());
}

TEST_F(SingleRecordPickerTest, ADirectoryThatCannotBeOpenedIsReportedAndTheListsStay)
{
    // Only opening docs fails; /home/me can still be listed, so docs appears in the list and can
    // be highlighted before Enter tries to open it.
    fake->failOn("/home/me/docs", VelmoraError::PermissionDenied);
    frmSingle& w = open();
    w.Dir1->openText("/home/me");
    ProgramFixture::settle();
    program.messages->shown.clear();
    click(*w.Dir1, w.Dir1->openLine() + 1); // "docs"
    QTest::keyClick(w.Dir1, Qt::Key_Return);
    ProgramFixture::settle();
    // Unlike a drive that cannot be read, a directory that cannot be opened is reported, once, and
    // both lists remain where they were.
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{{"Permission denied", 0, "Velmora"}}));
    EXPECT_EQ(w.Dir1->path(), "/home/me");
    EXPECT_EQ(w.File1->path(), "/home/me");
    EXPECT_TRUE(program.endedWith.empty());
}

// The process's current directory cannot be read (removed since, or no permission).
class SingleRecordUnreadableStartTest : public SingleRecordPickerTest
{
protected:
    // The failure is set before the base SetUp starts the program, so the current directory is
    // unreadable from the first moment it is looked at.
    void SetUp() override
    {
        fake->failOn(program.dir().toStdString(), VelmoraError::PermissionDenied);
        SingleRecordPickerTest::SetUp();
    }
};

// With no current directory to show, the lists take the first drive and its root, and the window
// opens without a message.
TEST_F(SingleRecordUnreadableStartTest, ListsStartAtTheDrivesOwnDirectory)
{
    frmSingle& w = open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Drive1->drive(), "/");
    EXPECT_EQ(w.Dir1->path(), "/");
    EXPECT_EQ(w.File1->path(), "/");
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(program.endedWith.empty());
}

} // namespace
