/*
 * Runs one recording from plan to tally without a window. The directory list feeds the file list
 * through a callback, the walk works on both, and the plan then finishes the update. Plan and
 * tally are replaced by each record().
 */
#include "TreeRecorder.h"

#include "Clock.h"
#include "DirectorySource.h"
#include "RecordingProgress.h"
#include "WalkReadings.h"

class TreeRecorder::NoProgress : public RecordingProgress
{
public:
    void setDirectoryText(const QString&) override {}
    void step(std::int64_t) override {}
};

TreeRecorder::TreeRecorder(CatalogueStore& store, Options options)
    : m_store(store), m_options(std::move(options)),
      m_dirs(m_options.source ? *m_options.source : systemDirectorySource()),
      m_files(m_options.source ? *m_options.source : systemDirectorySource()),
      m_found(m_options.foundFilesCapacity)
{
    m_dirs.onPathChanged = [this] { m_files.setPath(m_dirs.path(), m_dirs.listing()); };
}

DirectoryWalk::Result TreeRecorder::record(const FsPath& start)
{
    // Replacing the plan destroys the previous update, so a pointer taken earlier from update()
    // dangles from here on.
    m_plan = std::make_unique<RecordingPlan>(
        m_store, RecordingPlan::Start{m_options.diskName, start, "*.*", m_options.dryRun});
    // Nothing read here serves the next record().
    const WalkReadings readings(m_dirs, m_files, m_plan->readingOptions());
    m_dirs.open(start);
    DirectoryWalk walk(*this, m_store, m_dirs, m_files, m_found, m_count);
    m_plan->prepare(walk);
    const DirectoryWalk::Result result = walk.WalkDirectory(start);
    m_tally = walk.tally();
    try {
        m_plan->finish(result, clock());
        // A moved file kept its record: it was catalogued already, not recorded anew.
        if (const DiskUpdate* update = m_plan->update()) {
            // With 10 recorded and 2 moves written, 8 stay recorded and catalogued grows by 2; the
            // sum is unchanged.
            m_tally.recorded -= update->movesWritten();
            m_tally.catalogued += update->movesWritten();
        }
    } catch (const VelmoraError& error) {
        // A failed finish becomes one more error in the tally and is reported, not thrown; the
        // walk's own result is still returned.
        ++m_tally.errors;
        reportError(error.description());
    }
    return result;
}

RecordingProgress& TreeRecorder::progress()
{
    static NoProgress none;
    return m_options.progress ? *m_options.progress : none;
}

const Clock& TreeRecorder::clock()
{
    return m_options.clock ? *m_options.clock : Clock::system();
}
