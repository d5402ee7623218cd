#pragma once

#include "VelmoraWindow.h"

// The About window (minimal until Help and About arrive).
class frmAbout : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
};
