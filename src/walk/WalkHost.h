#pragma once

#include "ErrorReport.h"
#include "MessageService.h"
#include "VelmoraError.h"

#include <cstdint>
#include <optional>
#include <string>

class Clock;
class RecordingProgress;

// What a directory walk reads and tells outside the lists it moves and the catalogue it fills:
// the disk name, the comment and the Progress Indicator option (read afresh for every record
// added), the progress window, the message box, the clock of the log's lines, the yield, and
// whether the program is ending. The disk checker window is one host; TreeRecorder, which
// records without windows, is another, and the command-line program a third. The walk needs no
// event loop of its own: what it shows and when events run is the host's.
class WalkHost
{
public:
    virtual ~WalkHost() = default;
    virtual std::string diskName() = 0;
    virtual std::string comment() = 0;
    virtual bool progressIndicatorOn() = 0;
    virtual RecordingProgress& progress() = 0;
    virtual MessageService& messages() = 0;
    virtual const Clock& clock() = 0;
    // Lets the window system handle every pending event.
    virtual void yield() = 0;
    // A failure of the catalogue met while events ran during the last yield (the host may
    // write the recording's group then), for the walk to report as its own.
    virtual std::optional<VelmoraError> takeYieldFailure() { return std::nullopt; }
    // An error that ended one directory's part of the walk. The window program shows it as
    // ErrorReport; a host without windows may say it otherwise.
    virtual void reportError(const std::string& description)
    {
        messages().show(errorReportText(QString::fromStdString(description)), MessageStyle::Ok);
    }
    // True once the user has asked the program to end: the walk stops at its next yield.
    virtual bool endRequested() = 0;
    // Another program holds the catalogue for longer than the busy timeout: the walk waits for
    // it, yielding meanwhile (true), or the wait is over (false). The host says so where the
    // user sees it.
    virtual void waitingForCatalogue(bool waiting) { (void)waiting; }
    // Asked while the walk waits for the catalogue: true stops the walk (its adds not yet
    // written are left out), with one message. The window program waits for as long as it
    // takes; the command-line program may bound the wait.
    virtual bool giveUpWaiting() { return false; }
    // The counter of handled file-list entries has a new value (lblCount).
    virtual void countChanged(std::int64_t count) = 0;
};
