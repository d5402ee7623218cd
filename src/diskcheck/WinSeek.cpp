#include "WinSeek.h"

WinSeek::WinSeek(AppShell& shell, QWidget* parent) : VelmoraWindow(parent), m_shell(shell)
{
    setObjectName(QStringLiteral("WinSeek"));
    setWindowTitle(QStringLiteral("Disk Checker"));
    setFixedTwipsSize(3675, 4065);
}

void WinSeek::openSystemRoot() { m_path = QStringLiteral("/"); }
