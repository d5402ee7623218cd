// The Disks window's find as you type: a part of a name or a pattern, over the catalogue or the
// selected disk, against the name alone or with its path, within size and date bounds; the
// results in the lists' order of disk, folder and name; Enter or a double-click shows a file in
// its folder; at most a page is listed until Show more.

#include "DisksFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// One find: what is put in the boxes and what must be listed. The bounds are text as a user types
// it, and an empty one sets no bound. An empty list in found expects the line "No file found."
struct FindCase
{
    const char* what;
    QString typed;
    bool withPath = false;
    // Serves two purposes: a name selects that disk and ticks the box, while null leaves both the
    // selection and the search over all disks alone.
    const char* onDisk = nullptr; // the disk selected, with "only on the selected disk"
    QString larger, smaller, newer, older;
    std::vector<std::string> found; // "disk|path|name", in the list's order
};

void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.what;
}

class FindTest : public DisksTest, public ::testing::WithParamInterface<FindCase>
{
};

TEST_P(FindTest, TheFilesFoundAreThoseTheBoxesAskFor)
{
    const FindCase& c = GetParam();
    frmDisks& window = open();
    // The disk is selected before the box is ticked and the text is typed, so the find that is
    // checked already runs on the right disk.
    if (c.onDisk)
        selectDisk(window, QString::fromLatin1(c.onDisk));
    FindPanel& panel = window.findPanel();
    window.tabParts->setCurrentWidget(&panel);
    panel.chkFindOnDisk->setChecked(c.onDisk != nullptr);
    (c.withPath ? panel.optFindPath : panel.optFindName)->setChecked(true);
    // All bounds are in place before find() types the text and waits, so the list that is checked
    // comes from the complete set of boxes and not from a half-filled one.
    panel.txtLargerThan->setText(c.larger);
    panel.txtSmallerThan->setText(c.smaller);
    panel.txtNewerThan->setText(c.newer);
    panel.txtOlderThan->setText(c.older);
    find(window, c.typed);

    // Compares order as well as content: a case with the right files in the wrong order fails.
    EXPECT_EQ(places(panel.results()), c.found);
    const QString count = QString::number(c.found.size());
    // One file takes the singular: 0 gives "No file found.", 1 gives "1 file found." and 2 gives
    // "2 files found."
    EXPECT_EQ(panel.lblFindStatus->text(),
              c.found.empty() ? QStringLiteral("No file found.")
                              : count + (c.found.size() == 1 ? " file found." : " files found."));
    EXPECT_FALSE(panel.cmdFindMore->isVisible());
    // An ordinary find, even one without a result, speaks only through its status line and opens
    // no message.
    EXPECT_TRUE(program.messages->shown.empty());
}

// The expected rows as "disk|path|name". Disk comes first in the order, then folder, then name
// with letter case aside: beach.jpg and cover.jpg stand before IMG_0001.JPG, which plain byte
// order would put first. Files in /backup precede those in /backup/photos.
const std::string BackupBeach = "Backup|/backup/photos|beach.jpg";
const std::string BackupCover = "Backup|/backup/photos|cover.jpg";
const std::string BackupImg = "Backup|/backup/photos|IMG_0001.JPG";
const std::string BackupCafe = "Backup|/backup|caf\\xE9.txt";
const std::string BackupTab = "Backup|/backup|tab\there.txt";
const std::string MusicImg = "Music|/cd|IMG_0001.JPG";
const std::string MusicSong = "Music|/cd|song.mp3";
// The one record whose disk is spelled in capitals. It belongs to the disk Photos, yet it is
// listed ahead of the other Photos files even though its folder would sort after /media/photos.
const std::string PhotosExtra = "PHOTOS|/media/photos/extra|extra.png";
const std::string PhotosCover = "Photos|/media/photos|cover.jpg";
const std::string PhotosBeach = "Photos|/media/photos/2024|beach.jpg";
const std::string PhotosImg = "Photos|/media/photos/2024|IMG_0001.JPG";
const std::string PhotosSea = "Photos|/media/photos/2024/june|sea.jpg";

