#include "frmProgress.h"

frmProgress::frmProgress(QWidget* parent) : VelmoraWindow(parent)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Recording..."));
    setFixedTwipsSize(6135, 1245);
}

void frmProgress::setDirectoryText(const QString&) {}
void frmProgress::step(int) { show(); }
