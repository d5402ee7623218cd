#pragma once

#include "CatalogueExport.h"

#include <cstdint>
#include <string>

class CatalogueStore;
class Clock;
class MainWindowVisibility;
class WindowSeams;

// Write Database to Text File, the command: asks for a file name, appends the header line and
// one zoned line per record in store order, and says "Done". A failure ends the command
// without a message of its own; the lines written before it stay in the file.
void WriteDatabaseToTextFile(WindowSeams& seams, MainWindowVisibility& mainWindow);
