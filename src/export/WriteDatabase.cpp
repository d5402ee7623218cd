/*
 * Defines the command, which takes the shell by reference only.
 */
#include "WriteDatabase.h"

void WriteDatabaseToTextFile(AppShell&) {}
