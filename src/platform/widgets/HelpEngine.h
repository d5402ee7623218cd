#pragma once

#include <QString>

class QWidget;

// Commands of the help engine.
inline constexpr unsigned HELP_CONTEXT = 1; // show the topic whose context number is the data

// The help engine: shows a topic of a help file in a help window of its own. The program hands
// it the bare file name; the engine finds the file by its own search rules and keeps the help
// window itself, so the program holds no state about it.
class HelpEngine
{
public:
    virtual ~HelpEngine() = default;

    // owner: the window that asks (the screen's active window); helpFile: the help file's name;
    // command: one of the commands above; data: the command's data. Returns whether the help
    // window now shows what was asked.
    virtual bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command,
                         unsigned long data) = 0;
};
