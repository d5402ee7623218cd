#include "frmSingle.h"

#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "DirListBox.h"
#include "DriveListBox.h"
#include "FileListBox.h"
#include "LookupCriterion.h"
#include "MainWindowVisibility.h"
#include "MessageService.h"
#include "VelmoraError.h"
#include "WindowSeams.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

std::string utf8(const QLineEdit* box)
{
    return box->text().toStdString();
}

} // namespace

frmSingle::frmSingle(WindowSeams& seams, MainWindowVisibility& mainWindow, QWidget* parent)
    : VelmoraWindow(parent), m_seams(seams), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmSingle"));
    setWindowTitle(QStringLiteral("Add Single Record"));
    setFixedTwipsSize(4365, 5715);
    setUpLists();
    setUpControls();
    setUpFocusOrder();
}

void frmSingle::setUpLists()
{
    DirectorySource& source = m_seams.directories();
    Drive1 = new DriveListBox(source, this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    placeTwips(*Drive1, 120, 240, 2295, 315);
    Dir1 = new DirListBox(source, this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    placeTwips(*Dir1, 120, 600, 2295, 1605);
    File1 = new FileListBox(source, this);
    File1->setObjectName(QStringLiteral("File1"));
    placeTwips(*File1, 2520, 240, 1695, 2010);

    connect(Drive1, &DriveListBox::driveChanged, this,
            [this] { runGuarded(m_seams, [this] { Drive1_Change(); }); });
    connect(Dir1, &DirListBox::pathChanged, this,
            [this] { runGuarded(m_seams, [this] { Dir1_Change(); }); });
    connect(Dir1, &QListView::clicked, this,
            [this] { runGuarded(m_seams, [this] { Dir1_Click(); }); });
    connect(Dir1, &DirListBox::openFailed, this, [this](const QString& description) {
        runGuarded(m_seams, [&] { Dir1_OpenFailed(description); });
    });
    connect(File1, &FileListBox::fileClicked, this,
            [this](const QString& name) { runGuarded(m_seams, [&] { File1_Click(name); }); });

    // The lists start where the process is. A current directory that cannot be read (removed
    // since, or no permission) leaves them at its drive's own directory instead of refusing
    // to open the window.
    try {
        Dir1->open(currentDirectory());
    } catch (const VelmoraError&) {
        openDriveDirectory();
    }
}

void frmSingle::setUpControls()
{
    Text1 = addBox(Label1, "Label1", QStringLiteral("File Name:"), 2280, "Text1");
    Text2 = addBox(Label2, "Label2", QStringLiteral("Disk Name Or Number:"), 3000, "Text2");
    Text3 = addBox(Label3, "Label3", QStringLiteral("Comments:"), 3720, "Text3");
    Text4 = addBox(Label4, "Label4", QStringLiteral("Path is:"), 4440, "Text4");

    Command1 = new QPushButton(QStringLiteral("&Record"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeTwips(*Command1, 840, 5160, 1095, 375);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeTwips(*Command2, 2160, 5160, 1095, 375);
    connect(Command1, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { Command2_Click(); }); });
    setCancelButton(Command2);
    // Enter in the last box, once all four are filled in from the top down, records.
    connect(Text4, &QLineEdit::returnPressed, Command1, &QPushButton::click);
}

QLineEdit* frmSingle::addBox(QLabel*& label, const char* labelName, const QString& caption, int top,
                             const char* boxName)
{
    label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(labelName));
    label->adjustSize();
    placeTwips(*label, 120, top);

    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(boxName));
    placeTwips(*box, 120, top + 240, 4095, 285);
    return box;
}

void frmSingle::setUpFocusOrder()
{
    setTabOrder(Dir1, Drive1);
    setTabOrder(Drive1, File1);
    setTabOrder(File1, Text1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Command1);
    setTabOrder(Command1, Command2);
}

