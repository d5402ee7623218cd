#pragma once

class RecordingProgress;

// What the disk checker needs of the program around a recording: the Progress Indicator
// option, the progress window (created on use), whether a recording runs (one at a time, and
// the main window's close box waits for it), and where the user is told that the recording
// waits for a catalogue another program holds. The main window's side implements it.
class RecordingState
{
public:
    virtual ~RecordingState() = default;

    virtual bool progressIndicatorOn() const = 0;
    virtual RecordingProgress& recordingProgress() = 0; // frmProgress, created on use
    virtual void hideRecordingProgress() = 0;
    virtual bool recordingRunning() const = 0;
    virtual void setRecordingRunning(bool running) = 0;
    // The running recording waits for the catalogue, which another program holds (true), or
    // goes on (false): the windows say so.
    virtual void setCatalogueWaiting(bool waiting) = 0;
};
