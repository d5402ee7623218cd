// A file's right-click menu in the Disks window (Copy Path, and Edit and Delete through the
// main window's own commands, on that very record), and the catalogue's settings.

#include "DisksFixture.h"

#include "ResultListModel.h"
#include "frmEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

using Record = std::array<std::string, 4>;

// Puts the fields in the order that program.recordsInFile() is compared in: name, disk, comment,
// path. A changed order here would make each comparison with the file fail, or compare a comment
// with a path.
Record recordOf(const Catalogued& c)
{
    return {c.name, c.disk, c.comment, c.path};
}
std::vector<Record> recordsOf(const std::vector<Catalogued>& list)
{
    std::vector<Record> out;
    for (const Catalogued& c : list)
        out.push_back(recordOf(c));
    return out;
}
// Takes the list by value, so the caller's copy keeps its record, and returns the rest in their
// old order. The index must be below the size, since erase() of the end iterator is undefined.
std::vector<Record> without(std::vector<Record> records, std::size_t index)
{
    records.erase(records.begin() + std::ptrdiff_t(index));
    return records;
}

// Where the user opens a file's menu: the files of its folder, or the files found.
struct MenuPlace
{
    // Becomes the last part of the test's name through INSTANTIATE_TEST_SUITE_P, so it must be
    // unique among the places and hold only letters, digits and underscores.
    const char* what;
    // Opens the menu on the record SmallCatalogue[record] and returns the list it was opened on.
    std::function<QAbstractItemView*(DisksTest&, frmDisks&, std::size_t record)> open;
};

// GoogleTest finds this by argument-dependent lookup and prints the place's name in a failure, in
// place of the bytes of the struct.
void PrintTo(const MenuPlace& p, std::ostream* out)
{
    *out << p.what;
}

const MenuPlace InFiles{
    "InFiles", [](DisksTest&, frmDisks& window, std::size_t record) {
        const Catalogued& c = SmallCatalogue[record];
        DisksTest::selectDisk(window, QString::fromStdString(c.disk));
        DisksTest::selectFolder(window, c.path);
        // SmallCatalogue counts from 0 and the catalogue's row identities from 1, so record 7 is
        // looked up as id 8. The delete test and the SQL below rely on the same shift.
        const std::optional<int> row = window.fileList().rowOfId(std::int64_t(record) + 1);
        EXPECT_TRUE(row);
        // EXPECT_TRUE does not stop the lambda, and ASSERT_TRUE cannot be used where a value is
        // returned. value_or(0) therefore keeps an unlisted record from reading an empty optional;
        // the test has already failed by then.
        DisksTest::rightClick(*window.tblFiles, window.fileList().index(row.value_or(0), 0));
        return static_cast<QAbstractItemView*>(window.tblFiles);
    }};
const MenuPlace InFound{
    "InFound", [](DisksTest&, frmDisks& window, std::size_t record) {
        FindPanel& panel = window.findPanel();
        window.tabParts->setCurrentWidget(&panel);
        // The name alone may find several files: IMG_0001.JPG is listed for Backup, Music and
        // Photos. The row is therefore taken by identity below, not assumed to be the first.
        DisksTest::find(window, QString::fromStdString(SmallCatalogue[record].name));
        const std::optional<int> row = panel.results().rowOfId(std::int64_t(record) + 1);
        EXPECT_TRUE(row);
        DisksTest::rightClick(*panel.tblFound, panel.results().index(row.value_or(0), 0));
        return static_cast<QAbstractItemView*>(panel.tblFound);
    }};

// Runs each test once from the folder's list and once from the files found, so both ways to the
// menu must give the same result on the same record.
class FileMenuTest : public DisksTest, public ::testing::WithParamInterface<MenuPlace>
{
protected:
    // IMG_0001.JPG of Backup: two other records of its name lie on Photos and Music.
    static constexpr std::size_t BackupImage = 7;
};

TEST_P(FileMenuTest, CopyPathPutsTheFilesWholePathOnTheClipboard)
{
    frmDisks& window = open();
    // Emptied first, so that text left by an earlier test cannot pass for the copied path.
    QApplication::clipboard()->clear();
    GetParam().open(*this, window, BackupImage);
    EXPECT_TRUE(window.mnuDisksFile->isVisible());
    window.mnuCopyPath->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "/backup/photos/IMG_0001.JPG");
    // The action is triggered from code, not by a click in the menu, so the menu is closed by hand
    // before the test ends.
    window.mnuDisksFile->hide();
}

TEST_P(FileMenuTest, CopyPathOfANameThatIsNotUtf8GivesTheCataloguesText)
{
    frmDisks& window = open();
    GetParam().open(*this, window, 8);
    window.mnuCopyPath->trigger();
    // The doubled backslash is C++ spelling: the clipboard holds a backslash, x, E and 9 as four
    // characters. The byte that is not UTF-8 comes out in the same escaped form that the find
    // accepts.
    EXPECT_EQ(QApplication::clipboard()->text(), "/backup/caf\\xE9.txt");
    window.mnuDisksFile->hide();
}

