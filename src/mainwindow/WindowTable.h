#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class frmAbout;
class frmDisks;
class frmEdit;
class frmFileInfo;
class frmProgress;
class frmSearch;
class frmSingle;
class HelpCommand;
class LastSearch;
class MainWindowVisibility;
class RecordCommands;
class RecordingState;
class ResultList;
class WinSeek;
class WindowSeams;

// The roles the main window's side plays for the secondary windows; each window is given the
// ones it uses.
struct WindowRoles
{
    WindowSeams& seams;
    ResultList& results;
    LastSearch& lastSearch;
    MainWindowVisibility& mainWindow;
    RecordingState& recording;
    HelpCommand& help;
    RecordCommands& records;
};

// One window of the program: created at its first use (which runs its set-up), kept while it
// is hidden, forgotten when the user closes it with its close box, so that the next use
// creates it afresh.
template <typename T> class WindowSlot
{
public:
    using Factory = std::function<T*()>;

    WindowSlot(Factory factory, std::function<void()> onClosedByUser)
        : m_factory(std::move(factory)), m_onClosedByUser(std::move(onClosedByUser))
    {
    }

    T& get();
    T* existing() const;
    bool exists() const { return !m_window.isNull(); }

    // Closes the window as its close box would, without the close-box reaction (the main window
    // is ending the program).
    void closeQuietly();

private:
    void watch(T* window);

    Factory m_factory;
    std::function<void()> m_onClosedByUser;
    QPointer<T> m_window;
};

// The table of the program's secondary windows, owned by the main window. It is the one place
// that knows how each window is made and placed, that closing one with its close box shows
// the main window, and that F1 in any of them is the main window's Help command.
class WindowTable
{
public:
    // Popups such as the record information stand under mainWindow.
    WindowTable(const WindowRoles& roles, QWidget* mainWindow);
    ~WindowTable();

    frmSearch& search();
    WinSeek& diskChecker();
    frmProgress& progress();
    frmSingle& single();
    frmEdit& edit();
    frmFileInfo& fileInfo();
    frmAbout& about();
    frmDisks& disks();

    frmSearch* existingSearch() const;
    WinSeek* existingDiskChecker() const;
    frmProgress* existingProgress() const;
    frmSingle* existingSingle() const;
    frmEdit* existingEdit() const;
    frmFileInfo* existingFileInfo() const;
    frmAbout* existingAbout() const;
    frmDisks* existingDisks() const;

    // Closes every window in the order the main window's close box asks for: add single
    // record, about, progress, edit, disk checker, search, record information; then the Disks
    // window, which keeps its size and place for the next run as it closes.
    void closeAllForShutdown();

private:
    template <typename T> T* centred(T* window);
    template <typename T> T* made(T* window);

    // A closed window hands the screen back to the main window, unless the program is ending.
    void closedByUser();

    WindowRoles m_roles;
    QWidget* m_mainWindow;
    bool m_shuttingDown = false;

    WindowSlot<frmSearch> m_search;
    WindowSlot<WinSeek> m_diskChecker;
    WindowSlot<frmProgress> m_progress;
    WindowSlot<frmSingle> m_single;
    WindowSlot<frmEdit> m_edit;
    WindowSlot<frmFileInfo> m_fileInfo;
    WindowSlot<frmAbout> m_about;
    WindowSlot<frmDisks> m_disks;
};
