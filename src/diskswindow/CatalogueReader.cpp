#include "CatalogueReader.h"

#include "CatalogueStore.h"
#include "Missing.h"
#include "OpenCatalogue.h"

#include <QMetaObject>
#include <QPointer>

CatalogueReader::CatalogueReader(std::string location, QObject* parent)
    : QObject(parent), m_location(std::move(location))
{
    m_thread.setObjectName(QStringLiteral("CatalogueReader"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

CatalogueReader::~CatalogueReader()
{
    m_closing = true;
    // The store goes on the thread that used it, after the read in progress (which stops at
    // its next look), and then the thread ends; reads asked for after that one are not run.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_store.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

CatalogueStore& CatalogueReader::store()
{
    // Opened at the first read, not with the window: a window that is only looked at never
    // pays for it. Read-only: the reads write nothing, and the window's own store does the
    // writing.
    if (!m_store)
        m_store = openCatalogue(m_location, CatalogueStore::Access::ReadOnly);
    return *m_store;
}

template <typename Result>
void CatalogueReader::run(Kind kind,
                          std::function<Result(CatalogueStore&, const std::function<bool()>&)> work,
                          std::function<void(Result)> done, Failed failed)
{
    const int generation = ++m_latest[kind];
    ++m_outstanding;
    QPointer<CatalogueReader> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [this, self, kind, generation, work = std::move(work), done = std::move(done),
         failed = std::move(failed)]() mutable {
            const auto useless = [this, kind, generation] {
                return m_closing || m_latest[kind] != generation;
            };
            // Back on the window's thread: delivered only to the latest read of its kind. The
            // reader itself may be gone by then (the window closed): then nothing is.
            const auto deliver = [self, kind, generation](std::function<void()> hand) {
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, kind, generation, hand = std::move(hand)] {
                        if (!self)
                            return;
                        --self->m_outstanding;
                        if (self->m_latest[kind] == generation)
                            hand();
                    },
                    Qt::QueuedConnection);
            };
            if (useless()) {
                deliver([] {});
                return;
            }
            try {
                auto result = std::make_shared<Result>(work(store(), useless));
                deliver([done = std::move(done), result]() mutable { done(std::move(*result)); });
            } catch (const FindCancelled&) {
                deliver([] {});
            } catch (...) {
                deliver([failed = std::move(failed), error = std::current_exception()] {
                    failed(error);
                });
            }
        },
        Qt::QueuedConnection);
}

void CatalogueReader::disks(std::function<void(std::vector<DiskOverview>)> done, Failed failed)
{
    run<std::vector<DiskOverview>>(
        DisksRead,
        [](CatalogueStore& store, const std::function<bool()>&) { return store.diskOverviews(); },
        std::move(done), std::move(failed));
}

void CatalogueReader::find(FindQuery query, std::function<void(FindOutcome)> done, Failed failed)
{
    run<FindOutcome>(
        FindRead,
        [query = std::move(query)](CatalogueStore& store, const std::function<bool()>& cancelled) {
            return runFind(store, query, cancelled);
        },
        std::move(done), std::move(failed));
}

void CatalogueReader::copies(std::function<void(CopyList)> done, Failed failed)
{
    run<CopyList>(
        CopiesRead,
        [](CatalogueStore& store, const std::function<bool()>& cancelled) {
            // Copies' own reading, with a look at the window between records, so that closing
            // the window does not wait for a whole catalogue's read.
            Copies copies;
            const CatalogueStore::PlaceReceiver take = copies.receiver();
            std::int64_t seen = 0;
            store.scanPlaces(std::nullopt,
                             [&](std::int64_t id, std::string_view disk, std::string_view path,
                                 std::string_view name, const FileFacts& facts) {
                                 if (++seen % 4096 == 0 && cancelled())
                                     throw FindCancelled{};
                                 take(id, disk, path, name, facts);
                             });
            return copies.groups();
        },
        std::move(done), std::move(failed));
}

void CatalogueReader::missing(DiskOverview a, DiskOverview b,
                              std::function<void(std::vector<Place>)> done, Failed failed)
{
    run<std::vector<Place>>(
        MissingRead,
        [a = std::move(a), b = std::move(b)](CatalogueStore& store, const std::function<bool()>&) {
            return Missing::of(store, a, b);
        },
        std::move(done), std::move(failed));
}

void CatalogueReader::prepareFind()
{
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            if (m_closing)
                return;
            try {
                store().prepareNameSearch();
            } catch (...) {
                // The find reads again, and reports what it meets.
            }
        },
        Qt::QueuedConnection);
}

void CatalogueReader::forgetAll()
{
    for (std::atomic<int>& latest : m_latest)
        ++latest;
}
