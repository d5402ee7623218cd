#pragma once

#include "CatalogueBrowsing.h"
#include "FileRow.h"
#include "FindQuery.h"

#include <QWidget>

#include <cstddef>
#include <optional>

class CatalogueReader;
class FileTableModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class WindowSeams;

// The Disks window's find as you type: a name, a part of a name or a pattern, over the whole
// catalogue or the selected disk, against the name alone or the name with its path, within
// size and date bounds. The find runs once the typing pauses (or at Enter), on the reader's
// thread, so a key press never waits for the catalogue; at most a page of files is listed,
// and Show more lists another. Enter or a double-click on a file asks the window to show it in
// its folder; the right mouse button, for its menu.
class FindPanel : public QWidget
{
    Q_OBJECT
public:
    // How long the typing must pause before the find runs: a fast typist's key presses come
    // closer together, so a word typed runs one find, not one a letter.
    static constexpr int PauseMs = 100;
    // Files listed at first, and more at each Show more.
    static constexpr std::size_t Page = 1000;

    FindPanel(WindowSeams& seams, CatalogueReader& reader, QWidget* parent = nullptr);

    // The disk selected in the window's list, none when none is: the find's scope when it is
    // on the selected disk only.
    void setSelectedDisk(const std::optional<DiskOverview>& disk);
    // Runs the shown find again, as the catalogue stands now.
    void refresh();
    // Runs the find at once, without waiting for the typing to pause.
    void findNow();
    // Whether a find is waiting for the typing to pause or running.
    bool reading() const;
    FileTableModel& results() { return *m_results; }

    QLabel* lblFind = nullptr;
    QLineEdit* txtFind = nullptr;
    QCheckBox* chkFindOnDisk = nullptr;
    QRadioButton* optFindName = nullptr;
    QRadioButton* optFindPath = nullptr;
    QLineEdit* txtLargerThan = nullptr;
    QLineEdit* txtSmallerThan = nullptr;
    QLineEdit* txtNewerThan = nullptr;
    QLineEdit* txtOlderThan = nullptr;
    QLabel* lblFound = nullptr;
    QTableView* tblFound = nullptr;
    QLabel* lblFindStatus = nullptr;
    QPushButton* cmdFindMore = nullptr;

signals:
    void showFileRequested(const FileRow& file);
    void fileMenuRequested(const FileRow& file, const QPoint& globalPos);

private:
    void setUpControls();
    void setUpWiring();
    QLineEdit* boundBox(const char* objectName, const QString& accessibleName,
                        const QString& placeholder);

    // The query as the boxes stand; none, with the reason in *problem, when a bound is not
    // one the find takes.
    std::optional<FindQuery> query(QString* problem) const;
    // The boxes changed: the find runs once the typing pauses, from its first page.
    void changed();
    void startFind();
    void takeOutcome(const FindOutcome& outcome, std::size_t limit, bool nothingAsked);
    void showFile(const QModelIndex& index);

    WindowSeams& m_seams;
    CatalogueReader& m_reader;
    FileTableModel* m_results = nullptr;
    QTimer* m_pause = nullptr;
    std::optional<DiskOverview> m_disk;
    std::size_t m_limit = Page;
    bool m_running = false;
};
