/*
 * Lends both lists one reader, made by the directory list's source, until destruction.
 */
#include "WalkReadings.h"

#include "DirectoryList.h"
#include "FileList.h"

WalkReadings::WalkReadings(DirectoryList& dirs, FileList& files, ReadingOptions options)
    : m_dirs(dirs), m_files(files), m_dirsSource(dirs.source()), m_filesSource(files.source()),
      m_reader(m_dirsSource.readerForOneWalk(options))
{
    m_dirs.setSource(*m_reader);
    m_files.setSource(*m_reader);
}

WalkReadings::~WalkReadings()
{
    // Both sources go back before m_reader is destroyed, so neither list refers to a dead reader.
    m_dirs.setSource(m_dirsSource);
    m_files.setSource(m_filesSource);
}
