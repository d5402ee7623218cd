#pragma once

#include "FoundFiles.h"
#include "VelmoraWindow.h"

#include <cstdint>
#include <memory>

class DirListBox;
class DriveListBox;
class FileListBox;
struct FsPath;
class MainWindowVisibility;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordingPlan;
class RecordingState;
class WindowSeams;

// The disk checker: the user picks a drive, names the disk and gives a comment, and Search
// records the drive's tree into the catalogue (through DirectoryWalk) after the checks and the
// questions. The window owns the lists the walk moves as its cursor, and the never-shown
// found-files list and counter the walk fills. While a recording runs, Search is held back and
// the close box does nothing, since the walk is working through this window's lists.
class WinSeek : public VelmoraWindow
{
    Q_OBJECT
public:
    WinSeek(WindowSeams& seams, MainWindowVisibility& mainWindow, RecordingState& recording,
            QWidget* parent = nullptr);
    ~WinSeek() override;

    // Opens the directory list at the root of the system drive, and puts the drive list on the
    // drive that holds it, so that the drive named by the last question is the one recorded.
    void openSystemRoot();

    void cmdSearch_Click();
    void cmdExit_Click();
    void drvList_Change();

    // Controls, named as the user knows them
    QWidget* Picture1 = nullptr;
    DriveListBox* drvList = nullptr;
    DirListBox* dirList = nullptr;
    QLabel* lblCriteria = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtSearchSpec = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdExit = nullptr;
    FileListBox* filList = nullptr;
    QWidget* Picture2 = nullptr;
    QLabel* lblfound = nullptr;
    QLabel* lblCount = nullptr;
    // Not a widget: it is never shown, and a list box would cost far more per name.
    FoundFiles lstFoundFiles;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Host;
    void setUpControls();
    void setUpWiring();
    void setUp();
    void record(const FsPath& start);
    // Tells what the update of a known disk changed, and asks before gone files' records go.
    void tellUpdate();
    void closingSteps();
    bool ask(const QString& question);

    WindowSeams& m_seams;
    MainWindowVisibility& m_mainWindow;
    RecordingState& m_recording;
    std::int64_t m_handled = 0;
    std::unique_ptr<RecordingPlan> m_plan; // the running (or last) recording's
};
