#pragma once

#include "VelmoraWindow.h"

class AppShell;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The edit window: changes the disk name, the comment and the path of one catalogued file.
// Edit Filename opens it on the record of the selected result list entry and hides the main
// window; Update replaces that record by one made of the boxes and runs the last search again.
// The file name is shown but cannot be changed, so the record is always known by its name.
class frmEdit : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmEdit(AppShell& shell, QWidget* parent = nullptr);

    // Edit Filename: opens the window on the selected entry of the result list. When no record
    // of that name is catalogued the user is told and the window does not open.
    void EditFilename();

    // Whether the window is open on a record.
    bool editingRecord() const { return m_editing; }

    QGroupBox* Frame1 = nullptr;     // "File Name"
    QGroupBox* Frame2 = nullptr;     // "Comments"
    QGroupBox* Frame3 = nullptr;     // "Disk Name"
    QGroupBox* Frame4 = nullptr;     // "Path"
    QLineEdit* Text1 = nullptr;      // Name, disabled
    QLineEdit* Text2 = nullptr;      // Information
    QLineEdit* Text3 = nullptr;      // Disk
    QLineEdit* Text4 = nullptr;      // Path
    QPushButton* Command1 = nullptr; // Update
    QPushButton* Command2 = nullptr; // Cancel

private:
    void setUpControls();
    void setUpFocusOrder();
    QLineEdit* addField(QGroupBox*& frame, const char* frameName, const QString& caption, int top,
                        const char* boxName);

    void Command1_Click();
    void Command2_Click();

    AppShell& m_shell;
    bool m_editing = false;
};
