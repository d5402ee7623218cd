#pragma once

#include "ErrorReport.h"
#include "MessageService.h"

#include <QString>

class CatalogueStore;
class Clock;
class DirectorySource;
class ScreenInfo;
class VelmoraError;

// What every window and command runs on: the catalogue, the message and input boxes, the
// screen, the clock, the yield, the file system the lists read, and the program's rule for an
// error that a command does not catch. The main window's side implements it, with the real
// seams or the scripted ones of a test; a window takes this and the other roles it uses, never
// the main window itself.
class WindowSeams
{
public:
    virtual ~WindowSeams() = default;

    virtual CatalogueStore& store() = 0;
    virtual MessageService& messages() = 0;
    virtual InputService& input() = 0;
    virtual ScreenInfo& screen() = 0;
    virtual const Clock& clock() = 0;
    // Lets the window system handle every pending event (repaints and the user's input).
    virtual void yield() = 0;
    // The file system as the drive, directory and file lists read it (the live one unless a
    // test puts another in its place).
    virtual DirectorySource& directories() = 0;

    // The program's rule for an error that a command does not catch: its description in a
    // message box, then the program ends.
    virtual void unhandledError(const VelmoraError& error) = 0;
    // True once the program is ending (the user closed the main window or chose Exit, or an
    // error ended it): a running walk stops at its next yield, and a command that ran another
    // one learns that it failed.
    virtual bool endRequested() const = 0;

    // ErrorReport: the description followed by the support sentence, style 0, application title.
    void errorReport(const QString& description)
    {
        messages().show(errorReportText(description), MessageStyle::Ok);
    }
};
