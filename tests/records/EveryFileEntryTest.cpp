// Where the catalogue records every file, one name stands on many disks as a rule (a camera's
// IMG_0001.JPG on every card): the record popup, Edit and Delete act on the record of the entry
// the user selected, not on the first record of its name. Where it does not, they act on the
// first record of the name in store order, as they always have.
#include "RecordsFixture.h"

#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "frmEdit.h"
#include "frmFileInfo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const Records Cards{{"IMG_0001.JPG", "Card 1", "first card", "/DCIM/100"},
                    {"IMG_0001.JPG", "Card 2", "second card", "/DCIM/200"},
                    {"IMG_0001.JPG", "Card 3", "third card", "/DCIM/300"}};

const ShownMessage RecordUpdated{"Record Updated", 0, "Velmora"};
const ShownMessage EditNotFound{"Could not find the selected record", 48, "Edit Error"};
ShownMessage deleteQuestion(const QString& name)
{
    return {"Are you sure you want to delete " + name + " from the database?", 4, "Delete"};
}

// The catalogue's setting, changed through a store of its own on the same file, as velmora-cli
// or a second copy of the program changes it.
void setEveryFile(const std::string& catalogue, bool on)
{
    const std::unique_ptr<CatalogueStore> other = openCatalogue(catalogue);
    CatalogueSettings settings = other->settings();
    settings.everyFile = on;
    other->setSettings(settings);
}

Records without(const Records& records, int index)
{
    Records out = records;
    out.erase(out.begin() + index);
    return out;
}

struct EntryCase
{
    const char* what;
    bool everyFile;
    int row;    // the entry selected, of the three of one name
    int record; // the record of Cards that the commands act on
};

void PrintTo(const EntryCase& c, std::ostream* out)
{
    *out << c.what;
}

const EntryCase EntryCases[] = {
    {"EveryFileFirstEntry", true, 0, 0},
    {"EveryFileSecondEntry", true, 1, 1},
    {"EveryFileThirdEntry", true, 2, 2},
    {"OffSecondEntryActsOnTheFirstRecord", false, 1, 0},
    {"OffThirdEntryActsOnTheFirstRecord", false, 2, 0},
};

class EveryFileEntryTest : public RecordsTest, public ::testing::WithParamInterface<EntryCase>
{
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        program.addRecords(Cards);
        setEveryFile(program.catalogue(), GetParam().everyFile);
        search("File name", "IMG_0001.JPG");
        ASSERT_EQ(entries(), std::vector<QString>(3, QStringLiteral("IMG_0001.JPG")));
        select(GetParam().row);
        program.messages->shown.clear();
    }
    const Record& acted() const { return Cards[std::size_t(GetParam().record)]; }
};

TEST_P(EveryFileEntryTest, ThePopupShowsTheRecordOfTheSelectedEntry)
{
    frmFileInfo* popup = main().windows().existingFileInfo();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Label4->text().toStdString(), acted()[1]);
    EXPECT_EQ(popup->Label5->text().toStdString(), acted()[2]);
    EXPECT_EQ(popup->Label6->text().toStdString(), acted()[3]);
}

TEST_P(EveryFileEntryTest, EditOpensOnAndReplacesTheRecordOfTheSelectedEntryOnly)
{
    program.trigger("mnuEdit");
    frmEdit* edit = main().windows().existingEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->Text3->text().toStdString(), acted()[1]);
    EXPECT_EQ(edit->Text2->text().toStdString(), acted()[2]);
    EXPECT_EQ(edit->Text4->text().toStdString(), acted()[3]);
    edit->Text2->setText(QStringLiteral("edited"));
    edit->Command1->click();
    ProgramFixture::settle();

    EXPECT_EQ(shown(), std::vector<ShownMessage>{RecordUpdated});
    // The replaced record comes last in store order; the other two stay as they were.
    Records expected = without(Cards, GetParam().record);
    expected.push_back({acted()[0], acted()[1], "edited", acted()[3]});
    EXPECT_EQ(program.recordsInFile(), expected);
}

