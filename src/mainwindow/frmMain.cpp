#include "frmMain.h"

#include "CatalogueLocation.h"
#include "CatalogueStore.h"
#include "Clock.h"
#include "CommandGuard.h"
#include "DeleteCommands.h"
#include "DirectorySource.h"
#include "EntryRecord.h"
#include "FsPath.h"
#include "HelpEngine.h"
#include "OpenCatalogue.h"
#include "QtHelpEngine.h"
#include "QtMessageService.h"
#include "ResultListModel.h"
#include "ScreenInfo.h"
#include "VelmoraError.h"
#include "VelmoraVersion.h"
#include "WholeTextTipDelegate.h"
#include "WinSeek.h"
#include "WriteDatabase.h"
#include "frmAbout.h"
#include "frmDisks.h"
#include "frmEdit.h"
#include "frmFileInfo.h"
#include "frmProgress.h"
#include "frmSearch.h"
#include "frmSingle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>

// The banner and the icon are compiled into this static library; a linker keeps a resource
// of a static library only when something refers to it.
static void initResources()
{
    Q_INIT_RESOURCE(velmora);
}

namespace {
constexpr int WidthTwips = 5310;
constexpr int HeightTwips = 3810;
const QString HelpFileName = QStringLiteral("Velhelp.hlp");
const QString Caption = QStringLiteral("Velmora " VELMORA_VERSION_SHORT);
constexpr unsigned long ContentsTopic = 10;
// How often the window asks whether the catalogue's integrity check has given its verdict.
constexpr int VerdictPollMs = 25;

// A help engine that does nothing, for when none is given.
class NoHelp : public HelpEngine
{
public:
    bool WinHelp(QWidget*, const QString&, unsigned, unsigned long) override { return false; }
};
} // namespace

// Hands the walk's progress to the progress window, creating it afresh if the user closed it.
class frmMain::ProgressForwarder : public RecordingProgress
{
public:
    explicit ProgressForwarder(WindowTable& windows) : m_windows(windows) {}
    void setDirectoryText(const QString& text) override
    {
        m_windows.progress().setDirectoryText(text);
    }
    void step(std::int64_t fileCount) override { m_windows.progress().step(fileCount); }

private:
    WindowTable& m_windows;
};

MainWindowSeams MainWindowSeams::production()
{
    MainWindowSeams seams;
    seams.messages = std::make_shared<QtMessageService>();
    seams.input = std::make_shared<QtInputService>();
    seams.help = std::make_shared<QtHelpEngine>();
    seams.screen = &ScreenInfo::primary();
    seams.clock = &Clock::system();
    seams.yield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    seams.endProgram = [](int code) { QCoreApplication::exit(code); };
    seams.startDirectory = currentDirectory().raw;
    return seams;
}

std::unique_ptr<frmMain> frmMain::create(MainWindowSeams seams)
{
    std::shared_ptr<MessageService> messages = seams.messages;
    const std::string location = seams.catalogue;
    try {
        return std::unique_ptr<frmMain>(new frmMain(std::move(seams)));
    } catch (const VelmoraError& error) {
        // The engine names the location as given: its password is hidden here.
        messages->show(QString::fromStdString(withPasswordsHidden(error.description(), location)),
                       MessageStyle::Ok);
        return nullptr;
    } catch (const StartGivenUp&) {
        return nullptr; // the user quit while the catalogue was held: nothing more to say
    }
}

std::unique_ptr<CatalogueStore> frmMain::openCatalogue()
{
    // Another program may hold the catalogue for longer than the busy timeout while the
    // opening must write (a schema to complete, a file to turn to the shared form): that is
    // waited for, for as long as it lasts, with a notice that says so and lets the user quit.
    // The program never ends because a lock lasted a while.
    std::unique_ptr<QProgressDialog> notice;
    for (;;) {
        try {
            return ::openCatalogue(m_databasePath, CatalogueStore::Access::ReadWrite,
                                   CatalogueStore::IntegrityCheck::InBackground);
        } catch (const VelmoraError& error) {
            if (!CatalogueStore::isBusy(error))
                throw;
        }
        if (!notice) {
            notice = std::make_unique<QProgressDialog>();
            notice->setObjectName(QStringLiteral("catalogueWaitNotice"));
            notice->setWindowTitle(ApplicationTitle);
            notice->setLabelText(
                QStringLiteral("The catalogue ") +
                QString::fromStdString(displayedLocation(m_databasePath)) +
                QStringLiteral(" is in use by another program. Velmora starts as soon as it "
                               "is free."));
            notice->setCancelButtonText(QStringLiteral("Quit"));
            notice->setRange(0, 0); // no end is known: the bar shows that it waits
            notice->setMinimumDuration(0);
            notice->show();
        }
        yield();
        if (notice->wasCanceled() || !notice->isVisible())
            throw StartGivenUp{};
    }
}

