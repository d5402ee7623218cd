#pragma once

// Another program at work on a catalogue beside the store: what the contract suite needs it to
// do to the records under the store's feet, each engine's in its own way (StoreEngines.h). It
// writes what any program could write, rowids of its choosing included, and reads the records
// as a program of its own would see them, not through the store.

#include "CatalogueRecord.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A record with its rowid, as another program reads it.
struct StoredRecord
{
    std::int64_t id = 0;
    CatalogueRecord record;

    bool operator==(const StoredRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredRecord& s)
{
    const CatalogueRecord& r = s.record;
    return out << s.id << ":" << r.Name << "|" << r.Disk << "|" << r.Information << "|" << r.Path;
}

class OtherProgram
{
public:
    // Whether an added record carries the lookup aids the store writes with its own records,
    // or only the four fields, as a program that knows nothing of them writes.
    enum class Keys
    {
        None,
        AsTheStoreWrites,
    };

    virtual ~OtherProgram() = default;

    // A catalogue made by another program from nothing: the four fields of these records and
    // none of the store's lookup aids. The location must not hold a catalogue yet.
    virtual void makeCatalogue(const std::vector<CatalogueRecord>& records) = 0;

    // Takes the catalogue at the location away, with whatever the engine keeps beside it, as a
    // user deleting its files would; no store may have it open.
    virtual void removeCatalogue() = 0;

    // Adds a record under the next rowid the engine hands out.
    virtual void add(const CatalogueRecord& record, Keys keys = Keys::None) = 0;
    // Adds a record of which only the name and the disk are written, the other fields left
    // unset, as a program that never fills them in leaves them.
    virtual void addNameAndDisk(const std::string& name, const std::string& disk) = 0;
    // Adds a record under a rowid of this program's choosing.
    virtual void addAt(std::int64_t id, const CatalogueRecord& record) = 0;
    virtual void remove(std::int64_t id) = 0;
    virtual void removeAll() = 0;
    virtual void setName(std::int64_t id, const std::string& name) = 0;
    virtual void setInformation(std::int64_t id, const std::string& information) = 0;

    // Every record, in store order (by rowid).
    virtual std::vector<StoredRecord> records() = 0;

    // From refuseDeletingDisk until allowDeleting, deleting a record of that disk fails with
    // these words, the whole statement with it.
    virtual void refuseDeletingDisk(const std::string& disk, const std::string& words) = 0;
    virtual void allowDeleting() = 0;

    // Takes the catalogue's write lock and keeps it: the writes between hold and release (or
    // commit) are this program's one transaction, which release throws away and commit keeps.
    virtual void hold() = 0;
    virtual void release() = 0;
    virtual void commit() = 0;
};
