#pragma once

// The Help command, which F1 runs in every window: hides the record information popup and
// opens the help file at its contents topic, owned by whichever window is active (the one
// where the user pressed F1). A window with a topic of its own (the Disks window) opens that
// topic instead. The main window implements it; the window table leads each window's F1 to it.
class HelpCommand
{
public:
    virtual ~HelpCommand() = default;

    virtual void showHelp() = 0;
    // The same, at the topic with this context number.
    virtual void showHelpTopic(unsigned long context) = 0;
};
