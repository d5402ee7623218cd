/*
 * Builds the Disks window and keeps its views in step with the catalogue. Data runs one way: the
 * list of disks decides which folder tree is read, the tree's current folder decides which files
 * are read, and the status line is worked out last from both. A selection made by the user starts
 * the chain through signals; one made by the code is done with m_loading set, which silences those
 * signals, and the code then calls the next load itself. A change stamp taken before each full
 * reading lets a later activation of the window skip reading when nothing was written.
 */
#include "frmDisks.h"

#include "BrowseText.h"
#include "CatalogueReader.h"
#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "CopiesPanel.h"
#include "DiskListModel.h"
#include "FileTableModel.h"
#include "FindPanel.h"
#include "FolderTreeModel.h"
#include "ListViews.h"
#include "ListingOrder.h"
#include "MessageService.h"
#include "RecordCommands.h"
#include "ScreenInfo.h"
#include "SettingsPanel.h"
#include "WindowSeams.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

// Where the window's size, place, splitters and columns are kept: the user's settings of the
// program (on Linux ~/.config/Velmora/Velmora.conf), in a group of the window's own.
const QString SettingsOrganisation = QStringLiteral("Velmora");
const QString SettingsApplication = QStringLiteral("Velmora");
const QString SettingsGroup = QStringLiteral("DisksWindow");

// The first size, for a screen that has room for it (logical pixels).
constexpr int FirstWidth = 1040;
constexpr int FirstHeight = 660;

// The names to ask the store for when reading a disk. With no spellings listed the disk's own name
// stands in, so a selected disk gives at least one name to read by.
std::vector<std::string> spellingsOf(const DiskOverview& disk)
{
    return disk.spellings.empty() ? std::vector<std::string>{disk.disk} : disk.spellings;
}

// Widths go to the columns by their logical number, from 0 up, so a column the user has moved
// elsewhere would still get its own width. Columns beyond the end of the list keep the width they
// have.
void setWidths(QHeaderView* header, std::initializer_list<int> widths)
{
    int section = 0;
    for (const int width : widths)
        header->resizeSection(section++, width);
}

} // namespace

frmDisks::frmDisks(WindowSeams& seams, RecordCommands& records, QWidget* parent)
    : VelmoraWindow(parent), m_seams(seams), m_records(records)
{
    setObjectName(QStringLiteral("frmDisks"));
    setWindowTitle(QStringLiteral("Disks"));
    // Unlike the other windows, this one is sized by the user: it has a border to drag and the
    // buttons to make it larger.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(560, 360);
    // Made before setUpControls, which hands the reader by reference to the find and copies
    // panels.
    m_reader = new CatalogueReader(m_seams.store().location(), this);
    m_disks = new DiskListModel(this);
    m_folders = new FolderTreeModel(this);
    m_files = new FileTableModel({FileTableModel::Field::Name, FileTableModel::Field::Size,
                                  FileTableModel::Field::Modified, FileTableModel::Field::Comment},
                                 this);
    // The order of these calls matters. The controls take the models made above, the wiring needs
    // the views' selection models, which exist once the views have their models, and the layout
    // comes last because it may tick chkLargestFirst, whose toggled signal must already be
    // connected for the tree to take that order.
    setUpControls();
    setUpMenu();
    setUpWiring();
    setUpFocusOrder();
    restoreLayout();
}

frmDisks::~frmDisks() = default;

// ---- Set-up ----