std::string frmMain::catalogueLocation() const
{
    const std::string& given = m_seams.catalogue;
    if (given.empty())
        return catalogueFileIn(m_seams.startDirectory);
    // A file is taken from the start-up directory, as the default one is; a server is no file.
    if (isServerLocation(given) || given.front() == '/')
        return given;
    std::string file = m_seams.startDirectory;
    if (file.empty() || file.back() != '/')
        file += '/';
    return file + given;
}

frmMain::frmMain(MainWindowSeams seams) : m_seams(std::move(seams))
{
    if (!m_seams.help)
        m_seams.help = std::make_shared<NoHelp>();
    if (!m_seams.screen)
        m_seams.screen = &ScreenInfo::primary();
    if (!m_seams.clock)
        m_seams.clock = &Clock::system();
    // The directory's own bytes: QDir would take a name that is not UTF-8 for another one.
    if (m_seams.startDirectory.empty())
        m_seams.startDirectory = currentDirectory().raw;

    initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Every window of the program, the help window included, bears the program's icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.png")));
    setWindowIcon(QApplication::windowIcon());
    m_resultList = new ResultListModel(this);
    setUpControls();
    setUpMenus();
    setUpOptionsMenu();

    m_windows = std::make_unique<WindowTable>(m_roles, this);
    m_progressForwarder = std::make_unique<ProgressForwarder>(*m_windows);

    // The window's size is fixed by its surface and menu bar; settle it before centring.
    layout()->activate();
    setFixedSize(sizeHint());

    // Start-up, in this order.
    centreOnScreen(*this, *m_seams.screen);                     // 1
    m_windows->search().setChoice(QStringLiteral("File name")); // 2
    m_windows->diskChecker().openSystemRoot();                  // 3
    m_databasePath = catalogueLocation();                       // 4
    m_helpFile = HelpFileName;                                  // 5

    // The integrity check reads the whole catalogue, which for a large one takes longer than
    // the rest of the start-up together: it runs in the background, and the window hears of
    // its verdict below. Every write of the store waits for the verdict meanwhile.
    m_store = openCatalogue();
    // Nothing waits uncommitted while a message is up; a refused catalogue has nothing to commit.
    // A group that another program's lock keeps out stays for the recording to write once the
    // lock is gone: the message is shown meanwhile.
    m_seams.messages->setBeforeShow([this] {
        if (!m_store || m_refusalShown)
            return;
        try {
            m_store->commitPending();
        } catch (const VelmoraError& error) {
            if (!CatalogueStore::isBusy(error))
                throw;
        }
    });
    m_verdictTimer = new QTimer(this);
    m_verdictTimer->setObjectName(QStringLiteral("integrityVerdictTimer"));
    m_verdictTimer->setInterval(VerdictPollMs);
    connect(m_verdictTimer, &QTimer::timeout, this, [this] { takeIntegrityVerdict(); });
    m_verdictTimer->start();
}

void frmMain::takeIntegrityVerdict()
{
    if (!m_store->integrityChecked())
        return;
    m_verdictTimer->stop();
    // A program already ending (its window closed, or an error reported) says nothing more.
    if (!m_endRequested)
        catalogueRefused();
}

