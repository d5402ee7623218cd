#pragma once

#include "ErrorReport.h"

#include <QString>

class CatalogueStore;
class Clock;
class DirectorySource;
class InputService;
class MessageService;
class RecordingProgress;
class ResultListModel;
class ScreenInfo;
class VelmoraError;

// What the secondary windows and commands need of the main window and of each other. The main
// window's side implements it; the lower windows never include the main window.
class AppShell
{
public:
    virtual ~AppShell() = default;

    // Seams
    virtual CatalogueStore& store() = 0;
    virtual MessageService& messages() = 0;
    virtual InputService& input() = 0;
    virtual ScreenInfo& screen() = 0;
    virtual const Clock& clock() = 0;
    // Lets the window system handle every pending event (repaints and the user's input).
    virtual void yield() = 0;
    // The file system as the drive, directory and file lists read it (the live one unless a
    // test puts another in its place).
    virtual DirectorySource& directories();

    // The main window
    virtual void showMainWindow() = 0; // visible and to the front
    virtual void hideMainWindow() = 0;
    virtual void hideRecordInformation() = 0; // hides frmFileInfo if shown
    // The Help command: hides frmFileInfo and opens the help file at its contents topic, owned
    // by whichever window is active (the one where the user pressed F1).
    virtual void showHelp() = 0;
    virtual bool progressIndicatorOn() const = 0;

    // The result list List1 and the count labels Label1 / Label2
    virtual ResultListModel& resultList() = 0;
    virtual int selectedResultRow() const = 0;      // -1 when no entry is selected
    virtual QString selectedResultText() const = 0; // empty when no entry is selected
    virtual void setCountText(const QString& text) = 0;
    virtual QString countText() const = 0;
    virtual void setCountLabelsVisible(bool visible) = 0;
    virtual bool countLabelsVisible() const = 0;

    // The search window as keeper of the last search (loaded on use)
    virtual void setSearchChoice(const QString& choice) = 0;
    virtual void setSearchPattern(const QString& pattern) = 0;
    virtual void pressSearch() = 0;

    // Recording
    virtual RecordingProgress& recordingProgress() = 0; // frmProgress, created on use
    virtual void hideRecordingProgress() = 0;
    virtual bool recordingRunning() const = 0;
    virtual void setRecordingRunning(bool running) = 0;
    // True once the user has asked the program to end (close box of the main window, Exit):
    // a running walk stops at its next yield.
    virtual bool endRequested() const = 0;
    // The running recording waits for the catalogue, which another program holds (true), or
    // goes on (false): the windows say so.
    virtual void setCatalogueWaiting(bool waiting) = 0;

    // The program's rule for an error that a command does not catch: its description in a
    // message box, then the program ends.
    virtual void unhandledError(const VelmoraError& error) = 0;

    // ErrorReport: the description followed by the support sentence, style 0, application title.
    void errorReport(const QString& description);
    static QString errorReportText(const QString& description);
};