void frmDisks::setUpControls()
{
    tabParts = new QTabWidget;
    tabParts->setObjectName(QStringLiteral("tabParts"));
    tabParts->setAccessibleName(QStringLiteral("Parts of the Disks window"));
    tabParts->addTab(setUpFilesPage(), QStringLiteral("&Files"));
    m_find = new FindPanel(m_seams, *m_reader);
    tabParts->addTab(m_find, QStringLiteral("F&ind"));
    m_copies = new CopiesPanel(m_seams, *m_reader);
    tabParts->addTab(m_copies, QStringLiteral("&Copies and gaps"));
    m_settings = new SettingsPanel(m_seams);
    tabParts->addTab(m_settings, QStringLiteral("&Settings"));

    splitterMain = new QSplitter(Qt::Horizontal, this);
    splitterMain->setObjectName(QStringLiteral("splitterMain"));
    // No part can be dragged down to nothing, so neither side can vanish from view; the same is
    // set on the left splitter.
    splitterMain->setChildrenCollapsible(false);
    splitterMain->addWidget(setUpLeft());
    splitterMain->addWidget(tabParts);
    // Extra width is shared 2 to 3, the same proportion as the first sizes in restoreLayout.
    splitterMain->setStretchFactor(0, 2);
    splitterMain->setStretchFactor(1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitterMain);
}

// Returns the left side without a parent; splitterMain takes ownership when setUpControls adds it.
QWidget* frmDisks::setUpLeft()
{
    tblDisks = new QTableView;
    ListViews::setUpTable(*tblDisks, m_disks, "tblDisks", QStringLiteral("Disks"));
    lblDisks = ListViews::caption(QStringLiteral("&Disks:"), tblDisks, "lblDisks");
    auto* disksPart = new QWidget;
    auto* disksLayout = new QVBoxLayout(disksPart);
    disksLayout->setContentsMargins(0, 0, 0, 0);
    disksLayout->addWidget(lblDisks);
    disksLayout->addWidget(tblDisks);

    treeFolders = new QTreeView;
    ListViews::setUpTree(*treeFolders, m_folders, "treeFolders",
                         QStringLiteral("Folders of the selected disk"));
    lblFolders = ListViews::caption(QStringLiteral("F&olders:"), treeFolders, "lblFolders");
    chkLargestFirst = new QCheckBox(QStringLiteral("&Largest first"));
    chkLargestFirst->setObjectName(QStringLiteral("chkLargestFirst"));
    chkLargestFirst->setAccessibleName(QStringLiteral("Largest folders first"));
    auto* foldersHead = new QHBoxLayout;
    foldersHead->addWidget(lblFolders);
    foldersHead->addStretch();
    foldersHead->addWidget(chkLargestFirst);
    auto* foldersPart = new QWidget;
    auto* foldersLayout = new QVBoxLayout(foldersPart);
    foldersLayout->setContentsMargins(0, 0, 0, 0);
    foldersLayout->addLayout(foldersHead);
    foldersLayout->addWidget(treeFolders);

    splitterLeft = new QSplitter(Qt::Vertical);
    splitterLeft->setObjectName(QStringLiteral("splitterLeft"));
    splitterLeft->setChildrenCollapsible(false);
    splitterLeft->addWidget(disksPart);
    splitterLeft->addWidget(foldersPart);
    return splitterLeft;
}

QWidget* frmDisks::setUpFilesPage()
{
    pageFiles = new QWidget;
    pageFiles->setObjectName(QStringLiteral("pageFiles"));
    tblFiles = new QTableView;
    ListViews::setUpTable(*tblFiles, m_files, "tblFiles",
                          QStringLiteral("Files of the selected folder"));
    lblFilesStatus =
        ListViews::statusLine("lblFilesStatus", QStringLiteral("What the selected folder holds"));
    auto* layout = new QVBoxLayout(pageFiles);
    layout->addWidget(tblFiles, 1);
    layout->addWidget(lblFilesStatus);
    // When the tab is chosen, the tabParts handler calls setFocus on the page; the proxy passes
    // that on to the list of files.
    pageFiles->setFocusProxy(tblFiles);
    return pageFiles;
}