bool frmMain::catalogueRefused()
{
    try {
        m_store->awaitIntegrity();
        // What the check put right (a damaged index rebuilt) is told once, by whoever learns
        // of it first.
        const std::string repaired = m_store->takeRepairReport();
        if (!repaired.empty())
            messages().show(QString::fromStdString(repaired), MessageStyle::Ok);
        // So is where the catalogue lies, when only one computer may use it there.
        const std::string located = m_store->takeLocationNotice();
        if (!located.empty())
            messages().show(QString::fromStdString(located), MessageStyle::Ok);
        return false;
    } catch (const VelmoraError& refusal) {
        m_verdictTimer->stop();
        // Whoever learns of it first (the poll, a command that wanted to write) shows it; the
        // program then ends as after a refused start-up, and nothing else is said of it.
        if (!m_refusalShown) {
            m_refusalShown = true;
            messages().show(
                QString::fromStdString(withPasswordsHidden(refusal.description(), m_databasePath)),
                MessageStyle::Ok);
            endProgram(1);
        }
        return true;
    }
}

frmMain::~frmMain()
{
    m_seams.messages->setBeforeShow(nullptr);
    m_windows.reset();
}

void frmMain::setUpControls()
{
    auto* surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("surface"));
    surface->setFixedSize(Twips::toPixels(WidthTwips), Twips::toPixels(HeightTwips));
    surface->installEventFilter(this);
    setCentralWidget(surface);

    Shape1 = new QFrame(surface);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFrameShadow(QFrame::Plain);
    VelmoraWindow::placeTwips(*Shape1, 0, 0, 5295, 15);

    QFont countFont = font();
    countFont.setPointSizeF(9.75);
    countFont.setBold(true);
    Label1 = new QLabel(QStringLiteral("Number of records found : "), surface);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(surface);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* label : {Label1, Label2}) {
        label->setFont(countFont);
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
        label->hide();
    }
    VelmoraWindow::placeTwips(*Label1, 1080, 240);
    VelmoraWindow::placeTwips(*Label2, 3960, 240);
    // The system's bold font may run the caption past the count's place: the count then
    // follows the caption, so the two never overlap.
    if (Label2->x() <= Label1->geometry().right())
        Label2->move(Label1->geometry().right() + 1, Label2->y());

    List1 = new QListView(surface);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setModel(m_resultList);
    List1->setUniformItemSizes(true);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // An entry too long for the list shows whole as its tooltip.
    List1->setItemDelegate(new WholeTextTipDelegate(List1));
    List1->viewport()->installEventFilter(this);
    // The scroll bars are the list's too: a right press there opens the right-click menu, not
    // Qt's own scrolling menu.
    for (QScrollBar* bar : {List1->verticalScrollBar(), List1->horizontalScrollBar()})
        bar->installEventFilter(this);
    VelmoraWindow::placeTwips(*List1, 240, 600, 4815, 2400);
    // A record is shown when an entry becomes selected (mouse or keyboard). Not on a mere change
    // of the current entry: the view makes the first entry current, unselected, when the list
    // gets the focus, and that selects nothing.
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                const QModelIndexList rows = selected.indexes();
                if (!rows.isEmpty())
                    guarded([&] { List1_Select(rows.first().row()); });
            });
    // A click on the entry that was selected already shows it again, the popup being hidden by
    // then perhaps.
    connect(List1, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() == m_rowBeforePress)
            guarded([&] { List1_Select(index.row()); });
    });

    Picture1 = new QLabel(surface);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(QPixmap(QStringLiteral(":/velmora/banner.png")));
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Base);
    VelmoraWindow::placeTwips(*Picture1, 1080, 3120, 3135, 615);

    // A click on the surface hides the record popup; a click on the count labels or the
    // banner is theirs and does not reach the surface.
    for (QWidget* own : std::initializer_list<QWidget*>{Label1, Label2, Picture1})
        own->setAttribute(Qt::WA_NoMousePropagation);
}

QAction* frmMain::addCommand(QMenu* menu, const char* name, const QString& caption,
                             void (frmMain::*handler)())
{
    QAction* action = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this,
            [this, handler] { guarded([&] { (this->*handler)(); }); });
    return action;
}

