// The Disks window's list of disks, a disk's folder tree and a folder's files, as the user sees
// them: each disk with its totals and facts, the tree with du's totals, the files with their
// facts and a status line, and each of them read again at the user's next action.

#include "DisksFixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>

namespace {

using DisksBrowseTest = DisksTest;

TEST_F(DisksBrowseTest, TheMenuItemOpensTheWindowModelessAndResizable)
{
    frmDisks& window = open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Disks");
    EXPECT_TRUE(program.main().isVisible()); // modeless: the main window stays as it was
    EXPECT_FALSE(window.isModal());
    EXPECT_NE(window.minimumSize(), window.maximumSize());
    window.resize(900, 500);
    EXPECT_EQ(window.size(), QSize(900, 500));

    // A second use brings the same window forward.
    program.trigger("mnuDisks");
    EXPECT_EQ(program.main().windows().existingDisks(), &window);
}

TEST_F(DisksBrowseTest, TheListShowsEachDiskWithItsTotalsAndFacts)
{
    frmDisks& window = open();
    const DiskListModel& disks = window.diskList();
    ASSERT_EQ(disks.rowCount(), 3);
    // The two spellings of Photos are one disk, named as its first record spells it; the sizes
    // of Music, another program's records, are not known.
    EXPECT_EQ(rowTexts(disks, 0),
              (QStringList{"Photos", "holidays", "5", "6.7 MB", shownTime(1690000000),
                           shownTime(1690000000), "", ""}));
    EXPECT_EQ(rowTexts(disks, 1),
              (QStringList{"Backup", "copy of photos", "5", "1.9 MB", shownTime(1700000000),
                           shownTime(1700003600), "64.0 GB", "10.0 GB"}));
    EXPECT_EQ(rowTexts(disks, 2), (QStringList{"Music", "old cd", "2", "unknown", "", "", "", ""}));
    QStringList headers;
    for (int c = 0; c < disks.columnCount(); ++c)
        headers << disks.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Disk", "Comment", "Files", "Size", "First recorded",
                                    "Last recorded", "Capacity", "Free"}));
    // The window opens on the first disk.
    EXPECT_EQ(window.tblDisks->currentIndex().row(), 0);
}

struct SortCase
{
    int column;
    Qt::SortOrder order;
    QStringList disks;
};

void PrintTo(const SortCase& c, std::ostream* out)
{
    *out << "column " << c.column << (c.order == Qt::AscendingOrder ? " ascending" : " descending");
}

class DiskSortTest : public DisksTest, public ::testing::WithParamInterface<SortCase>
{
};

