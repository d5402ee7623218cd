#include "frmSingle.h"

frmSingle::frmSingle(AppShell& shell, QWidget* parent) : VelmoraWindow(parent), m_shell(shell)
{
    setObjectName(QStringLiteral("frmSingle"));
    setWindowTitle(QStringLiteral("Add Single Record"));
    setFixedTwipsSize(4365, 5715);
}