// One menu serves the list of files, the find and the comparisons. Its commands act on m_menuFile,
// set by openFileMenu, and not on the selection of a view.
void frmDisks::setUpMenu()
{
    mnuDisksFile = new QMenu(this);
    mnuDisksFile->setObjectName(QStringLiteral("mnuDisksFile"));
    mnuDisksFile->setAccessibleName(QStringLiteral("File"));
    // Makes one menu item whose handler runs inside guarded. The handler pointer is captured by
    // value, as the connection outlives this call.
    const auto add = [this](const char* name, const QString& caption, void (frmDisks::*handler)()) {
        QAction* action = mnuDisksFile->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
        return action;
    };
    mnuCopyPath = add("mnuCopyPath", QStringLiteral("Copy &Path"), &frmDisks::mnuCopyPath_Click);
    mnuEditFile = add("mnuEditFile", QStringLiteral("&Edit..."), &frmDisks::mnuEditFile_Click);
    mnuDeleteFile = add("mnuDeleteFile", QStringLiteral("&Delete"), &frmDisks::mnuDeleteFile_Click);

    // F5 reads every part again, as in a file manager.
    mnuRefresh = new QAction(QStringLiteral("Refresh"), this);
    mnuRefresh->setObjectName(QStringLiteral("mnuRefresh"));
    mnuRefresh->setShortcut(QKeySequence::Refresh);
    mnuRefresh->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that belongs to a widget; this one is in no menu, so it
    // is added to the window itself.
    addAction(mnuRefresh);
    connect(mnuRefresh, &QAction::triggered, this, [this] {
        // refresh covers the disks, folders, files, settings and the find, but not the
        // comparisons, which are asked separately.
        refresh();
        m_copies->refresh();
    });
}

void frmDisks::setUpWiring()
{
    // Fires for the code's own selections too. Without the m_loading test, takeDisks would set off
    // a loadFolders in the middle of its work, and its caller would then do the same reading
    // again.
    connect(tblDisks->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_loading)
            guarded([this] { loadFolders(); });
    });
    connect(treeFolders->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_loading)
            guarded([this] { loadFiles(); });
    });
    // Reordering moves rows but leaves the same folder chosen, so its files need no new reading;
    // m_loading keeps the selection handler quiet meanwhile. The folder is noted by its index in
    // the tree, not by its row, since the row may change.
    connect(chkLargestFirst, &QCheckBox::toggled, this, [this](bool largest) {
        const FolderTree::Index folder = selectedFolder();
        m_loading = true;
        m_folders->setOrder(largest ? FolderTree::Order::LargestFirst : FolderTree::Order::ByName);
        treeFolders->expand(m_folders->index(0, 0));
        selectFolder(folder);
        m_loading = false;
    });
    connect(tblFiles, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = ListViews::menuIndex(*tblFiles, pos);
        // The position comes in the coordinates of the table's viewport, so it is the viewport
        // that maps it to the screen. Where the model gives no file for the row, no menu opens.
        if (const FileRow* file = m_files->rowAt(index.row()))
            openFileMenu(*file, tblFiles->viewport()->mapToGlobal(pos));
    });
    connect(m_find, &FindPanel::showFileRequested, this, [this](const FileRow& f) { showFile(f); });
    connect(m_copies, &CopiesPanel::showFileRequested, this,
            [this](const FileRow& f) { showFile(f); });
    connect(m_find, &FindPanel::fileMenuRequested, this, &frmDisks::openFileMenu);
    connect(m_copies, &CopiesPanel::fileMenuRequested, this, &frmDisks::openFileMenu);
    // The keyboard follows the user to the part chosen (by its access key or a click).
    connect(tabParts, &QTabWidget::currentChanged, this, [this] {
        if (QWidget* page = tabParts->currentWidget())
            page->setFocus();
        if (tabParts->currentWidget() == m_settings)
            m_settings->refresh();
    });
}

void frmDisks::setUpFocusOrder()
{
    // Each call fixes one pair, and each pair starts where the one before it ended. The check box
    // stands above the tree but was created after it, so the order is spelled out. Both widgets of
    // a pair must already be in the same window, hence the call after setUpControls.
    setTabOrder(tblDisks, chkLargestFirst);
    setTabOrder(chkLargestFirst, treeFolders);
    setTabOrder(treeFolders, tabParts);
}

