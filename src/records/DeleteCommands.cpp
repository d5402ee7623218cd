#include "DeleteCommands.h"

void DeleteSelectedRecord(AppShell&) {}
void DeleteAllRecords(AppShell&) {}
