// The Disks window, offscreen, on a generated catalogue: what the user waits for, from each
// action to the window painted, beside SQLite used directly doing the same work in the same
// run; and the process's resident size with the window open, beside the names in memory.
//
//   bench_disks [RECORDS] [--pairs N] [--dir DIRECTORY]
//
// RECORDS (default 1,000,000; "200k" and "10M" are understood) records in the browsing layout
// of bench/CatalogueGenerator (16 disks of about a thousand folders each, a folder of 10,000
// photos on each, backups holding a third of the disk before them, sizes and times), with
// "summer" in its names spelled "beach" (some 2.5% of the names), so that each key of "beach"
// typed into the find finds files, as it would in a catalogue of photos. A DIRECTORY keeps the
// catalogue there for the next run of the same size.
//
// Ours is the program's own main window (the program's start-up, the catalogue in its start-up
// directory) and the Disks window opened from its menu, driven through its named controls as a
// user drives it. Each figure runs from the action (the menu item, a row made current as a
// click makes it, a key event sent to the find box, the button) until the window has painted
// its result: the models changed by the action, each view that shows one painted after the
// change (the event loop delivers the paint, as on a screen), and the window's reader thread
// done (frmDisks::reading() false); the views' deferred layouts are run inside the figure. The
// window is timed as it is: whatever it reads again on the way (its refresh when it is
// activated, say) is in the figure. The note beside a figure says when the event loop was
// free again after it (a queued call answered within a millisecond).
//
// The find: each key of "b", "be", "bea", "beac", "beach" is typed one at a time into an
// emptied box, and its answer awaited before the next. The find waits for the typing to pause
// (FindPanel::PauseMs) before it runs: the pause is given apart, from the key event to the
// pause timer's firing (seen by a filter on that timer), and each key's figure runs from the
// end of the pause to the list painted; the whole wait from the key is given beside it. The
// first key press in a newly opened window is given apart: its reader is new, and the store's
// names in memory are read at its first find.
//
// The reference, a connection of its own through the SQLite C API with the store's cache
// size, runs for each action the statements the store runs for it (the store's own texts,
// CatalogueBrowse::sqlText), each value bound, and builds the same rows: the disks with their
// totals, first comments and facts, the disk's folders, the folder's files in the lists' order
// of their names (ListingOrder), the files found in the lists' order of disk, folder and name.
// Where the store answers from memory, the reference has only SQL: the find matches names
// with LIKE over the folded names (NameKey, as the tool does in bench_search) and stops after
// the window's first page of files; copies are SQL that gives the same groups (as in
// bench_browse). The counts (and for the finds and the folder the very records) of both sides
// are checked equal; a difference fails the run. Each figure is the median of N rounds
// (default 5), after a warm-up round, ours and the reference in turn.
//
// Memory: a child process of this program opens the main window and the Disks window and
// takes the same steps once (a disk, the folder of photos, "beach" typed, the copies found),
// giving after each its resident size (/proc/self/statm), its heap in use and SQLite's own
// part of that heap (the connections' page caches). What the window adds to the resident size
// of the main window alone, up to "beach" found, is held to 1.5x the names held in memory:
// what the store's NameIndex takes for every record's name (built here from the same names as
// the store builds it); the bytes of the names themselves are given beside it. The main
// window's own 31 MB (Qt) are not the window's, and the copies found are a list the size of
// what they found: both are given, not held to it.

#include "BenchProcess.h"
#include "CaseFold.h"
#include "CatalogueBrowse.h"
#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "CopiesModel.h"
#include "CopiesPanel.h"
#include "DiskListModel.h"
#include "FileRow.h"
#include "FileTableModel.h"
#include "FindPanel.h"
#include "FolderTreeModel.h"
#include "ListingOrder.h"
#include "MessageService.h"
#include "NameIndex.h"
#include "OffscreenQt.h"
#include "OpenCatalogue.h"
#include "PairedRuns.h"
#include "VelmoraError.h"
#include "frmDisks.h"
#include "frmMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