// Defaults are set first and saved values laid over them. On the first run the saved values are
// empty, Qt refuses an empty state, and the defaults stay. The keys must match those in
// saveLayout.
void frmDisks::restoreLayout()
{
    setWidths(tblDisks->horizontalHeader(), {120, 120, 60, 75, 110, 110, 75, 75});
    setWidths(treeFolders->header(), {250, 65, 75});
    setWidths(tblFiles->horizontalHeader(), {220, 75, 115, 120});
    setWidths(m_find->tblFound->horizontalHeader(), {80, 180, 150, 70, 115});
    setWidths(m_copies->treeCopies->header(), {180, 70, 90, 200, 115});
    setWidths(m_copies->tblGaps->horizontalHeader(), {230, 180, 70, 115});

    QSettings settings(SettingsOrganisation, SettingsApplication);
    settings.beginGroup(SettingsGroup);
    // With no usable saved geometry the window takes its first size, cut to nine tenths of the
    // screen. On a screen of 1024 by 600 that gives 921 by 540, on a large one the full 1040 by
    // 660.
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        const QSize screen = m_seams.screen().size();
        resize(std::min(FirstWidth, screen.width() * 9 / 10),
               std::min(FirstHeight, screen.height() * 9 / 10));
        centreOnScreen(*this, m_seams.screen());
    }
    // At first the disks and folders take two fifths of the width, the files the rest.
    splitterMain->setSizes({width() * 2 / 5, width() * 3 / 5});
    splitterMain->restoreState(settings.value(QStringLiteral("splitterMain")).toByteArray());
    splitterLeft->restoreState(settings.value(QStringLiteral("splitterLeft")).toByteArray());
    m_copies->splitterCopies->restoreState(
        settings.value(QStringLiteral("splitterCopies")).toByteArray());
    const std::pair<const char*, QHeaderView*> headers[] = {
        {"disksColumns", tblDisks->horizontalHeader()},
        {"foldersColumns", treeFolders->header()},
        {"filesColumns", tblFiles->horizontalHeader()},
        {"foundColumns", m_find->tblFound->horizontalHeader()},
        {"copiesColumns", m_copies->treeCopies->header()},
        {"gapsColumns", m_copies->tblGaps->horizontalHeader()}};
    for (const auto& [key, header] : headers)
        header->restoreState(settings.value(QString::fromLatin1(key)).toByteArray());
    // If this ticks the box, the toggled handler passes the order on to the folder model; there is
    // no separate call for it.
    chkLargestFirst->setChecked(settings.value(QStringLiteral("largestFirst"), false).toBool());
}

// The counterpart of restoreLayout: a splitter or list added to one must be added to the other
// under the same key, or its state is lost between runs.
void frmDisks::saveLayout() const
{
    QSettings settings(SettingsOrganisation, SettingsApplication);
    settings.beginGroup(SettingsGroup);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("splitterMain"), splitterMain->saveState());
    settings.setValue(QStringLiteral("splitterLeft"), splitterLeft->saveState());
    settings.setValue(QStringLiteral("splitterCopies"), m_copies->splitterCopies->saveState());
    const std::pair<const char*, QHeaderView*> headers[] = {
        {"disksColumns", tblDisks->horizontalHeader()},
        {"foldersColumns", treeFolders->header()},
        {"filesColumns", tblFiles->horizontalHeader()},
        {"foundColumns", m_find->tblFound->horizontalHeader()},
        {"copiesColumns", m_copies->treeCopies->header()},
        {"gapsColumns", m_copies->tblGaps->horizontalHeader()}};
    for (const auto& [key, header] : headers)
        settings.setValue(QString::fromLatin1(key), header->saveState());
    settings.setValue(QStringLiteral("largestFirst"), chkLargestFirst->isChecked());
}

// ---- Window events ----

bool frmDisks::event(QEvent* event)
{
    // Shown, or the user coming back to the window, is an action of the user's: every part is
    // read again, as the catalogue stands now.
    if (event->type() == QEvent::Show && !m_loaded) {
        // The first showing reads at once, and refresh sets m_loaded, so showing the window again
        // later does not come here. The activation that follows finds the stamp unchanged and
        // reads nothing.
        refresh();
        m_reader->prepareFind();
    } else if (event->type() == QEvent::WindowActivate && m_loaded && !unchangedSinceReading())
        refreshSoon();
    return VelmoraWindow::event(event);
}

