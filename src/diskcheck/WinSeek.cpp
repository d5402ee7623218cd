#include "WinSeek.h"

#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "DirListBox.h"
#include "DirectoryWalk.h"
#include "DriveListBox.h"
#include "FileListBox.h"
#include "GroupCommitTimer.h"
#include "KnownDisk.h"
#include "MainWindowVisibility.h"
#include "MessageService.h"
#include "RecordingPlan.h"
#include "RecordingRefusals.h"
#include "RecordingState.h"
#include "ScreenInfo.h"
#include "VelmoraError.h"
#include "WalkHost.h"
#include "WalkReadings.h"
#include "WindowSeams.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int WidthTwips = 3675;
constexpr int HeightTwips = 4065;
const QColor Grey(192, 192, 192);
const QString Title = QStringLiteral("Velmora");

// Keeps the program's "a recording runs" mark up for exactly the walk's length, errors included.
class RecordingMark
{
public:
    explicit RecordingMark(RecordingState& recording) : m_recording(recording)
    {
        m_recording.setRecordingRunning(true);
    }
    ~RecordingMark() { m_recording.setRecordingRunning(false); }
    RecordingMark(const RecordingMark&) = delete;
    RecordingMark& operator=(const RecordingMark&) = delete;

private:
    RecordingState& m_recording;
};
} // namespace

// The walk's view of this window and of the program around it.
class WinSeek::Host : public WalkHost
{
public:
    Host(WinSeek& window)
        : m_window(window), m_seams(window.m_seams), m_recording(window.m_recording),
          m_commits(window.m_seams.store())
    {
    }
    std::string diskName() override { return m_window.Text1->text().toStdString(); }
    std::string comment() override { return m_window.Text2->text().toStdString(); }
    bool progressIndicatorOn() override { return m_recording.progressIndicatorOn(); }
    RecordingProgress& progress() override { return m_recording.recordingProgress(); }
    MessageService& messages() override { return m_seams.messages(); }
    const Clock& clock() override { return m_seams.clock(); }
    void yield() override { m_seams.yield(); }
    std::optional<VelmoraError> takeYieldFailure() override { return m_commits.takeFailure(); }
    bool endRequested() override { return m_seams.endRequested(); }
    void waitingForCatalogue(bool waiting) override { m_recording.setCatalogueWaiting(waiting); }
    void countChanged(std::int64_t count) override
    {
        m_window.lblCount->setText(QString::number(count));
    }

private:
    WinSeek& m_window;
    WindowSeams& m_seams;
    RecordingState& m_recording;
    GroupCommitTimer m_commits; // the group is written while a yield's events run for long
};

WinSeek::WinSeek(WindowSeams& seams, MainWindowVisibility& mainWindow, RecordingState& recording,
                 QWidget* parent)
    : VelmoraWindow(parent), m_seams(seams), m_mainWindow(mainWindow), m_recording(recording)
{
    setObjectName(QStringLiteral("WinSeek"));
    setWindowTitle(QStringLiteral("Disk Checker"));
    setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.png")));
    setFixedTwipsSize(WidthTwips, HeightTwips);
    QFont bold = font();
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    setFont(bold);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, Grey);
    grey.setColor(QPalette::Button, Grey);
    setPalette(grey);
    setUpControls();
    setUpWiring();
    setUp();
}

WinSeek::~WinSeek() = default;

