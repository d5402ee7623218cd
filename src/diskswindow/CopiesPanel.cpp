/*
 * Runs two searches over the catalogue and shows their results: files held by several disks, in a
 * tree, and files of disk A that disk B lacks, in a table. A button starts a read on the
 * CatalogueReader and returns at once; the result comes back later on the window's thread, where
 * it fills the model and the status line. For each search one flag tells that a read is under way
 * and another that a result has been shown, and refresh() uses both to decide what to read again.
 * The panel acts on no file itself: it passes the chosen one on by signal.
 */
#include "CopiesPanel.h"

#include "BrowseText.h"
#include "CatalogueReader.h"
#include "CommandGuard.h"
#include "CopiesModel.h"
#include "FileTableModel.h"
#include "ListViews.h"
#include "WindowSeams.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

// The order matters: setUpControls() attaches the views to the models, and setUpWiring() connects
// the controls, so both need their objects to exist already.
CopiesPanel::CopiesPanel(WindowSeams& seams, CatalogueReader& reader, QWidget* parent)
    : QWidget(parent), m_seams(seams), m_reader(reader)
{
    setObjectName(QStringLiteral("pageCopies"));
    m_copies = new CopiesModel(this);
    m_gaps = new FileTableModel({FileTableModel::Field::Path, FileTableModel::Field::Name,
                                 FileTableModel::Field::Size, FileTableModel::Field::Modified},
                                this);
    setUpControls();
    setUpWiring();
}

void CopiesPanel::setUpControls()
{
    // The widgets here are made without a parent; the layouts and the splitter they are put into
    // give them one, which then owns them.
    cmdFindCopies = new QPushButton(QStringLiteral("Find co&pies"));
    cmdFindCopies->setObjectName(QStringLiteral("cmdFindCopies"));
    // Given separately because the button's text carries the & of its keyboard shortcut.
    cmdFindCopies->setAccessibleName(QStringLiteral("Find copies"));
    // In a dialog, an auto-default button could be pressed by Enter typed in another control, and
    // would start a read of the whole catalogue.
    cmdFindCopies->setAutoDefault(false);
    lblCopiesStatus = ListViews::statusLine("lblCopiesStatus",
                                            QStringLiteral("What the search for copies found"));
    lblCopiesStatus->setText(
        QStringLiteral("Files of the same name and size on two or more disks."));
    treeCopies = new QTreeView;
    ListViews::setUpTree(*treeCopies, m_copies, "treeCopies",
                         QStringLiteral("Files on two or more disks"));

    auto* copiesBox = new QGroupBox(QStringLiteral("Files on two or more disks"));
    copiesBox->setObjectName(QStringLiteral("frameCopies"));
    auto* copiesHead = new QHBoxLayout;
    copiesHead->addWidget(cmdFindCopies);
    copiesHead->addWidget(lblCopiesStatus, 1);
    auto* copiesLayout = new QVBoxLayout(copiesBox);
    copiesLayout->addLayout(copiesHead);
    copiesLayout->addWidget(treeCopies, 1);

    cboGapsOf = new QComboBox;
    cboGapsOf->setObjectName(QStringLiteral("cboGapsOf"));
    cboGapsOf->setAccessibleName(QStringLiteral("Disk A, whose files are looked for"));
    cboGapsIn = new QComboBox;
    cboGapsIn->setObjectName(QStringLiteral("cboGapsIn"));
    cboGapsIn->setAccessibleName(QStringLiteral("Disk B, the backup"));
    for (QComboBox* list : {cboGapsOf, cboGapsIn}) {
        list->setEditable(false);
        // The width follows the 12 characters set below instead of the longest disk name, so a
        // long name cannot force the window wide.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
    }
    cmdGaps = new QPushButton(QStringLiteral("Sho&w what B lacks"));
    cmdGaps->setObjectName(QStringLiteral("cmdGaps"));
    cmdGaps->setAccessibleName(QStringLiteral("Show what B lacks"));
    cmdGaps->setAutoDefault(false);
    tblGaps = new QTableView;
    ListViews::setUpTable(*tblGaps, m_gaps, "tblGaps", QStringLiteral("Files of A that B lacks"));
    lblGapsStatus =
        ListViews::statusLine("lblGapsStatus", QStringLiteral("What disk B lacks of disk A"));

    auto* gapsBox = new QGroupBox(QStringLiteral("What a backup lacks"));
    gapsBox->setObjectName(QStringLiteral("frameGaps"));
    auto* gapsHead = new QHBoxLayout;
    gapsHead->addWidget(ListViews::caption(QStringLiteral("Disk &A:"), cboGapsOf, "lblGapsOf"));
    gapsHead->addWidget(cboGapsOf, 1);
    gapsHead->addWidget(
        ListViews::caption(QStringLiteral("Disk &B, the backup:"), cboGapsIn, "lblGapsIn"));
    gapsHead->addWidget(cboGapsIn, 1);
    gapsHead->addWidget(cmdGaps);
    auto* gapsLayout = new QVBoxLayout(gapsBox);
    gapsLayout->addLayout(gapsHead);
    gapsLayout->addWidget(tblGaps, 1);
    gapsLayout->addWidget(lblGapsStatus);

    splitterCopies = new QSplitter(Qt::Vertical, this);
    splitterCopies->setObjectName(QStringLiteral("splitterCopies"));
    // Neither half can be dragged shut, so both searches stay in sight.
    splitterCopies->setChildrenCollapsible(false);
    splitterCopies->addWidget(copiesBox);
    splitterCopies->addWidget(gapsBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitterCopies);

    // Focus given to the page goes to its first button.
    setFocusProxy(cmdFindCopies);
    // The tab order is set last, when the controls have been placed under this panel:
    // setTabOrder() needs both of its widgets in the same window.
    setTabOrder(cmdFindCopies, treeCopies);
    setTabOrder(treeCopies, cboGapsOf);
    setTabOrder(cboGapsOf, cboGapsIn);
    setTabOrder(cboGapsIn, cmdGaps);
    setTabOrder(cmdGaps, tblGaps);
}

