#include "RecordsFixture.h"

#include "frmSingle.h"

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
    frmSingle& open()
    {
        program.trigger("mnuSingle");
        frmSingle* single = main().windows().existingSingle();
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

    static Boxes boxes(const frmSingle& w) { return {w.Text1->text(), w.Text2->text(), w.Text3->text(), w.Text4->text()}; }

    // Types the boxes, presses Record and returns the messages it showed.
    std::vector<ShownMessage> record(frmSingle& w, const Boxes& values)
    {
        type(w, values);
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
    EXPECT_EQ(w.pos(), QPoint(int((screen.width() - w.width()) / 2.0), int((screen.height() - w.height()) / 2.0)));
}

struct Refusal
{
    const char* name;
    Boxes boxes;
    const char* message;
};

class SingleRecordRefusalTest : public SingleRecordTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(SingleRecordRefusalTest, ShowsOneMessageAndKeepsEverything)
{
    program.addRecords({{"kept.txt", "D1", "c", "/"}});
    frmSingle& w = open();
    EXPECT_EQ(record(w, GetParam().boxes), (std::vector<ShownMessage>{{GetParam().message, 0, "Velmora"}}));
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
        Refusal{"NameCataloguedUnderAnotherDisk", {"KEPT.TXT", "D2", "other", "/elsewhere"}, "This file is already on disk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleRecordTest, RecordAddsTheBoxesAsTheyStandAndHandsBackToTheMainWindow)
{
    frmSingle& w = open();
    const Boxes values{" spaced name.txt ", "  ", " ", "/media/disk/Über"};
    EXPECT_EQ(record(w, values), std::vector<ShownMessage>{FileRecorded});
    EXPECT_EQ(program.recordsInFile(), (Records{{" spaced name.txt ", "  ", " ", "/media/disk/Über"}}));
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
    for (const QString name : {"a#b", "a*", "a?c", "[x]", "[!a]bc", "*"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(record(w, {name, "D2", "c", "/"}), std::vector<ShownMessage>{FileRecorded});
        EXPECT_EQ(record(w, {name, "D3", "c", "/"}), std::vector<ShownMessage>{AlreadyOnDisk});
        EXPECT_EQ(boxes(w), (Boxes{name, "D3", "c", "/"})); // kept for the user to change
    }
    const Records inFile = program.recordsInFile();
    ASSERT_EQ(inFile.size(), 9u);
    EXPECT_EQ(inFile[3], (Record{"a#b", "D2", "c", "/"}));
    EXPECT_EQ(inFile[8], (Record{"*", "D2", "c", "/"}));
}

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

    w.close();
    ProgramFixture::settle();
    EXPECT_EQ(main().windows().existingSingle(), nullptr);
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(boxes(open()), (Boxes{"", "", "", ""}));
    EXPECT_TRUE(program.recordsInFile().empty());
    EXPECT_TRUE(shown().empty());
}

} // namespace
