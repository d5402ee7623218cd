#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Edit and Delete, the record commands of the result list's right-click menu, for a window
// that lists files of its own (the Disks window): each acts on one record, known by its
// identity and its name, with the main window's own edit window, question and messages. The
// main window's side implements it.
class RecordCommands
{
public:
    virtual ~RecordCommands() = default;

    // Opens the edit window on the record with this identity while it still bears this name
    // (byte for byte); when there is no such record, says "Could not find the selected record"
    // and opens nothing. done runs when the edit window is put away: with true after Update
    // replaced the record, with false after Cancel. The main window and its result list are
    // left as they are.
    virtual void editRecord(std::int64_t id, const std::string& name,
                            std::function<void(bool updated)> done) = 0;
    // Asks whether to delete the record, as Delete does, and on Yes deletes that very record,
    // if the catalogue still holds it as it was found before the question. Returns whether it
    // was deleted.
    virtual bool deleteRecord(std::int64_t id, const std::string& name) = 0;
};
