#pragma once

#include <cstdint>

class CatalogueStore;
class ResultListModel;

// Makes current the record of the result list's entry row, for the commands that act on the
// entry the user selected: the record information popup, Edit and Delete. Where the catalogue
// records every file, several records share a name as a rule, and the entry's own record is
// the one it came from (its identity, while that record still bears the entry's name). Where
// it does not, or the entry came from no record, it is the first record of the entry's name in
// store order, as it has always been. NoMatch when there is none; row -1 (no entry selected)
// looks for the empty name. What to do with the record is the caller's.
void findEntryRecord(CatalogueStore& store, const ResultListModel& list, std::int64_t row);