void WinSeek::setUpControls()
{
    QFont regular = font();
    regular.setBold(false);
    DirectorySource& source = m_seams.directories();

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    placeTwips(*Picture1, 0, 0, WidthTwips, 3375);

    drvList = new DriveListBox(source, Picture1);
    drvList->setObjectName(QStringLiteral("drvList"));
    placeTwips(*drvList, 480, 120, 2775, 315);

    dirList = new DirListBox(source, Picture1);
    dirList->setObjectName(QStringLiteral("dirList"));
    placeTwips(*dirList, 480, 480, 2775, 1380);
    // The user neither clicks it nor moves through it: only the program opens paths in it.
    dirList->setEnabled(false);

    lblCriteria = new QLabel(QStringLiteral("Disk Name:"), Picture1);
    lblCriteria->setObjectName(QStringLiteral("lblCriteria"));
    placeTwips(*lblCriteria, 480, 2040, 1335, 255);

    Text1 = new QLineEdit(Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    placeTwips(*Text1, 480, 2280, 2775, 285);

    Label1 = new QLabel(QStringLiteral("Comments About Disk:"), Picture1);
    Label1->setObjectName(QStringLiteral("Label1"));
    placeTwips(*Label1, 480, 2880, 2415, 255);

    txtSearchSpec = new QLineEdit(QStringLiteral("*.*"), Picture1);
    txtSearchSpec->setObjectName(QStringLiteral("txtSearchSpec"));
    placeTwips(*txtSearchSpec, 3360, 2760, 1575, 285);
    txtSearchSpec->hide();

    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    placeTwips(*Text2, 480, 3120, 2775, 285);

    cmdSearch = new QPushButton(QStringLiteral("&Search"), this);
    cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    cmdSearch->setDefault(true);
    placeTwips(*cmdSearch, 480, 3600, 1200, 375);

    cmdExit = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    placeTwips(*cmdExit, 2040, 3600, 1200, 375);
    setCancelButton(cmdExit);

    filList = new FileListBox(source, this);
    filList->setObjectName(QStringLiteral("filList"));
    placeTwips(*filList, WidthTwips + 600, 0, 1200, 600); // outside the window
    filList->hide();

    Picture2 = new QWidget(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    placeTwips(*Picture2, 0, 0, WidthTwips, 2895);
    Picture2->hide();
    lblfound = new QLabel(QStringLiteral("&Files Found:"), Picture2);
    lblfound->setObjectName(QStringLiteral("lblfound"));
    placeTwips(*lblfound, 120, 120, 1095, 255);
    lblCount = new QLabel(QStringLiteral("0"), Picture2);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    placeTwips(*lblCount, 1200, 120, 1095, 255);

    for (QWidget* w : std::initializer_list<QWidget*>{drvList, dirList, Text1, Text2, cmdSearch,
                                                      cmdExit, lblCriteria, Label1})
        w->setFont(regular);

    setTabOrder(drvList, Text1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, cmdSearch);
    setTabOrder(cmdSearch, cmdExit);
    txtSearchSpec->setFocusPolicy(Qt::NoFocus);
    filList->setFocusPolicy(Qt::NoFocus);
}

void WinSeek::setUpWiring()
{
    connect(drvList, &DriveListBox::driveChanged, this,
            [this] { runGuarded(m_seams, [this] { drvList_Change(); }); });
    connect(dirList, &DirListBox::pathChanged, this, [this] {
        // The directory list's own reading serves the file list, so nothing is read twice and
        // nothing can fail here.
        filList->setPath(dirList->fsPath(), dirList->list().listing());
    });
    connect(dirList, &DirListBox::openFailed, this,
            [this](const QString& description) { m_seams.errorReport(description); });
    connect(txtSearchSpec, &QLineEdit::textChanged, this,
            [this](const QString& pattern) { filList->setPattern(pattern); });
    connect(cmdSearch, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { cmdSearch_Click(); }); });
    // Enter in either box presses Search (a line edit passes Enter on, but not always to us).
    for (QLineEdit* box : {Text1, Text2})
        connect(box, &QLineEdit::returnPressed, cmdSearch, &QPushButton::click);
    connect(cmdExit, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { cmdExit_Click(); }); });
}

void WinSeek::setUp()
{
    // 1. Centred on the screen.
    adjustSize();
    centreOnScreen(*this, m_seams.screen());
    // 2. The hidden panel to the top left, as wide as the window, with the window's colour;
    //    the labels on it likewise.
    placeTwips(*Picture2, 0, 0);
    Picture2->setFixedWidth(width());
    for (QWidget* w : std::initializer_list<QWidget*>{Picture2, lblCount, lblCriteria, lblfound}) {
        w->setAutoFillBackground(true);
        w->setPalette(palette());
    }
    // 3. The visible panel likewise.
    placeTwips(*Picture1, 0, 0);
    Picture1->setFixedWidth(width());
    Picture1->setAutoFillBackground(true);
    Picture1->setPalette(palette());
    // 4. The directory list at the root of the current drive.
    const Drive* current = drvList->current();
    dirList->open(current ? current->path : FsPath::fromText("/"));
}

void WinSeek::openSystemRoot()
{
    dirList->openText(QStringLiteral("/"));
    drvList->setDriveOf(dirList->fsPath());
}

void WinSeek::drvList_Change()
{
    const Drive* drive = drvList->current();
    try {
        if (!drive)
            throw VelmoraError::standard(VelmoraError::PathNotFound);
        dirList->open(drive->path);
    } catch (const VelmoraError&) {
        // A drive that cannot be read: back to the drive the directory list is on, quietly.
        drvList->setDriveOf(dirList->fsPath());
    }
}

void WinSeek::cmdExit_Click()
{
    hide();
    m_mainWindow.showMainWindow();
}

bool WinSeek::ask(const QString& question)
{
    return m_seams.messages().show(question, MessageStyle::YesNoQuestion, Title) ==
           MessageAnswer::Yes;
}

