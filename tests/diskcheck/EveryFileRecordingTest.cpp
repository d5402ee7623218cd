// The Disk Checker where the catalogue records every file: a known disk recorded again is
// brought in line with the disk, the user hears what changed and is asked before the records of
// gone files go; a disk recorded for the first time, and a catalogue without the setting, show
// the messages they always have. The setting is the catalogue's: another program that turns it
// over while the window program runs decides how the window's next recording goes.
#include "DirListBox.h"
#include "DirectorySource.h"
#include "DiskTestSupport.h"
#include "DriveListBox.h"
#include "FakeDirectorySource.h"
#include "OpenCatalogue.h"
#include "TestSupport.h"
#include "WinSeek.h"
#include "WindowTable.h"
#include "frmSingle.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

namespace {

using Records = std::vector<std::array<std::string, 4>>;
const ShownMessage NewDisk{"This Disk Is Not On Record. Is It A New Disk?", 36, "Velmora"};
const ShownMessage RecordAll{"Record All Records In This Directory On This Disk?", 36, "Velmora"};
const ShownMessage Known{"You are about to update a known disk. Is this alright?", 36, "Velmora"};
const ShownMessage Done{"Done!", 48, "Done"};
const ShownMessage FileRecorded{"File recorded", 0, "Velmora"};
const ShownMessage AlreadyOnDisk{"This file is already on disk", 0, "Velmora"};

ShownMessage counts(const char* text)
{
    return {QString::fromLatin1(text), 0, "Velmora"};
}
const ShownMessage OneGoneQuestion{
    "1 file recorded on this disk is no longer there. Remove its record from the catalogue?", 36,
    "Velmora"};

// The catalogue's setting, changed through a store of its own on the same file, as velmora-cli
// or a second copy of the program changes it.
void setEveryFile(const std::string& catalogue, bool on)
{
    const std::unique_ptr<CatalogueStore> other = openCatalogue(catalogue);
    CatalogueSettings settings = other->settings();
    settings.everyFile = on;
    other->setSettings(settings);
}

// The program on the live file system, with temporary trees as its removable drives.
class EveryFileRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        live->setDrives({{FsPath::fromText("/"), {}},
                         {FsPath::fromRaw(card.root()), "CARD"},
                         {FsPath::fromRaw(second.root()), "SECOND"}});
        program.directories = live;
        ASSERT_TRUE(program.start());
    }

    WinSeek& checker() { return *program.main().windows().existingDiskChecker(); }

    // Check Disk on drive (1: card, 2: second), the two boxes, Search; returns the messages.
    std::vector<ShownMessage> record(int drive, const QString& disk, std::vector<int> answers = {})
    {
        program.trigger("mnuCheckDisk");
        checker().drvList->choose(drive);
        checker().Text1->setText(disk);
        checker().Text2->setText(QStringLiteral("photos"));
        program.messages->shown.clear();
        program.messages->answers.assign(answers.begin(), answers.end());
        QTest::mouseClick(checker().cmdSearch, Qt::LeftButton);
        ProgramFixture::settle();
        return program.messages->shown;
    }
    ShownMessage everything(int drive)
    {
        return {"You are about to record everything in drive " +
                    checker().drvList->itemText(drive) + "... Is this alright?",
                36, "Velmora"};
    }
    std::vector<ShownMessage> firstRecording(int drive)
    {
        return {NewDisk, RecordAll, everything(drive), Done};
    }

    // A record of disk "Card" with the comment "photos", in directory rel of the card's tree.
    std::array<std::string, 4> onCard(const std::string& name, const std::string& rel = {}) const
    {
        return {name, "Card", "photos", card.at(rel)};
    }

    static void write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    TempTree card, second;
    std::shared_ptr<FakeDirectorySource> live =
        std::make_shared<FakeDirectorySource>(systemDirectorySource());
    ProgramFixture program;
};

struct UpdateCase
{
    const char* what;
    bool everyFile;
    bool changeTheTree;       // add, change, move and remove a file between the two recordings
    std::vector<int> answers; // to the second recording's messages, in turn
    // The second recording's messages, and then the catalogue, as names in folders of the card.
    std::vector<ShownMessage> messages;
    std::vector<std::pair<std::string, std::string>> records;
};

void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.what;
}