// A click on a column's header sorts by it; an unknown value comes last either way, and disks
// of equal values keep the catalogue's order.
TEST_P(DiskSortTest, AClickOnAHeaderSortsTheDisksByThatColumn)
{
    frmDisks& window = open();
    window.tblDisks->sortByColumn(GetParam().column, GetParam().order);
    EXPECT_EQ(column(window.diskList(), DiskListModel::Disk), GetParam().disks);
    EXPECT_EQ(window.tblDisks->horizontalHeader()->sortIndicatorSection(), GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, DiskSortTest,
    ::testing::Values(
        SortCase{DiskListModel::Disk, Qt::AscendingOrder, {"Backup", "Music", "Photos"}},
        SortCase{DiskListModel::Disk, Qt::DescendingOrder, {"Photos", "Music", "Backup"}},
        SortCase{DiskListModel::Comment, Qt::AscendingOrder, {"Backup", "Photos", "Music"}},
        SortCase{DiskListModel::Comment, Qt::DescendingOrder, {"Music", "Photos", "Backup"}},
        SortCase{DiskListModel::Files, Qt::AscendingOrder, {"Music", "Photos", "Backup"}},
        SortCase{DiskListModel::Files, Qt::DescendingOrder, {"Photos", "Backup", "Music"}},
        SortCase{DiskListModel::Size, Qt::AscendingOrder, {"Backup", "Photos", "Music"}},
        SortCase{DiskListModel::Size, Qt::DescendingOrder, {"Photos", "Backup", "Music"}},
        SortCase{DiskListModel::FirstRecorded, Qt::AscendingOrder, {"Photos", "Backup", "Music"}},
        SortCase{DiskListModel::LastRecorded, Qt::DescendingOrder, {"Backup", "Photos", "Music"}},
        SortCase{DiskListModel::Capacity, Qt::AscendingOrder, {"Backup", "Photos", "Music"}},
        SortCase{DiskListModel::Free, Qt::DescendingOrder, {"Backup", "Photos", "Music"}}));

TEST_F(DisksBrowseTest, SortingKeepsTheSelectedDisk)
{
    frmDisks& window = open();
    selectDisk(window, "Backup");
    window.tblDisks->sortByColumn(DiskListModel::Disk, Qt::DescendingOrder);
    ProgramFixture::settle();
    const QModelIndex current = window.tblDisks->currentIndex();
    EXPECT_EQ(current.data().toString(), "Backup");
    EXPECT_EQ(window.folderTree().tree().folder(window.folderTree().tree().root()).path, "/backup");
}

// The selected disk's folders, from the deepest folder that holds all of them, each with du's
// totals: the files below it and their size. Photos' two spellings give one tree.
TEST_F(DisksBrowseTest, TheFolderTreeShowsEachFolderWithTheTotalsBelowIt)
{
    frmDisks& window = open();
    const FolderTreeModel& folders = window.folderTree();
    ASSERT_EQ(folders.rowCount(), 1);
    const QModelIndex root = folders.index(0, 0);
    EXPECT_EQ(rowTexts(folders, 0), (QStringList{"/media/photos", "5", "6.7 MB"}));
    EXPECT_EQ(rowTexts(folders, 0, root), (QStringList{"2024", "3", "1.9 MB"}));
    EXPECT_EQ(rowTexts(folders, 1, root), (QStringList{"extra", "1", "4.8 MB"}));
    const QModelIndex year = folders.index(0, 0, root);
    EXPECT_EQ(rowTexts(folders, 0, year), (QStringList{"june", "1", "500 bytes"}));
    EXPECT_TRUE(window.treeFolders->isExpanded(root));

    // A folder's tip is its whole path: the tree shows only its last part.
    EXPECT_EQ(folders.index(0, 0, year).data(Qt::ToolTipRole).toString(),
              "/media/photos/2024/june");

    // Largest first: extra (4.8 MB) before 2024 (1.9 MB); the folder selected stays selected.
    selectFolder(window, "/media/photos/2024");
    window.chkLargestFirst->setChecked(true);
    ProgramFixture::settle();
    EXPECT_EQ(column(folders, 0, folders.index(0, 0)), (QStringList{"extra", "2024"}));
    EXPECT_EQ(window.treeFolders->currentIndex().data().toString(), "2024");
    EXPECT_EQ(fileNames(window), (QStringList{"beach.jpg", "IMG_0001.JPG"}));
    window.chkLargestFirst->setChecked(false);
    ProgramFixture::settle();
    EXPECT_EQ(column(folders, 0, folders.index(0, 0)), (QStringList{"2024", "extra"}));
}

TEST_F(DisksBrowseTest, UnknownSizesAreToldAsSuch)
{
    frmDisks& window = open();
    selectDisk(window, "Music");
    EXPECT_EQ(rowTexts(window.folderTree(), 0), (QStringList{"/cd", "2", "unknown"}));
    EXPECT_EQ(fileNames(window), (QStringList{"IMG_0001.JPG", "song.mp3"}));
    EXPECT_EQ(rowTexts(window.fileList(), 0), (QStringList{"IMG_0001.JPG", "", "", "old cd"}));
    EXPECT_EQ(window.lblFilesStatus->text(), "2 files in this folder (their sizes unknown).");
}

struct FolderCase
{
    const char* disk;
    const char* folder;
    std::vector<QStringList> rows; // name, size, modified, comment
    const char* status;
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.disk << ":" << c.folder;
}

class FolderFilesTest : public DisksTest, public ::testing::WithParamInterface<FolderCase>
{
};

// The files of the selected folder in the lists' order of their names, each with its size,
// time and comment, and a status line with the counts and sizes of the folder and below it.
// Names are shown as the result list shows them: a tab as \x09, a byte that is not UTF-8 as
// the \xE9 the catalogue holds.
TEST_P(FolderFilesTest, TheFilesOfTheSelectedFolderAreListedWithTheirFacts)
{
    frmDisks& window = open();
    selectDisk(window, QString::fromLatin1(GetParam().disk));
    selectFolder(window, GetParam().folder);
    std::vector<QStringList> rows;
    for (int row = 0; row < window.fileList().rowCount(); ++row)
        rows.push_back(rowTexts(window.fileList(), row));
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(window.lblFilesStatus->text().toStdString(), GetParam().status);
    // Each value shows whole as its tip where the column is too narrow for it.
    for (int row = 0; row < window.fileList().rowCount(); ++row)
        EXPECT_EQ(window.fileList().index(row, 0).data(Qt::ToolTipRole),
                  window.fileList().index(row, 0).data());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFilesTest,
    ::testing::Values(
        FolderCase{"Photos",
                   "/media/photos/2024",
                   {{"beach.jpg", "1.9 MB", shownTime(T2), "holidays"},
                    {"IMG_0001.JPG", "2.9 KB", shownTime(T3), "holidays"}},
                   "2 files, 1.9 MB in this folder; 3 files, 1.9 MB with its 1 folder."},
        FolderCase{"Photos",
                   "/media/photos",
                   {{"cover.jpg", "1000 bytes", shownTime(T1), "holidays"}},
                   "1 file, 1000 bytes in this folder; 5 files, 6.7 MB with its 2 folders."},
        FolderCase{"Photos",
                   "/media/photos/extra",
                   {{"extra.png", "4.8 MB", shownTime(T1), "holidays"}},
                   "1 file, 4.8 MB in this folder."},
        FolderCase{"Backup",
                   "/backup",
                   {{"caf\\xE9.txt", "42 bytes", shownTime(T4), "copy of photos"},
                    {"tab\\x09here.txt", "7 bytes", shownTime(T4), "copy of photos"}},
                   "2 files, 49 bytes in this folder; 5 files, 1.9 MB with its 1 folder."}));

TEST_F(DisksBrowseTest, AClickOnAHeaderSortsTheFiles)
{
    frmDisks& window = open();
    selectDisk(window, "Backup");
    selectFolder(window, "/backup/photos");
    EXPECT_EQ(fileNames(window), (QStringList{"beach.jpg", "cover.jpg", "IMG_0001.JPG"}));
    window.tblFiles->sortByColumn(1, Qt::AscendingOrder); // size
    EXPECT_EQ(fileNames(window), (QStringList{"cover.jpg", "IMG_0001.JPG", "beach.jpg"}));
    window.tblFiles->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(fileNames(window), (QStringList{"IMG_0001.JPG", "cover.jpg", "beach.jpg"}));
}

// Another program's write (a record added, one deleted) is seen at the user's next action:
// F5, another selection of the folder, or coming back to the window.
struct ActionCase
{
    const char* what;
    std::function<void(DisksTest&, frmDisks&)> act;
};

void PrintTo(const ActionCase& c, std::ostream* out)
{
    *out << c.what;
}

class AnotherProgramTest : public DisksTest, public ::testing::WithParamInterface<ActionCase>
{
};

TEST_P(AnotherProgramTest, AnotherProgramsWritesAreSeenAtTheNextAction)
{
    frmDisks& window = open();
    selectDisk(window, "Backup");
    selectFolder(window, "/backup/photos");
    insertAsAnotherProgram(program.catalogue(),
                           {"new.jpg", "Backup", "copy of photos", "/backup/photos"});
    runAsAnotherProgram(program.catalogue(), "DELETE FROM Archive WHERE Name = 'cover.jpg' AND "
                                             "Disk = 'Backup'");
    EXPECT_EQ(fileNames(window), (QStringList{"beach.jpg", "cover.jpg", "IMG_0001.JPG"}));

    GetParam().act(*this, window);
    settle(window);
    EXPECT_EQ(fileNames(window), (QStringList{"beach.jpg", "IMG_0001.JPG", "new.jpg"}));
    EXPECT_EQ(column(window.diskList(), DiskListModel::Files), (QStringList{"5", "5", "2"}));
    EXPECT_EQ(window.treeFolders->currentIndex().data().toString(), "photos");
}

INSTANTIATE_TEST_SUITE_P(
    Actions, AnotherProgramTest,
    ::testing::Values(ActionCase{"F5", [](DisksTest&, frmDisks& w) { w.mnuRefresh->trigger(); }},
                      ActionCase{"AnotherSelectionOfTheFolder",
                                 [](DisksTest&, frmDisks& w) {
                                     DisksTest::selectFolder(w, "/backup");
                                     DisksTest::selectFolder(w, "/backup/photos");
                                 }},
                      ActionCase{"ComingBackToTheWindow",
                                 [](DisksTest&, frmDisks& w) {
                                     QEvent activate(QEvent::WindowActivate);
                                     QCoreApplication::sendEvent(&w, &activate);
                                 }}),
    [](const auto& info) { return std::string(info.param.what); });

// A write that leaves the disk's totals as they were (a file renamed in place) is seen too when
// the user comes back to the window: the files of the folder are always read again.
TEST_F(DisksBrowseTest, AFileRenamedByAnotherProgramIsSeenOnComingBack)
{
    frmDisks& window = open();
    selectDisk(window, "Backup");
    selectFolder(window, "/backup/photos");
    runAsAnotherProgram(program.catalogue(),
                        "UPDATE Archive SET Name = 'dune.jpg' WHERE Name = 'beach.jpg' AND "
                        "Disk = 'Backup'");
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    settle(window);
    EXPECT_EQ(fileNames(window), (QStringList{"cover.jpg", "dune.jpg", "IMG_0001.JPG"}));
}

// Coming back when nobody has written since (the activation that follows the opening, a
// message box closed) reads nothing again; the first write after that is read.
TEST_F(DisksBrowseTest, ComingBackWithoutAnyWriteMeanwhileReadsNothingAgain)
{
    frmDisks& window = open();
    selectDisk(window, "Backup");
    selectFolder(window, "/backup/photos");
    settle(window);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_FALSE(window.reading());

    runAsAnotherProgram(program.catalogue(),
                        "DELETE FROM Archive WHERE Name = 'cover.jpg' AND Disk = 'Backup'");
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_TRUE(window.reading());
    settle(window);
    EXPECT_EQ(fileNames(window), (QStringList{"beach.jpg", "IMG_0001.JPG"}));
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_FALSE(window.reading());
}

TEST_F(DisksBrowseTest, ADiskThatLeftTheCatalogueLeavesTheListAtTheNextAction)
{
    frmDisks& window = open();
    selectDisk(window, "Music");
    runAsAnotherProgram(program.catalogue(), "DELETE FROM Archive WHERE Disk = 'Music'");
    window.mnuRefresh->trigger();
    settle(window);
    EXPECT_EQ(column(window.diskList(), DiskListModel::Disk), (QStringList{"Photos", "Backup"}));
    // The first disk is selected in its place, with its folders.
    EXPECT_EQ(window.tblDisks->currentIndex().row(), 0);
    EXPECT_EQ(rowTexts(window.folderTree(), 0).value(0), "/media/photos");
}

TEST_F(DisksBrowseTest, AnEmptyCatalogueShowsNothingAndSaysSo)
{
    runAsAnotherProgram(program.catalogue(), "DELETE FROM Archive");
    frmDisks& window = open();
    EXPECT_EQ(window.diskList().rowCount(), 0);
    EXPECT_EQ(window.folderTree().rowCount(), 0);
    EXPECT_EQ(window.fileList().rowCount(), 0);
    EXPECT_EQ(window.lblFilesStatus->text(), "Pick a disk to see its folders.");
    EXPECT_TRUE(program.messages->shown.empty());
}

} // namespace