void WinSeek::cmdSearch_Click()
{
    if (m_recording.recordingRunning())
        return; // one recording at a time: this window's lists are the running walk's cursor

    hide();
    MessageService& messages = m_seams.messages();
    if (Text1->text().isEmpty()) {
        messages.show(QString::fromLatin1(RecordingRefusals::NoDiskName), MessageStyle::Ok);
        return;
    }
    if (Text2->text().isEmpty()) {
        messages.show(QString::fromLatin1(RecordingRefusals::NoComment), MessageStyle::Ok);
        return;
    }
    if (!dirList->highlightedIsOpen()) {
        dirList->openHighlighted();
        return;
    }
    cmdExit->setText(QStringLiteral("Cancel"));
    filList->setPattern(txtSearchSpec->text());
    const FsPath start = dirList->fsPath();

    if (!isKnownDisk(m_seams.store(), Text1->text().toStdString())) {
        if (!ask(QStringLiteral("This Disk Is Not On Record. Is It A New Disk?"))) {
            messages.show(QStringLiteral("Check The Disk Name"), MessageStyle::Ok);
            return;
        }
        if (!ask(QStringLiteral("Record All Records In This Directory On This Disk?")))
            return;
        if (!ask(QStringLiteral("You are about to record everything in drive ") + drvList->drive() +
                 QStringLiteral("... Is this alright?")))
            return;
        record(start);
    } else if (ask(QStringLiteral("You are about to update a known disk. Is this alright?"))) {
        record(start);
    }
    if (m_seams.endRequested())
        return; // the program is ending: no closing message
    closingSteps();
}

void WinSeek::record(const FsPath& start)
{
    RecordingMark mark(m_recording);
    // The catalogue's settings as they stand now decide how this recording goes.
    try {
        m_plan = std::make_unique<RecordingPlan>(
            m_seams.store(), RecordingPlan::Start{Text1->text().toStdString(), start,
                                                  txtSearchSpec->text().toStdString()});
    } catch (const VelmoraError& error) {
        m_seams.errorReport(QString::fromStdString(error.description()));
        return;
    }
    // This recording's readings are its own: the next one, and the lists shown after it, read
    // the disk afresh (another may stand at this path by then).
    const WalkReadings readings(dirList->list(), filList->list(), m_plan->readingOptions());
    // The walk starts from the start directory as it stands now. The reading the lists hold was
    // made when the directory was opened (the drive picked, perhaps long before, and before the
    // questions): files deleted since would be recorded and files added since missed.
    try {
        dirList->open(start);
    } catch (const VelmoraError& error) {
        // As an error in the walk's first call: one report, then the command's closing steps.
        m_seams.errorReport(
            QString::fromStdString(DirectoryWalk::cannotOpenText(start, error.description())));
        return;
    }
    Host host(*this);
    DirectoryWalk walk(host, m_seams.store(), dirList->list(), filList->list(), lstFoundFiles,
                       m_handled);
    m_plan->prepare(walk);
    const DirectoryWalk::Result result = walk.WalkDirectory(start);
    if (m_seams.endRequested())
        return; // the program is ending: what the walk wrote is kept, nothing more is asked
    try {
        m_plan->finish(result, m_seams.clock());
        tellUpdate();
    } catch (const VelmoraError& error) {
        m_seams.errorReport(QString::fromStdString(error.description()));
    }
}

void WinSeek::tellUpdate()
{
    // A known disk recorded again in a catalogue that records every file: what changed, and the
    // question before any record of a gone file is removed.
    // A walk that stopped early has no count to tell: what it did not reach is not gone.
    DiskUpdate* update = m_plan->update();
    if (!update || !update->knownDisk() || !update->finished())
        return;
    MessageService& messages = m_seams.messages();
    messages.show(QString::fromStdString(DiskUpdate::countsText(update->counts())),
                  MessageStyle::Ok, Title);
    const std::int64_t gone = update->counts().gone;
    if (gone > 0 && ask(QString::fromStdString(DiskUpdate::removeGoneQuestion(gone))))
        update->removeGone();
}

void WinSeek::closingSteps()
{
    m_seams.messages().show(QStringLiteral("Done!"), MessageStyle::OkExclamation,
                            QStringLiteral("Done"));
    m_recording.hideRecordingProgress();
    m_mainWindow.showMainWindow();
}

void WinSeek::closeEvent(QCloseEvent* event)
{
    if (m_recording.recordingRunning()) {
        // The running walk moves through this window's lists; it must outlive the walk.
        event->ignore();
        return;
    }
    VelmoraWindow::closeEvent(event);
}

void WinSeek::keyPressEvent(QKeyEvent* event)
{
    // Enter presses Search, unless Cancel has the focus, when it presses Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A box has pressed Search already (returnPressed) and then passes the key on to us:
        // pressing it again would run a second Search when the first has ended.
        if (focusWidget() == Text1 || focusWidget() == Text2)
            return;
        (focusWidget() == cmdExit ? cmdExit : cmdSearch)->click();
        return;
    }
    VelmoraWindow::keyPressEvent(event);
}
