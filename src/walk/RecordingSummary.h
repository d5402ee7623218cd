#pragma once

#include "DirectoryWalk.h"

#include <string>

// The line that sums a recording up: what became of the files the walk handled, counted as the
// catalogue holds them (DirectoryWalk::Tally). Every program that tells the user the
// recording's counts takes its words from here, so that they say the same.
//
// "12 files seen: 10 recorded, 1 already catalogued, 1 skipped for a single quote (noted in
// velmora-log.log), 0 errors": the log is named only when a file went to it, and the files
// that were to be recorded and are not in the catalogue are counted only when there are some.
// The line has no line break of its own.
std::string recordingSummary(const DirectoryWalk::Tally& tally);
