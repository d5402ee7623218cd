/*
 * Sends error reports through the implementer's messages() and defaults to the live file system.
 */
#include "AppShell.h"

#include "DirectorySource.h"
#include "ErrorReport.h"
#include "MessageService.h"

QString AppShell::errorReportText(const QString& description)
{
    // Without the leading :: this member would call itself without end.
    return ::errorReportText(description);
}

void AppShell::errorReport(const QString& description)
{
    messages().show(errorReportText(description), MessageStyle::Ok);
}

DirectorySource& AppShell::directories()
{
    return systemDirectorySource();
}
