/*
 * Builds the error report text and shows it through the shell's own messages(), so a substituted
 * message service receives it too.
 */
#include "AppShell.h"

#include "DirectorySource.h"
#include "MessageService.h"

QString AppShell::errorReportText(const QString& description)
{
    return description +
           QStringLiteral(" | Please send this error message along with what you were doing at the time to ") +
           SupportAddress + QStringLiteral(" so that this problem may be resolved.");
}

void AppShell::errorReport(const QString& description)
{
    messages().show(errorReportText(description), MessageStyle::Ok);
}

// A shell that does not override this shares one process-wide source.
DirectorySource& AppShell::directories() { return systemDirectorySource(); }