void CopiesPanel::setUpWiring()
{
    connect(cmdFindCopies, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { findCopies(); }); });
    connect(cmdGaps, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { findGaps(); }); });

    // The two suppliers give the same type, so that one piece of wiring serves both views. For a
    // group's row in the tree this one gives nothing, and activating or right-clicking such a row
    // therefore sends no signal.
    const auto copyAt = [this](const QModelIndex& index) { return m_copies->fileAt(index); };
    const auto gapAt = [this](const QModelIndex& index) -> std::optional<FileRow> {
        if (const FileRow* row = m_gaps->rowAt(index.row()))
            return *row;
        return std::nullopt;
    };
    // fileAt is captured by value in the slots, since the local suppliers are gone once this
    // method returns.
    const auto wire = [this](QAbstractItemView* view, auto fileAt) {
        connect(view, &QAbstractItemView::activated, this, [this, fileAt](const QModelIndex& i) {
            if (const std::optional<FileRow> file = fileAt(i))
                emit showFileRequested(*file);
        });
        connect(view, &QAbstractItemView::customContextMenuRequested, this,
                [this, view, fileAt](const QPoint& pos) {
                    const QModelIndex index = ListViews::menuIndex(*view, pos);
                    // For a scrolling view Qt gives pos in the coordinates of the viewport, so the
                    // viewport, not the view, maps it to the screen.
                    if (const std::optional<FileRow> file = fileAt(index))
                        emit fileMenuRequested(*file, view->viewport()->mapToGlobal(pos));
                });
    };
    wire(treeCopies, copyAt);
    wire(tblGaps, gapAt);
}

// Refills both lists and keeps each one's choice by the disk's name, since positions may have
// shifted. A choice whose disk is gone falls back to the starting one: the first disk for A, the
// second for B, or the first for both when there is just one.
void CopiesPanel::setDisks(const std::vector<DiskOverview>& disks)
{
    std::optional<std::string> was[2];
    QComboBox* const lists[2] = {cboGapsOf, cboGapsIn};
    // The old choices are read before m_disks is replaced: the lists hold positions in it, and
    // chosen() would look them up in the wrong vector afterwards.
    for (int l = 0; l < 2; ++l)
        if (const std::optional<DiskOverview> disk = chosen(lists[l]))
            was[l] = disk->disk;
    m_disks = disks;
    for (int l = 0; l < 2; ++l) {
        QComboBox* list = lists[l];
        // Clearing and refilling would otherwise announce passing selections that the user did not
        // make.
        list->blockSignals(true);
        list->clear();
        int again = -1;
        for (std::size_t i = 0; i < disks.size(); ++i) {
            // The item carries its position in m_disks, which chosen() uses; the text is just for
            // show and may differ from the recorded name.
            list->addItem(BrowseText::shown(disks[i].disk), int(i));
            if (was[l] && disks[i].disk == *was[l])
                again = int(i);
        }
        // At first the backup list offers the second disk, so that the two differ.
        const int first = l == 1 && disks.size() > 1 ? 1 : 0;
        list->setCurrentIndex(again >= 0 ? again : (disks.empty() ? -1 : first));
        list->blockSignals(false);
    }
}

