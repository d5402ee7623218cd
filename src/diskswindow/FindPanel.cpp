/*
 * Runs a find over the catalogue while the user types and lists the files found. An edit goes
 * through changed(), which restarts a short pause; when that runs out, startFind has query() turn
 * the controls into a FindQuery, hands it to the reader, and takeOutcome puts the answer in the
 * table. Enter and Show more go through findNow, which skips the pause. m_limit is the number of
 * files asked for: Show more raises it and an edit sets it back to one page. An entry that cannot
 * be used empties the list and shows the reason in the status line.
 */
#include "FindPanel.h"

#include "BrowseText.h"
#include "CatalogueReader.h"
#include "CommandGuard.h"
#include "FileTableModel.h"
#include "ListViews.h"
#include "WindowSeams.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

FindPanel::FindPanel(WindowSeams& seams, CatalogueReader& reader, QWidget* parent)
    : QWidget(parent), m_seams(seams), m_reader(reader)
{
    setObjectName(QStringLiteral("pageFind"));
    // The model and the timer come before the two set-up calls: setUpControls hands m_results to
    // the table, and setUpWiring connects m_pause as well as the controls.
    m_results = new FileTableModel({FileTableModel::Field::Disk, FileTableModel::Field::Path,
                                    FileTableModel::Field::Name, FileTableModel::Field::Size,
                                    FileTableModel::Field::Modified},
                                   this);
    m_pause = new QTimer(this);
    m_pause->setObjectName(QStringLiteral("findPauseTimer"));
    // Fires once per start, and starting it again while it runs begins the wait anew. A run of
    // quick keystrokes therefore leads to one find, after the last of them.
    m_pause->setSingleShot(true);
    m_pause->setInterval(PauseMs);
    setUpControls();
    setUpWiring();
}

// Makes one of the four boxes that limit size or date. They take free text, which is judged only
// when query() reads it.
QLineEdit* FindPanel::boundBox(const char* objectName, const QString& accessibleName,
                               const QString& placeholder)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAccessibleName(accessibleName);
    box->setPlaceholderText(placeholder);
    box->setClearButtonEnabled(true);
    return box;
}