void frmDisks::closeEvent(QCloseEvent* event)
{
    saveLayout();
    VelmoraWindow::closeEvent(event);
}

void frmDisks::guarded(const std::function<void()>& command)
{
    runGuarded(m_seams, command);
}

bool frmDisks::reading() const
{
    return m_reader->busy() || m_find->reading() || m_copies->reading();
}

// ---- Reading the catalogue ----

void frmDisks::noteReading()
{
    try {
        m_readStamp = m_seams.store().changeStamp();
    } catch (const VelmoraError&) {
        // Without a stamp unchangedSinceReading answers no, so a failure here costs one more
        // reading at the next activation and does not leave old data standing.
        m_readStamp.reset();
    }
}

// Whatever cannot be told counts as a change: no stamp from the last reading, none now, or an
// error while asking.
bool frmDisks::unchangedSinceReading()
{
    // Coming back to the window without anybody writing meanwhile (the activation that
    // follows the opening, a message box closed) reads nothing again: every part shows the
    // catalogue as it stands.
    if (!m_readStamp)
        return false;
    try {
        const std::optional<CatalogueStore::ChangeStamp> now = m_seams.store().changeStamp();
        return now && *now == *m_readStamp;
    } catch (const VelmoraError&) {
        return false;
    }
}

void frmDisks::refresh()
{
    // Set before the reading starts, so that another Show event arriving meanwhile does not begin
    // the first load over again.
    m_loaded = true;
    // The stamp is taken before the reads, not after. If another program writes between the two,
    // the stamp is already out of date and the next activation reads again; taken afterwards, it
    // would cover a change that the lists may not show.
    noteReading();
    guarded([this] {
        loadDisks();
        // Called directly because loadDisks changes the selection with m_loading set, which keeps
        // the selection handler from doing it.
        loadFolders();
        m_settings->refresh();
    });
    m_find->refresh();
}

void frmDisks::refreshSoon()
{
    noteReading();
    // The first function takes the result, the second a failure, which is thrown again inside
    // guarded so that it meets the same handling as an error in a direct read. Both may touch
    // widgets, so they have to run on the window's thread.
    m_reader->disks(
        [this](std::vector<DiskOverview> disks) {
            guarded([&] {
                // The selected disk is copied, since takeDisks replaces the list that the pointer
                // was taken from.
                const DiskOverview* selected = selectedDisk();
                const std::optional<DiskOverview> before =
                    selected ? std::optional(*selected) : std::nullopt;
                takeDisks(std::move(disks));
                const DiskOverview* after = selectedDisk();
                // An equal overview of the selected disk means its tree can stay, and just the
                // files are read. Otherwise loadFolders reads the tree and ends by loading the
                // files itself.
                if (after && before && *after == *before)
                    loadFiles();
                else
                    loadFolders();
                m_settings->refresh();
            });
            m_find->refresh();
        },
        [this](std::exception_ptr failure) { guarded([&] { std::rethrow_exception(failure); }); });
}

const DiskOverview* frmDisks::selectedDisk() const
{
    const QModelIndex current = tblDisks->selectionModel()->currentIndex();
    return current.isValid() ? m_disks->diskAt(current.row()) : nullptr;
}

FolderTree::Index frmDisks::selectedFolder() const
{
    return m_folders->folderAt(treeFolders->selectionModel()->currentIndex());
}

void frmDisks::selectDisk(const std::string& disk)
{
    // A name the list does not hold leaves the selection as it was; takeDisks and showFile check
    // for that themselves.
    if (const std::optional<int> row = m_disks->rowOf(disk))
        tblDisks->setCurrentIndex(m_disks->index(*row, 0));
}

