// File names that trip up directory iterators, LIKE and shells: bytes that are not UTF-8,
// wildcard and control characters, a leading dash, the two Unicode forms of one letter.

#include "RecordingFixture.h"

#include "ResultListModel.h"
#include "frmFileInfo.h"

#include <QLabel>
#include <QListView>

#include <QFile>
#include <QRegularExpression>

namespace {

using Names = std::vector<std::string>;

class AwkwardNames : public RecordingFixture
{
};

TEST_F(AwkwardNames, NamesThatAreNotUtf8AreRecordedInAVisibleEscapedForm)
{
    TreeBuilder tree(disk("bytes"));
    tree.file("plain.txt")
        .file("latin1 caf\xE9.txt") // ISO 8859-1
        .file("lone \xFF byte")
        .file("cut \xC3 short.txt") // a lead byte with no continuation
        .file("sub/deeper \x80\x81.dat");
    record(tree.root());

    ASSERT_TRUE(errorReports().empty()) << errorReports().front().toStdString();
    const auto held = records();
    ASSERT_EQ(held.size(), 5u);
    // Every record is valid text, and each byte that was not UTF-8 shows as \xNN, so that the
    // user can see the name and tell it from its neighbours.
    const QRegularExpression escaped(QStringLiteral(R"(\\x[0-9A-Fa-f]{2})"));
    std::set<std::string> shown;
    for (const auto& r : held) {
        EXPECT_TRUE(
            QString::fromUtf8(r.Name.data(), qsizetype(r.Name.size())).toUtf8().toStdString() ==
            r.Name)
            << "not valid UTF-8: " << r.Name;
        shown.insert(
            QString::fromStdString(r.Name).replace(escaped, QStringLiteral("\\xNN")).toStdString());
    }
    EXPECT_EQ(shown, (std::set<std::string>{"plain.txt", "latin1 caf\\xNN.txt", "lone \\xNN byte",
                                            "cut \\xNN short.txt", "deeper \\xNN\\xNN.dat"}));
    EXPECT_EQ(recordedNames().count("latin1 caf\\xE9.txt") +
                  recordedNames().count("latin1 caf\\xe9.txt"),
              1u);

    // Recorded again, each escaped name is found as catalogued: nothing is added twice.
    program.messages->shown.clear();
    record(tree.root());
    EXPECT_EQ(program.messages->texts(),
              (std::vector<QString>{
                  QStringLiteral("You are about to update a known disk. Is this alright?"),
                  QStringLiteral("Done!")}));
    EXPECT_EQ(asSet(records()), asSet(held));
}

TEST_F(AwkwardNames, ANameSpellingOutAnEscapeIsNotTakenForTheByteItSpells)
{
    // Two different files: one holds the byte 0xFF, the other the four characters \xFF.
    TreeBuilder tree(disk("twins"));
    tree.file("lone \xFF byte").file("lone \\xFF byte");
    record(tree.root());

    ASSERT_TRUE(errorReports().empty()) << errorReports().front().toStdString();
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(recordedNames(), (std::set<std::string>{"lone \\xFF byte", "lone \\x5CxFF byte"}));
}

TEST_F(AwkwardNames, NamesThatAreNotUtf8AreShownAndExportedInTheEscapedForm)
{
    TreeBuilder tree(disk("shown"));
    tree.file("plain.txt").file("folder \xFE/lone \xFF byte");
    record(tree.root());
    const std::string folder = tree.root() + "/folder \\xFE";
    ASSERT_EQ(asSet(records()), asSet({{"lone \\xFF byte", "Disk 1", "holiday", folder},
                                       {"plain.txt", "Disk 1", "holiday", tree.root()}}));

    // The result list of a search for every name.
    program.main().runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    ProgramFixture::settle();
    std::set<QString> listed;
    for (std::int64_t row = 0; row < program.main().resultList().count(); ++row)
        listed.insert(program.main().resultList().entry(row));
    EXPECT_EQ(listed,
              (std::set<QString>{QStringLiteral("lone \\xFF byte"), QStringLiteral("plain.txt")}));

    // The export: valid UTF-8 throughout, the escaped name and path as the user saw them.
    const QString exported = program.file(QStringLiteral("names.txt"));
    program.input->answers.push_back(exported);
    program.trigger("mnuWriteData");
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "the export is not valid UTF-8";
    EXPECT_TRUE(bytes.contains("lone \\xFF byte")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(folder + "\r\n"))) << bytes.toStdString();
}

