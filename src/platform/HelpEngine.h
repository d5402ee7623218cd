#pragma once

#include <QString>

class QWidget;

inline constexpr unsigned HELP_CONTEXT = 1;

// The help engine: shows a topic of a help file (minimal until Help arrives).
class HelpEngine
{
public:
    virtual ~HelpEngine() = default;
    virtual bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command, unsigned long data) = 0;
};
