#pragma once

#include "CatalogueBrowsing.h"
#include "Copies.h"
#include "FindQuery.h"
#include "Place.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CatalogueStore;

// The Disks window's long reads, on a thread of their own with a read-only store of their own
// on the same catalogue, so that the window answers the user while they run: the find as the
// user types, the copies across the whole catalogue, what one disk lacks of another, and the
// list of disks read again each time the user comes back to the window. Each read
// sees the catalogue as it stands when it starts (another program's writes, the window's own
// commands' writes included: the store notices them as any other).
//
// A read of one kind asked for while another of that kind runs makes the earlier one useless:
// the find stops at its next look (a key press costs no more than the last read), and the
// result of any earlier read is dropped. Results and failures come back on the window's
// thread, in done or failed; a failure as the exception it was, for the window's guard.
// Destroying the reader waits for the read in progress to stop.
class CatalogueReader : public QObject
{
    Q_OBJECT
public:
    using Failed = std::function<void(std::exception_ptr)>;

    // location: the catalogue as the window's own store opened it (CatalogueStore::filePath).
    explicit CatalogueReader(std::string location, QObject* parent = nullptr);
    ~CatalogueReader() override;

    // Every disk of the catalogue (CatalogueStore::diskOverviews).
    void disks(std::function<void(std::vector<DiskOverview>)> done, Failed failed);
    void find(FindQuery query, std::function<void(FindOutcome)> done, Failed failed);
    void copies(std::function<void(CopyList)> done, Failed failed);
    // The files of disk a that disk b lacks.
    void missing(DiskOverview a, DiskOverview b, std::function<void(std::vector<Place>)> done,
                 Failed failed);
    // Reads ahead what the first find needs (the reader's store opened, its names in memory),
    // so that the first key typed does not wait for it. Not a read whose result anybody
    // waits for: busy() does not count it, and a failure is left for the find to meet.
    void prepareFind();
    // Drops the results of the reads of each kind asked for so far.
    void forgetAll();

    // Whether a read has been asked for whose result has not come back (nor been dropped).
    bool busy() const noexcept { return m_outstanding > 0; }

private:
    enum Kind
    {
        DisksRead,
        FindRead,
        CopiesRead,
        MissingRead,
        KindCount
    };
    // Runs work on the reading thread; deliver its result here, unless a later read of kind was
    // asked for meanwhile.
    template <typename Result>
    void run(Kind kind, std::function<Result(CatalogueStore&, const std::function<bool()>&)> work,
             std::function<void(Result)> done, Failed failed);
    CatalogueStore& store();

    std::string m_location;
    QThread m_thread;
    QObject* m_worker = nullptr;             // lives on m_thread
    std::unique_ptr<CatalogueStore> m_store; // used on m_thread only
    std::atomic<int> m_latest[KindCount] = {};
    std::atomic<bool> m_closing{false};
    int m_outstanding = 0;
};
