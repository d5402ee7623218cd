#pragma once

#include <QString>

#include <cstdint>

// What the directory walk tells the progress window. The window behind it may be discarded by
// its close box at any time; the owner creates it afresh on the next call.
class RecordingProgress
{
public:
    virtual ~RecordingProgress() = default;
    // Sets the directory text; a change of the text puts the gauge back to 0. Does not show.
    virtual void setDirectoryText(const QString& text) = 0;
    // Shows the window and steps the gauge for a directory with fileCount file-list entries.
    virtual void step(std::int64_t fileCount) = 0;
};