void FindPanel::setUpControls()
{
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setAccessibleName(QStringLiteral("Name or pattern"));
    txtFind->setPlaceholderText(QStringLiteral("a part of a name, or a pattern such as *.jpg"));
    txtFind->setClearButtonEnabled(true);
    // As long as the search window's pattern, for the same reason: the matcher's work grows
    // with the pattern.
    txtFind->setMaxLength(255);
    lblFind = ListViews::caption(QStringLiteral("Na&me or pattern:"), txtFind, "lblFind", this);

    chkFindOnDisk = new QCheckBox(QStringLiteral("Only on the selected dis&k"), this);
    chkFindOnDisk->setObjectName(QStringLiteral("chkFindOnDisk"));
    chkFindOnDisk->setAccessibleName(QStringLiteral("Only on the selected disk"));
    optFindName = new QRadioButton(QStringLiteral("Name &alone"), this);
    optFindName->setObjectName(QStringLiteral("optFindName"));
    optFindName->setAccessibleName(QStringLiteral("Name alone"));
    // Checked before setUpWiring connects the buttons, so this starts no find.
    optFindName->setChecked(true);
    optFindPath = new QRadioButton(QStringLiteral("Name with its &path"), this);
    optFindPath->setObjectName(QStringLiteral("optFindPath"));
    optFindPath->setAccessibleName(QStringLiteral("Name with its path"));
    auto* against = new QButtonGroup(this);
    against->addButton(optFindName);
    against->addButton(optFindPath);

    const QString sizeHint = QStringLiteral("500k, 20M, 1.5G");
    const QString dayHint = QStringLiteral("yyyy-mm-dd");
    txtLargerThan = boundBox("txtLargerThan", QStringLiteral("Larger than"), sizeHint);
    txtSmallerThan = boundBox("txtSmallerThan", QStringLiteral("Smaller than"), sizeHint);
    txtNewerThan = boundBox("txtNewerThan", QStringLiteral("Newer than"), dayHint);
    txtOlderThan = boundBox("txtOlderThan", QStringLiteral("Older than"), dayHint);

    tblFound = new QTableView(this);
    ListViews::setUpTable(*tblFound, m_results, "tblFound", QStringLiteral("Files found"));
    lblFound = ListViews::caption(QStringLiteral("Files fo&und:"), tblFound, "lblFound", this);
    lblFindStatus =
        ListViews::statusLine("lblFindStatus", QStringLiteral("What the find found"), this);
    cmdFindMore = new QPushButton(QStringLiteral("Show mo&re"), this);
    cmdFindMore->setObjectName(QStringLiteral("cmdFindMore"));
    cmdFindMore->setAccessibleName(QStringLiteral("Show more"));
    // In a dialog, Enter in a line edit can press an auto-default button. Here Enter has to run
    // the find and must not ask for another page as well.
    cmdFindMore->setAutoDefault(false);
    // Stays hidden until takeOutcome gets an answer that says there are more files.
    cmdFindMore->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(lblFind, 0, 0);
    grid->addWidget(txtFind, 0, 1, 1, 3);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(chkFindOnDisk);
    toggles->addSpacing(16);
    toggles->addWidget(optFindName);
    toggles->addWidget(optFindPath);
    toggles->addStretch();
    grid->addLayout(toggles, 1, 1, 1, 3);
    grid->addWidget(
        ListViews::caption(QStringLiteral("Lar&ger than:"), txtLargerThan, "lblLargerThan", this),
        2, 0);
    grid->addWidget(txtLargerThan, 2, 1);
    grid->addWidget(ListViews::caption(QStringLiteral("Smaller t&han:"), txtSmallerThan,
                                       "lblSmallerThan", this),
                    2, 2);
    grid->addWidget(txtSmallerThan, 2, 3);
    grid->addWidget(
        ListViews::caption(QStringLiteral("Ne&wer than:"), txtNewerThan, "lblNewerThan", this), 3,
        0);
    grid->addWidget(txtNewerThan, 3, 1);
    grid->addWidget(
        ListViews::caption(QStringLiteral("Old&er than:"), txtOlderThan, "lblOlderThan", this), 3,
        2);
    grid->addWidget(txtOlderThan, 3, 3);
    // The two columns of boxes share the spare width equally, while the captions keep the width
    // they need.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* foot = new QHBoxLayout;
    foot->addWidget(lblFindStatus, 1);
    foot->addWidget(cmdFindMore);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(lblFound);
    layout->addWidget(tblFound, 1);
    layout->addLayout(foot);

    // Giving the panel the focus puts the user straight into the name box.
    setFocusProxy(txtFind);
    // Each call puts its second widget right after its first, so the pairs have to run in sequence
    // to form one chain. A control added to the panel belongs in this chain at the place where it
    // appears.
    setTabOrder(txtFind, chkFindOnDisk);
    setTabOrder(chkFindOnDisk, optFindName);
    setTabOrder(optFindName, optFindPath);
    setTabOrder(optFindPath, txtLargerThan);
    setTabOrder(txtLargerThan, txtSmallerThan);
    setTabOrder(txtSmallerThan, txtNewerThan);
    setTabOrder(txtNewerThan, txtOlderThan);
    setTabOrder(txtOlderThan, tblFound);
    setTabOrder(tblFound, cmdFindMore);
}

void FindPanel::setUpWiring()
{
    // textChanged also fires when code or the clear button changes a box, so these lead to a new
    // find just as typing does.
    for (QLineEdit* box : {txtFind, txtLargerThan, txtSmallerThan, txtNewerThan, txtOlderThan}) {
        connect(box, &QLineEdit::textChanged, this, [this] { changed(); });
        // Enter runs the find at once and hands the keyboard to the list of files found.
        connect(box, &QLineEdit::returnPressed, this, [this] {
            findNow();
            tblFound->setFocus();
        });
    }
    connect(chkFindOnDisk, &QCheckBox::toggled, this, [this] { changed(); });
    // One of the two buttons is enough: they exclude each other, so a switch either way toggles
    // this one. Connecting both would call changed() twice for each switch.
    connect(optFindPath, &QRadioButton::toggled, this, [this] { changed(); });
    connect(m_pause, &QTimer::timeout, this, [this] { startFind(); });
    connect(cmdFindMore, &QPushButton::clicked, this, [this] {
        // The next find starts over with the larger limit, and its answer replaces the rows
        // instead of adding to them. After an edit, two presses ask for three pages in all.
        m_limit += Page;
        findNow();
    });
    connect(tblFound, &QTableView::activated, this,
            [this](const QModelIndex& index) { runGuarded(m_seams, [&] { showFile(index); }); });
    connect(tblFound, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = ListViews::menuIndex(*tblFound, pos);
        // A click below the last row gives no file and so no menu. The position is relative to the
        // viewport, not to the table with its headers, hence the mapping through the viewport.
        if (const FileRow* file = m_results->rowAt(index.row()))
            emit fileMenuRequested(*file, tblFound->viewport()->mapToGlobal(pos));
    });
}

