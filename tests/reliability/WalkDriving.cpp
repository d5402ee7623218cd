/*
 * Drives a recording through the program's own widgets, in an order that matters: the menu action
 * first, then the list and boxes, and the Search button last.
 */
#include "WalkDriving.h"

#include "DirListBox.h"
#include "FsPath.h"
#include "WinSeek.h"
#include "frmMain.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

void recordTree(frmMain& main, const QString& path, const QString& disk, const QString& comment)
{
    QAction* checkDisk = main.findChild<QAction*>(QStringLiteral("mnuCheckDisk"));
    // findChild gives null for an unknown name, which must not reach trigger().
    if (!checkDisk)
        throw std::runtime_error("no Check Disk command");
    checkDisk->trigger();
    WinSeek& checker = main.windows().diskChecker();
    // The directory list opened where the user would have clicked their way to.
    checker.dirList->open(FsPath::fromRaw(path.toLocal8Bit().toStdString()));
    checker.Text1->setText(disk);
    checker.Text2->setText(comment);
    checker.cmdSearch->click();
}
