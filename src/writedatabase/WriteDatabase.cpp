#include "WriteDatabase.h"

#include "AppShell.h"
#include "CatalogueStore.h"
#include "LookupCriterion.h"
#include "MessageService.h"
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <QFile>

#include <vector>

void WriteDatabaseToTextFile(AppShell& shell)
{
    const QString answer =
        shell.input().ask(QStringLiteral("Select a filename for output"),
                          QStringLiteral("Write to text file"), QStringLiteral("database.txt"));
    // Taken as typed: an empty answer (Cancel) makes the first append fail as a bad file name.
    const std::string fileName = QFile::encodeName(answer).toStdString();
    try {
        if (ExportCatalogue(shell.store(), fileName, shell.clock()) == ExportOutcome::Empty)
            shell.messages().show(QStringLiteral("Database is empty"), MessageStyle::Ok);
        shell.messages().show(QStringLiteral("Done"), MessageStyle::Ok);
    } catch (const VelmoraError& error) {
        // The command ends quietly; a bad file name also brings the main window forward.
        if (error.number() == VelmoraError::BadFileNameOrNumber)
            shell.showMainWindow();
    }
}
