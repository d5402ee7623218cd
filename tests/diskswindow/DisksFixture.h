#pragma once

// A running program on a small catalogue made through the store, and the Disks window opened
// from its menu: what every test of the window starts from.
//
// The catalogue records every file. Its disks, in the store order of their first records:
// - "Photos" (comment "holidays"), recorded with facts, with one record spelled "PHOTOS" (one
//   disk to the disk list, as names that differ only in letter case are);
// - "Backup" (comment "copy of photos"), two of Photos' files of the same size, one of the same
//   name and another size, a name that is not UTF-8 (recorded as the text \xE9) and one with a
//   tab, and the volume's facts;
// - "Music" (comment "old cd"), written by another program: no sizes, no times, no facts.

#include "TestSupport.h"

#include "CatalogueStore.h"
#include "CopiesModel.h"
#include "CopiesPanel.h"
#include "DiskListModel.h"
#include "FileTableModel.h"
#include "FindPanel.h"
#include "FolderTreeModel.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"
#include "SettingsPanel.h"
#include "frmDisks.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Four moments on four days, each at noon UTC, so that a day typed in any time zone falls
// between them as the cases mean it to.
inline constexpr std::int64_t T1 = 1579089600; // 2020-01-15 12:00 UTC
inline constexpr std::int64_t T2 = 1622548800; // 2021-06-01 12:00 UTC
inline constexpr std::int64_t T3 = 1646136000; // 2022-03-01 12:00 UTC
inline constexpr std::int64_t T4 = 1688212800; // 2023-07-01 12:00 UTC

struct Catalogued
{
    std::string name, disk, comment, path;
    std::optional<std::int64_t> size, modified;
    bool anotherProgram = false; // written without facts or keys, as another program writes
};

// The small catalogue, in store order (rowids 1 to 12).
inline const std::vector<Catalogued> SmallCatalogue{
    {"cover.jpg", "Photos", "holidays", "/media/photos", 1000, T1},
    {"beach.jpg", "Photos", "holidays", "/media/photos/2024", 2000000, T2},
    {"IMG_0001.JPG", "Photos", "holidays", "/media/photos/2024", 3000, T3},
    {"sea.jpg", "Photos", "holidays", "/media/photos/2024/june", 500, T4},
    {"extra.png", "PHOTOS", "holidays", "/media/photos/extra", 5000000, T1},
    {"cover.jpg", "Backup", "copy of photos", "/backup/photos", 1000, T1},
    {"beach.jpg", "Backup", "copy of photos", "/backup/photos", 2000000, T2},
    {"IMG_0001.JPG", "Backup", "copy of photos", "/backup/photos", 9999, T3},
    {"caf\\xE9.txt", "Backup", "copy of photos", "/backup", 42, T4},
    {"tab\there.txt", "Backup", "copy of photos", "/backup", 7, T4},
    {"song.mp3", "Music", "old cd", "/cd", std::nullopt, std::nullopt, true},
    {"IMG_0001.JPG", "Music", "old cd", "/cd", std::nullopt, std::nullopt, true},
};

inline constexpr std::int64_t BackupCapacity = std::int64_t(64) << 30;
inline constexpr std::int64_t BackupFree = std::int64_t(10) << 30;

// A time as the window shows it: local, to the minute.
inline QString shownTime(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A listed file as "disk|path|name".
inline std::string placeOf(const FileRow& row)
{
    return row.disk + "|" + row.path + "|" + row.name;
}

class DisksTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(program.start());
        fill(SmallCatalogue);
    }

    CatalogueStore& store() { return program.main().store(); }

    void fill(const std::vector<Catalogued>& records)
    {
        CatalogueSettings settings = store().settings();
        settings.everyFile = true;
        store().setSettings(settings);
        for (const Catalogued& r : records) {
            if (r.anotherProgram)
                insertAsAnotherProgram(program.catalogue(), {r.name, r.disk, r.comment, r.path});
            else
                store().AddRecord(r.name, r.disk, r.comment, r.path, CatalogueStore::Commit::Now,
                                  FileFacts{r.size, r.modified},
                                  CatalogueStore::Placement::OncePerPlace);
        }
        DiskFacts photos;
        photos.disk = "Photos";
        photos.firstRecorded = photos.lastRecorded = 1690000000;
        store().noteDiskRecorded(photos);
        DiskFacts backup;
        backup.disk = "Backup";
        backup.firstRecorded = 1700000000;
        backup.lastRecorded = 1700003600;
        backup.capacity = BackupCapacity;
        backup.freeBytes = BackupFree;
        store().noteDiskRecorded(backup);
    }

    // The Disks window, opened from the main window's menu, with its first reads done.
    frmDisks& open()
    {
        program.trigger("mnuDisks");
        frmDisks* window = program.main().windows().existingDisks();
        if (!window)
            throw std::runtime_error("the Disks window did not open");
        // The window the user works in is the active one, as the window system makes it.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        settle(*window);
        return *window;
    }

    // Waits for the reads on the reader's thread (and a find waiting for the typing to pause).
    static void settle(frmDisks& window)
    {
        ProgramFixture::settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.reading(); }, 20000));
        ProgramFixture::settle();
    }

    // The texts of one column of a model, under parent.
    static QStringList column(const QAbstractItemModel& model, int column,
                              const QModelIndex& parent = QModelIndex())
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(parent); ++row)
            texts << model.index(row, column, parent).data().toString();
        return texts;
    }
    static QStringList rowTexts(const QAbstractItemModel& model, int row,
                                const QModelIndex& parent = QModelIndex())
    {
        QStringList texts;
        for (int c = 0; c < model.columnCount(parent); ++c)
            texts << model.index(row, c, parent).data().toString();
        return texts;
    }

    // The files a list shows, as "disk|path|name", in its order.
    static std::vector<std::string> places(const FileTableModel& model)
    {
        std::vector<std::string> out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.push_back(placeOf(*model.rowAt(row)));
        return out;
    }

    // Selects a disk of the list by its name as shown, as a click on it does.
    static void selectDisk(frmDisks& window, const QString& shown)
    {
        const QStringList names = column(window.diskList(), DiskListModel::Disk);
        const int row = int(names.indexOf(shown));
        ASSERT_GE(row, 0) << shown.toStdString() << " is not in the list";
        window.tblDisks->setCurrentIndex(window.diskList().index(row, 0));
        settle(window);
    }

    // Selects a folder of the tree by its path.
    static void selectFolder(frmDisks& window, const std::string& path)
    {
        const std::optional<FolderTree::Index> folder = window.folderTree().tree().find(path);
        ASSERT_TRUE(folder) << path << " is not in the tree";
        window.treeFolders->setCurrentIndex(window.folderTree().indexOf(*folder));
        settle(window);
    }

    // The names of the files of the selected folder, in the list's order.
    static QStringList fileNames(frmDisks& window) { return column(window.fileList(), 0); }

    // Opens the right-click menu on a row of a list, as the right mouse button does.
    static void rightClick(QAbstractItemView& view, const QModelIndex& index)
    {
        view.setCurrentIndex(index);
        emit view.customContextMenuRequested(view.visualRect(index).center());
        ProgramFixture::settle();
    }

    // Types into the find box and waits for the find.
    static void find(frmDisks& window, const QString& text)
    {
        FindPanel& panel = window.findPanel();
        panel.txtFind->setText(text);
        settle(window);
    }

    ProgramFixture program;
};

// The catalogue's settings read through a store of its own, as another program reads them.
inline CatalogueSettings settingsInFile(const std::string& catalogue)
{
    return openCatalogue(catalogue, CatalogueStore::Access::ReadOnly)->settings();
}