double secondsBetween(Steady::time_point from, Steady::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// What the user types, one key at a time.
const char* const Typed[] = {"b", "be", "bea", "beac", "beach"};

// The disk whose folders are opened (the third: the first is selected when the window opens),
// and the one selected before it in each round, so that each round's selection is a change.
constexpr int TargetDisk = 2;
constexpr int AwayDisk = 0;

// Message boxes answered at once; no step of the benchmark should need one.
class SilentMessages : public MessageService
{
public:
    int shown = 0;

protected:
    int present(const QString& text, int, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return MessageAnswer::Ok;
    }
};

class SilentInput : public InputService
{
public:
    QString ask(const QString&, const QString&, const QString& defaultText) override
    {
        return defaultText;
    }
};

// QAbstractItemView::executeDelayedItemsLayout is protected; a class derived from a view names
// it public, and the pointer to it is a pointer to a member of QAbstractItemView, which any view
// can be called through.
struct DeferredLayout : QTableView
{
    using QAbstractItemView::executeDelayedItemsLayout;
};

void runDeferredLayout(QAbstractItemView& view)
{
    (view.*(&DeferredLayout::executeDelayedItemsLayout))();
}

// The order of what happens, for "painted after the change": every paint of any widget and
// every change of a watched view's model takes the next number.
class Sequence : public QObject
{
public:
    std::uint64_t next() { return ++m_last; }
    std::uint64_t lastPaint(const QObject* widget) const
    {
        const auto found = m_painted.find(widget);
        return found == m_painted.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted[watched] = next();
        return false;
    }

private:
    std::uint64_t m_last = 0;
    std::unordered_map<const QObject*, std::uint64_t> m_painted;
};

// One Disks window as the benchmark watches it: its item views, when each one's model last
// changed, and when the find's pause timer last fired.
class WatchedWindow : public QObject
{
public:
    WatchedWindow(frmDisks& window, Sequence& sequence) : m_window(&window), m_sequence(sequence)
    {
        FindPanel& find = window.findPanel();
        CopiesPanel& copies = window.copiesPanel();
        m_views = {window.tblDisks, window.treeFolders, window.tblFiles,
                   find.tblFound,   copies.treeCopies,  copies.tblGaps};
        for (QAbstractItemView* view : m_views) {
            QAbstractItemModel* model = view->model();
            const auto changed = [this, view] { m_changed[view] = m_sequence.next(); };
            connect(model, &QAbstractItemModel::modelReset, this, changed);
            connect(model, &QAbstractItemModel::layoutChanged, this, changed);
            connect(model, &QAbstractItemModel::rowsInserted, this, changed);
            connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
            connect(model, &QAbstractItemModel::dataChanged, this, changed);
        }
        m_pauseTimer = find.findChild<QTimer*>(QStringLiteral("findPauseTimer"));
        if (!m_pauseTimer)
            throw std::runtime_error("the find has no pause timer named findPauseTimer");
        // A filter sees the timer's event before the timer turns it into its timeout: the
        // moment the pause ends, before the find is asked for.
        m_pauseTimer->installEventFilter(this);
    }

    frmDisks& window() { return *m_window; }
    bool alive() const { return !m_window.isNull(); }
    std::optional<Steady::time_point> pauseEnded() const { return m_pauseEnded; }
    void forgetPause() { m_pauseEnded.reset(); }

    // Every view that shows a change since `since` has painted after it, a change came to
    // each of `expected`, and the window reads nothing more.
    bool shownSince(std::uint64_t since, const std::vector<QAbstractItemView*>& expected,
                    bool expectedAreNew) const
    {
        if (m_window.isNull() || m_window->reading())
            return false;
        for (QAbstractItemView* view : m_views) {
            const bool mustChange =
                std::find(expected.begin(), expected.end(), view) != expected.end();
            std::uint64_t change = changedAt(view);
            if (mustChange && expectedAreNew)
                change = std::max(change, since); // a new window: it shows what it has read
            if (mustChange && change < since)
                return false;
            if (change >= since && view->isVisible() &&
                m_sequence.lastPaint(view->viewport()) <= change)
                return false;
        }
        return true;
    }

    void runDeferredLayouts()
    {
        for (QAbstractItemView* view : m_views)
            runDeferredLayout(*view);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pauseTimer && event->type() == QEvent::Timer)
            m_pauseEnded = Steady::now();
        return false;
    }

private:
    std::uint64_t changedAt(QAbstractItemView* view) const
    {
        const auto found = m_changed.find(view);
        return found == m_changed.end() ? 0 : found->second;
    }

    QPointer<frmDisks> m_window;
    Sequence& m_sequence;
    std::vector<QAbstractItemView*> m_views;
    std::unordered_map<const QAbstractItemView*, std::uint64_t> m_changed;
    QTimer* m_pauseTimer = nullptr;
    std::optional<Steady::time_point> m_pauseEnded;
};

// When the event loop answers again: a queued call posted now, answered within a millisecond,
// tells that nothing held the loop. Gives the moment of the first such call.
Steady::time_point loopFreeAgain()
{
    const auto start = Steady::now();
    for (;;) {
        const auto posted = Steady::now();
        bool answered = false;
        QMetaObject::invokeMethod(
            qApp, [&answered] { answered = true; }, Qt::QueuedConnection);
        while (!answered)
            QApplication::processEvents(QEventLoop::AllEvents);
        if (secondsSince(posted) < 0.001 || secondsSince(start) > 30)
            return posted;
    }
}

// The program with its main window up on the catalogue in directory, the Disks window opened
// and reopened from its menu, and the waits of every step.
class Program
{
public:
    explicit Program(const std::string& directory)
    {
        MainWindowSeams seams;
        m_messages = std::make_shared<SilentMessages>();
        seams.messages = m_messages;
        seams.input = std::make_shared<SilentInput>();
        seams.yield = [] { QApplication::processEvents(); };
        seams.endProgram = [](int) {};
        seams.startDirectory = directory;
        m_main = frmMain::create(seams);
        if (!m_main)
            throw std::runtime_error("the catalogue could not be opened");
        qApp->installEventFilter(&m_sequence);
        m_main->show();
        // The start-up's integrity check reads the whole file beside the window: it is over
        // before anything is timed.
        const auto start = Steady::now();
        while (!m_main->store().integrityChecked() && secondsSince(start) < 120)
            QApplication::processEvents();
        settle(0.2);
    }

    ~Program()
    {
        m_watched.reset();
        m_main.reset();
    }

    frmMain& main() { return *m_main; }
    int messagesShown() const { return m_messages->shown; }
    // Waits that ended without the window showing the result: their figures are not the
    // window's, and the run fails.
    int timeouts() const { return m_timeouts; }
    WatchedWindow& watched()
    {
        if (!m_watched || !m_watched->alive())
            throw std::runtime_error("the Disks window is not open");
        return *m_watched;
    }
    frmDisks& disks() { return watched().window(); }

    // Lets every pending event run for a while, and the window finish any read.
    void settle(double seconds = 0.05)
    {
        const auto start = Steady::now();
        do
            QApplication::processEvents(QEventLoop::AllEvents);
        while (secondsSince(start) < seconds ||
               (m_watched && m_watched->alive() && m_watched->window().reading() &&
                secondsSince(start) < 60));
    }

    // Closes the Disks window with its close box, as the user does, and waits until it is gone.
    void closeDisks()
    {
        frmDisks* window = m_main->windows().existingDisks();
        if (!window)
            return;
        QPointer<frmDisks> gone(window);
        window->close();
        const auto start = Steady::now();
        while (gone && secondsSince(start) < 30) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_watched.reset();
        settle();
    }

    // What an action cost the user: until the window showed its result, and until the event
    // loop was free again.
    struct Wait
    {
        double shown = 0;
        double free = 0;
    };

    // Opens the Disks window from the main window's menu; it must not be open.
    Wait openDisks()
    {
        if (m_main->windows().existingDisks())
            throw std::runtime_error("the Disks window is open already");
        QAction* menu = m_main->findChild<QAction*>(QStringLiteral("mnuDisks"));
        if (!menu)
            throw std::runtime_error("the main window has no mnuDisks");
        const std::uint64_t since = m_sequence.next();
        const auto start = Steady::now();
        menu->trigger();
        frmDisks* window = m_main->windows().existingDisks();
        if (!window)
            throw std::runtime_error("the Disks window did not open");
        m_watched = std::make_unique<WatchedWindow>(*window, m_sequence);
        return waitShown(start, since, {window->tblDisks, window->treeFolders}, true);
    }