void FindPanel::setSelectedDisk(const std::optional<DiskOverview>& disk)
{
    // Two disks count as the same when their spellings match, and so do two absent ones; testing
    // disk first keeps m_disk from being read while it is empty. If the selection goes from a disk
    // to none with the box ticked, changed() runs, and the find then asks for a disk.
    const bool same =
        m_disk.has_value() == disk.has_value() && (!disk || m_disk->spellings == disk->spellings);
    // Stored even when it counts as the same, since other parts of the overview may be newer.
    m_disk = disk;
    if (!same && chkFindOnDisk->isChecked())
        changed();
}

void FindPanel::changed()
{
    // An edit makes it another find, so the pages opened for the last one no longer apply.
    m_limit = Page;
    m_pause->start();
}

void FindPanel::findNow()
{
    // Without this the pause would run out later and start the same find a second time.
    m_pause->stop();
    startFind();
}

void FindPanel::refresh()
{
    // A running pause will start a find by itself, and that one reads the catalogue later than a
    // find started now. m_limit is left alone, so the pages the user has opened stay open.
    if (!m_pause->isActive())
        startFind();
}

bool FindPanel::reading() const
{
    // The pause counts as reading, because until it ends the list still answers what the boxes
    // held before.
    return m_pause->isActive() || m_running;
}

// Builds the query from the controls as they stand. A nullopt result means that *problem holds the
// text for the user, so problem must not be null. It stops at the first entry it cannot use and
// reports that one alone.
std::optional<FindQuery> FindPanel::query(QString* problem) const
{
    FindQuery query;
    query.typed = txtFind->text().toStdString();
    query.against =
        optFindPath->isChecked() ? FindQuery::Against::WholePath : FindQuery::Against::Name;
    query.limit = m_limit;
    // Ties each box to its caption, its kind and the member of query it fills, so one loop handles
    // all four. The pointers go into the local query, so the table must not outlive it.
    struct Bound
    {
        const QLineEdit* box;
        const char* caption;
        bool size;
        std::optional<std::int64_t>* into;
    };
    const Bound bounds[] = {{txtLargerThan, "Larger than", true, &query.largerThan},
                            {txtSmallerThan, "Smaller than", true, &query.smallerThan},
                            {txtNewerThan, "Newer than", false, &query.newerThan},
                            {txtOlderThan, "Older than", false, &query.olderThan}};
    for (const Bound& bound : bounds) {
        // A box with nothing but spaces counts as empty and sets no bound. The name box, by
        // contrast, is passed on with its spaces.
        const QString text = bound.box->text().trimmed();
        if (text.isEmpty())
            continue;
        *bound.into = bound.size ? BrowseText::parseSize(text) : BrowseText::parseDay(text);
        // Text that does not parse is reported, not skipped, since a find without that bound would
        // list files the user meant to leave out. The three texts go into one arg() call, so a
        // "%1" typed by the user appears as typed and is not filled in.
        if (!*bound.into) {
            *problem = QStringLiteral("\"%1\" takes %2, not \"%3\".")
                           .arg(QString::fromLatin1(bound.caption),
                                bound.size ? QStringLiteral("a size such as 500k, 20M or 1.5G")
                                           : QStringLiteral("a date such as 2026-05-01"),
                                text);
            return std::nullopt;
        }
    }
    if (chkFindOnDisk->isChecked()) {
        // Finding on all disks instead would give an answer to something the user did not ask.
        if (!m_disk) {
            *problem = QStringLiteral("Pick a disk in the list of disks to find on it.");
            return std::nullopt;
        }
        // A disk that lists no spellings is searched under its own text, so that a ticked box
        // never passes on an empty list.
        query.diskSpellings =
            m_disk->spellings.empty() ? std::vector<std::string>{m_disk->disk} : m_disk->spellings;
    }
    return query;
}

