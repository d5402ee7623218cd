#pragma once

// What a secondary window or command does to the main window: shows it (visible and to the
// front) when it hands the screen back, hides it while the edit window is up, and hides the
// record information popup that stands under it. The main window's side implements it.
class MainWindowVisibility
{
public:
    virtual ~MainWindowVisibility() = default;

    virtual void showMainWindow() = 0; // visible and to the front
    virtual void hideMainWindow() = 0;
    virtual void hideRecordInformation() = 0; // hides frmFileInfo if shown
};