void frmSingle::openDriveDirectory()
{
    if (const Drive* drive = Drive1->current()) {
        try {
            Dir1->open(drive->path);
        } catch (const VelmoraError&) {
            // The drive of the directory list's own path cannot be read either: the lists stay
            // as they were.
        }
    }
}

void frmSingle::Drive1_Change()
{
    const Drive* drive = Drive1->current();
    if (!drive)
        return;
    try {
        Dir1->open(drive->path);
    } catch (const VelmoraError&) {
        // A drive that cannot be read (a removable drive without its medium): back to the
        // drive of the directory list's path, the lists following it, and no message.
        Drive1->setDriveOf(Dir1->fsPath());
        openDriveDirectory();
    }
}

void frmSingle::Dir1_Change()
{
    // The file list shows the files of the directory just opened, from the same reading. Path
    // is follows only a click (below) or a file picked.
    File1->setPath(Dir1->fsPath(), Dir1->list().listing());
}

void frmSingle::Dir1_Click()
{
    Text4->setText(Dir1->path());
    Text4->setCursorPosition(0); // a long path is shown from its start, not scrolled to its end
}

void frmSingle::Dir1_OpenFailed(const QString& description)
{
    // The directory list stays where it was; the user learns why the entry did not open.
    m_seams.messages().show(description, MessageStyle::Ok);
}

void frmSingle::File1_Click(const QString& name)
{
    Text1->setText(name);
    Text4->setText(Dir1->path());
    for (QLineEdit* box : {Text1, Text4})
        box->setCursorPosition(0);
}

QString frmSingle::refusal(bool everyFile) const
{
    // Every emptiness test comes before every quote test. Only length zero is empty: blanks
    // are a value and are stored as they stand.
    const struct
    {
        const QLineEdit* box;
        const char* whenEmpty;
    } boxes[] = {{Text1, "You must enter a filename"},
                 {Text2, "You must enter a disk name"},
                 {Text3, "You must enter a comment"},
                 {Text4, "A path must be specified"}};
    for (const auto& b : boxes)
        if (b.box->text().isEmpty())
            return QString::fromLatin1(b.whenEmpty);
    // A catalogue that records every file records names with a single quote too, as files
    // hold them: only the disk and the comment keep the rule.
    for (const auto& b : boxes)
        if (!(everyFile && (b.box == Text1 || b.box == Text4)) &&
            b.box->text().contains(QLatin1Char('\'')))
            return QStringLiteral("The single quote character is an illegal entry!");
    return {};
}

void frmSingle::Command1_Click()
{
    CatalogueStore& store = m_seams.store();
    const bool everyFile = store.settings().everyFile;
    if (const QString why = refusal(everyFile); !why.isEmpty()) {
        m_seams.messages().show(why, MessageStyle::Ok);
        return;
    }

    // A name is refused exactly when the catalogue holds it, on any disk, without regard to
    // letter case: the walk's rule. File names may hold "*", "?", "#" and "[", so the name is
    // looked up as text, never as a pattern. A catalogue that records every file refuses only
    // a record of that disk at that path with that very name, as its walk does.
    const std::string name = utf8(Text1);
    std::string disk = utf8(Text2);
    if (everyFile) {
        // The disk as the catalogue spells it, letter case aside (as the known-disk rule
        // knows it), so that one place is one place whatever case the name is typed in.
        store.FindFirst(LookupCriterion::exact(LookupField::Disk, disk));
        if (!store.NoMatch())
            disk = store.Disk();
    }
    if (everyFile ? store.isRecordedAt(disk, utf8(Text4), name) : store.isCatalogued(name)) {
        m_seams.messages().show(QStringLiteral("This file is already on disk"), MessageStyle::Ok);
        return;
    }

    store.AddRecord(name, disk, utf8(Text3), utf8(Text4));
    m_seams.messages().show(QStringLiteral("File recorded"), MessageStyle::Ok);
    hide();
    m_mainWindow.showMainWindow();
}

void frmSingle::Command2_Click()
{
    hide();
    m_mainWindow.showMainWindow();
}
