#pragma once

#include "RecordingProgress.h"
#include "VelmoraWindow.h"

// The recording progress window (minimal until the recording arrives).
class frmProgress : public VelmoraWindow, public RecordingProgress
{
    Q_OBJECT
public:
    explicit frmProgress(QWidget* parent = nullptr);
    void setDirectoryText(const QString& text) override;
    void step(int fileCount) override;
};