TEST_F(AwkwardNames, TwinsThatDifferByAnInvisibleFirstCharacterShowDifferentlyAndKeepTheirNames)
{
    const std::string bom = "\xEF\xBB\xBF", zwsp = "\xE2\x80\x8B";
    TreeBuilder tree(disk("twins"));
    tree.file("report.pdf").file(bom + "report.pdf").file(zwsp + "report.pdf");
    tree.file(bom + "letters/letter.odt");
    record(tree.root());
    ASSERT_TRUE(errorReports().empty()) << errorReports().front().toStdString();
    // The catalogue holds every name byte for byte as the disk does.
    EXPECT_EQ(recordedNames(), (std::set<std::string>{"report.pdf", bom + "report.pdf",
                                                      zwsp + "report.pdf", "letter.odt"}));

    // The result list shows the three twins as three different texts, the plain one as it is.
    frmMain& main = program.main();
    main.runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    ProgramFixture::settle();
    std::set<QString> shown;
    for (int row = 0; row < main.resultList().rowCount(); ++row)
        shown.insert(main.resultList().index(row).data().toString());
    EXPECT_EQ(shown, (std::set<QString>{
                         QStringLiteral("report.pdf"), QStringLiteral("\\u{FEFF}report.pdf"),
                         QStringLiteral("\\u{200B}report.pdf"), QStringLiteral("letter.odt")}));

    // The popup shows the path of the letter with its invisible first character made visible.
    for (int row = 0; row < main.resultList().rowCount(); ++row)
        if (main.resultList().entryUtf8(row) == "letter.odt")
            main.List1->setCurrentIndex(main.resultList().index(row));
    frmFileInfo* popup = main.windows().existingFileInfo();
    ASSERT_TRUE(popup && popup->isVisible());
    EXPECT_EQ(popup->Label6->text().toStdString(), tree.root() + "/\\u{FEFF}letters");

    // The export writes the names and the path as they are, not as they are shown.
    const QString exported = program.file(QStringLiteral("twins.txt"));
    program.input->answers.push_back(exported);
    program.trigger("mnuWriteData");
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const std::string& name :
         {bom + "report.pdf", zwsp + "report.pdf", tree.root() + "/" + bom + "letters"})
        EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(name))) << name;
    EXPECT_FALSE(bytes.contains("\\u{")) << bytes.toStdString();
}

TEST_F(AwkwardNames, WildcardAndControlCharactersAreRecordedAsTheyStand)
{
    const Names files = {
        "tab\there.txt", "100%.txt",   "100x.txt",  "under_score.txt", "underXscore.txt",
        "star*.txt",     "starX.txt",  "what?.txt", "whatX.txt",       "open[bracket.txt",
        "hash#1.txt",    "hash11.txt", "-rf.txt",   "--help",          "semi;colon 'n' quote",
        "back\\slash",   "new\nline"};
    TreeBuilder tree(disk("wild"));
    for (const auto& f : files)
        tree.file(f);
    record(tree.root());

    // The duplicate check is an exact lookup: none of these characters may make one name stand
    // for another, so every file but the one with a quote is recorded.
    std::set<std::string> expected(files.begin(), files.end());
    expected.erase("semi;colon 'n' quote");
    EXPECT_EQ(recordedNames(), expected);
    EXPECT_TRUE(errorReports().empty());
    for (const auto& r : records())
        EXPECT_EQ(r.Path, tree.root());
}

TEST_F(AwkwardNames, RecordedNamesAreFoundAsTheMatchingRulesSay)
{
    const std::string nfc = "caf\xC3\xA9.txt";  // é as one code point
    const std::string nfd = "cafe\xCC\x81.txt"; // e and a combining acute accent
    TreeBuilder tree(disk("match"));
    for (const std::string& f :
         {std::string("tab\there.txt"), std::string("100%.txt"), std::string("100x.txt"),
          std::string("under_score.txt"), std::string("underXscore.txt"), std::string("star*.txt"),
          std::string("starX.txt"), std::string("what?.txt"), std::string("whatX.txt"),
          std::string("open[bracket.txt"), std::string("hash#1.txt"), std::string("hash11.txt"),
          std::string("-rf.txt"), std::string("--help"), nfc, nfd})
        tree.file(f);
    record(tree.root());
    ASSERT_EQ(records().size(), 16u)
        << "the two forms of café are two names, and both are recorded";

    struct Case
    {
        std::string pattern;
        Names found;
    };
    const std::vector<Case> cases = {
        {"100%.txt", {"100%.txt"}},                 // % is no wildcard
        {"under_score.txt", {"under_score.txt"}},   // nor is _
        {"star*.txt", {"star*.txt", "starX.txt"}},  // * is one
        {"what?.txt", {"what?.txt", "whatX.txt"}},  // and so is ?
        {"open[bracket.txt", {"open[bracket.txt"}}, // an unclosed [ matches itself
        {"hash#1.txt", {"hash11.txt"}},             // # is any digit, not itself
        {"hash[#]1.txt", {"hash#1.txt"}},           // [#] is the character itself
        {"tab?here.txt", {"tab\there.txt"}},
        {"TAB\tHERE.TXT", {"tab\there.txt"}},
        {"-*", {"-rf.txt", "--help"}},
        {nfc, {nfc}}, // no normalisation: each form finds itself
        {nfd, {nfd}},
        {"caf?.txt", {nfc}},
        {"caf??.txt", {nfd}},
        {"CAF\xC3\x89.TXT", {nfc}}, // É folds to é
    };
    for (const auto& c : cases) {
        Names found = namesMatching(c.pattern);
        Names want = c.found;
        std::sort(found.begin(), found.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want) << "pattern " << c.pattern;
    }
}

} // namespace
