#pragma once

#include <string>
#include <string_view>

// Where the catalogue lies, decided in one place for the window program and the command-line
// program: the file CatalogueStore::FileName in a directory (the start-up directory, unless the
// user names another location), or a database server named by a connection URI or string.
// Nothing here knows an engine: these are tests of the text alone.

// The catalogue file in directory: directory, the separator and the file name, as bytes (the
// directory's own bytes are kept, whatever they are). A directory that already ends in the
// separator (the root) gets no second one.
std::string catalogueFileIn(const std::string& directory);

// Whether location names a database server rather than a file: a PostgreSQL connection URI
// (postgresql:// or postgres://) or a libpq keyword/value string ("host=db dbname=velmora"),
// which begins with a keyword and '='. A file whose name begins like that is given with a
// directory ("./dbname=x"), since a path never begins with a keyword and '='.
bool isServerLocation(std::string_view location);

// The location as a message, a log or a window title may show it: the same text with every
// password replaced by ***, from a URI's user information (postgresql://ann:***@host/db), a
// URI's password query parameter (?password=***) and a keyword string's password key
// (password=***, a quoted value included). A file's path is shown as it is.
std::string displayedLocation(std::string_view location);

// text with every occurrence of location in it shown as displayedLocation shows it, and each
// password of location hidden wherever else it stands: for a message that another part (an
// engine, the system) made naming the location, or a part of it, as given.
std::string withPasswordsHidden(std::string text, std::string_view location);
