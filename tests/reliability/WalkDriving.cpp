#include "WalkDriving.h"

#include "WinSeek.h"
#include "frmMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

void recordTree(frmMain& main, const QString& path, const QString& disk, const QString& comment)
{
    QAction* checkDisk = main.findChild<QAction*>(QStringLiteral("mnuCheckDisk"));
    if (!checkDisk)
        throw std::runtime_error("no Check Disk command");
    checkDisk->trigger();
    WinSeek& checker = main.windows().diskChecker();
    (void)checker;
    (void)path;
    (void)disk;
    (void)comment;
    QCoreApplication::processEvents();
}
