#pragma once

#include "HelpEngine.h"
#include "HelpWindow.h"

#include <QPointer>
#include <QStringList>

// The program's help engine. A bare help file name is looked for in the current directory,
// then in each search directory in turn (by default beside the executable, then the installed
// data directory, found from the executable's place so that an installed tree can be moved);
// a name with a directory is taken as it stands. The file is read afresh at each call. A file
// that is missing, unreadable or not a help file, or that lacks the topic, shows nothing and
// the call returns false: the engine has no messages of its own.
class QtHelpEngine : public HelpEngine
{
public:
    explicit QtHelpEngine(QStringList searchDirectories = defaultSearchDirectories());
    ~QtHelpEngine() override;

    QtHelpEngine(const QtHelpEngine&) = delete;
    QtHelpEngine& operator=(const QtHelpEngine&) = delete;

    // Beside the executable, then the installed data directory.
    static QStringList defaultSearchDirectories();

    // The file that a help file name stands for; empty when there is none.
    QString locate(const QString& helpFile) const;

    bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command,
                 unsigned long data) override;

    // The help window, once a topic has been shown (until the user closes it).
    HelpWindow* window() const { return m_window.data(); }

private:
    QStringList m_searchDirectories;
    QPointer<HelpWindow> m_window;
};
