#pragma once

// One recording by our program, run in a child process of bench_record: records the tree at
// root into the catalogue file (made when missing) with the Progress Indicator on or off,
// prints one line "added N handled N messages N seconds S" (S: the recording alone, from the
// walk's start to its last commit, without start-up), and returns the exit code.
int recordOurs(const char* root, const char* catalogue, bool progress, int argc, char** argv);
