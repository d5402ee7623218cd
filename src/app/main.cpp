#include "frmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<frmMain> mainWindow = frmMain::create(MainWindowSeams::production());
    if (!mainWindow)
        return 1;
    mainWindow->show();
    return QApplication::exec();
}