void frmDisks::selectFolder(FolderTree::Index folder)
{
    const QModelIndex index = m_folders->indexOf(folder);
    if (!index.isValid())
        return;
    // Opens each folder above the target so that its row can be seen. For c inside b inside a,
    // this expands b, then a, then whatever stands above a.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        treeFolders->expand(up);
    treeFolders->setCurrentIndex(index);
    treeFolders->scrollTo(index);
}

void frmDisks::loadDisks()
{
    takeDisks(m_seams.store().diskOverviews());
}

void frmDisks::takeDisks(std::vector<DiskOverview> disks)
{
    // An equal list leaves the view alone, with its scroll position and selection. The second test
    // lets an equal list through when no disk is selected, so that the first one can be picked
    // below.
    if (disks == m_disks->disks() && selectedDisk())
        return;
    const DiskOverview* selected = selectedDisk();
    // The disk selected stays selected while the catalogue has it; the first disk is
    // selected when none is, so that the window opens on something to see.
    const std::optional<std::string> was = selected ? std::optional(selected->disk) : std::nullopt;
    m_loading = true;
    m_disks->setDisks(std::move(disks));
    // With A, B and C listed and B selected, a new list of A and C has no row for B, so nothing is
    // selected here and the next step takes row 0, A.
    if (was)
        selectDisk(*was);
    if (!selectedDisk() && m_disks->rowCount() > 0)
        tblDisks->setCurrentIndex(m_disks->index(0, 0));
    m_loading = false;
    // Reached only when the list went into the model; after the early return above the panel keeps
    // the disks it has.
    m_copies->setDisks(m_disks->disks());
}

void frmDisks::loadFolders()
{
    const DiskOverview* disk = selectedDisk();
    // Done before any comparison, so the find follows the selected disk even when the tree needs
    // no change.
    m_find->setSelectedDisk(disk ? std::optional(*disk) : std::nullopt);
    std::vector<std::string> spellings;
    std::vector<FolderSummary> summaries;
    if (disk) {
        spellings = spellingsOf(*disk);
        // FolderTree::ofDisk reads the same summaries; they are read here to tell whether the
        // tree shown still stands as the catalogue does.
        for (const std::string& spelling : spellings) {
            std::vector<FolderSummary> more = m_seams.store().folderSummaries(spelling);
            summaries.insert(summaries.end(), std::make_move_iterator(more.begin()),
                             std::make_move_iterator(more.end()));
        }
    }
    // With no disk selected both lists are empty, which differs from a tree shown earlier, so the
    // tree is replaced by an empty one.
    if (spellings != m_treeSpellings || summaries != m_treeSummaries) {
        // The folder the user was in stays selected while the disk still has it.
        std::optional<std::string> was;
        // Equal spellings mean the same disk with changed summaries, so the user's folder is worth
        // finding again. Another disk starts at its root. The path is kept and not the index,
        // because an index belongs to the old tree.
        if (spellings == m_treeSpellings)
            if (const FolderTree::Index at = selectedFolder(); at != FolderTree::None)
                was = m_folders->tree().folder(at).path;
        m_loading = true;
        // The tree is built from the summaries before they are moved into m_treeSummaries, where
        // the next call compares against them.
        m_folders->setTree(FolderTree(summaries), disk ? BrowseText::shown(disk->disk) : QString());
        m_treeSpellings = std::move(spellings);
        m_treeSummaries = std::move(summaries);
        const FolderTree& tree = m_folders->tree();
        // An empty tree leaves no folder selected, and loadFiles then empties the list of files.
        if (!tree.empty()) {
            treeFolders->expand(m_folders->index(0, 0));
            const std::optional<FolderTree::Index> again = was ? tree.find(*was) : std::nullopt;
            selectFolder(again ? *again : tree.root());
        }
        m_loading = false;
    }
    // Runs whether or not the tree changed, as m_loading kept the selection handler quiet;
    // loadFiles makes its own comparison before it touches the view.
    loadFiles();
}