// Sizes and times decide the bound cases. "1k" leaves out cover.jpg with its 1000 bytes, and 5000
// to 3M on Backup keeps beach.jpg at 1.9 MB but again not cover.jpg. song.mp3 has no known size or
// time, so it fails even "larger than 0" and is missing from the smaller and older lists too:
// unknown is not treated as zero. "[!a-c]*.jpg" drops beach.jpg and cover.jpg by their first
// letter and still takes IMG_0001.JPG, because case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    ::testing::Values(
        FindCase{
            "APartOfAName", "beach", false, nullptr, {}, {}, {}, {}, {BackupBeach, PhotosBeach}},
        FindCase{
            "LetterCaseAside", "BEACH", false, nullptr, {}, {}, {}, {}, {BackupBeach, PhotosBeach}},
        FindCase{"AWholeNameWithoutWildcardsIsAPartToo",
                 "img_0001.jpg",
                 false,
                 nullptr,
                 {},
                 {},
                 {},
                 {},
                 {BackupImg, MusicImg, PhotosImg}},
        FindCase{"APattern",
                 "*.JPG",
                 false,
                 nullptr,
                 {},
                 {},
                 {},
                 {},
                 {BackupBeach, BackupCover, BackupImg, MusicImg, PhotosCover, PhotosBeach,
                  PhotosImg, PhotosSea}},
        FindCase{"ABracketPattern",
                 "[!a-c]*.jpg",
                 false,
                 nullptr,
                 {},
                 {},
                 {},
                 {},
                 {BackupImg, MusicImg, PhotosImg, PhotosSea}},
        FindCase{"TheNameAloneIsNotItsPath", "2024", false, nullptr, {}, {}, {}, {}, {}},
        FindCase{"TheNameWithItsPath",
                 "2024",
                 true,
                 nullptr,
                 {},
                 {},
                 {},
                 {},
                 {PhotosBeach, PhotosImg, PhotosSea}},
        FindCase{"APathPattern",
                 "/backup/*.txt",
                 true,
                 nullptr,
                 {},
                 {},
                 {},
                 {},
                 {BackupCafe, BackupTab}},
        FindCase{"EverythingOnTheSelectedDiskInBothSpellings",
                 "*",
                 false,
                 "Photos",
                 {},
                 {},
                 {},
                 {},
                 {PhotosExtra, PhotosCover, PhotosBeach, PhotosImg, PhotosSea}},
        FindCase{"ANameOnTheSelectedDisk", "cover", false, "Backup", {}, {}, {}, {}, {BackupCover}},
        FindCase{"LargerThanABoundAlone",
                 "",
                 false,
                 nullptr,
                 "1k",
                 {},
                 {},
                 {},
                 {BackupBeach, BackupImg, PhotosExtra, PhotosBeach, PhotosImg}},
        FindCase{"SmallerThan", "", false, nullptr, {}, "100", {}, {}, {BackupCafe, BackupTab}},
        FindCase{"NewerThanADay",
                 "",
                 false,
                 nullptr,
                 {},
                 {},
                 "2022-01-01",
                 {},
                 {BackupCafe, BackupTab, BackupImg, PhotosImg, PhotosSea}},
        FindCase{"OlderThanADay",
                 "",
                 false,
                 nullptr,
                 {},
                 {},
                 {},
                 "2021-01-01",
                 {BackupCover, PhotosExtra, PhotosCover}},
        FindCase{"BoundsAndAPatternOnADisk",
                 "*.jpg",
                 false,
                 "Backup",
                 "5000",
                 "3M",
                 {},
                 {},
                 {BackupBeach, BackupImg}},
        FindCase{"ANameThatIsNotUtf8TypedAsShown",
                 "caf\\xE9",
                 false,
                 nullptr,
                 {},
                 {},
                 {},
                 {},
                 {BackupCafe}},
        FindCase{"ATabTypedAsShown", "tab\\x09here", false, nullptr, {}, {}, {}, {}, {BackupTab}},
        FindCase{"AnotherProgramsRecord", "song", false, nullptr, {}, {}, {}, {}, {MusicSong}},
        FindCase{"AnUnknownSizePassesNoBound", "song", false, nullptr, "0", {}, {}, {}, {}},
        FindCase{
            "AnUnknownTimePassesNoBound", "song", false, nullptr, {}, {}, "1970-01-02", {}, {}}),
    [](const auto& info) { return std::string(info.param.what); });

