// The Disks window's comparisons: the files held by two or more disks, grouped, and what one
// disk lacks of another, each read when its button is pressed.

#include "DisksFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

using CopiesTest = DisksTest;

// cover.jpg and beach.jpg are on Photos and Backup with the same sizes; IMG_0001.JPG is on
// three disks but with three sizes (one unknown), so it is no copy.
TEST_F(CopiesTest, FindCopiesGroupsTheFilesOfTheSameNameAndSizeOnSeveralDisks)
{
    frmDisks& window = open();
    CopiesPanel& panel = window.copiesPanel();
    window.tabParts->setCurrentWidget(&panel);
    panel.cmdFindCopies->click();
    settle(window);

    const CopiesModel& copies = panel.copies();
    ASSERT_EQ(copies.rowCount(), 2);
    EXPECT_EQ(rowTexts(copies, 0), (QStringList{"beach.jpg", "1.9 MB", "2 disks", "2 copies", ""}));
    EXPECT_EQ(rowTexts(copies, 1),
              (QStringList{"cover.jpg", "1000 bytes", "2 disks", "2 copies", ""}));
    const QModelIndex cover = copies.index(1, 0);
    ASSERT_EQ(copies.rowCount(cover), 2);
    EXPECT_EQ(rowTexts(copies, 0, cover),
              (QStringList{"cover.jpg", "1000 bytes", "Backup", "/backup/photos", shownTime(T1)}));
    EXPECT_EQ(rowTexts(copies, 1, cover),
              (QStringList{"cover.jpg", "1000 bytes", "Photos", "/media/photos", shownTime(T1)}));
    EXPECT_EQ(panel.lblCopiesStatus->text(), "2 files are on two or more disks, in 4 copies.");

    // Enter on a copy shows it in its folder.
    panel.treeCopies->setFocus();
    panel.treeCopies->setCurrentIndex(copies.index(1, 0, cover));
    QTest::keyClick(panel.treeCopies, Qt::Key_Return);
    ProgramFixture::settle();
    EXPECT_EQ(window.tblDisks->currentIndex().data().toString(), "Photos");
    EXPECT_EQ(window.tblFiles->currentIndex().data().toString(), "cover.jpg");
    EXPECT_EQ(window.tabParts->currentWidget(), window.pageFiles);
}

TEST_F(CopiesTest, FindCopiesSeesAnotherProgramsWritesAtTheNextPress)
{
    frmDisks& window = open();
    CopiesPanel& panel = window.copiesPanel();
    panel.cmdFindCopies->click();
    settle(window);
    ASSERT_EQ(panel.copies().rowCount(), 2);
    runAsAnotherProgram(program.catalogue(),
                        "DELETE FROM Archive WHERE Name = 'beach.jpg' AND Disk = 'Backup'");
    panel.cmdFindCopies->click();
    settle(window);
    EXPECT_EQ(column(panel.copies(), 0), QStringList{"cover.jpg"});
    EXPECT_EQ(panel.lblCopiesStatus->text(), "1 file is on two or more disks, in 2 copies.");
}

struct GapCase
{
    const char* what;
    const char* a;
    const char* b;
    std::vector<std::string> lacking; // "path|name"
    QString status;
};

void PrintTo(const GapCase& c, std::ostream* out)
{
    *out << c.what;
}

class GapsTest : public DisksTest, public ::testing::WithParamInterface<GapCase>
{
};

// The files of A that B lacks, by name and size: a file of B of the same name but another
// size does not hold A's; a file whose size is not known is held by any file of its name.
TEST_P(GapsTest, ShowWhatBLacksListsTheFilesOfAThatBHasNot)
{
    const GapCase& c = GetParam();
    frmDisks& window = open();
    CopiesPanel& panel = window.copiesPanel();
    window.tabParts->setCurrentWidget(&panel);
    panel.cboGapsOf->setCurrentIndex(panel.cboGapsOf->findText(QString::fromLatin1(c.a)));
    panel.cboGapsIn->setCurrentIndex(panel.cboGapsIn->findText(QString::fromLatin1(c.b)));
    panel.cmdGaps->click();
    settle(window);

    std::vector<std::string> lacking;
    for (int row = 0; row < panel.gaps().rowCount(); ++row) {
        const FileRow& file = *panel.gaps().rowAt(row);
        lacking.push_back(file.path + "|" + file.name);
    }
    EXPECT_EQ(lacking, c.lacking);
    EXPECT_EQ(panel.lblGapsStatus->text(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, GapsTest,
    ::testing::Values(GapCase{"PhotosOnBackup",
                              "Photos",
                              "Backup",
                              {"/media/photos/2024|IMG_0001.JPG", "/media/photos/2024/june|sea.jpg",
                               "/media/photos/extra|extra.png"},
                              "Backup lacks 3 files of Photos (4.8 MB)."},
                      GapCase{"BackupOnPhotos",
                              "Backup",
                              "Photos",
                              {"/backup|caf\\xE9.txt", "/backup|tab\there.txt",
                               "/backup/photos|IMG_0001.JPG"},
                              "Photos lacks 3 files of Backup (9.8 KB)."},
                      GapCase{"ADiskWithoutSizes",
                              "Music",
                              "Photos",
                              {"/cd|song.mp3"},
                              "Photos lacks 1 file of Music (unknown)."},
                      GapCase{"NothingLacking", "Music", "Music", {}, "Pick two different disks."}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CopiesTest, TheTwoListsOfferEveryDiskAndKeepTheirChoice)
{
    frmDisks& window = open();
    CopiesPanel& panel = window.copiesPanel();
    QStringList offered;
    for (int i = 0; i < panel.cboGapsOf->count(); ++i)
        offered << panel.cboGapsOf->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Photos", "Backup", "Music"}));
    // At first, B is another disk than A.
    EXPECT_EQ(panel.cboGapsOf->currentText(), "Photos");
    EXPECT_EQ(panel.cboGapsIn->currentText(), "Backup");

    panel.cboGapsOf->setCurrentIndex(2);
    insertAsAnotherProgram(program.catalogue(), {"new.txt", "Zip", "another disk", "/zip"});
    window.mnuRefresh->trigger();
    settle(window);
    EXPECT_EQ(panel.cboGapsOf->count(), 4);
    EXPECT_EQ(panel.cboGapsOf->currentText(), "Music");
    EXPECT_EQ(panel.cboGapsIn->currentText(), "Backup");
}

} // namespace
