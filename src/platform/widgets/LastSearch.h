#pragma once

#include <QString>

// The search window as keeper of the last search: a command that has changed the catalogue
// runs the search again, so the result list shows what the catalogue holds now. It calls the
// search's own command (its steps and messages, under the program's rule for errors) and
// presses no button. The main window's side implements it and loads the search window on use.
class LastSearch
{
public:
    virtual ~LastSearch() = default;

    // Runs the search with the choice and pattern that the search window holds.
    virtual void runLastSearch() = 0;
    // Runs a search of this choice and pattern, which the search window then holds as the last.
    virtual void runSearch(const QString& choice, const QString& pattern) = 0;
};