// One bound that cannot be read. The box is given by its object name, which child<QLineEdit>()
// looks up in the window, so renaming a box in the form breaks the case.
struct BadBoundCase
{
    const char* what;
    const char* box;
    QString text;
    QString message;
};

void PrintTo(const BadBoundCase& c, std::ostream* out)
{
    *out << c.what;
}

class BadBoundTest : public DisksTest, public ::testing::WithParamInterface<BadBoundCase>
{
};

// A bound the find cannot take is told on the status line; nothing is listed, and every box
// keeps what the user typed.
TEST_P(BadBoundTest, ABoundTheFindCannotTakeIsToldAndNothingIsListed)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    // A find that works comes first: only with two rows listed does the later count of 0 show that
    // the bad bound emptied the list.
    find(window, "beach");
    ASSERT_EQ(panel.results().rowCount(), 2);
    auto* box = child<QLineEdit>(window, GetParam().box);
    // Setting the text is enough to start the find again; no key or button is needed.
    box->setText(GetParam().text);
    settle(window);
    EXPECT_EQ(panel.results().rowCount(), 0);
    EXPECT_EQ(panel.lblFindStatus->text(), GetParam().message);
    // The rejected text stays in its box for the user to correct, and the name typed beside it is
    // untouched.
    EXPECT_EQ(box->text(), GetParam().text);
    EXPECT_EQ(panel.txtFind->text(), "beach");
    EXPECT_TRUE(program.messages->shown.empty());
    // Put right, the find runs again.
    box->clear();
    settle(window);
    // Clearing the bound alone brings both files back, without the name being typed again.
    EXPECT_EQ(panel.results().rowCount(), 2);
}

// "1.5" is refused because without a unit it means bytes, and a byte has no half, while the
// message itself offers 1.5G. "2026-02-30" has the form of a date but names no day. Each message
// quotes the text as typed and the label of its own box.
INSTANTIATE_TEST_SUITE_P(
    Bounds, BadBoundTest,
    ::testing::Values(
        BadBoundCase{"NotASize", "txtLargerThan", "big",
                     "\"Larger than\" takes a size such as 500k, 20M or 1.5G, not \"big\"."},
        BadBoundCase{"APartOfAByte", "txtSmallerThan", "1.5",
                     "\"Smaller than\" takes a size such as 500k, 20M or 1.5G, not \"1.5\"."},
        BadBoundCase{"NoSuchDay", "txtNewerThan", "2026-02-30",
                     "\"Newer than\" takes a date such as 2026-05-01, not \"2026-02-30\"."},
        BadBoundCase{"NotADate", "txtOlderThan", "yesterday",
                     "\"Older than\" takes a date such as 2026-05-01, not \"yesterday\"."}),
    [](const auto& info) { return std::string(info.param.what); });

// Checks the step from typed text to pattern without a window. A text with no wildcard is wrapped
// in stars, one with a wildcard is left as it is.
TEST(FindQueryTest, ATextWithoutWildcardsIsAPartOfAName)
{
    // "a[b" is wrapped because a bracket that is never closed is no wildcard, while "[ab]c" stays
    // whole. "tab\x09" becomes a real tab, but "caf\xE9" keeps its four escape characters, as the
    // catalogue's text does. Empty text gives "*", which lets a bound alone find files of any
    // name.
    const std::pair<std::string, std::string> cases[] = {
        {"beach", "*beach*"}, {"*.jpg", "*.jpg"},         {"a[b", "*a[b*"},
        {"[ab]c", "[ab]c"},   {"tab\\x09", "*tab\t*"},    {"track??", "track??"},
        {"disk#", "disk#"},   {"caf\\xE9", "*caf\\xE9*"}, {"", "*"}};
    for (const auto& [typed, pattern] : cases) {
        FindQuery query;
        query.typed = typed;
        // The typed text is added to the failure, since all cases share this one line.
        EXPECT_EQ(query.pattern(), pattern) << typed;
    }
}

