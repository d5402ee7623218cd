#pragma once

#include <string>

// The URI under which SQLite reads the file at path exactly as it stands, taking no locks and
// making no journal files (immutable=1): the only way to read a shared (WAL) catalogue on a
// medium or in a directory where its shared-memory file cannot be made. Every byte outside
// the unreserved characters and "/" is percent-encoded, so any file name reads back unchanged.
std::string immutableUri(const std::string& path);
