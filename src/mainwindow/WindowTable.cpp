/*
 * Builds the secondary windows on demand and ties their closing and their F1 key back to the main
 * window. Each slot runs its factory at the first get(), hooks the window's close callback in
 * watch(), and hands out that window until it is closed or destroyed. A close by the user empties
 * the slot and then reaches closedByUser(); shutdown sets m_shuttingDown first and goes through
 * closeQuietly().
 */
#include "WindowTable.h"

#include "CommandGuard.h"
#include "HelpCommand.h"
#include "MainWindowVisibility.h"
#include "ScreenInfo.h"
#include "WinSeek.h"
#include "WindowSeams.h"
#include "frmAbout.h"
#include "frmDisks.h"
#include "frmEdit.h"
#include "frmFileInfo.h"
#include "frmProgress.h"
#include "frmSearch.h"
#include "frmSingle.h"

// The slot holds a QPointer, so a window destroyed elsewhere, by its parent for instance, also
// counts as absent and is built again. The returned reference lasts only as long as the window, so
// fetch it anew rather than keep it.
template <typename T> T& WindowSlot<T>::get()
{
    if (!m_window) {
        T* window = m_factory();
        m_window = window;
        watch(window);
    }
    return *m_window;
}

template <typename T> T* WindowSlot<T>::existing() const
{
    return m_window.data();
}

template <typename T> void WindowSlot<T>::closeQuietly()
{
    if (QWidget* w = m_window.data()) {
        // Emptied before close(), so that code run by the closing finds existing() null instead of
        // a window about to be deleted.
        m_window = nullptr;
        w->close();
        delete w;
    }
}

template <typename T> void WindowSlot<T>::watch(T* window)
{
    // Only a VelmoraWindow has the callback; for another type, such as the record popup, nothing
    // is hooked.
    if constexpr (std::is_base_of_v<VelmoraWindow, T>) {
        QPointer<T>* slot = &m_window;
        // Captures the slot and its pointer's address, so the slot must not move while the window
        // lives. The pointer is cleared before the reaction runs, so a get() made from there
        // builds a new window.
        window->onClosedByUser = [this, slot] {
            *slot = nullptr;
            if (m_onClosedByUser)
                m_onClosedByUser();
        };
    }
}

// The member bodies are in this file only, so code elsewhere links against these instantiations.
// They need T complete, for the base-class test and the delete.
template class WindowSlot<frmSearch>;
template class WindowSlot<WinSeek>;
template class WindowSlot<frmProgress>;
template class WindowSlot<frmSingle>;
template class WindowSlot<frmEdit>;
template class WindowSlot<frmFileInfo>;
template class WindowSlot<frmAbout>;
template class WindowSlot<frmDisks>;

template <typename T> T* WindowTable::made(T* window)
{
    // The window is also the connection's context object, so the link ends when the window is
    // destroyed.
    QObject::connect(window, &T::helpRequested, window,
                     [this] { runGuarded(m_roles.seams, [this] { m_roles.help.showHelp(); }); });
    return window;
}

template <typename T> T* WindowTable::centred(T* window)
{
    made(window);
    // The outer size is known once the window has been laid out; centring uses it.
    window->adjustSize();
    centreOnScreen(*window, m_roles.seams.screen());
    return window;
}

WindowTable::WindowTable(const WindowRoles& roles, QWidget* mainWindow)
    : m_roles(roles), m_mainWindow(mainWindow),
      m_search(
          [this] {
              return centred(new frmSearch(m_roles.seams, m_roles.results, m_roles.mainWindow));
          },
          [this] { closedByUser(); }),
      // The disk checker centres itself as the first step of its own set-up.
      m_diskChecker(
          [this] {
              return made(new WinSeek(m_roles.seams, m_roles.mainWindow, m_roles.recording));
          },
          [this] { closedByUser(); }),
      m_progress([this] { return centred(new frmProgress()); }, [this] { closedByUser(); }),
      m_single([this] { return centred(new frmSingle(m_roles.seams, m_roles.mainWindow)); },
               [this] { closedByUser(); }),
      m_edit(
          [this] {
              return centred(new frmEdit(m_roles.seams, m_roles.results, m_roles.mainWindow,
                                         m_roles.lastSearch));
          },
          [this] { closedByUser(); }),
      // The popup is placed under the main window each time it is shown, not centred.
      m_fileInfo([this] { return new frmFileInfo(m_mainWindow); }, nullptr),
      m_about([this] { return centred(new frmAbout()); }, [this] { closedByUser(); }),
      // The Disks window places itself where the user left it, and its F1 opens its own topic.
      m_disks(
          [this] {
              auto* window = new frmDisks(m_roles.seams, m_roles.records);
              QObject::connect(window, &frmDisks::helpRequested, window, [this] {
                  runGuarded(m_roles.seams,
                             [this] { m_roles.help.showHelpTopic(frmDisks::HelpTopic); });
              });
              // Returned without made(), which would connect helpRequested a second time and open
              // the contents topic too.
              return window;
          },
          [this] { closedByUser(); })
{
}

void WindowTable::closedByUser()
{
    // Keeps a callback fired during shutdown from bringing the main window back.
    if (!m_shuttingDown)
        m_roles.mainWindow.showMainWindow();
}

WindowTable::~WindowTable()
{
    m_shuttingDown = true;
    // Slots already emptied by an earlier shutdown call are skipped.
    closeAllForShutdown();
}

frmSearch& WindowTable::search()
{
    return m_search.get();
}
frmSearch* WindowTable::existingSearch() const
{
    return m_search.existing();
}
WinSeek& WindowTable::diskChecker()
{
    return m_diskChecker.get();
}
WinSeek* WindowTable::existingDiskChecker() const
{
    return m_diskChecker.existing();
}
frmProgress& WindowTable::progress()
{
    return m_progress.get();
}
frmProgress* WindowTable::existingProgress() const
{
    return m_progress.existing();
}
frmSingle& WindowTable::single()
{
    return m_single.get();
}
frmSingle* WindowTable::existingSingle() const
{
    return m_single.existing();
}
frmEdit& WindowTable::edit()
{
    return m_edit.get();
}
frmEdit* WindowTable::existingEdit() const
{
    return m_edit.existing();
}
frmFileInfo& WindowTable::fileInfo()
{
    return m_fileInfo.get();
}
frmFileInfo* WindowTable::existingFileInfo() const
{
    return m_fileInfo.existing();
}
frmAbout& WindowTable::about()
{
    return m_about.get();
}
frmAbout* WindowTable::existingAbout() const
{
    return m_about.existing();
}
frmDisks& WindowTable::disks()
{
    return m_disks.get();
}
frmDisks* WindowTable::existingDisks() const
{
    return m_disks.existing();
}

void WindowTable::closeAllForShutdown()
{
    m_shuttingDown = true;
    m_single.closeQuietly();
    m_about.closeQuietly();
    m_progress.closeQuietly();
    m_edit.closeQuietly();
    m_diskChecker.closeQuietly();
    m_search.closeQuietly();
    m_fileInfo.closeQuietly();
    m_disks.closeQuietly();
}
