#pragma once

#include "VelmoraWindow.h"

class AppShell;

// The edit window (minimal until record maintenance arrives).
class frmEdit : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmEdit(AppShell& shell, QWidget* parent = nullptr);
    // Edit Filename: opens the window on the selected entry of the result list.
    void EditFilename();

private:
    AppShell& m_shell;
};
