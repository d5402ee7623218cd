#pragma once

#include "VelmoraWindow.h"

class DirListBox;
class DriveListBox;
class FileListBox;
class MainWindowVisibility;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowSeams;

// The window for adding one record by hand. The user types (or picks) a file name, a disk name,
// a comment and the file's directory; Record checks the four values, refuses a file name that
// the catalogue already holds, adds the record and hands the screen back to the main window.
// Record and Cancel only hide the window, so the disk name and comment of the last add stand
// ready for the next one.
//
// The drive, directory and file lists only help to fill File Name and Path is: the boxes are
// what gets recorded, and the user may type into any of them.
class frmSingle : public VelmoraWindow
{
    Q_OBJECT
public:
    frmSingle(WindowSeams& seams, MainWindowVisibility& mainWindow, QWidget* parent = nullptr);

    DriveListBox* Drive1 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Text1 = nullptr;      // File Name: becomes Name
    QLineEdit* Text2 = nullptr;      // Disk Name Or Number: becomes Disk
    QLineEdit* Text3 = nullptr;      // Comments: becomes Information
    QLineEdit* Text4 = nullptr;      // Path is: becomes Path
    QPushButton* Command1 = nullptr; // Record
    QPushButton* Command2 = nullptr; // Cancel

private:
    void setUpLists();
    void setUpControls();
    void setUpFocusOrder();
    QLineEdit* addBox(QLabel*& label, const char* labelName, const QString& caption, int top,
                      const char* boxName);

    void Drive1_Change();
    void Dir1_Change();
    void Dir1_Click();
    void Dir1_OpenFailed(const QString& description);
    void File1_Click(const QString& name);
    void Command1_Click();
    void Command2_Click();
    // The first refusal that the four boxes earn, or empty text when they pass.
    // everyFile: the catalogue records every file, and takes a single quote in a name or path.
    QString refusal(bool everyFile) const;

    // Opens the directory list at the current drive's own directory (its mount path).
    void openDriveDirectory();

    WindowSeams& m_seams;
    MainWindowVisibility& m_mainWindow;
};
