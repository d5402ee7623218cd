#pragma once

#include "CatalogueBrowsing.h"
#include "FileRow.h"

#include <QWidget>

#include <optional>
#include <vector>

class CatalogueReader;
class CopiesModel;
class FileTableModel;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTableView;
class QTreeView;
class WindowSeams;

// The Disks window's comparisons of disks: the files held by two or more disks (the same name
// and size), grouped, and, for two disks the user picks, the files of the first that the
// second lacks, to check a backup. Each is read when its button is pressed, on the reader's
// thread, as the catalogue stands then. Enter or a double-click on a file asks the window to
// show it in its folder; the right mouse button, for its menu.
class CopiesPanel : public QWidget
{
    Q_OBJECT
public:
    CopiesPanel(WindowSeams& seams, CatalogueReader& reader, QWidget* parent = nullptr);

    // The disks the two lists offer, as the catalogue stands now; each list keeps its choice
    // while that disk is there.
    void setDisks(const std::vector<DiskOverview>& disks);
    // Reads again what is shown, as the catalogue stands now.
    void refresh();
    bool reading() const { return m_readingCopies || m_readingGaps; }

    CopiesModel& copies() { return *m_copies; }
    FileTableModel& gaps() { return *m_gaps; }

    QSplitter* splitterCopies = nullptr;
    QPushButton* cmdFindCopies = nullptr;
    QTreeView* treeCopies = nullptr;
    QLabel* lblCopiesStatus = nullptr;
    QComboBox* cboGapsOf = nullptr;
    QComboBox* cboGapsIn = nullptr;
    QPushButton* cmdGaps = nullptr;
    QTableView* tblGaps = nullptr;
    QLabel* lblGapsStatus = nullptr;

signals:
    void showFileRequested(const FileRow& file);
    void fileMenuRequested(const FileRow& file, const QPoint& globalPos);

private:
    void setUpControls();
    void setUpWiring();
    void findCopies();
    void findGaps();
    // The disk a list has chosen.
    std::optional<DiskOverview> chosen(const QComboBox* list) const;

    WindowSeams& m_seams;
    CatalogueReader& m_reader;
    CopiesModel* m_copies = nullptr;
    FileTableModel* m_gaps = nullptr;
    std::vector<DiskOverview> m_disks;
    bool m_copiesShown = false;
    bool m_gapsShown = false;
    bool m_readingCopies = false;
    bool m_readingGaps = false;
};