const UpdateCase UpdateCases[] = {
    {"EveryFileGoneAnsweredNoKeepsTheGoneRecord",
     true,
     true,
     {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::No},
     {Known, counts("1 new, 1 changed, 1 moved, 1 gone"), OneGoneQuestion, Done},
     // The moved file keeps its record, which takes the new folder.
     {{"move.txt", "New"},
      {"change.txt", ""},
      {"gone.txt", ""},
      {"keep.txt", ""},
      {"added.txt", ""}}},
    {"EveryFileGoneAnsweredYesRemovesTheGoneRecord",
     true,
     true,
     {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::Yes},
     {Known, counts("1 new, 1 changed, 1 moved, 1 gone"), OneGoneQuestion, Done},
     {{"move.txt", "New"}, {"change.txt", ""}, {"keep.txt", ""}, {"added.txt", ""}}},
    {"EveryFileNothingChangedTellsTheCountsAndAsksNothing",
     true,
     false,
     {MessageAnswer::Yes},
     {Known, counts("0 new, 0 changed, 0 moved, 0 gone"), Done},
     {{"move.txt", "Old"}, {"change.txt", ""}, {"gone.txt", ""}, {"keep.txt", ""}}},
    // Only names not yet catalogued are added; nothing is counted, nothing is asked.
    {"OffTheOldMessagesOnly",
     false,
     true,
     {MessageAnswer::Yes},
     {Known, Done},
     {{"move.txt", "Old"},
      {"change.txt", ""},
      {"gone.txt", ""},
      {"keep.txt", ""},
      {"added.txt", ""}}},
};

class DiskUpdateWindowTest : public EveryFileRecordingTest,
                             public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(DiskUpdateWindowTest, AKnownDiskRecordedAgainTellsWhatChangedAndAsksBeforeRemoving)
{
    const UpdateCase& c = GetParam();
    setEveryFile(program.catalogue(), c.everyFile);
    for (const char* f : {"keep.txt", "change.txt", "gone.txt", "Old/move.txt"})
        card.file(f);
    // Recorded for the first time: no counts, whatever the setting.
    EXPECT_EQ(record(1, "Card"), firstRecording(1));
    EXPECT_EQ(program.recordsInFile(), (Records{onCard("move.txt", "Old"), onCard("change.txt"),
                                                onCard("gone.txt"), onCard("keep.txt")}));

    if (c.changeTheTree) {
        card.file("added.txt");
        write(card.at("change.txt"), "a longer text");
        card.dir("New");
        ASSERT_EQ(std::rename(card.at("Old/move.txt").c_str(), card.at("New/move.txt").c_str()), 0);
        ASSERT_EQ(std::remove(card.at("gone.txt").c_str()), 0);
    }
    EXPECT_EQ(record(1, "Card", c.answers), c.messages);
    Records expected;
    for (const auto& [name, rel] : c.records)
        expected.push_back(onCard(name, rel));
    EXPECT_EQ(program.recordsInFile(), expected);
    EXPECT_TRUE(program.main().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskUpdateWindowTest, ::testing::ValuesIn(UpdateCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The window program runs on while another program turns the setting on and off again: each
// recording and each single add goes by the setting as the catalogue holds it at that moment.
TEST_F(EveryFileRecordingTest, TheWindowRecordsByTheSettingAnotherProgramLeftInTheCatalogue)
{
    card.file("IMG_0001.JPG");
    second.file("IMG_0001.JPG");
    second.file("Bob's.JPG");
    EXPECT_EQ(record(1, "Card"), firstRecording(1));
    ASSERT_EQ(program.recordsInFile(), (Records{onCard("IMG_0001.JPG")}));

    setEveryFile(program.catalogue(), true);
    // Recorded by place: the name catalogued on another disk, and a name with a single quote.
    EXPECT_EQ(record(2, "Second"), firstRecording(2));
    EXPECT_EQ(program.recordsInFile(),
              (Records{onCard("IMG_0001.JPG"),
                       {"Bob's.JPG", "Second", "photos", second.root()},
                       {"IMG_0001.JPG", "Second", "photos", second.root()}}));
    EXPECT_FALSE(fileExists(program.file(QStringLiteral("velmora-log.log")).toStdString()));

    program.trigger("mnuSingle");
    frmSingle& single = *program.main().windows().existingSingle();
    const auto add = [&](const char* disk) {
        single.Text1->setText(QStringLiteral("IMG_0001.JPG"));
        single.Text2->setText(QString::fromLatin1(disk));
        single.Text3->setText(QStringLiteral("by hand"));
        single.Text4->setText(QStringLiteral("/DCIM"));
        program.messages->shown.clear();
        single.Command1->click();
        ProgramFixture::settle();
        return program.messages->shown;
    };
    EXPECT_EQ(add("Third"), std::vector<ShownMessage>{FileRecorded});
    EXPECT_EQ(program.recordsInFile().size(), 4u);

    setEveryFile(program.catalogue(), false);
    program.trigger("mnuSingle");
    EXPECT_EQ(add("Fourth"), std::vector<ShownMessage>{AlreadyOnDisk});
    EXPECT_EQ(program.recordsInFile().size(), 4u);
    // The old rule for the walk too: a name catalogued anywhere is not recorded again.
    card.file("Other/IMG_0001.JPG");
    EXPECT_EQ(record(1, "Card"), (std::vector<ShownMessage>{Known, Done}));
    EXPECT_EQ(program.recordsInFile().size(), 4u);
}

} // namespace