TEST_P(FileMenuTest, EditOpensTheEditWindowOnThatRecordAndUpdateReplacesItAlone)
{
    frmDisks& window = open();
    GetParam().open(*this, window, BackupImage);
    window.mnuEditFile->trigger();
    ProgramFixture::settle();
    // The edit window may not exist yet, in which case this gives null; the two ASSERTs below stop
    // the test before its fields are read.
    frmEdit* edit = program.main().windows().existingEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->Text1->text(), "IMG_0001.JPG");
    EXPECT_EQ(edit->Text3->text(), "Backup");
    EXPECT_EQ(edit->Text4->text(), "/backup/photos");
    // The main window is not the opener: it stays as it was, and its list is not touched.
    EXPECT_TRUE(program.main().isVisible());
    // A marker in the main window's list. The count of 1 after the update shows that the list was
    // neither emptied nor given the edited record.
    program.main().resultList().append(std::string_view("kept.txt"));

    // Only the comment is changed. Name, disk and path keep what the menu filled in, so the
    // expected record differs from the old one in its third field alone.
    edit->Text2->setText(QStringLiteral("edited"));
    edit->Command1->click();
    ProgramFixture::settle();
    // ProgramFixture::settle() can leave a panel's reading unfinished; the settle that takes the
    // window waits for that too, so the lists are read only once they are up to date.
    settle(window);

    EXPECT_EQ(program.messages->texts(), std::vector<QString>{"Record Updated"});
    // An update takes the old record out and puts the new one at the end, so the expected list
    // drops index 7 and appends, rather than changing the record in place. The two files of the
    // same name on Photos and Music must stay as they were.
    std::vector<Record> expected = without(recordsOf(SmallCatalogue), BackupImage);
    expected.push_back({"IMG_0001.JPG", "Backup", "edited", "/backup/photos"});
    EXPECT_EQ(program.recordsInFile(), expected);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(program.main().resultList().count(), 1);
    // The window shows the catalogue as it now stands.
    selectDisk(window, "Backup");
    selectFolder(window, "/backup/photos");
    // The folder holds beach.jpg, cover.jpg and IMG_0001.JPG in that order, so the new comment is
    // expected in the third row.
    EXPECT_EQ(column(window.fileList(), 3),
              (QStringList{"copy of photos", "copy of photos", "edited"}));
}

TEST_P(FileMenuTest, DeleteAsksAndDeletesThatRecordAlone)
{
    frmDisks& window = open();
    GetParam().open(*this, window, BackupImage);
    // The answer is set before the trigger because the question is put while the command runs.
    program.messages->answer({MessageAnswer::Yes});
    window.mnuDeleteFile->trigger();
    settle(window);
    // An ASSERT, since the next check reads shown[0], which does not exist when no question was
    // put.
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0],
              (ShownMessage{"Are you sure you want to delete IMG_0001.JPG from the database?", 4,
                            "Delete"}));
    EXPECT_EQ(program.recordsInFile(), without(recordsOf(SmallCatalogue), BackupImage));
    // Files of each disk in the order Photos, Backup, Music. Backup had five and has four after
    // the delete; Photos counts five because the record spelled PHOTOS belongs to it.
    EXPECT_EQ(column(window.diskList(), DiskListModel::Files), (QStringList{"5", "4", "2"}));
}

TEST_P(FileMenuTest, NoToTheQuestionDeletesNothing)
{
    frmDisks& window = open();
    GetParam().open(*this, window, BackupImage);
    program.messages->answer({MessageAnswer::No});
    window.mnuDeleteFile->trigger();
    settle(window);
    // The whole list is compared, so a record changed or moved by a refused delete would fail as
    // well as one removed.
    EXPECT_EQ(program.recordsInFile(), recordsOf(SmallCatalogue));
}

// The record has left the catalogue since it was listed, and another record has taken its
// identity: no command touches the newcomer.
TEST_P(FileMenuTest, ARecordGoneSinceItWasListedIsNeitherCopiedEditedNorDeleted)
{
    frmDisks& window = open();
    GetParam().open(*this, window, BackupImage);
    // Done after the menu was opened: the menu still stands for IMG_0001.JPG with id 8, while id 8
    // in the file is now other.txt. A command that went by the identity alone would hit the wrong
    // record.
    runAsAnotherProgram(program.catalogue(),
                        "DELETE FROM Archive WHERE rowid = 8; INSERT INTO Archive (rowid, Name, "
                        "Disk, Information, Path) VALUES (8, 'other.txt', 'Zip', 'x', '/z');");
    std::vector<Record> expected = recordsOf(SmallCatalogue);
    // The newcomer takes over rowid 8, so it stands at index 7, where the old record was, and not
    // at the end.
    expected[BackupImage] = {"other.txt", "Zip", "x", "/z"};

    // A known text instead of an empty clipboard, so that both a wrong path and a cleared
    // clipboard are noticed.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    window.mnuCopyPath->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    window.mnuEditFile->trigger();
    // Yes is given on purpose: the record must survive because it is no longer the listed one, not
    // because the user declined.
    program.messages->answer({MessageAnswer::Yes});
    window.mnuDeleteFile->trigger();
    settle(window);
    // In the order of the triggers: Copy Path and Edit each report the missing record, and Delete
    // asks with the name that was listed. No further message follows the Yes.
    EXPECT_EQ(program.messages->texts(),
              (std::vector<QString>{
                  "Could not find the selected record", "Could not find the selected record",
                  "Are you sure you want to delete IMG_0001.JPG from the database?"}));
    frmEdit* edit = program.main().windows().existingEdit();
    // Either outcome is accepted: the edit window was never made, or it exists but is not shown.
    EXPECT_TRUE(edit == nullptr || !edit->isVisible());
    EXPECT_EQ(program.recordsInFile(), expected);
}