// Enter on a file found, or a double-click, shows it in its folder: its disk, its folder and
// the file itself selected, and the keyboard in the list of files.
TEST_F(DisksTest, EnterOnAFileFoundShowsItInItsFolder)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    window.tabParts->setCurrentWidget(&panel);
    find(window, "sea");
    ASSERT_EQ(places(panel.results()), std::vector<std::string>{PhotosSea});
    // Moves the selection away from Photos, where the file lies. Photos is selected when the
    // window opens, so without this step the check of the disk would pass even if Enter selected
    // nothing.
    selectDisk(window, "Music");
    panel.tblFound->setFocus();
    // Enter acts on the current row, so the row is made current before the key is sent.
    panel.tblFound->setCurrentIndex(panel.results().index(0, 0));
    QTest::keyClick(panel.tblFound, Qt::Key_Return);
    ProgramFixture::settle();

    EXPECT_EQ(window.tblDisks->currentIndex().data().toString(), "Photos");
    // The folder's whole path is read from its tooltip, which tells this june from a folder of the
    // same name elsewhere.
    EXPECT_EQ(window.treeFolders->currentIndex().data(Qt::ToolTipRole).toString(),
              "/media/photos/2024/june");
    EXPECT_EQ(window.tabParts->currentWidget(), window.pageFiles);
    EXPECT_EQ(window.tblFiles->currentIndex().data().toString(), "sea.jpg");
    // With the focus here, the arrow keys go on from the file just shown.
    EXPECT_TRUE(window.tblFiles->hasFocus());
}

TEST_F(DisksTest, EnterInTheFindBoxFindsAtOnceAndHandsTheKeyboardToTheResults)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    window.tabParts->setCurrentWidget(&panel);
    panel.txtFind->setFocus();
    QTest::keyClicks(panel.txtFind, "cover");
    // Return follows the letters directly, with no wait for the typing pause.
    QTest::keyClick(panel.txtFind, Qt::Key_Return);
    // Checked before settle(): the keyboard moves to the list at once, not when the results have
    // arrived.
    EXPECT_TRUE(panel.tblFound->hasFocus());
    settle(window);
    EXPECT_EQ(places(panel.results()), (std::vector<std::string>{BackupCover, PhotosCover}));
    // The first file found is current, so that Enter again shows it.
    EXPECT_EQ(panel.tblFound->currentIndex().row(), 0);
}

// Typing runs one find once the typing pauses, not one for each letter: while the letters come
// the list stays as it was.
TEST_F(DisksTest, TheFindWaitsForTheTypingToPause)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    find(window, "beach");
    ASSERT_EQ(panel.results().rowCount(), 2);
    panel.txtFind->setText("cover");
    // Handles the pending events but does not wait out the typing pause, so the find for "cover"
    // is still to come. settle(window) further down does wait for it.
    ProgramFixture::settle();
    // reading() already counts the waiting time as reading, which is what lets a caller wait for a
    // find that has not started.
    EXPECT_TRUE(panel.reading());
    EXPECT_EQ(places(panel.results()), (std::vector<std::string>{BackupBeach, PhotosBeach}));
    settle(window);
    EXPECT_EQ(places(panel.results()), (std::vector<std::string>{BackupCover, PhotosCover}));
}

TEST_F(DisksTest, ChangingTheSelectedDiskFindsAgainOnIt)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    panel.chkFindOnDisk->setChecked(true);
    find(window, "cover");
    // No disk was selected by the test: Photos is the selected one from the start, so only its
    // cover.jpg is found.
    EXPECT_EQ(places(panel.results()), std::vector<std::string>{PhotosCover});
    selectDisk(window, "Backup");
    // The text did not change; selecting another disk is what ran the find again. Unticking the
    // box below has the same effect and widens the list to both disks.
    EXPECT_EQ(places(panel.results()), std::vector<std::string>{BackupCover});
    panel.chkFindOnDisk->setChecked(false);
    settle(window);
    EXPECT_EQ(places(panel.results()), (std::vector<std::string>{BackupCover, PhotosCover}));
}