void FindPanel::startFind()
{
    QString problem;
    std::optional<FindQuery> wanted = query(&problem);
    if (!wanted) {
        // A read still running is of no use now; the boxes keep what the user typed.
        m_reader.find(
            FindQuery{}, [](const FindOutcome&) {}, [](std::exception_ptr) {});
        // The callbacks passed just above do nothing, so the flag has to be cleared here or
        // reading() would stay true.
        m_running = false;
        m_results->clear();
        cmdFindMore->hide();
        lblFindStatus->setText(problem);
        return;
    }
    // Both values are read now because the query is moved into the call below. The limit is kept
    // with the find, as m_limit may have changed by the time the answer comes.
    const bool nothing = wanted->empty();
    const std::size_t limit = wanted->limit;
    // Set before the call, so that it cannot overwrite the false a callback sets. A query that
    // asks for nothing is sent too, and its answer goes through takeOutcome like the others, but
    // the status line does not announce it.
    m_running = true;
    if (!nothing)
        lblFindStatus->setText(QStringLiteral("Looking…"));
    m_reader.find(
        std::move(*wanted),
        [this, limit, nothing](const FindOutcome& outcome) {
            m_running = false;
            takeOutcome(outcome, limit, nothing);
        },
        [this](std::exception_ptr failure) {
            // The rows of the last find stay in the list; only the "Looking…" text is removed. The
            // exception is thrown again inside runGuarded, so a failed read is handled the same
            // way as a failure in showFile.
            m_running = false;
            lblFindStatus->clear();
            runGuarded(m_seams, [&] { std::rethrow_exception(failure); });
        });
}

// Replaces the list with the answer and words the status line. limit and nothingAsked describe the
// find that was sent, not what the boxes hold by now.
void FindPanel::takeOutcome(const FindOutcome& outcome, std::size_t limit, bool nothingAsked)
{
    const std::int64_t found = std::int64_t(outcome.rows.size());
    std::optional<std::int64_t> currentId;
    // Has to come before setRows, whose reset clears the table's current index. The id is kept
    // instead of the row number, because the same file may stand elsewhere in the new list.
    if (const FileRow* current = m_results->rowAt(tblFound->currentIndex().row()))
        currentId = current->id;
    m_results->setRows(outcome.rows);
    cmdFindMore->setVisible(outcome.more);
    if (nothingAsked)
        lblFindStatus->clear();
    else if (found == 0)
        lblFindStatus->setText(QStringLiteral("No file found."));
    else if (outcome.more)
        lblFindStatus->setText(
            QStringLiteral("The first %1 found; more… match. Type more of the name, or Show more.")
                .arg(BrowseText::counted(std::int64_t(limit), QStringLiteral("file"),
                                         QStringLiteral("files"))));
    else
        lblFindStatus->setText(
            BrowseText::counted(found, QStringLiteral("file"), QStringLiteral("files")) +
            QStringLiteral(" found."));
    // The row the user was on stays current; else, with the keyboard in the list, the first.
    std::optional<int> row = currentId ? m_results->rowOfId(*currentId) : std::nullopt;
    if (!row && found > 0 && tblFound->window()->focusWidget() == tblFound)
        row = 0;
    // If the old file is gone and the keyboard is elsewhere, no row is made current, so someone
    // still typing gets no row picked for them.
    if (row)
        tblFound->setCurrentIndex(m_results->index(*row, 0));
}

// An index that no longer matches a row is ignored. The signal carries the whole FileRow, so the
// receiver has the texts it was read with as well as its id.
void FindPanel::showFile(const QModelIndex& index)
{
    if (const FileRow* file = m_results->rowAt(index.row()))
        emit showFileRequested(*file);
}
