#pragma once

#include <string>

// Where the catalogue lies, decided in one place for the window program and the command-line
// program: the file CatalogueStore::FileName in a directory (the start-up directory, unless the
// user names another file).

// The catalogue file in directory: directory, the separator and the file name, as bytes (the
// directory's own bytes are kept, whatever they are). A directory that already ends in the
// separator (the root) gets no second one.
std::string catalogueFileIn(const std::string& directory);
