#include "RecordingPlan.h"

#include "CatalogueStore.h"
#include "Clock.h"
#include "LookupCriterion.h"
#include "VolumeFacts.h"

RecordingPlan::RecordingPlan(CatalogueStore& store, Start start)
    : m_store(store), m_start(std::move(start)), m_settings(store.settings())
{
    if (!m_settings.everyFile)
        return;
    // A disk is known by its name letter case aside, as the question before the recording
    // knew it: the update works on the records under the name as the catalogue spells it, and
    // the new records take that spelling too, so that a place is one place whatever case the
    // user typed the name in.
    store.FindFirst(LookupCriterion::exact(LookupField::Disk, m_start.disk));
    if (!store.NoMatch())
        m_start.disk = store.Disk();
    m_update =
        std::make_unique<DiskUpdate>(m_store, m_start.disk, m_start.directory.text, m_start.dryRun);
    m_update->onlyNamesMatching(m_start.pattern);
    if (!m_settings.hiddenFiles)
        m_update->leaveHiddenNamesAlone();
}

void RecordingPlan::finish(DirectoryWalk::Result result, const Clock& clock)
{
    // A walk that stopped early (the catalogue's disk full, another program's lock outwaited,
    // the found-files list full) has told the user why; nothing more is written after it.
    if (result == DirectoryWalk::Result::Abandon)
        return;
    if (m_update)
        m_update->finish();
    if (m_update && m_update->dryRun())
        return;
    const VolumeFacts volume = volumeFactsOf(m_start.directory);
    DiskFacts facts;
    facts.disk = m_start.disk;
    facts.lastRecorded = clock.now().toSecsSinceEpoch();
    facts.capacity = volume.capacity;
    facts.freeBytes = volume.freeBytes;
    facts.label = volume.label;
    facts.fileSystem = volume.fileSystem;
    facts.uuid = volume.uuid;
    m_store.noteDiskRecorded(facts);
}