TEST_P(EveryFileEntryTest, DeleteDeletesTheRecordOfTheSelectedEntryOnly)
{
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuDelete");
    EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion("IMG_0001.JPG")});
    EXPECT_EQ(program.recordsInFile(), without(Cards, GetParam().record));
    EXPECT_EQ(entries(), std::vector<QString>(2, QStringLiteral("IMG_0001.JPG")));
    EXPECT_EQ(countText(main()), "2");
}

INSTANTIATE_TEST_SUITE_P(Entries, EveryFileEntryTest, ::testing::ValuesIn(EntryCases),
                         [](const auto& info) { return std::string(info.param.what); });

using EveryFileGoneEntryTest = RecordsTest;

// The selected entry's record has left the catalogue since the search; records of its name on
// other disks are still there. Every command takes the course it takes for an entry without a
// record, and none of them touches another record of the name.
TEST_F(EveryFileGoneEntryTest, TheCommandsFindNoRecordAndLeaveTheOthersOfItsNameAlone)
{
    program.addRecords(Cards);
    setEveryFile(program.catalogue(), true);
    search("File name", "IMG_0001.JPG");
    select(1);
    execOnFile("DELETE FROM Archive WHERE Disk = 'Card 2'");
    const Records left = without(Cards, 1);

    // The popup: another selection of the same entry shows nothing.
    select(0);
    select(1);
    EXPECT_FALSE(main().windows().existingFileInfo()->isVisible());

    program.messages->shown.clear();
    program.trigger("mnuEdit");
    EXPECT_EQ(shown(), std::vector<ShownMessage>{EditNotFound});
    frmEdit* edit = main().windows().existingEdit();
    EXPECT_TRUE(edit == nullptr || !edit->isVisible());

    program.messages->shown.clear();
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuDelete");
    EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion("IMG_0001.JPG")});
    EXPECT_EQ(program.recordsInFile(), left);
    // The list was refreshed: the stale entry is gone.
    EXPECT_EQ(entries(), std::vector<QString>(2, QStringLiteral("IMG_0001.JPG")));
}

// Records of one name whose identities a search's list could mistake: two names that differ in
// letter case only (two files on Linux), and rowids that another program gave, -1 among them.
struct OwnRecordCase
{
    const char* what;
    const char* sql; // the records, written by another program
    int row;
    const char* disk; // the disk the popup shows for that entry
};

void PrintTo(const OwnRecordCase& c, std::ostream* out)
{
    *out << c.what;
}

const OwnRecordCase OwnRecordCases[] = {
    {"CaseTwins",
     "INSERT INTO Archive (Name, Disk, Information, Path) VALUES "
     "('photo.jpg', 'Lower', '', '/p'), ('PHOTO.JPG', 'Upper', '', '/p');",
     1, "Upper"},
    {"ARowidOfMinusOne",
     "INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
     "(-2, 'IMG_0001.JPG', 'Minus two', '', '/m'), (-1, 'IMG_0001.JPG', 'Minus one', '', '/m'), "
     "(0, 'IMG_0001.JPG', 'Zero', '', '/m');",
     1, "Minus one"},
    {"TheRowidAfterMinusOne",
     "INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
     "(-2, 'IMG_0001.JPG', 'Minus two', '', '/m'), (-1, 'IMG_0001.JPG', 'Minus one', '', '/m'), "
     "(0, 'IMG_0001.JPG', 'Zero', '', '/m');",
     2, "Zero"},
};

class EveryFileOwnRecordTest : public RecordsTest,
                               public ::testing::WithParamInterface<OwnRecordCase>
{
};

TEST_P(EveryFileOwnRecordTest, ThePopupAndDeleteFindTheEntrysOwnRecord)
{
    execOnFile(GetParam().sql);
    setEveryFile(program.catalogue(), true);
    search("File name", "*");
    select(GetParam().row);
    frmFileInfo* popup = main().windows().existingFileInfo();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Label4->text(), QString::fromUtf8(GetParam().disk));

    const Records before = program.recordsInFile();
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuDelete");
    Records expected;
    for (const Record& r : before)
        if (r[1] != GetParam().disk)
            expected.push_back(r);
    EXPECT_EQ(program.recordsInFile(), expected);
}

INSTANTIATE_TEST_SUITE_P(Identities, EveryFileOwnRecordTest, ::testing::ValuesIn(OwnRecordCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