std::optional<DiskOverview> CopiesPanel::chosen(const QComboBox* list) const
{
    // An empty list has no current data, and an invalid value would convert to 0, which is the
    // first disk.
    const int at = list->currentData().isValid() ? list->currentData().toInt() : -1;
    if (at < 0 || std::size_t(at) >= m_disks.size())
        return std::nullopt;
    return m_disks[std::size_t(at)];
}

// Repeats the searches whose results are on show, so that they follow the catalogue. One not yet
// run is left to the user, and one under way is not started again, since a new read would make the
// reader drop the earlier one.
void CopiesPanel::refresh()
{
    if (m_copiesShown && !m_readingCopies)
        findCopies();
    if (m_gapsShown && !m_readingGaps)
        findGaps();
}

void CopiesPanel::findCopies()
{
    // Set before the read is asked for and cleared in whichever callback comes. After a second
    // click the first read's callbacks do not run, and those of the second clear it.
    m_readingCopies = true;
    lblCopiesStatus->setText(QStringLiteral("Looking through the whole catalogue…"));
    m_reader.copies(
        [this](CopyList copies) {
            m_readingCopies = false;
            m_copiesShown = true;
            // Both counts are taken before the list is moved into the model.
            const auto records = std::int64_t(copies.fileCount());
            const auto files = std::int64_t(copies.groups().size());
            m_copies->setCopies(std::move(copies));
            // Three files with seven records between them read "3 files are on two or more disks,
            // in 7 copies."
            lblCopiesStatus->setText(
                files == 0 ? QStringLiteral("No file is on two or more disks.")
                           : QStringLiteral("%1 on two or more disks, in %2.")
                                 .arg(BrowseText::counted(files, QStringLiteral("file is"),
                                                          QStringLiteral("files are")),
                                      BrowseText::counted(records, QStringLiteral("copy"),
                                                          QStringLiteral("copies"))));
        },
        [this](std::exception_ptr failure) {
            m_readingCopies = false;
            lblCopiesStatus->clear();
            // Rethrown inside runGuarded() so that a failed read takes the same way as an
            // exception from the command itself. The model keeps the rows it had.
            runGuarded(m_seams, [&] { std::rethrow_exception(failure); });
        });
}

void CopiesPanel::findGaps()
{
    const std::optional<DiskOverview> a = chosen(cboGapsOf);
    const std::optional<DiskOverview> b = chosen(cboGapsIn);
    if (!a || !b) {
        lblGapsStatus->setText(QStringLiteral("Pick two disks: A, and B, its backup."));
        return;
    }
    // Both fields must agree for the two choices to count as one disk. Compared with itself, a
    // disk would have nothing to show.
    if (a->spellings == b->spellings && a->disk == b->disk) {
        lblGapsStatus->setText(QStringLiteral("Pick two different disks."));
        return;
    }
    m_readingGaps = true;
    lblGapsStatus->setText(QStringLiteral("Comparing…"));
    // The names are taken now and kept with the read, because the user may pick other disks before
    // the answer comes.
    const QString nameA = BrowseText::shown(a->disk);
    const QString nameB = BrowseText::shown(b->disk);
    m_reader.missing(
        *a, *b,
        [this, nameA, nameB](std::vector<Place> places) {
            m_readingGaps = false;
            m_gapsShown = true;
            std::vector<FileRow> rows;
            rows.reserve(places.size());
            std::int64_t bytes = 0, sized = 0;
            for (Place& place : places) {
                // Files of unknown size are left out of the sum but still counted as files. With
                // sizes of 1024, 2048 and one unknown, total() gets 3072 bytes, 2 and 3, and says
                // "≥ 3.0 KB".
                if (place.facts.size) {
                    bytes += *place.facts.size;
                    ++sized;
                }
                rows.push_back({place.id,
                                std::move(place.disk),
                                std::move(place.path),
                                std::move(place.name),
                                {},
                                place.facts});
            }
            // Counted before the rows are moved into the model.
            const std::int64_t files = std::int64_t(rows.size());
            m_gaps->setRows(std::move(rows));
            // The names go in through one arg() call, which replaces the markers in a single pass,
            // so a disk name that contains %1 or %2 stays as it is.
            lblGapsStatus->setText(files == 0
                                       ? QStringLiteral("%1 lacks no file of %2.").arg(nameB, nameA)
                                       : QStringLiteral("%1 lacks %2 of %3 (%4).")
                                             .arg(nameB,
                                                  BrowseText::counted(files, QStringLiteral("file"),
                                                                      QStringLiteral("files")),
                                                  nameA, BrowseText::total(bytes, sized, files)));
        },
        [this](std::exception_ptr failure) {
            m_readingGaps = false;
            lblGapsStatus->clear();
            runGuarded(m_seams, [&] { std::rethrow_exception(failure); });
        });
}
