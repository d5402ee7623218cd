#pragma once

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

// Delete All: after a question, the list is rebuilt from the whole catalogue and every record
// is deleted, ending with "Data Base Deleted". A failure of the catalogue is reported as an
// ErrorReport and leaves the catalogue and the list as they were.
void DeleteAllRecords(WindowSeams& seams, ResultList& results, LastSearch& lastSearch);