INSTANTIATE_TEST_SUITE_P(Places, FileMenuTest, ::testing::Values(InFiles, InFound),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- Settings ----

struct SettingCase
{
    const char* what;
    const char* box;
    // A pointer to member, so that one test body can read and flip whichever setting the case
    // names, through settings.*field.
    bool CatalogueSettings::*field;
};

void PrintTo(const SettingCase& c, std::ostream* out)
{
    *out << c.what;
}

class SettingsTest : public DisksTest, public ::testing::WithParamInterface<SettingCase>
{
};

TEST_P(SettingsTest, AClickOnTheBoxWritesTheSettingIntoTheCatalogue)
{
    frmDisks& window = open();
    window.tabParts->setCurrentWidget(&window.settingsPanel());
    auto* box = child<QCheckBox>(window, GetParam().box);
    // The starting value is read from the file rather than assumed, so the test holds whatever the
    // default of the setting is.
    const bool before = settingsInFile(program.catalogue()).*GetParam().field;
    EXPECT_EQ(box->isChecked(), before);

    box->click();
    EXPECT_EQ(settingsInFile(program.catalogue()).*GetParam().field, !before);
    EXPECT_EQ(box->isChecked(), !before);
    // The second click brings the old value back, which shows that the box writes off as well as
    // on, and leaves a known state for the next step.
    box->click();
    EXPECT_EQ(settingsInFile(program.catalogue()).*GetParam().field, before);

    // Another program's change is shown at the next action.
    {
        // The braces end this second store's life before the refresh, so the window reads a
        // catalogue that the other program has already closed.
        const std::unique_ptr<CatalogueStore> other = openCatalogue(program.catalogue());
        // All settings are read, one is changed and all are written back, so the other setting
        // keeps its value.
        CatalogueSettings settings = other->settings();
        settings.*GetParam().field = !before;
        other->setSettings(settings);
    }
    window.mnuRefresh->trigger();
    EXPECT_EQ(box->isChecked(), !before);
    EXPECT_TRUE(program.messages->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Boxes, SettingsTest,
                         ::testing::Values(SettingCase{"RecordEveryFile", "chkEveryFile",
                                                       &CatalogueSettings::everyFile},
                                           SettingCase{"RecordHiddenFiles", "chkHiddenFiles",
                                                       &CatalogueSettings::hiddenFiles}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DisksTest, EachSettingHasALineThatSaysWhatItDoes)
{
    frmDisks& window = open();
    SettingsPanel& panel = window.settingsPanel();
    // The ampersand marks the letter that Alt reaches the box with; the user sees it underlined or
    // not at all.
    EXPECT_EQ(panel.chkEveryFile->text(), "Record &every file");
    EXPECT_EQ(panel.chkHiddenFiles->text(), "Record &hidden files");
    EXPECT_TRUE(panel.lblEveryFile->text().startsWith("On: every file of every disk is recorded."));
    EXPECT_TRUE(panel.lblEveryFile->text().contains("Off: a file name is recorded once"));
    EXPECT_TRUE(panel.lblHiddenFiles->text().startsWith("On: names that begin with a dot"));
    // A screen reader is given the same explanation that is printed beside the box, so the two
    // texts must change together.
    EXPECT_EQ(panel.chkEveryFile->accessibleDescription(), panel.lblEveryFile->text());
}

// A catalogue that another program keeps busy refuses the write: the user is told, as every
// command tells it, the program goes on and the box shows what the catalogue holds.
TEST_F(DisksTest, ASettingThatCannotBeWrittenIsToldAndTheBoxShowsTheCatalogue)
{
    frmDisks& window = open();
    SettingsPanel& panel = window.settingsPanel();
    // A short wait for the lock: the click has to be refused while the other writer holds the
    // catalogue, and a long timeout would only make the test slow.
    store().setBusyTimeout(std::chrono::milliseconds(50));
    OtherWriter other(program.catalogue());
    other.hold();
    panel.chkHiddenFiles->click();
    // Released before the checks, so that the read of the file below does not meet the lock
    // itself.
    other.release();
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_TRUE(program.messages->shown[0].text.contains("in use by another program"))
        << program.messages->shown[0].text.toStdString();
    EXPECT_TRUE(program.endedWith.empty());
    // The click has already ticked the box by itself, so an unticked box shows that the panel put
    // it back after the write failed.
    EXPECT_FALSE(panel.chkHiddenFiles->isChecked());
    EXPECT_FALSE(settingsInFile(program.catalogue()).hiddenFiles);
}

} // namespace
