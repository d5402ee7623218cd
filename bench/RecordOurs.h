#pragma once

// One recording by our program, run in a child process of bench_record: records the tree at
// root into the catalogue file (made when missing) with the Progress Indicator on or off,
// prints one line "records N seconds S" (the recording alone, without start-up), and returns
// the exit code.
int recordOurs(const char* root, const char* catalogue, bool progress, int argc, char** argv);
