#pragma once

// One recording by our program, run in a child process of bench_record: records the tree at
// root into the catalogue file (made when missing) with the Progress Indicator on or off,
// prints one line "added N handled N messages N seconds S" (S: the recording alone, from the
// walk's start to its last commit, without start-up), and returns the exit code. groupMs, when
// above 0, is how long the recording's groups of adds stay open instead of the store's own figure.
// everyFile: the catalogue is set to record every file before the timing starts (as a user sets
// it once, long before a recording).
int recordOurs(const char* root, const char* catalogue, bool progress, int groupMs, bool everyFile,
               char** argv);
