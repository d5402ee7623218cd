#pragma once

#include <stdexcept>
#include <string>

// The program's one error type: a number and a description, as the user sees them.
//
// Numbers below 20000 are the platform's own that commands act on:
//   3021 no current record, 7 out of memory, 52 bad file name or number, 53 file not found,
//   61 disk full, 70 permission denied, 75 path/file access error, 76 path not found.
// Numbers from 20000 up are database engine failures: 20000 + SQLite's extended result code,
// with SQLite's own message as the description; 29000 for every failure of a PostgreSQL
// server, which reports SQLSTATE codes rather than numbers, with the server's own message. 19000
// marks a catalogue file that is not a catalogue (not SQLite, damaged, or unusable).
class VelmoraError : public std::runtime_error
{
public:
    enum Number : int
    {
        OutOfMemory = 7,
        BadFileNameOrNumber = 52,
        FileNotFound = 53,
        DiskFull = 61,
        PermissionDenied = 70,
        PathFileAccessError = 75,
        PathNotFound = 76,
        NoCurrentRecord = 3021,
        NotACatalogue = 19000,
        EngineBase = 20000,
    };

    // What kind of failure of the catalogue's engine an error is, told by the engine that
    // raised it, so that the program can act on it (wait, stop a recording, leave out a row)
    // without knowing the engine's own codes. Other for every error that no engine raised.
    enum class Kind
    {
        Other,
        Busy,       // another program held the catalogue past the busy timeout
        DiskFull,   // the disk that holds the catalogue is full
        IoFailure,  // the catalogue's file could not be read or written
        ReadOnly,   // the catalogue may not be written (a read-only medium or file)
        RowRefused, // the catalogue refused this row alone (a constraint, a trigger, a size)
    };

    VelmoraError(int number, std::string description, Kind kind = Kind::Other);

    int number() const noexcept { return m_number; }
    const std::string& description() const noexcept { return m_description; }

    // The platform's description for one of the numbers above.
    static std::string standardDescription(int number);
    static VelmoraError standard(int number)
    {
        return VelmoraError(number, standardDescription(number));
    }

    // A C library failure (errno) met while using a file, mapped onto the platform numbers.
    static VelmoraError fromErrno(int errnoValue);

    bool isEngineError() const noexcept { return m_number >= EngineBase; }
    Kind kind() const noexcept { return m_kind; }

private:
    int m_number;
    std::string m_description;
    Kind m_kind;
};
