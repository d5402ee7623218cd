#pragma once

#include "CatalogueBrowsing.h"
#include "CatalogueStore.h"
#include "FileRow.h"
#include "FolderTree.h"
#include "VelmoraWindow.h"

#include <optional>
#include <string>
#include <vector>

class CatalogueReader;
class CopiesPanel;
class DiskListModel;
class FileTableModel;
class FindPanel;
class FolderTreeModel;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QTreeView;
class RecordCommands;
class SettingsPanel;
class WindowSeams;

// The Disks window: what each disk holds. The list of disks (with their totals and volume
// facts) beside the folder tree of the selected disk (each folder with du's totals) and the
// files of the selected folder; a find as you type over the catalogue or the selected disk;
// the files held by several disks and what one disk lacks of another; and the catalogue's two
// recording settings. A file's right-click menu copies its path or runs the main window's Edit
// and Delete on that very record (RecordCommands).
//
// Modeless and resizable; its size, place, splitters and columns are kept in the user's
// settings between runs. Every part is read through the store as the catalogue stands at the
// user's action (selecting a disk or folder, typing, a button, F5, coming back to the window),
// so another program's writes are seen at the next one. The long reads (the find, the
// comparisons) run on a reader of their own (CatalogueReader); the window's own reads and every
// write go through the program's store.
class frmDisks : public VelmoraWindow
{
    Q_OBJECT
public:
    // The window's topic in the help file, which F1 opens.
    static constexpr unsigned long HelpTopic = 160;

    frmDisks(WindowSeams& seams, RecordCommands& records, QWidget* parent = nullptr);
    ~frmDisks() override;

    // Reads every part shown again, as the catalogue stands now, keeping the selection.
    void refresh();
    // The same, with the list of disks read on the reader's thread, so that coming back to the
    // window never waits for a large catalogue's disks: the folders are read again when the
    // selected disk's totals changed, the files of the selected folder always.
    void refreshSoon();
    // Shows a file in its folder: selects its disk, its folder and the file itself in the list
    // of files, and hands the keyboard to that list.
    void showFile(const FileRow& file);
    // Whether a read on the reader's thread (or a find waiting for the typing to pause) has
    // not given its result yet.
    bool reading() const;

    DiskListModel& diskList() { return *m_disks; }
    FolderTreeModel& folderTree() { return *m_folders; }
    FileTableModel& fileList() { return *m_files; }
    FindPanel& findPanel() { return *m_find; }
    CopiesPanel& copiesPanel() { return *m_copies; }
    SettingsPanel& settingsPanel() { return *m_settings; }

    QSplitter* splitterMain = nullptr;
    QSplitter* splitterLeft = nullptr;
    QLabel* lblDisks = nullptr;
    QTableView* tblDisks = nullptr;
    QLabel* lblFolders = nullptr;
    QCheckBox* chkLargestFirst = nullptr;
    QTreeView* treeFolders = nullptr;
    QTabWidget* tabParts = nullptr;
    QWidget* pageFiles = nullptr;
    QTableView* tblFiles = nullptr;
    QLabel* lblFilesStatus = nullptr;
    QMenu* mnuDisksFile = nullptr; // a file's right-click menu
    QAction* mnuCopyPath = nullptr;
    QAction* mnuEditFile = nullptr;
    QAction* mnuDeleteFile = nullptr;
    QAction* mnuRefresh = nullptr;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpControls();
    QWidget* setUpLeft();
    QWidget* setUpFilesPage();
    void setUpMenu();
    void setUpWiring();
    void setUpFocusOrder();
    void restoreLayout();
    void saveLayout() const;

    const DiskOverview* selectedDisk() const;
    FolderTree::Index selectedFolder() const;
    void selectDisk(const std::string& disk);
    void selectFolder(FolderTree::Index folder);
    // Each read compares what it read with what is shown and changes the view only where the
    // catalogue changed, so that a refresh keeps what the user opened and selected.
    void loadDisks();
    // Notes how the catalogue stands, as a reading of every part begins.
    void noteReading();
    // Whether nobody has written since every part was last read.
    bool unchangedSinceReading();
    void takeDisks(std::vector<DiskOverview> disks);
    void loadFolders();
    void loadFiles();
    void showFilesStatus();

    void openFileMenu(const FileRow& file, const QPoint& globalPos);
    void mnuCopyPath_Click();
    void mnuEditFile_Click();
    void mnuDeleteFile_Click();
    // Runs one of the window's commands under the program's rule for errors.
    void guarded(const std::function<void()>& command);

    WindowSeams& m_seams;
    RecordCommands& m_records;
    CatalogueReader* m_reader = nullptr;
    DiskListModel* m_disks = nullptr;
    FolderTreeModel* m_folders = nullptr;
    FileTableModel* m_files = nullptr;
    FindPanel* m_find = nullptr;
    CopiesPanel* m_copies = nullptr;
    SettingsPanel* m_settings = nullptr;

    // What the folder tree and the list of files were read from.
    std::vector<std::string> m_treeSpellings;
    std::vector<FolderSummary> m_treeSummaries;
    std::vector<std::string> m_filesSpellings;
    std::string m_filesPath;
    std::optional<FileRow> m_menuFile; // the file the right-click menu is open on
    // How the catalogue stood at the last reading of every part; none: not known.
    std::optional<CatalogueStore::ChangeStamp> m_readStamp;
    bool m_loaded = false;
    bool m_loading = false; // a selection changed by a read, not by the user
};