void frmDisks::loadFiles()
{
    const FolderTree::Index at = selectedFolder();
    std::vector<FileRow> rows;
    std::string path;
    if (at != FolderTree::None) {
        path = m_folders->tree().folder(at).path;
        // A folder that no record names (the common root of unrelated paths) holds no file.
        if (!path.empty())
            for (const std::string& spelling : m_treeSpellings)
                m_seams.store().scanFolder(
                    spelling, path,
                    [&](std::int64_t id, const CatalogueRecord& record, const FileFacts& facts) {
                        rows.push_back(
                            {id, record.Disk, record.Path, record.Name, record.Information, facts});
                    });
        // In the lists' order of their names; the user may sort the list otherwise.
        std::vector<std::string> keys;
        // Each name is folded once here instead of at every comparison. Positions are sorted first
        // and the rows moved afterwards, because the comparison looks up keys and rows by their
        // old places.
        keys.reserve(rows.size());
        for (const FileRow& row : rows)
            keys.push_back(ListingOrder::key(row.name));
        std::vector<std::size_t> order(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Folded name, then exact name, then id. README and readme fold alike, and README comes
        // first as its capital R has the lower byte; two records of the same name fall back on
        // their ids. With no ties left, the same files come out in the same sequence at each
        // reading, as the comparison below needs.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::tie(keys[a], rows[a].name, rows[a].id) <
                   std::tie(keys[b], rows[b].name, rows[b].id);
        });
        std::vector<FileRow> sorted;
        sorted.reserve(rows.size());
        for (const std::size_t i : order)
            sorted.push_back(std::move(rows[i]));
        rows = std::move(sorted);
    }
    // Equal rows alone would not do: two folders without files have equal rows, yet m_filesPath
    // must follow the folder selected.
    const bool same =
        m_filesSpellings == m_treeSpellings && m_filesPath == path && rows == m_files->rows();
    if (!same) {
        std::optional<std::int64_t> was;
        // The current file is remembered by its id, and only within the same path, since its row
        // may differ in the new list. If the record is gone, no file is selected again.
        if (const FileRow* current = m_files->rowAt(tblFiles->currentIndex().row());
            current && m_filesPath == path)
            was = current->id;
        m_files->setRows(std::move(rows));
        m_filesSpellings = m_treeSpellings;
        m_filesPath = path;
        if (was)
            if (const std::optional<int> row = m_files->rowOfId(*was))
                tblFiles->setCurrentIndex(m_files->index(*row, 0));
    }
    // Written even when the rows are the same, because the line also tells the totals of the
    // folders below, which can change by themselves.
    showFilesStatus();
}

void frmDisks::showFilesStatus()
{
    const FolderTree::Index at = selectedFolder();
    if (at == FolderTree::None) {
        // A selected disk without a selected folder gets an empty line; the hint is for when no
        // disk is selected.
        lblFilesStatus->setText(selectedDisk() ? QString()
                                               : QStringLiteral("Pick a disk to see its folders."));
        return;
    }
    // Files without a known size add nothing to the sum, and sized counts the others. A known size
    // of 0 counts as known.
    std::int64_t known = 0, sized = 0;
    for (const FileRow& row : m_files->rows())
        if (row.facts.size) {
            known += *row.facts.size;
            ++sized;
        }
    const auto files = std::int64_t(m_files->size());
    // The sizes are told where any is known; "unknown" alone would read as a size.
    const auto counts = [](std::int64_t count, std::int64_t bytes, std::int64_t withSize) {
        QString text = BrowseText::counted(count, QStringLiteral("file"), QStringLiteral("files"));
        if (withSize > 0)
            text += QStringLiteral(", ") + BrowseText::total(bytes, withSize, count);
        return text;
    };
    QString text = counts(files, known, sized) + QStringLiteral(" in this folder");
    const FolderTree::Folder& folder = m_folders->tree().folder(at);
    // The second part appears only for a folder that has folders in it. The number of folders is
    // that of its direct children, while files and sizes come from the tree's totals.
    if (!folder.children.empty()) {
        const FolderTree::Totals& total = folder.total;
        text += QStringLiteral("; %1 with its %2")
                    .arg(counts(total.files, total.knownBytes, total.filesWithSize),
                         BrowseText::counted(std::int64_t(folder.children.size()),
                                             QStringLiteral("folder"), QStringLiteral("folders")));
    }
    // With 5 files and no known size the line says their sizes are unknown; with 3 of 5 known it
    // says so of 2. An empty folder, 0 of 0, matches neither case and gets no remark.
    if (files > 0 && sized == 0)
        text += QStringLiteral(" (their sizes unknown)");
    else if (sized < files)
        text += QStringLiteral(" (the sizes of %1 unknown)").arg(BrowseText::count(files - sized));
    lblFilesStatus->setText(text + QLatin1Char('.'));
}