    // Runs an action on the open window and waits until the expected views show its result.
    Wait act(const std::function<void()>& action, const std::vector<QAbstractItemView*>& expected)
    {
        const std::uint64_t since = m_sequence.next();
        const auto start = Steady::now();
        action();
        return waitShown(start, since, expected, false);
    }

    // A key typed into the find box: the pause and the find's answer after it.
    struct KeyWait
    {
        double pause = 0;  // from the key event to the end of the pause
        double answer = 0; // from the end of the pause to the list painted
        double whole = 0;  // from the key event to the list painted
        double free = 0;   // from the key event to the event loop free again
    };

    KeyWait typeKey(char key)
    {
        frmDisks& window = disks();
        QLineEdit* box = window.findPanel().txtFind;
        watched().forgetPause();
        const QString text(QChar::fromLatin1(key));
        const int code = Qt::Key_A + (key - 'a');
        const std::uint64_t since = m_sequence.next();
        const auto start = Steady::now();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(box, &release);
        const Wait wait = waitShown(start, since, {window.findPanel().tblFound}, false);
        KeyWait k;
        k.whole = wait.shown;
        k.free = wait.free;
        if (const std::optional<Steady::time_point> ended = watched().pauseEnded()) {
            k.pause = secondsBetween(start, *ended);
            k.answer = k.whole - k.pause;
        } else {
            std::fprintf(stderr, "  (the find's pause never ended for \"%c\")\n", key);
            k.answer = k.whole;
        }
        return k;
    }

    // Empties the find box and waits for the find of nothing that follows.
    void emptyFind()
    {
        disks().findPanel().txtFind->clear();
        settle(0.02);
    }

private:
    Wait waitShown(Steady::time_point start, std::uint64_t since,
                   const std::vector<QAbstractItemView*>& expected, bool expectedAreNew)
    {
        WatchedWindow& w = watched();
        while (!w.shownSince(since, expected, expectedAreNew) && secondsSince(start) < 120)
            QApplication::processEvents(QEventLoop::AllEvents);
        if (!w.shownSince(since, expected, expectedAreNew)) {
            std::fprintf(stderr, "  (the window never showed the result)\n");
            ++m_timeouts;
        }
        w.runDeferredLayouts();
        Wait wait;
        wait.shown = secondsSince(start);
        wait.free = secondsBetween(start, loopFreeAgain());
        return wait;
    }

    std::shared_ptr<SilentMessages> m_messages;
    std::unique_ptr<frmMain> m_main;
    Sequence m_sequence;
    std::unique_ptr<WatchedWindow> m_watched;
    int m_timeouts = 0;
};

// ---- The reference: SQLite used directly ----

std::string textAt(sqlite3_stmt* s, int c)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return t ? std::string(t, std::size_t(sqlite3_column_bytes(s, c))) : std::string();
}

