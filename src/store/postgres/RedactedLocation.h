#pragma once

#include <string>

// Whether location names a PostgreSQL database rather than a catalogue file: a connection URI
// (postgresql:// or postgres://) or a libpq keyword/value string, which holds an "=" (as in
// "host=/run/postgresql dbname=velmora"). A file name with an "=" in it is rare; it can still
// be given as a path with a directory, "./a=b.mdb", which holds a "/" before its "=".
bool isPostgresLocation(const std::string& location);

// location as it may be shown to the user or written to a log: a password given in it (the
// URI's user:password@ part, its password= parameter, or a password= keyword) is replaced by
// "***". Everything else stays as it was given, so the user recognises the location.
std::string redactedLocation(const std::string& location);
