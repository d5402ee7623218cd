#pragma once

#include "VelmoraWindow.h"

class QLabel;

// The About window: the program's name and version and the author credit, in three labels and
// no buttons. The user closes it with its close box; the window table centres it at each
// creation, keeps it to one, and shows the main window when it is closed.
class frmAbout : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The credit line of Label3.
    static const QString AuthorCredit;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
};
