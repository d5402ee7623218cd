#pragma once

#include "VelmoraWindow.h"

class AppShell;
class QLabel;
class QLineEdit;
class QPushButton;

// The window for adding one record by hand. The user types (or picks) a file name, a disk name,
// a comment and the file's directory; Record checks the four values, refuses a file name that
// the catalogue already holds, adds the record and hands the screen back to the main window.
// Record and Cancel only hide the window, so the disk name and comment of the last add stand
// ready for the next one.
class frmSingle : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmSingle(AppShell& shell, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Text1 = nullptr; // File Name: becomes Name
    QLineEdit* Text2 = nullptr; // Disk Name Or Number: becomes Disk
    QLineEdit* Text3 = nullptr; // Comments: becomes Information
    QLineEdit* Text4 = nullptr; // Path is: becomes Path
    QPushButton* Command1 = nullptr; // Record
    QPushButton* Command2 = nullptr; // Cancel

private:
    void setUpControls();
    void setUpFocusOrder();
    QLineEdit* addBox(QLabel*& label, const char* labelName, const QString& caption, int top, const char* boxName);

    void Command1_Click();
    void Command2_Click();
    // The first refusal that the four boxes earn, or empty text when they pass.
    QString refusal() const;

    AppShell& m_shell;
};
