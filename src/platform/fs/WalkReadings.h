#pragma once

#include "DirectorySource.h"

#include <memory>

class DirectoryList;
class FileList;

// The readings of one walk. While it lives, the directory list and the file list that a walk
// moves read through a reader of this walk's own (DirectorySource::readerForOneWalk), which
// may answer a directory that the walk reads again from the walk's earlier reading; when it
// goes, at the walk's end, the lists read through their own source again and what the walk
// read is forgotten. So a recording never serves a reading to another recording, and no list
// a window shows is served one: another disk may stand at the same path by then.
//
// As the lists belong to their owner (a window, a recorder), their owner makes one for each
// recording, around the whole walk.
class WalkReadings
{
public:
    // The walk's reader reads as options ask (a recording's facts and hidden files).
    WalkReadings(DirectoryList& dirs, FileList& files, ReadingOptions options = {});
    ~WalkReadings();
    WalkReadings(const WalkReadings&) = delete;
    WalkReadings& operator=(const WalkReadings&) = delete;

private:
    DirectoryList& m_dirs;
    FileList& m_files;
    DirectorySource& m_dirsSource;
    DirectorySource& m_filesSource;
    std::unique_ptr<DirectorySource> m_reader;
};
