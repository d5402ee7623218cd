#include "frmEdit.h"

#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "EntryRecord.h"
#include "LastSearch.h"
#include "MainWindowVisibility.h"
#include "MessageService.h"
#include "ResultList.h"
#include "ResultListModel.h"
#include "WindowSeams.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <limits>
#include <utility>

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}
std::string utf8(const QLineEdit* box)
{
    return box->text().toStdString();
}

} // namespace

frmEdit::frmEdit(WindowSeams& seams, ResultList& results, MainWindowVisibility& mainWindow,
                 LastSearch& lastSearch, QWidget* parent)
    : VelmoraWindow(parent), m_seams(seams), m_results(results), m_mainWindow(mainWindow),
      m_lastSearch(lastSearch)
{
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Edit"));
    setFixedTwipsSize(5625, 4440);
    setUpControls();
    setUpFocusOrder();
}

void frmEdit::setUpControls()
{
    Text1 = addField(Frame1, "Frame1", QStringLiteral("File Name"), 120, "Text1");
    Text3 = addField(Frame3, "Frame3", QStringLiteral("Disk Name"), 1080, "Text3");
    Text2 = addField(Frame2, "Frame2", QStringLiteral("Comments"), 2040, "Text2");
    Text4 = addField(Frame4, "Frame4", QStringLiteral("Path"), 3000, "Text4");
    // The record is known by its name, so the name is shown but never edited.
    Text1->setEnabled(false);

    Command1 = new QPushButton(QStringLiteral("&Update"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeTwips(*Command1, 1440, 3960, 1215, 375);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeTwips(*Command2, 2880, 3960, 1215, 375);
    connect(Command1, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { Command2_Click(); }); });
    setCancelButton(Command2);
}

QLineEdit* frmEdit::addField(QGroupBox*& frame, const char* frameName, const QString& caption,
                             int top, const char* boxName)
{
    frame = new QGroupBox(caption, this);
    frame->setObjectName(QString::fromLatin1(frameName));
    // The captions are drawn in red; the boxes inside keep their own colours (they draw their
    // text in the Text role, not WindowText).
    QPalette red = frame->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    frame->setPalette(red);
    placeTwips(*frame, 360, top, 4935, 855);

    auto* box = new QLineEdit(frame);
    box->setObjectName(QString::fromLatin1(boxName));
    // A stored value may be longer than a box's usual limit of 32,767 characters; the box must
    // hold it whole, or an edit would cut it short.
    box->setMaxLength(std::numeric_limits<int>::max());
    placeTwips(*box, 240, 360, 4455, 285);
    return box;
}

void frmEdit::setUpFocusOrder()
{
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Command1);
    setTabOrder(Command1, Command2);
}

void frmEdit::EditFilename()
{
    ResultListModel& list = m_results.resultList();
    const int row = m_results.selectedResultRow(); // -1 reads as empty text
    CatalogueStore& store = m_seams.store();
    // The record the record information popup shows for the entry: of several records with
    // its name, the entry's own where the catalogue records every file, else the first in
    // store order.
    findEntryRecord(store, list, row);
    if (store.NoMatch()) {
        // Opening on nothing would leave stale boxes that Update would add as a new record.
        m_seams.messages().show(QStringLiteral("Could not find the selected record"),
                                MessageStyle::OkExclamation, QStringLiteral("Edit Error"));
        return;
    }
    m_done = nullptr;
    open();
    m_mainWindow.hideMainWindow();
}

void frmEdit::EditRecord(std::int64_t id, const std::string& name,
                         std::function<void(bool updated)> done)
{
    CatalogueStore& store = m_seams.store();
    store.findEntry(id, name);
    if (store.NoMatch()) {
        m_seams.messages().show(QStringLiteral("Could not find the selected record"),
                                MessageStyle::OkExclamation, QStringLiteral("Edit Error"));
        return;
    }
    // A window opened from the result list and not put away yet is taken over: the main
    // window it hid comes back.
    if (m_editing && !m_done)
        m_mainWindow.showMainWindow();
    m_done = done ? std::move(done) : [](bool) {};
    open();
}

void frmEdit::open()
{
    CatalogueStore& store = m_seams.store();
    m_editing = true;
    m_opened = *store.currentFound();
    Text1->setText(text(store.Name()));
    Text2->setText(text(store.Information()));
    Text3->setText(text(store.Disk()));
    Text4->setText(text(store.Path()));
    // A long value is shown from its start, as the user reads it, not scrolled to its end.
    for (QLineEdit* box : {Text1, Text2, Text3, Text4})
        box->setCursorPosition(0);
    m_shown[0] = Text1->text();
    m_shown[1] = Text2->text();
    m_shown[2] = Text3->text();
    m_shown[3] = Text4->text();

    show();
    raise();
    activateWindow();
    Text2->setFocus();
}

void frmEdit::Command1_Click()
{
    if (!m_editing)
        return; // only reachable from code: there is no record to replace

    // The name cannot be edited: it is always the stored one.
    const CatalogueRecord& stored = m_opened.values;
    const CatalogueRecord edited{stored.Name, valueOf(Text3, stored.Disk, m_shown[2]),
                                 valueOf(Text2, stored.Information, m_shown[1]),
                                 valueOf(Text4, stored.Path, m_shown[3])};

    // The record the window was opened on goes and the new one is added in one transaction, so
    // a failed add leaves the old record where it was; the failure itself takes the program's
    // course for errors. Only that very record is replaced: one that another program deleted
    // meanwhile is not added back, and a record that has taken its rowid since (SQLite hands
    // rowids out again) or that another program changed is left alone.
    if (!m_seams.store().ReplaceSame(m_opened, edited)) {
        m_seams.messages().show(QStringLiteral("Could not find the selected record"),
                                MessageStyle::OkExclamation, QStringLiteral("Edit Error"));
        return;
    }

    m_seams.messages().show(QStringLiteral("Record Updated"), MessageStyle::Ok);
    hide();
    m_editing = false;
    if (m_done) {
        std::exchange(m_done, nullptr)(true);
        return;
    }
    m_results.resultList().clear();
    m_mainWindow.showMainWindow();
    m_lastSearch.runLastSearch();
}

std::string frmEdit::valueOf(const QLineEdit* box, const std::string& stored,
                             const QString& shown) const
{
    if (box->text() == shown)
        return stored;
    return utf8(box);
}

void frmEdit::Command2_Click()
{
    hide();
    m_editing = false;
    if (m_done) {
        std::exchange(m_done, nullptr)(false);
        return;
    }
    m_mainWindow.showMainWindow();
}
