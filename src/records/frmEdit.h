#pragma once

#include "CatalogueRecord.h"
#include "VelmoraWindow.h"

#include <cstdint>
#include <functional>
#include <string>

class LastSearch;
class MainWindowVisibility;
class QGroupBox;
class QLineEdit;
class QPushButton;
class ResultList;
class WindowSeams;

// The edit window: changes the disk name, the comment and the path of one catalogued file.
// Edit Filename opens it on the record of the selected result list entry and hides the main
// window; Update replaces that very record (by its identity and its stored values, not by the
// text in the boxes) by one made of the boxes and runs the last search again. The file name is
// shown but cannot be changed. A box the user left as it was gives back the stored value byte for
// byte, whatever it holds: text that a box cannot show as it is (a leading byte order mark, bytes
// that are not UTF-8, more than a box holds) is never rewritten by an edit of another field.
class frmEdit : public VelmoraWindow
{
    Q_OBJECT
public:
    frmEdit(WindowSeams& seams, ResultList& results, MainWindowVisibility& mainWindow,
            LastSearch& lastSearch, QWidget* parent = nullptr);

    // Edit Filename: opens the window on the selected entry of the result list. When no record
    // of that name is catalogued the user is told and the window does not open.
    void EditFilename();

    // Opens the window on the record with this identity while it still bears this name (byte
    // for byte), for a window that lists files of its own (the Disks window). The main window
    // and its result list are left as they are: Update runs no search, and done tells the
    // opener how the window was put away (true after Update, false after Cancel). When there is
    // no such record the user is told and the window does not open.
    void EditRecord(std::int64_t id, const std::string& name,
                    std::function<void(bool updated)> done);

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
    // Fills the boxes from the current record of the store and shows the window.
    void open();
    QLineEdit* addField(QGroupBox*& frame, const char* frameName, const QString& caption, int top,
                        const char* boxName);

    void Command1_Click();
    void Command2_Click();

    // What the user changed in box, or else the stored value shown in it.
    std::string valueOf(const QLineEdit* box, const std::string& stored,
                        const QString& shown) const;

    WindowSeams& m_seams;
    ResultList& m_results;
    MainWindowVisibility& m_mainWindow;
    LastSearch& m_lastSearch;
    bool m_editing = false;
    // Set while the window is open for another window (EditRecord); empty for the result list.
    std::function<void(bool updated)> m_done;
    FoundRecord m_opened; // the record the window was opened on, as it was stored
    QString m_shown[4];   // what the boxes Text1..Text4 showed when it opened
};
