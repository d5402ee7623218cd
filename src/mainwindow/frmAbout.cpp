#include "frmAbout.h"

frmAbout::frmAbout(QWidget* parent) : VelmoraWindow(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Velmora 1.5"));
    setFixedSize(300, 120);
}
