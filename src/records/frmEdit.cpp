#include "frmEdit.h"

frmEdit::frmEdit(AppShell& shell, QWidget* parent) : VelmoraWindow(parent), m_shell(shell)
{
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Edit"));
    setFixedTwipsSize(5625, 4440);
}

void frmEdit::EditFilename() {}
