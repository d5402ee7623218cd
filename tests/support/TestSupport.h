#pragma once

// The windows' scripted seams and the running program, over the window-free support.
#include "CoreTestSupport.h"
#include "HelpEngine.h"
#include "ScreenInfo.h"
#include "frmMain.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FixedScreen : public ScreenInfo
{
public:
    QSize screenSize{1280, 1024};
    QSize size() const override { return screenSize; }
};

class RecordingHelp : public HelpEngine
{
public:
    struct Call
    {
        QWidget* owner;
        QString file;
        unsigned command;
        unsigned long data;
    };
    std::vector<Call> calls;
    bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command,
                 unsigned long data) override
    {
        calls.push_back({owner, helpFile, command, data});
        return true;
    }
};

// A running program in a fresh temporary start-up directory, on scripted seams. The catalogue
// file lies in dir(); reopen() starts the program again on the same files.
class ProgramFixture
{
public:
    ProgramFixture();
    ~ProgramFixture();

    // Starts the program (the main window is created and shown). Returns false when the
    // start-up refused the catalogue; the messages tell why.
    bool start();
    void stop();
    bool restart()
    {
        stop();
        return start();
    }

    frmMain& main() { return *m_main; }
    bool running() const { return m_main != nullptr; }
    QString dir() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    std::string catalogue() const { return file(QStringLiteral("VelmoraData.mdb")).toStdString(); }

    // Adds records straight through the store (store order = this order).
    void addRecords(const std::vector<std::array<std::string, 4>>& records);
    // Every record in the file, in store order, read with a fresh SQLite connection.
    std::vector<std::array<std::string, 4>> recordsInFile() const;

    // Triggers a menu command or the right-click menu item of this object name.
    void trigger(const char* actionName);
    // Lets deferred deletes and queued events run.
    static void settle();

    std::shared_ptr<ScriptedMessages> messages = std::make_shared<ScriptedMessages>();
    std::shared_ptr<ScriptedInput> input = std::make_shared<ScriptedInput>();
    std::shared_ptr<RecordingHelp> help = std::make_shared<RecordingHelp>();
    std::shared_ptr<HelpEngine> helpEngine; // when set before start(), used in place of help
    FixedScreen screen;
    FixedClock clock;
    std::vector<int> endedWith;      // exit codes the program asked to end with
    std::function<void()> yieldHook; // runs at each yield of the program
    // The file system the program's lists read; the live one when left empty. Set before start().
    std::shared_ptr<DirectorySource> directories;
    // The catalogue's location, as --catalogue gives it; VelmoraData.mdb in dir() when empty.
    // Set before start().
    std::string catalogueLocation;

    // Where the user's settings of the program lie during the test.
    QString settingsDir() const { return m_settingsDir.path(); }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settingsDir;
    QString m_previousDir;
    std::unique_ptr<frmMain> m_main;
};

// Finds a child of a window by object name, failing the test when it is missing.
template <typename T> T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no child named ") + name);
    return found;
}

// The main window's count as the user reads it (Label2), and whether the count labels Label1
// and Label2 are both shown: read from the labels themselves, by name.
QString countText(QObject& main);
bool countLabelsVisible(QObject& main);
