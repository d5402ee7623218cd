/*
 * Starts the Qt application, creates the main window and runs the event loop, or returns 1 if no
 * window was made.
 */
#include "frmMain.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // Closing the last window does not end exec(); quitting must be explicit.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows are laid out for the classic 8-point dialog font.
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    std::unique_ptr<frmMain> mainWindow = frmMain::create(MainWindowSeams::production());
    if (!mainWindow)
        return 1;
    mainWindow->show();
    return QApplication::exec();
}
