#pragma once

#include <cstdint>
#include <string>

class LastSearch;
class MainWindowVisibility;
class ResultList;
class WindowSeams;

// The two delete commands of the result list's right-click menu. Both ask first; neither can be
// taken back. They work on the main window's result list and count labels, the catalogue and
// the search window (as keeper of the last search), each through its role.

// Delete: the record of the selected entry of the result list (the first record of that name in
// store order), after a question; then the last search runs again.
void DeleteSelectedRecord(WindowSeams& seams, ResultList& results, MainWindowVisibility& mainWindow,
                          LastSearch& lastSearch);

// Delete of a record that another window lists (the Disks window): the record with this
// identity while it still bears this name (byte for byte), after the same question as Delete.
// Neither the result list nor the last search is touched. Returns whether the record was
// deleted.
bool DeleteRecord(WindowSeams& seams, MainWindowVisibility& mainWindow, std::int64_t id,
                  const std::string& name);

// Delete All: after a question, the list is rebuilt from the whole catalogue and every record
// is deleted, ending with "Data Base Deleted". A failure of the catalogue is reported as an
// ErrorReport and leaves the catalogue and the list as they were.
void DeleteAllRecords(WindowSeams& seams, ResultList& results, LastSearch& lastSearch);
