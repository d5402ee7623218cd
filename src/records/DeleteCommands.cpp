#include "DeleteCommands.h"

#include "CatalogueStore.h"
#include "EntryRecord.h"
#include "LastSearch.h"
#include "MainWindowVisibility.h"
#include "MessageService.h"
#include "ResultList.h"
#include "ResultListModel.h"
#include "VelmoraError.h"
#include "WindowSeams.h"

#include <optional>

namespace {

const QString DeleteTitle = QStringLiteral("Delete");

// The question, and on Yes the delete of the record found before it, if there is one. The
// question ran an event loop, and another program may have written meanwhile: only the very
// record found before it goes. One that has left the catalogue, or whose rowid another record
// has taken since (SQLite hands rowids out again), or that another program changed, is not
// deleted. Returns whether the answer was Yes; *deleted tells whether a record went.
bool askAndDelete(WindowSeams& seams, const QString& entry, const std::optional<FoundRecord>& found,
                  bool* deleted)
{
    *deleted = false;
    const int answer = seams.messages().show(QStringLiteral("Are you sure you want to delete ") +
                                                 entry + QStringLiteral(" from the database?"),
                                             MessageStyle::YesNo, DeleteTitle);
    if (answer != MessageAnswer::Yes || entry.isEmpty())
        return false;
    if (found)
        *deleted = seams.store().DeleteSame(*found);
    return true;
}

} // namespace

void DeleteSelectedRecord(WindowSeams& seams, ResultList& results, MainWindowVisibility& mainWindow,
                          LastSearch& lastSearch)
{
    mainWindow.hideRecordInformation();

    ResultListModel& list = results.resultList();
    const int row = results.selectedResultRow();
    const QString entry = list.entry(row); // empty when no entry is selected

    // The record the record information popup shows for the entry: of several records with
    // its name, the entry's own where the catalogue records every file, else the first in
    // store order.
    CatalogueStore& store = seams.store();
    findEntryRecord(store, list, row);
    const std::optional<FoundRecord> found = store.currentFound();

    // Whether or not the record went, the list is refreshed below, so a stale entry goes.
    bool deleted = false;
    if (!askAndDelete(seams, entry, found, &deleted))
        return;

    // Counted before the list is cleared, so the entry just deleted is included.
    const std::int64_t entries = list.count();
    list.clear();
    if (entries == 1) {
        results.setCountLabelsVisible(false);
        return;
    }
    lastSearch.runLastSearch();
}

bool DeleteRecord(WindowSeams& seams, MainWindowVisibility& mainWindow, std::int64_t id,
                  const std::string& name)
{
    mainWindow.hideRecordInformation();
    CatalogueStore& store = seams.store();
    store.findEntry(id, name);
    const std::optional<FoundRecord> found = store.currentFound();
    bool deleted = false;
    askAndDelete(seams, QString::fromStdString(name), found, &deleted);
    return deleted;
}

void DeleteAllRecords(WindowSeams& seams, ResultList& results, LastSearch& lastSearch)
{
    const int answer = seams.messages().show(
        QStringLiteral("Are you sure you want to delete the ENTIRE database?"), MessageStyle::YesNo,
        DeleteTitle);
    if (answer != MessageAnswer::Yes)
        return;

    // The list is rebuilt from the whole catalogue, so that what the user sees while the run
    // goes is every record, not only those of the last search.
    ResultListModel& list = results.resultList();
    list.clear();
    lastSearch.runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    // A failure of that search has been reported and the program is ending: nothing is deleted
    // after the user has been told so.
    if (seams.endRequested())
        return;

    // The records go in one transaction: either the catalogue is empty afterwards, or a
    // failure left it (and the list) exactly as it was. Every record goes, whatever its name
    // holds, since nothing is looked up by name.
    try {
        seams.store().DeleteAll();
    } catch (const VelmoraError& error) {
        // A catalogue held by another program takes the program's rule for that (runGuarded):
        // the plain message, nothing deleted, the program goes on.
        if (CatalogueStore::isBusy(error))
            throw;
        seams.errorReport(QString::fromStdString(error.description()));
        return;
    }
    list.clear();
    results.setCountText(QStringLiteral("0"));
    results.setCountLabelsVisible(false);

    seams.messages().show(QStringLiteral("Data Base Deleted"), MessageStyle::Notice,
                          QStringLiteral("Database"));
    list.clear();
    results.setCountLabelsVisible(false);
}