void frmDisks::showFile(const FileRow& file)
{
    guarded([&] {
        // The file may come from a find or comparison made some time ago, so the disks are read
        // again before its disk is looked up.
        loadDisks();
        if (!m_disks->rowOf(file.disk))
            return; // the disk has left the catalogue since the file was listed
        // Each selection is read once, here, not again by the selection's own signal.
        m_loading = true;
        selectDisk(file.disk);
        m_loading = false;
        loadFolders();
        // If the path is no longer in the tree, the folder that loadFolders selected stays, with
        // its files already read.
        if (const std::optional<FolderTree::Index> folder = m_folders->tree().find(file.path)) {
            m_loading = true;
            selectFolder(*folder);
            m_loading = false;
            loadFiles();
        }
        tabParts->setCurrentWidget(pageFiles);
        // Looked up by id, so a file of the same name is not taken for it. If the record has gone,
        // the folder is still shown.
        if (const std::optional<int> row = m_files->rowOfId(file.id)) {
            const QModelIndex index = m_files->index(*row, 0);
            tblFiles->setCurrentIndex(index);
            tblFiles->scrollTo(index);
        }
        // Changing the tab moves the focus by itself, but no signal comes when the Files tab was
        // already the current one.
        tblFiles->setFocus();
    });
}

// ---- A file's right-click menu ----

void frmDisks::openFileMenu(const FileRow& file, const QPoint& globalPos)
{
    // The file is copied, because popup returns at once and the caller's row may be gone by the
    // time an item is chosen.
    m_menuFile = file;
    mnuDisksFile->popup(globalPos);
}

void frmDisks::mnuCopyPath_Click()
{
    if (!m_menuFile)
        return;
    // The path as the catalogue holds it now, of that very record.
    CatalogueStore& store = m_seams.store();
    // findEntry sets the store's current record; NoMatch, Path and Name below speak of that
    // record, so no other lookup may come in between.
    store.findEntry(m_menuFile->id, m_menuFile->name);
    if (store.NoMatch()) {
        m_seams.messages().show(QStringLiteral("Could not find the selected record"),
                                MessageStyle::OkExclamation, QStringLiteral("Copy Path"));
        refresh();
        return;
    }
    QApplication::clipboard()->setText(
        QString::fromStdString(BrowseText::fullPath(store.Path(), store.Name())));
}

void frmDisks::mnuEditFile_Click()
{
    if (!m_menuFile)
        return;
    // The callback may run after this window has been destroyed; the QPointer is null by then and
    // the callback does nothing.
    QPointer<frmDisks> self(this);
    m_records.editRecord(m_menuFile->id, m_menuFile->name, [self](bool updated) {
        if (!self)
            return;
        // refresh takes a new stamp before the window is activated below, so that activation finds
        // nothing changed and does not read a second time. After an edit that updated nothing, the
        // window just comes back to the front.
        if (updated)
            self->refresh();
        self->raise();
        self->activateWindow();
    });
}

void frmDisks::mnuDeleteFile_Click()
{
    if (!m_menuFile)
        return;
    m_records.deleteRecord(m_menuFile->id, m_menuFile->name);
    // Whether or not the record went (another program may have taken it away meanwhile), every
    // part shows the catalogue as it now stands.
    refresh();
    m_copies->refresh();
}
