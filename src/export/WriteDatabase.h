#pragma once

class AppShell;

// Write Database to Text File: the whole catalogue as zoned lines after a header.
void WriteDatabaseToTextFile(AppShell& shell);
