#pragma once

#include "VelmoraWindow.h"

class AppShell;

// The window for adding one record by hand (minimal until record maintenance arrives).
class frmSingle : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmSingle(AppShell& shell, QWidget* parent = nullptr);

private:
    AppShell& m_shell;
};
