#pragma once

#include "VelmoraWindow.h"

class AppShell;

// The disk checker (minimal until the recording arrives).
class WinSeek : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit WinSeek(AppShell& shell, QWidget* parent = nullptr);
    void openSystemRoot();
    QString directoryPath() const { return m_path; }

private:
    AppShell& m_shell;
    QString m_path;
};