void frmMain::setUpMenus()
{
    // Eight menus share a narrow window: the items' padding is small so that all of them fit,
    // and a pixel between each two sets them apart.
    menuBar()->setStyleSheet(
        QStringLiteral("QMenuBar { spacing: 1px; } QMenuBar::item { padding: 2px 1px; }"));
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->menuAction()->setObjectName(QStringLiteral("mnuFileMenu"));
    connect(mnuFile, &QMenu::aboutToShow, this,
            [this] { guarded([&] { hideRecordInformation(); }); });
    addCommand(mnuFile, "mnuFileExit", QStringLiteral("&Exit"), &frmMain::mnuFileExit_Click);

    QMenu* mnuMainOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuMainOptions->setObjectName(QStringLiteral("mnuMainOptions"));
    m_progressOption =
        addCommand(mnuMainOptions, "mnuMainOptionsProgress", QStringLiteral("&Progress Indicator"),
                   &frmMain::mnuMainOptionsProgress_Click);
    // The mark is turned over by the command itself, not by Qt's checkable toggling.
    m_progressOption->setCheckable(true);
    m_progressOption->setChecked(true);
    addCommand(mnuMainOptions, "mnuWriteData", QStringLiteral("Write &Database to Text File"),
               &frmMain::mnuWriteData_Click);

    addCommand(nullptr, "mnuSearch", QStringLiteral("&Search"), &frmMain::mnuSearch_Click);
    addCommand(nullptr, "mnuCheckDisk", QStringLiteral("&Check Disk"),
               &frmMain::mnuCheckDisk_Click);
    addCommand(nullptr, "mnuSingle", QStringLiteral("Single &Record"), &frmMain::mnuSingle_Click);
    addCommand(nullptr, "mnuDisks", QStringLiteral("&Disks"), &frmMain::mnuDisks_Click);

    QMenu* mnuAbout = menuBar()->addMenu(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    addCommand(mnuAbout, "mnuAbout2", QStringLiteral("A&bout"), &frmMain::mnuAbout2_Click);

    QAction* mnuHelp =
        addCommand(nullptr, "mnuHelp", QStringLiteral("&Help"), &frmMain::mnuHelp_Click);
    // F1 in the main window; each other window has the same key, leading here (see WindowTable).
    mnuHelp->setShortcut(QKeySequence::HelpContents);
}

void frmMain::setUpOptionsMenu()
{
    mnuOptions = new QMenu(QStringLiteral("Options"), this);
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    addCommand(mnuOptions, "mnuClear", QStringLiteral("Clear Box"), &frmMain::mnuClear_Click);
    addCommand(mnuOptions, "mnuEdit", QStringLiteral("Edit Filename"), &frmMain::mnuEdit_Click);
    addCommand(mnuOptions, "mnuDelete", QStringLiteral("Delete"), &frmMain::mnuDelete_Click);
    QAction* bar = mnuOptions->addSeparator();
    bar->setObjectName(QStringLiteral("mnuBar"));
    addCommand(mnuOptions, "mnuSuperKill", QStringLiteral("Delete All"),
               &frmMain::mnuSuperKill_Click);
}

void frmMain::guarded(const std::function<void()>& command)
{
    runGuarded(m_roles.seams, command);
}

// ---- The roles ----

CatalogueStore& frmMain::store()
{
    return *m_store;
}
MessageService& frmMain::messages()
{
    return *m_seams.messages;
}
InputService& frmMain::input()
{
    return *m_seams.input;
}
ScreenInfo& frmMain::screen()
{
    return *m_seams.screen;
}
const Clock& frmMain::clock()
{
    return *m_seams.clock;
}

void frmMain::yield()
{
    if (m_seams.yield)
        m_seams.yield();
}

DirectorySource& frmMain::directories()
{
    return m_seams.directories ? *m_seams.directories : systemDirectorySource();
}

void frmMain::showMainWindow()
{
    show();
    raise();
    activateWindow();
}

void frmMain::hideMainWindow()
{
    hide();
}

void frmMain::hideRecordInformation()
{
    if (frmFileInfo* popup = m_windows ? m_windows->existingFileInfo() : nullptr)
        popup->hide();
}

bool frmMain::progressIndicatorOn() const
{
    return m_progressOption->isChecked();
}
ResultListModel& frmMain::resultList()
{
    return *m_resultList;
}

int frmMain::selectedResultRow() const
{
    const QModelIndexList rows = List1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void frmMain::setCountText(const QString& text)
{
    Label2->setText(text);
    Label2->adjustSize();
}

void frmMain::setCountLabelsVisible(bool visible)
{
    Label1->setVisible(visible);
    Label2->setVisible(visible);
}

void frmMain::runLastSearch()
{
    m_windows->search().runSearch();
}
void frmMain::runSearch(const QString& choice, const QString& pattern)
{
    m_windows->search().runSearch(choice, pattern);
}

RecordingProgress& frmMain::recordingProgress()
{
    return *m_progressForwarder;
}

void frmMain::setRecordingRunning(bool running)
{
    m_recording = running;
    if (!running && m_closeAfterRecording) {
        m_closeAfterRecording = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void frmMain::setCatalogueWaiting(bool waiting)
{
    // The main window's title says so whether or not the progress window is shown; the
    // progress window, where the user watches the recording, says so in its heading.
    setWindowTitle(waiting ? Caption + QStringLiteral(" (waiting for the catalogue)") : Caption);
    if (waiting && progressIndicatorOn()) {
        frmProgress& progress = m_windows->progress();
        progress.setWaitingForCatalogue(true);
        progress.show();
    } else if (frmProgress* progress = m_windows->existingProgress()) {
        progress->setWaitingForCatalogue(waiting && progressIndicatorOn());
    }
}

void frmMain::hideRecordingProgress()
{
    m_windows->progress().hide();
}

void frmMain::unhandledError(const VelmoraError& error)
{
    // On a catalogue that its check finds damaged, the damage is what failed, whatever the
    // error says (a read that met it, a write refused for it): the user hears of it once, in
    // the words of a refused start-up.
    if (m_store && catalogueRefused())
        return;
    messages().show(
        QString::fromStdString(withPasswordsHidden(error.description(), m_databasePath)),
        MessageStyle::Ok);
    endProgram(1);
}

void frmMain::endProgram(int code)
{
    // Whatever the recording has grouped is written before the program goes.
    m_endRequested = true;
    try {
        if (m_store)
            m_store->commitPending();
    } catch (const VelmoraError&) {
        // The program is ending on this very kind of failure; nothing more can be done.
    }
    if (m_seams.endProgram)
        m_seams.endProgram(code);
}

// ---- Window events ----

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_recording) {
        // A recording is running inside a yield and its windows are on the stack: let it stop
        // at its next yield, keeping every record added so far, and close once it has returned
        // (see setRecordingRunning).
        m_endRequested = true;
        m_closeAfterRecording = true;
        event->ignore();
        return;
    }
    m_closing = true;
    m_windows->closeAllForShutdown();
    event->accept();
    endProgram(0);
}

void frmMain::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The names that a search like "*abc*" reads into memory are read beside the window once
    // it has painted (a read beside the first paint slows it down), so that the user's first
    // such search does not wait for them; a search by anything else never waits for that read.
    if (m_namesAsked)
        return;
    m_namesAsked = true;
    QTimer::singleShot(0, this, [this] {
        if (m_store && !m_refusalShown)
            m_store->prepareNameSearchInBackground();
    });
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool mouseButton = type == QEvent::MouseButtonPress ||
                             type == QEvent::MouseButtonRelease ||
                             type == QEvent::MouseButtonDblClick;
    if (watched == centralWidget() && type == QEvent::MouseButtonPress) {
        // The labels, the banner and the list (its frame, its empty rows) pass their presses on
        // to the surface; only a press on the bare surface (the rule along the top included)
        // hides the popup.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        QWidget* hit = centralWidget()->childAt(at);
        const bool onControl = hit && (hit == Label1 || hit == Label2 || hit == Picture1 ||
                                       hit == List1 || List1->isAncestorOf(hit));
        if (!onControl)
            guarded([&] { hideRecordInformation(); });
        return false;
    }
    const bool onViewport = List1 && watched == List1->viewport();
    const bool onScrollBar =
        List1 && (watched == List1->verticalScrollBar() || watched == List1->horizontalScrollBar());
    if (onViewport || onScrollBar) {
        // The right-click menu opens on a right press only, on the entries and on the scroll
        // bars alike; no other way (the menu key, a release) opens it or the view's own, nor
        // the scroll bars' scrolling menu.
        if (type == QEvent::ContextMenu)
            return true;
        if (mouseButton) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                if (type == QEvent::MouseButtonPress)
                    guarded([&] { List1_RightPress(mouse->globalPosition().toPoint()); });
                return true; // neither the press nor the release changes or shows the selection
            }
            if (onViewport && mouse->button() == Qt::MiddleButton)
                return true; // the middle button does nothing
            if (onViewport && mouse->button() == Qt::LeftButton && type == QEvent::MouseButtonPress)
                m_rowBeforePress = selectedResultRow();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Commands ----

void frmMain::mnuFileExit_Click()
{
    endProgram(0);
}

void frmMain::mnuMainOptionsProgress_Click()
{
    // QAction has already turned the mark over on its own; the command's rule is the same
    // (on becomes off, off becomes on), so nothing else happens here.
}

void frmMain::mnuWriteData_Click()
{
    WriteDatabaseToTextFile(m_roles.seams, m_roles.mainWindow);
}

void frmMain::mnuSearch_Click()
{
    hideRecordInformation();
    m_resultList->clear();
    setCountText(QStringLiteral("0"));
    frmSearch& search = m_windows->search();
    search.show();
    search.raise();
    search.activateWindow();
}

void frmMain::mnuCheckDisk_Click()
{
    hideRecordInformation();
    // The recording reports each failed write of its own and goes on: it starts only on a
    // catalogue known to be sound.
    if (catalogueRefused())
        return;
    if (m_recording) {
        messages().show(
            QStringLiteral(
                "A disk is being recorded. Check Disk is available again when it is done."),
            MessageStyle::Ok);
        return;
    }
    WinSeek& checker = m_windows->diskChecker();
    checker.show();
    checker.raise();
    checker.activateWindow();
    checker.openSystemRoot();
}

void frmMain::mnuSingle_Click()
{
    hideRecordInformation();
    frmSingle& single = m_windows->single();
    single.show();
    single.raise();
    single.activateWindow();
}

void frmMain::mnuDisks_Click()
{
    hideRecordInformation();
    frmDisks& disks = m_windows->disks();
    disks.show();
    disks.raise();
    disks.activateWindow();
}

void frmMain::mnuAbout2_Click()
{
    hideRecordInformation();
    frmAbout& about = m_windows->about();
    about.show();
    about.raise();
    about.activateWindow();
}

void frmMain::mnuHelp_Click()
{
    showHelp();
}

void frmMain::showHelp()
{
    showHelpTopic(ContentsTopic);
}

void frmMain::showHelpTopic(unsigned long context)
{
    hideRecordInformation();
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    m_seams.help->WinHelp(owner, m_helpFile, HELP_CONTEXT, context);
}

void frmMain::editRecord(std::int64_t id, const std::string& name,
                         std::function<void(bool updated)> done)
{
    hideRecordInformation();
    m_windows->edit().EditRecord(id, name, std::move(done));
}

bool frmMain::deleteRecord(std::int64_t id, const std::string& name)
{
    return DeleteRecord(m_roles.seams, m_roles.mainWindow, id, name);
}

void frmMain::mnuClear_Click()
{
    m_resultList->clear();
    setCountLabelsVisible(false);
}

void frmMain::mnuEdit_Click()
{
    m_windows->edit().EditFilename();
}
void frmMain::mnuDelete_Click()
{
    DeleteSelectedRecord(m_roles.seams, m_roles.results, m_roles.mainWindow, m_roles.lastSearch);
}
void frmMain::mnuSuperKill_Click()
{
    // Delete All reports a failed delete as an error of its own: on a damaged catalogue the
    // refusal comes instead, before the question.
    if (catalogueRefused())
        return;
    DeleteAllRecords(m_roles.seams, m_roles.results, m_roles.lastSearch);
}

void frmMain::List1_Select(int row)
{
    frmFileInfo& popup = m_windows->fileInfo();
    const QRect outer = frameGeometry();
    popup.move(outer.left(), outer.top() + outer.height());
    popup.show();
    popup.raise();
    findEntryRecord(*m_store, *m_resultList, row);
    if (m_store->NoMatch()) {
        // The record has left the catalogue since the list was filled.
        popup.hide();
        return;
    }
    popup.setValues(m_store->Disk(), m_store->Information(), m_store->Path());
}

void frmMain::List1_RightPress(const QPoint& globalPos)
{
    const bool enabled = !m_resultList->isEmpty() && !m_resultList->entryUtf8(0).empty();
    for (const char* name : {"mnuClear", "mnuEdit", "mnuDelete", "mnuSuperKill"})
        if (QAction* action = mnuOptions->findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(enabled);
    hideRecordInformation();
    mnuOptions->popup(globalPos);
}