// A find of more files than a page lists the first page and says that there are more; Show
// more lists the next page. Both ways of finding (the names held in memory, and the places of
// every record for a name with its path) stop at the page.
class FindPageTest : public DisksTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FindPageTest, MoreFilesThanAPageListThePageAndShowMoreListsTheRest)
{
    // Five more than a page: with the page of 1,000 that makes 1,005 files, so the first page is
    // full and the second holds the remaining five.
    const std::size_t many = FindPanel::Page + 5;
    // Counting from 10000 gives each name five digits, bulk10000.dat to bulk11004.dat, so that
    // name order and number order agree.
    for (std::size_t i = 0; i < many; ++i)
        store().AddRecord("bulk" + std::to_string(10000 + i) + ".dat", "Bulk", "many", "/bulk/dir",
                          CatalogueStore::Commit::Grouped, FileFacts{1, T1},
                          CatalogueStore::Placement::OncePerPlace);
    // Ends the grouped recording before the window opens, so that the records are in the catalogue
    // when the window first reads it.
    store().endRecording();
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    window.tabParts->setCurrentWidget(&panel);
    (GetParam() ? panel.optFindPath : panel.optFindName)->setChecked(true);
    // "bulk" is in the names and in the folder /bulk/dir, so both ways of finding match the same
    // 1,005 files.
    find(window, "bulk");
    EXPECT_EQ(std::size_t(panel.results().rowCount()), FindPanel::Page);
    // Asks whether the button would be shown within the window, whatever the state of the window
    // itself.
    EXPECT_TRUE(panel.cmdFindMore->isVisibleTo(&window));
    EXPECT_EQ(panel.lblFindStatus->text(),
              "The first 1,000 files found; more… match. Type more of the name, or Show more.");

    panel.cmdFindMore->click();
    settle(window);
    // The count is the sum of both pages: the next page is added to the first and does not replace
    // it.
    EXPECT_EQ(std::size_t(panel.results().rowCount()), many);
    EXPECT_FALSE(panel.cmdFindMore->isVisibleTo(&window));
    EXPECT_EQ(panel.lblFindStatus->text(), "1,005 files found.");

    // A change of the boxes starts from the first page again.
    panel.txtFind->setText("bulk1");
    settle(window);
    // "bulk1" still matches all 1,005 files, since each number begins with 1. A list of 1,000
    // therefore shows that the limit went back to one page, not that fewer files match.
    EXPECT_EQ(std::size_t(panel.results().rowCount()), FindPanel::Page);
}

// false runs the find over names held in memory, true the one over the places of the records; the
// suffix tells which of the two failed.
INSTANTIATE_TEST_SUITE_P(Ways, FindPageTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "NameWithItsPath" : "NameAlone");
});

TEST_F(DisksTest, AnEmptyFindBoxListsNothing)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    // Fills the list first, so that the 0 below means it was emptied and not that it never held
    // anything.
    find(window, "beach");
    find(window, "");
    EXPECT_EQ(panel.results().rowCount(), 0);
    // Empty, and not "No file found.": with no text and no bound, nothing was looked for. An empty
    // text with a bound does run a find, as the cases above show.
    EXPECT_EQ(panel.lblFindStatus->text(), "");
}

TEST_F(DisksTest, AnotherProgramsWritesAreSeenByTheNextFind)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    find(window, "beach");
    // One record added and one removed, so the next find has to notice both kinds of change:
    // beach2.jpg appears on Music and Backup's beach.jpg is gone.
    insertAsAnotherProgram(program.catalogue(), {"beach2.jpg", "Music", "old cd", "/cd"});
    runAsAnotherProgram(program.catalogue(),
                        "DELETE FROM Archive WHERE Name = 'beach.jpg' AND Disk = 'Backup'");
    // Makes the text differ for a moment. Setting "beach" over "beach" is no change to a QLineEdit
    // and sends no signal, so find() would leave the old results in the list.
    panel.txtFind->setText("beach ");
    find(window, "beach");
    EXPECT_EQ(places(panel.results()),
              (std::vector<std::string>{"Music|/cd|beach2.jpg", PhotosBeach}));
}

} // namespace