std::optional<std::int64_t> optionalAt(sqlite3_stmt* s, int c)
{
    if (sqlite3_column_type(s, c) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(s, c);
}

// The lists' order of a folder's files: by name folded, then as stored, then by identity.
void sortByName(std::vector<FileRow>& rows)
{
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const FileRow& row : rows)
        keys.push_back(ListingOrder::key(row.name));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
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

// The lists' order of files found: by disk, folder and name, each folded first.
void sortByPlace(std::vector<FileRow>& rows)
{
    struct Keyed
    {
        std::string disk, path, name;
        std::size_t at;
    };
    std::vector<Keyed> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back({ListingOrder::key(rows[i].disk), ListingOrder::key(rows[i].path),
                        ListingOrder::key(rows[i].name), i});
    std::stable_sort(keys.begin(), keys.end(), [&](const Keyed& a, const Keyed& b) {
        const FileRow& x = rows[a.at];
        const FileRow& y = rows[b.at];
        return std::tie(a.disk, x.disk, a.path, x.path, a.name, x.name, x.id) <
               std::tie(b.disk, y.disk, b.path, y.path, b.name, y.name, y.id);
    });
    std::vector<FileRow> ordered;
    ordered.reserve(rows.size());
    for (const Keyed& key : keys)
        ordered.push_back(std::move(rows[key.at]));
    rows = std::move(ordered);
}

class Reference
{
public:
    explicit Reference(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            fail("open");
        exec("PRAGMA cache_size=-32768"); // the store's
    }
    ~Reference() { sqlite3_close(m_db); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // The disk list, letter case aside, with each disk's first comment and its facts.
    std::vector<DiskOverview> disks()
    {
        struct Group
        {
            DiskOverview overview;
            std::int64_t first = INT64_MAX;
        };
        std::vector<Group> groups;
        std::unordered_map<std::string, std::size_t> byKey;
        exec("BEGIN");
        each(sql(CatalogueBrowse::Query::DiskTotals), {}, [&](sqlite3_stmt* s) {
            std::string spelling = textAt(s, 0);
            const auto [at, added] = byKey.try_emplace(CaseFold::foldUtf8(spelling), groups.size());
            if (added)
                groups.emplace_back();
            Group& g = groups[at->second];
            g.overview.files += sqlite3_column_int64(s, 1);
            g.overview.knownBytes += sqlite3_column_int64(s, 2);
            g.overview.filesWithSize += sqlite3_column_int64(s, 3);
            g.first = std::min<std::int64_t>(g.first, sqlite3_column_int64(s, 4));
            g.overview.spellings.push_back(std::move(spelling));
        });
        std::sort(groups.begin(), groups.end(),
                  [](const Group& a, const Group& b) { return a.first < b.first; });
        std::unordered_map<std::string, DiskFacts> facts;
        each("SELECT Disk, FirstRecorded, LastRecorded, Capacity, FreeBytes, Label, FileSystem, "
             "Uuid FROM VelmoraDisks",
             {}, [&](sqlite3_stmt* s) {
                 std::string disk = textAt(s, 0);
                 facts[disk] = {disk,
                                optionalAt(s, 1),
                                optionalAt(s, 2),
                                optionalAt(s, 3),
                                optionalAt(s, 4),
                                textAt(s, 5),
                                textAt(s, 6),
                                textAt(s, 7)};
             });
        std::vector<DiskOverview> disks;
        for (Group& g : groups) {
            each(sql(CatalogueBrowse::Query::FirstRecord), {g.first}, [&](sqlite3_stmt* s) {
                g.overview.disk = textAt(s, 0);
                g.overview.information = textAt(s, 1);
            });
            for (const std::string& spelling : g.overview.spellings)
                if (const auto known = facts.find(spelling); known != facts.end())
                    g.overview.facts = known->second;
            disks.push_back(std::move(g.overview));
        }
        exec("COMMIT");
        return disks;
    }

    std::vector<FolderSummary> folders(const std::string& disk)
    {
        std::vector<FolderSummary> summaries;
        each(sql(CatalogueBrowse::Query::Folders), {disk}, [&](sqlite3_stmt* s) {
            summaries.push_back({textAt(s, 0), sqlite3_column_int64(s, 1),
                                 sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)});
        });
        return summaries;
    }

    // A folder's files with their comments and facts, in the lists' order of their names.
    std::vector<FileRow> folderFiles(const std::string& disk, const std::string& path)
    {
        std::vector<FileRow> rows;
        each(sql(CatalogueBrowse::Query::FolderFiles), {disk, path}, [&](sqlite3_stmt* s) {
            rows.push_back({sqlite3_column_int64(s, 0), textAt(s, 2), textAt(s, 4), textAt(s, 1),
                            textAt(s, 3), FileFacts{optionalAt(s, 5), optionalAt(s, 6)}});
        });
        sortByName(rows);
        return rows;
    }

    // The catalogue's settings, which the window's settings page reads when it opens.
    int settings()
    {
        int rows = 0;
        each("SELECT Name, Value FROM VelmoraSettings WHERE Name IN (?1, ?2)",
             {std::string("RecordEveryFile"), std::string("RecordHiddenFiles")},
             [&](sqlite3_stmt*) { ++rows; });
        return rows;
    }

    // The names that hold `part` (letter case aside), the first `limit` of them in store order
    // with their records, in the lists' order of disk, folder and name; and whether more match.
    std::pair<std::vector<FileRow>, bool> find(const std::string& part, std::size_t limit)
    {
        std::vector<FileRow> rows;
        bool more = false;
        each("SELECT rowid, Name, Disk, Information, Path, Size, Modified FROM Archive "
             "WHERE NameKey LIKE ?1 ESCAPE '\\' LIMIT ?2",
             {"%" + ListingOrder::key(part) + "%", std::int64_t(limit + 1)}, [&](sqlite3_stmt* s) {
                 if (rows.size() == limit) {
                     more = true;
                     return;
                 }
                 rows.push_back({sqlite3_column_int64(s, 0), textAt(s, 2), textAt(s, 4),
                                 textAt(s, 1), textAt(s, 3),
                                 FileFacts{optionalAt(s, 5), optionalAt(s, 6)}});
             });
        sortByPlace(rows);
        return {std::move(rows), more};
    }

    // Every file held by two or more disks (letter case aside), grouped by name and size, in
    // the order of their names. Gives the groups and their files.
    std::pair<std::size_t, std::size_t> copies()
    {
        struct Group
        {
            std::string name;
            std::int64_t size = 0;
            std::vector<Place> files;
        };
        std::vector<Group> groups;
        std::size_t files = 0;
        each("WITH Copied AS (SELECT Name, Size FROM Archive WHERE Size IS NOT NULL "
             "GROUP BY Name, Size HAVING count(DISTINCT DiskKey) >= 2) "
             "SELECT a.rowid, a.Disk, a.Path, a.Name, a.Size, a.Modified FROM Archive a "
             "JOIN Copied c ON a.Name = c.Name AND a.Size = c.Size "
             "ORDER BY a.NameKey, a.Name, a.Size, a.DiskKey, a.Path",
             {}, [&](sqlite3_stmt* s) {
                 Place place{sqlite3_column_int64(s, 0), textAt(s, 1), textAt(s, 2), textAt(s, 3),
                             FileFacts{optionalAt(s, 4), optionalAt(s, 5)}};
                 if (groups.empty() || groups.back().name != place.name ||
                     groups.back().size != *place.facts.size)
                     groups.push_back({place.name, *place.facts.size, {}});
                 groups.back().files.push_back(std::move(place));
                 ++files;
             });
        return {groups.size(), files};
    }

private:
    static const char* sql(CatalogueBrowse::Query query)
    {
        return CatalogueBrowse::sqlText(query, true);
    }
    using Value = std::variant<std::string, std::int64_t>;
    template <typename OnRow>
    void each(const char* text, const std::vector<Value>& values, OnRow&& onRow)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, text, -1, &s, nullptr) != SQLITE_OK)
            fail(text);
        int parameter = 1;
        for (const Value& value : values) {
            if (const auto* number = std::get_if<std::int64_t>(&value))
                sqlite3_bind_int64(s, parameter++, *number);
            else {
                const std::string& t = std::get<std::string>(value);
                sqlite3_bind_text(s, parameter++, t.data(), int(t.size()), SQLITE_STATIC);
            }
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            onRow(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            fail(text);
    }
    void exec(const char* text)
    {
        if (sqlite3_exec(m_db, text, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(text);
    }
    [[noreturn]] void fail(const char* what)
    {
        throw std::runtime_error(std::string("reference: ") + what + ": " + sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
};

// ---- The catalogue ----

// Runs statements on the catalogue file, outside the store.
class Statements
{
public:
    explicit Statements(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Statements() { sqlite3_close(m_db); }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    void exec(const char* text)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, text, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "failed";
            sqlite3_free(error);
            throw std::runtime_error(std::string(text) + ": " + message);
        }
    }
    std::int64_t count(const char* text)
    {
        sqlite3_stmt* s = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(m_db, text, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    sqlite3* db() { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Spells "summer" as "beach" in every name, keeping each record's keys and facts: the
// catalogue's triggers clear them when a name changes (as another program's rename would),
// so they are put back from a copy taken before. The ASCII spellings of the word that the
// generator writes are the three below, and their folded key is "summer" in each.
void spellBeach(const std::string& file)
{
    Statements db(file);
    db.exec("BEGIN");
    db.exec("CREATE TEMP TABLE Kept AS SELECT rowid AS Id, NameKey, DiskKey, Size, Modified "
            "FROM Archive WHERE NameKey LIKE '%summer%'");
    db.exec("UPDATE Archive SET Name = replace(replace(replace(Name, 'summer', 'beach'), "
            "'Summer', 'Beach'), 'SUMMER', 'BEACH') WHERE rowid IN (SELECT Id FROM Kept)");
    db.exec("UPDATE Archive SET NameKey = (SELECT replace(NameKey, 'summer', 'beach') FROM Kept "
            "WHERE Id = Archive.rowid), DiskKey = (SELECT DiskKey FROM Kept WHERE Id = "
            "Archive.rowid), Size = (SELECT Size FROM Kept WHERE Id = Archive.rowid), Modified = "
            "(SELECT Modified FROM Kept WHERE Id = Archive.rowid) WHERE rowid IN (SELECT Id FROM "
            "Kept)");
    db.exec("DROP TABLE Kept");
    db.exec("COMMIT");
    if (db.count("SELECT count(*) FROM Archive WHERE NameKey IS NULL OR DiskKey IS NULL") != 0 ||
        db.count("SELECT count(*) FROM Archive WHERE NameKey LIKE '%summer%' OR Name LIKE "
                 "'%summer%'") != 0)
        throw std::runtime_error("the names could not be spelled with beach");
}

// The names in memory: the bytes of every record's name, and what the store's names held in
// memory take for them, filled as the store fills them (store order, with the folded keys).
struct NamesInMemory
{
    std::size_t nameBytes = 0;
    std::size_t indexBytes = 0;
};

NamesInMemory namesInMemory(const std::string& file)
{
    Statements db(file);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.db(),
                           "SELECT rowid, Name, NameKey, Disk, Information FROM Archive "
                           "ORDER BY rowid",
                           -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot read the names");
    NamesInMemory names;
    NameIndex index;
    index.reset();
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string name = textAt(s, 1);
        names.nameBytes += name.size();
        index.append(sqlite3_column_int64(s, 0), name, textAt(s, 2), textAt(s, 3), textAt(s, 4));
    }
    sqlite3_finalize(s);
    index.compact();
    names.indexBytes = index.memoryBytes();
    return names;
}

// ---- The steps ----

struct Layout
{
    std::string targetDisk, awayDisk, bigFolder;
};

int rowOfDisk(frmDisks& window, const std::string& disk)
{
    const std::optional<int> row = window.diskList().rowOf(disk);
    if (!row)
        throw std::runtime_error("the disk list has no " + disk);
    return *row;
}

QModelIndex folderIndex(frmDisks& window, const std::string& path)
{
    const std::optional<FolderTree::Index> folder = window.folderTree().tree().find(path);
    if (!folder)
        throw std::runtime_error("the folder tree has no " + path);
    return window.folderTree().indexOf(*folder);
}

std::vector<std::int64_t> idsOf(const std::vector<FileRow>& rows)
{
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const FileRow& row : rows)
        ids.push_back(row.id);
    return ids;
}

// Selects a disk as a click on its row does.
void selectDisk(frmDisks& window, const std::string& disk)
{
    window.tblDisks->setCurrentIndex(window.diskList().index(rowOfDisk(window, disk), 0));
}

// Bytes of the heap in use now (glibc's count), large blocks mapped on their own included.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The memory child: the steps once, each followed by a line "step RSS-KIB HEAP SQLITE WHAT"
// (SQLite's own heap, every connection's page cache included), then the line "memory idle
// KIB window KIB heap BYTES messages N", N counting the messages shown and the waits that
// ended without the window showing the result.
int memoryChild(char** argv, const std::string& directory, const Layout& layout)
{
    bench::prepareOffscreen();
    bench::quietOffscreenMessages();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Program program(directory);
    const auto step = [](const char* what) {
        std::printf("step %ld %zu %lld %s\n", bench::residentKiB(), heapInUse(),
                    static_cast<long long>(sqlite3_memory_used()), what);
    };
    const long idle = bench::residentKiB();
    // The heap beside SQLite's own (its page caches come and go with the reads, the main
    // window's start-up's among them).
    const std::size_t idleHeap =
        heapInUse() - std::min(heapInUse(), std::size_t(sqlite3_memory_used()));
    step("the main window alone");
    program.openDisks();
    program.settle(0.2);
    step("the Disks window opened");
    frmDisks& w = program.disks();
    program.act([&] { selectDisk(w, layout.targetDisk); }, {w.treeFolders});
    step("a disk selected");
    const QModelIndex big = folderIndex(w, layout.bigFolder);
    for (QModelIndex up = big.parent(); up.isValid(); up = up.parent())
        w.treeFolders->expand(up);
    program.act([&] { w.treeFolders->setCurrentIndex(big); }, {w.tblFiles});
    step("the folder of photos listed");
    w.tabParts->setCurrentWidget(&w.findPanel());
    program.settle();
    for (const char key : std::string(Typed[std::size(Typed) - 1]))
        program.typeKey(key);
    step("\"beach\" typed (the reader holds the names)");
    const long found = bench::residentKiB();
    const std::size_t foundHeap =
        heapInUse() - std::min(heapInUse(), std::size_t(sqlite3_memory_used()));
    w.tabParts->setCurrentWidget(&w.copiesPanel());
    program.settle();
    program.act([&] { w.copiesPanel().cmdFindCopies->click(); }, {w.copiesPanel().treeCopies});
    program.settle(0.5);
    step("the copies shown");
    std::printf("memory idle %ld idleheap %zu found %ld foundheap %zu window %ld heap %zu "
                "messages %d\n",
                idle, idleHeap, found, foundHeap, bench::residentKiB(), heapInUse(),
                program.messagesShown() + program.timeouts());
    return 0;
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_disks [RECORDS] [--pairs N] [--dir DIRECTORY]\n"
                 "RECORDS: default 1000000; 200k and 10M are understood.\n");
    return asked ? 0 : 2;
}

Layout layoutOf(std::int64_t records)
{
    const CatalogueGenerator generator = CatalogueGenerator::browsing(records);
    return {generator.browsingDisks()[TargetDisk], generator.browsingDisks()[AwayDisk],
            generator.bigFolder(TargetDisk)};
}

std::string count(std::size_t n)
{
    return std::to_string(n);
}

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    int pairs = 5;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (const auto n = bench::parseCount(arg); n && *n >= 16000)
            records = *n;
        else
            return usage(arg == "--help");
    }
    bench::prepareOffscreen();
    bench::printMachineLoad("bench_disks");

    namespace fs = std::filesystem;
    std::string scratch;
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-disks-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory");
        scratch = pattern;
    }
    // The window keeps its size and columns in the user's settings: here, in a scratch place
    // of the benchmark's own, never the user's.
    qputenv("XDG_CONFIG_HOME", (scratch + "/config").c_str());
    if (dir.empty())
        dir = scratch;
    fs::create_directories(dir);
    const std::string file = (fs::path(dir) / CatalogueStore::FileName).string();
    if (fs::exists(file) && openCatalogue(file)->recordCount() != records) {
        std::fprintf(stderr, "%s holds another number of records; give another DIRECTORY\n",
                     file.c_str());
        return 2;
    }
    if (!fs::exists(file)) {
        const auto started = Steady::now();
        CatalogueGenerator::browsing(records).writeCatalogue(file, records);
        spellBeach(file);
        std::printf("bench_disks: %lld generated records (%.1f s to generate), in %s\n",
                    static_cast<long long>(records), secondsSince(started), file.c_str());
    } else {
        spellBeach(file); // a no-op on a catalogue of an earlier run
        std::printf("bench_disks: %lld records kept in %s\n", static_cast<long long>(records),
                    file.c_str());
    }
    std::printf("  %d rounds each after a warm-up, ours and the reference in turn; sqlite %s\n",
                pairs, SQLITE_VERSION);
    const Layout layout = layoutOf(records);
    const std::string directory = QFile::encodeName(QString::fromStdString(dir)).toStdString();

    // The targets are set at a million records; at ten million a disk's top folders may take
    // 300 ms and a key press 150 ms; the others are held to their figures at a million.
    const bool large = records > 1000000;
    const double foldersTarget = large ? 300 : 100;
    const double keyTarget = large ? 150 : 50;

    std::vector<std::string> failures;
    const auto agree = [&failures](const std::string& what, const auto& ours,
                                   const auto& reference) {
        if (!(ours == reference))
            failures.push_back("ours and the reference disagree on " + what);
    };
    const auto freeNote = [](const std::vector<double>& free) {
        const bench::Spread s = bench::Spread::of(free).scaled(1e3);
        return "loop free after " + bench::formatSpread(s) + " ms";
    };

    bench::Report report("SQLite directly");
    {
        bench::quietOffscreenMessages();
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        Program program(directory);
        Reference reference(file);

        // Rounds of ours and the reference in turn, the first a warm-up; each side gives its
        // figure in seconds.
        const auto rounds = [pairs](const std::function<double()>& ours,
                                    const std::function<double()>& theirs) {
            return bench::runPaired(pairs, ours, theirs, 1);
        };

        // The window opened from the menu, its disk list shown (and the first disk's folders,
        // which it opens on).
        std::vector<double> free;
        std::string firstRoot;
        std::size_t ourDisks = 0, theirDisks = 0, ourFolderRows = 0, theirFolderRows = 0;
        const bench::PairedRuns open = rounds(
            [&] {
                program.closeDisks();
                const Program::Wait wait = program.openDisks();
                free.push_back(wait.free);
                frmDisks& w = program.disks();
                ourDisks = std::size_t(w.diskList().rowCount());
                const FolderTree& tree = w.folderTree().tree();
                firstRoot = tree.folder(tree.root()).path;
                ourFolderRows = 0;
                for (std::size_t f = 0; f < tree.size(); ++f)
                    ourFolderRows += tree.folder(f).own.files > 0 ? 1 : 0;
                return wait.shown;
            },
            [&] {
                return bench::timedSeconds([&] {
                    const std::vector<DiskOverview> disks = reference.disks();
                    theirDisks = disks.size();
                    theirFolderRows = reference.folders(disks.front().spellings.front()).size();
                    reference.folderFiles(disks.front().spellings.front(), firstRoot);
                    reference.settings();
                });
            });
        agree("the disks listed", ourDisks, theirDisks);
        agree("the first disk's folders", ourFolderRows, theirFolderRows);
        report.add("window opened, disk list shown (" + count(ourDisks) + " disks)", "ms", 1e3,
                   open, bench::Target::below(200),
                   "with the first disk's " + count(ourFolderRows) + " folders; " + freeNote(free));
        program.settle(0.2);

        // A disk selected: its folders read and its top folders shown.
        frmDisks* w = &program.disks();
        free.clear();
        std::string targetRoot;
        std::size_t ourTops = 0, ourTreeFolders = 0;
        std::int64_t ourFiles = 0, theirFiles = 0;
        ourFolderRows = theirFolderRows = 0;
        const bench::PairedRuns disk = rounds(
            [&] {
                selectDisk(*w, layout.awayDisk);
                program.settle();
                const Program::Wait wait =
                    program.act([&] { selectDisk(*w, layout.targetDisk); }, {w->treeFolders});
                free.push_back(wait.free);
                const FolderTree& tree = w->folderTree().tree();
                targetRoot = tree.folder(tree.root()).path;
                ourTops = tree.topFolders().size();
                ourTreeFolders = tree.size();
                ourFiles = tree.total().files;
                ourFolderRows = 0;
                for (std::size_t f = 0; f < tree.size(); ++f)
                    ourFolderRows += tree.folder(f).own.files > 0 ? 1 : 0;
                return wait.shown;
            },
            [&] {
                return bench::timedSeconds([&] {
                    const std::vector<FolderSummary> folders = reference.folders(layout.targetDisk);
                    theirFolderRows = folders.size();
                    theirFiles = 0;
                    for (const FolderSummary& f : folders)
                        theirFiles += f.files;
                    reference.folderFiles(layout.targetDisk, targetRoot);
                });
            });
        agree("the disk's folders", ourFolderRows, theirFolderRows);
        agree("the disk's files", ourFiles, theirFiles);
        report.add("disk selected, its top folders shown (" + count(ourTops) + " of " +
                       count(ourTreeFolders) + ")",
                   "ms", 1e3, disk, bench::Target::below(foldersTarget),
                   count(ourFolderRows) + " folders with files; " + freeNote(free));

        // The folder of photos selected: its files listed.
        free.clear();
        std::vector<std::int64_t> ourIds, theirIds;
        const bench::PairedRuns folder = rounds(
            [&] {
                w->treeFolders->setCurrentIndex(folderIndex(*w, targetRoot));
                program.settle();
                const QModelIndex big = folderIndex(*w, layout.bigFolder);
                for (QModelIndex up = big.parent(); up.isValid(); up = up.parent())
                    w->treeFolders->expand(up);
                program.settle();
                const Program::Wait wait =
                    program.act([&] { w->treeFolders->setCurrentIndex(big); }, {w->tblFiles});
                free.push_back(wait.free);
                ourIds = idsOf(w->fileList().rows());
                return wait.shown;
            },
            [&] {
                return bench::timedSeconds([&] {
                    theirIds = idsOf(reference.folderFiles(layout.targetDisk, layout.bigFolder));
                });
            });
        agree("the folder's files", ourIds, theirIds);
        report.add("folder of " + count(ourIds.size()) + " files selected, listed", "ms", 1e3,
                   folder, bench::Target::below(50), freeNote(free));

        // The find, one key at a time.
        w->tabParts->setCurrentWidget(&w->findPanel());
        program.settle();
        const std::size_t keys = std::size(Typed);
        std::vector<bench::PairedRuns> answers(keys);
        std::vector<std::vector<double>> wholes(keys), frees(keys);
        std::vector<double> pauses;
        std::vector<std::size_t> listed(keys);
        std::vector<bool> ourMore(keys), theirMore(keys);
        for (int round = 0; round < pairs + 1; ++round) {
            program.emptyFind();
            std::vector<Program::KeyWait> ours;
            std::vector<std::vector<std::int64_t>> found;
            for (std::size_t k = 0; k < keys; ++k) {
                ours.push_back(program.typeKey(Typed[k][k]));
                found.push_back(idsOf(w->findPanel().results().rows()));
                ourMore[k] = w->findPanel().cmdFindMore->isVisible();
                listed[k] = found.back().size();
            }
            std::vector<double> theirs;
            for (std::size_t k = 0; k < keys; ++k) {
                std::pair<std::vector<FileRow>, bool> result;
                theirs.push_back(bench::timedSeconds(
                    [&] { result = reference.find(Typed[k], FindPanel::Page); }));
                theirMore[k] = result.second;
                agree(std::string("the files found for \"") + Typed[k] + "\"", found[k],
                      idsOf(result.first));
            }
            if (round == 0)
                continue; // the warm-up
            for (std::size_t k = 0; k < keys; ++k) {
                answers[k].add(ours[k].answer, theirs[k]);
                wholes[k].push_back(ours[k].whole);
                frees[k].push_back(ours[k].free);
                pauses.push_back(ours[k].pause);
            }
        }
        for (std::size_t k = 0; k < keys; ++k) {
            agree(std::string("whether more files match \"") + Typed[k] + "\"", bool(ourMore[k]),
                  bool(theirMore[k]));
            report.add(std::string("find \"") + Typed[k] + "\", pause's end to list painted", "ms",
                       1e3, answers[k], bench::Target::below(keyTarget),
                       count(listed[k]) + " files" + (ourMore[k] ? " (more match)" : ""));
            report.add("  the same, from the key event", "ms",
                       bench::Spread::of(wholes[k]).scaled(1e3), bench::Target::none(),
                       "pause included; " + freeNote(frees[k]));
        }
        report.add("  the pause before each find (debounce)", "ms",
                   bench::Spread::of(pauses).scaled(1e3), bench::Target::none(),
                   "key event to the pause timer; FindPanel::PauseMs = " +
                       std::to_string(FindPanel::PauseMs));

        // The copies across the whole catalogue.
        w->tabParts->setCurrentWidget(&w->copiesPanel());
        program.settle();
        free.clear();
        std::size_t ourGroups = 0, ourCopies = 0;
        std::pair<std::size_t, std::size_t> theirCopies;
        const bench::PairedRuns copies = rounds(
            [&] {
                const Program::Wait wait =
                    program.act([&] { w->copiesPanel().cmdFindCopies->click(); },
                                {w->copiesPanel().treeCopies});
                free.push_back(wait.free);
                const CopiesModel& model = w->copiesPanel().copies();
                ourGroups = std::size_t(model.rowCount());
                ourCopies = 0;
                for (int g = 0; g < model.rowCount(); ++g)
                    ourCopies += std::size_t(model.rowCount(model.index(g, 0)));
                return wait.shown;
            },
            [&] { return bench::timedSeconds([&] { theirCopies = reference.copies(); }); });
        agree("the copies' groups", ourGroups, theirCopies.first);
        agree("the copies' files", ourCopies, theirCopies.second);
        report.add("copies shown (" + count(ourGroups) + " groups, " + count(ourCopies) + " files)",
                   "ms", 1e3, copies, bench::Target::below(2000), freeNote(free));

        // The first key press in a newly opened window: its reader reads the names at its
        // first find.
        free.clear();
        std::vector<double> firstPauses;
        std::size_t firstListed = 0;
        const bench::PairedRuns first = rounds(
            [&] {
                program.closeDisks();
                program.openDisks();
                program.settle(0.2);
                frmDisks& fresh = program.disks();
                fresh.tabParts->setCurrentWidget(&fresh.findPanel());
                program.settle();
                const Program::KeyWait k = program.typeKey('b');
                free.push_back(k.free);
                firstPauses.push_back(k.pause);
                ourIds = idsOf(fresh.findPanel().results().rows());
                firstListed = ourIds.size();
                return k.answer;
            },
            [&] {
                return bench::timedSeconds(
                    [&] { theirIds = idsOf(reference.find("b", FindPanel::Page).first); });
            });
        agree("the files found first for \"b\"", ourIds, theirIds);
        report.add("first key in a newly opened window (\"b\")", "ms", 1e3, first,
                   bench::Target::below(keyTarget),
                   count(firstListed) + " files; from the pause's end; " + freeNote(free));

        // The same, typed the moment the window has painted (the fastest a user can be): what
        // the window reads ahead for the find when it opens may not be done yet.
        free.clear();
        std::vector<double> atOnceWholes;
        const bench::PairedRuns atOnce = rounds(
            [&] {
                program.closeDisks();
                program.openDisks();
                frmDisks& fresh = program.disks();
                fresh.tabParts->setCurrentWidget(&fresh.findPanel());
                const Program::KeyWait k = program.typeKey('b');
                free.push_back(k.free);
                atOnceWholes.push_back(k.whole);
                ourIds = idsOf(fresh.findPanel().results().rows());
                return k.answer;
            },
            [&] {
                return bench::timedSeconds(
                    [&] { theirIds = idsOf(reference.find("b", FindPanel::Page).first); });
            });
        agree("the files found at once for \"b\"", ourIds, theirIds);
        report.add("  the same, typed as the window has painted", "ms", 1e3, atOnce,
                   bench::Target::below(keyTarget),
                   "from the pause's end; from the key " +
                       bench::formatSpread(bench::Spread::of(atOnceWholes).scaled(1e3)) + " ms; " +
                       freeNote(free));
        if (program.messagesShown() > 0)
            failures.push_back(std::to_string(program.messagesShown()) + " messages were shown");
        if (program.timeouts() > 0)
            failures.push_back(std::to_string(program.timeouts()) +
                               " waits that ended without the window showing the result");
    }

    // Memory, in a child of its own that takes the steps once.
    const bench::ChildRun child =
        bench::runChild({bench::selfPath(), "--memory", directory, std::to_string(records)}, true);
    long idleKiB = 0, windowKiB = 0;
    long foundKiB = 0;
    std::size_t idleHeapBytes = 0;
    std::size_t foundHeapBytes = 0;
    std::size_t heapBytes = 0;
    int childMessages = 0;
    std::vector<std::string> steps;
    {
        std::size_t at = 0;
        bool summed = false;
        while (at < child.output.size()) {
            std::size_t end = child.output.find('\n', at);
            if (end == std::string::npos)
                end = child.output.size();
            const std::string line = child.output.substr(at, end - at);
            at = end + 1;
            long rss = 0;
            std::size_t heap = 0;
            long long sqlite = 0;
            int used = 0;
            if (std::sscanf(line.c_str(), "step %ld %zu %lld %n", &rss, &heap, &sqlite, &used) ==
                    3 &&
                used > 0) {
                char text[160];
                std::snprintf(text, sizeof text, "  %-48s %8.1f %8.1f %8.1f", line.c_str() + used,
                              double(rss) / 1024, double(heap) / 1048576, double(sqlite) / 1048576);
                steps.emplace_back(text);
            } else if (std::sscanf(line.c_str(),
                                   "memory idle %ld idleheap %zu found %ld foundheap %zu window "
                                   "%ld heap %zu messages %d",
                                   &idleKiB, &idleHeapBytes, &foundKiB, &foundHeapBytes, &windowKiB,
                                   &heapBytes, &childMessages) == 7) {
                summed = true;
            }
        }
        if (!summed)
            throw std::runtime_error("the memory child printed: " + child.output);
    }
    if (childMessages > 0)
        failures.push_back("the memory child's steps: a message or a wait that ended early");
    const NamesInMemory names = namesInMemory(file);
    const double mb = 1024.0 * 1024.0;
    const double residentMB = double(windowKiB) / 1024.0;
    const double namesMB = double(names.nameBytes) / mb;
    const double indexMB = double(names.indexBytes) / mb;
    // What the window adds to the program, the disk list, a folder of 10,000 files and the
    // find's names held: the program's own 31 MB of Qt and main window before it are not the
    // window's, and the copies are a list of their own the size of what they found.
    const double idleMB = double(idleKiB) / 1024.0;
    const double foundAddedMB = double(foundKiB - idleKiB) / 1024.0;
    report.add("resident, the main window alone", "MB", bench::Spread::of({idleMB}),
               bench::Target::none());
    report.add("  with the Disks window, a folder and \"beach\" found", "MB",
               bench::Spread::of({double(foundKiB) / 1024.0}), bench::Target::none(),
               "heap beside SQLite's " +
                   bench::formatSpread(bench::Spread::of({double(foundHeapBytes) / mb})) + " MB");
    report.add("  after the copies shown too", "MB", bench::Spread::of({residentMB}),
               bench::Target::none(),
               "heap in use " + bench::formatSpread(bench::Spread::of({double(heapBytes) / mb})) +
                   " MB (steps below)");
    report.add("names held in memory (the store's NameIndex)", "MB", bench::Spread::of({indexMB}),
               bench::Target::none(),
               "what the find's names take in the store; the names' bytes " +
                   bench::formatSpread(bench::Spread::of({namesMB})) + " MB");
    // Held: what the window's own data take (the heap beside SQLite's caches, which the
    // main window's start-up leaves full and the window's reads give back, so that the
    // resident difference would flatter the window).
    const double addedHeapMB =
        double(foundHeapBytes - std::min(foundHeapBytes, idleHeapBytes)) / mb;
    report.add("what the window added (to \"beach\") / names held", "x",
               bench::Spread::of({addedHeapMB / indexMB}), bench::Target::below(1.5),
               "heap beside SQLite's, " + bench::formatSpread(bench::Spread::of({addedHeapMB})) +
                   " MB; resident " + bench::formatSpread(bench::Spread::of({foundAddedMB})) +
                   " MB; the process's whole heap beside SQLite's then " +
                   bench::formatSpread(bench::Spread::of({double(foundHeapBytes) / mb / indexMB})) +
                   "x the names; with the copies, resident " +
                   bench::formatSpread(bench::Spread::of({(residentMB - idleMB) / indexMB})) + "x");

    report.print();
    std::printf("\nMemory after each step (MB), in the child that takes them once:\n"
                "  %-48s %8s %8s %8s\n",
                "step", "resident", "heap", "sqlite");
    for (const std::string& line : steps)
        std::printf("%s\n", line.c_str());
    for (const std::string& failure : failures)
        std::printf("FAILED: %s\n", failure.c_str());
    bench::printMachineLoad("bench_disks", "at end");

    // The scratch place: the settings, and the catalogue unless it is kept.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return failures.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
            const std::optional<std::int64_t> records = bench::parseCount(argv[3]);
            if (!records)
                return 2;
            return memoryChild(argv, argv[2], layoutOf(*records));
        }
        return run(argc, argv);
    } catch (const VelmoraError& e) {
        std::fprintf(stderr, "bench_disks: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_disks: %s\n", e.what());
    }
    return 1;
}
