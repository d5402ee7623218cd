#pragma once

#include "HelpCommand.h"
#include "LastSearch.h"
#include "MainWindowVisibility.h"
#include "RecordCommands.h"
#include "RecordingProgress.h"
#include "RecordingState.h"
#include "ResultList.h"
#include "WindowSeams.h"
#include "WindowTable.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class CatalogueStore;
class Clock;
class DirectorySource;
class HelpEngine;
class InputService;
class QAction;
class QFrame;
class QLabel;
class QListView;
class QMenu;
class QTimer;
class ScreenInfo;

// The seams the main window runs on. The program uses the real ones; tests script them.
struct MainWindowSeams
{
    std::shared_ptr<MessageService> messages;
    std::shared_ptr<InputService> input;
    std::shared_ptr<HelpEngine> help;
    ScreenInfo* screen = nullptr;
    const Clock* clock = nullptr;
    std::function<void()> yield;         // lets pending window events run
    std::function<void(int)> endProgram; // ends the program with an exit code
    // Where the catalogue and the log lie, as the file system's bytes (not always UTF-8); the
    // current directory when empty.
    std::string startDirectory;
    // The catalogue's location (--catalogue): a file, relative to startDirectory unless it
    // begins with "/", or a server's URI or connection string; VelmoraData.mdb in
    // startDirectory when empty.
    std::string catalogue;
    std::shared_ptr<DirectorySource> directories; // the file system the lists read; live if none

    // The program's own: real boxes, the primary screen, the system clock, the current
    // directory, and an end that leaves the event loop.
    static MainWindowSeams production();
};

// The main window: owner of the catalogue store, the result list and its count, the menus,
// and (through its window table) every other window. It plays the small roles that the other
// windows are given (the seams, the result list, the last search, its own visibility, the
// recording's state, help, the record commands), which are all that they see of it.
class frmMain : public QMainWindow,
                public WindowSeams,
                public ResultList,
                public LastSearch,
                public MainWindowVisibility,
                public RecordingState,
                public HelpCommand,
                public RecordCommands
{
    Q_OBJECT
public:
    // Runs the start-up and returns the main window, not yet shown. A catalogue file that cannot
    // be used is reported in a message naming the file, and then there is no main window. One
    // that another program holds is waited for, with a notice, unless the user quits. Damage
    // that only the integrity check finds is reported in that same message once the check has
    // ended, with the window up (the program then ends with 1): the check reads the whole file
    // and does not hold up the start-up.
    static std::unique_ptr<frmMain> create(MainWindowSeams seams);
    ~frmMain() override;

    // Where the catalogue lies: the catalogue file's full path, as the file system's bytes, or
    // the server's location as given (shown only through displayedLocation).
    const std::string& DatabasePath() const { return m_databasePath; }
    const QString& helpFileName() const { return m_helpFile; }
    WindowTable& windows() { return *m_windows; }

    // WindowSeams
    CatalogueStore& store() override;
    MessageService& messages() override;
    InputService& input() override;
    ScreenInfo& screen() override;
    const Clock& clock() override;
    void yield() override;
    DirectorySource& directories() override;
    void unhandledError(const VelmoraError& error) override;
    bool endRequested() const override { return m_endRequested; }

    // ResultList
    ResultListModel& resultList() override;
    int selectedResultRow() const override;
    void setCountText(const QString& text) override;
    void setCountLabelsVisible(bool visible) override;

    // LastSearch
    void runLastSearch() override;
    void runSearch(const QString& choice, const QString& pattern) override;

    // MainWindowVisibility
    void showMainWindow() override;
    void hideMainWindow() override;
    void hideRecordInformation() override;

    // RecordingState
    bool progressIndicatorOn() const override;
    RecordingProgress& recordingProgress() override;
    void hideRecordingProgress() override;
    bool recordingRunning() const override { return m_recording; }
    void setRecordingRunning(bool running) override;
    void setCatalogueWaiting(bool waiting) override;

    // HelpCommand
    void showHelp() override;
    void showHelpTopic(unsigned long context) override;

    // RecordCommands
    void editRecord(std::int64_t id, const std::string& name,
                    std::function<void(bool updated)> done) override;
    bool deleteRecord(std::int64_t id, const std::string& name) override;

    // Controls, named as the user knows them
    QFrame* Shape1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QListView* List1 = nullptr;
    QLabel* Picture1 = nullptr;
    QMenu* mnuOptions = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit frmMain(MainWindowSeams seams);
    // The user quit while the start-up waited for the catalogue.
    struct StartGivenUp
    {
    };
    std::unique_ptr<CatalogueStore> openCatalogue();
    // The catalogue's location that the seams give, a relative file made full.
    std::string catalogueLocation() const;
    void setUpControls();
    void setUpMenus();
    void setUpOptionsMenu();
    QAction* addCommand(QMenu* menu, const char* name, const QString& caption,
                        void (frmMain::*handler)());
    void guarded(const std::function<void()>& command);
    void endProgram(int code);
    // The catalogue's integrity check runs while the window is up: polled until its verdict.
    void takeIntegrityVerdict();
    // Waits for that verdict. On a damaged catalogue shows the refusal that a start-up on it
    // shows, once, ends the program and returns true. Otherwise tells, once each, what the
    // check put right and where the catalogue lies, when it lies on a network share.
    bool catalogueRefused();

    // Commands
    void mnuFileExit_Click();
    void mnuMainOptionsProgress_Click();
    void mnuWriteData_Click();
    void mnuSearch_Click();
    void mnuCheckDisk_Click();
    void mnuSingle_Click();
    void mnuDisks_Click();
    void mnuAbout2_Click();
    void mnuHelp_Click();
    void mnuClear_Click();
    void mnuEdit_Click();
    void mnuDelete_Click();
    void mnuSuperKill_Click();
    void List1_Select(int row);
    void List1_RightPress(const QPoint& globalPos);

    class ProgressForwarder;

    MainWindowSeams m_seams;
    const WindowRoles m_roles{*this, *this, *this, *this, *this, *this, *this};
    std::unique_ptr<CatalogueStore> m_store;
    ResultListModel* m_resultList = nullptr;
    std::unique_ptr<WindowTable> m_windows;
    std::unique_ptr<RecordingProgress> m_progressForwarder;
    std::string m_databasePath;
    QString m_helpFile;
    QAction* m_progressOption = nullptr;
    QTimer* m_verdictTimer = nullptr;
    bool m_refusalShown = false;
    bool m_recording = false;
    bool m_endRequested = false;
    bool m_namesAsked = false; // the names read beside the window (after its first paint)
    bool m_closing = false;
    bool m_closeAfterRecording = false;
    int m_rowBeforePress = -1; // the selected entry of List1 when the left button went down
};
