#pragma once

class AppShell;

// Delete: the record of the selected entry of the result list, after a question.
void DeleteSelectedRecord(AppShell& shell);
// Delete All: every record of the catalogue, after a question.
void DeleteAllRecords(AppShell& shell);
