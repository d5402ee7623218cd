#include "WriteDatabase.h"

#include "CatalogueStore.h"
#include "LookupCriterion.h"
#include "MainWindowVisibility.h"
#include "MessageService.h"
#include "VelmoraError.h"
#include "WindowSeams.h"
#include "ZonedLine.h"

#include <QFile>

#include <vector>

void WriteDatabaseToTextFile(WindowSeams& seams, MainWindowVisibility& mainWindow)
{
    const QString answer =
        seams.input().ask(QStringLiteral("Select a filename for output"),
                          QStringLiteral("Write to text file"), QStringLiteral("database.txt"));
    // Taken as typed: an empty answer (Cancel) makes the first append fail as a bad file name.
    const std::string fileName = QFile::encodeName(answer).toStdString();
    try {
        if (ExportCatalogue(seams.store(), fileName, seams.clock()) == ExportOutcome::Empty)
            seams.messages().show(QStringLiteral("Database is empty"), MessageStyle::Ok);
        seams.messages().show(QStringLiteral("Done"), MessageStyle::Ok);
    } catch (const VelmoraError& error) {
        // The command ends quietly; a bad file name also brings the main window forward.
        if (error.number() == VelmoraError::BadFileNameOrNumber)
            mainWindow.showMainWindow();
    }
}
