#include "frmSearch.h"

#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "FsPath.h"
#include "MainWindowVisibility.h"
#include "MessageService.h"
#include "ResultList.h"
#include "ResultListModel.h"
#include "WindowSeams.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString FileNameChoice = QStringLiteral("File name");
const QString DiskNameChoice = QStringLiteral("Disk name");
const QString CommentsChoice = QStringLiteral("Comments");

// Ends a batch of the result list on every way out, so that the view hears of the new
// entries once, even when the scan fails part way.
class ResultBatch
{
public:
    explicit ResultBatch(ResultListModel& list) : m_list(list) { m_list.beginBatch(); }
    ~ResultBatch() { m_list.endBatch(); }
    ResultBatch(const ResultBatch&) = delete;
    ResultBatch& operator=(const ResultBatch&) = delete;

private:
    ResultListModel& m_list;
};
} // namespace

frmSearch::frmSearch(WindowSeams& seams, ResultList& results, MainWindowVisibility& mainWindow,
                     QWidget* parent)
    : VelmoraWindow(parent), m_seams(seams), m_results(results), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Search"));
    setFixedTwipsSize(3135, 2460);
    setUpControls();
    setUpWiring();
}

void frmSearch::setUpControls()
{
    Label1 = new QLabel(QStringLiteral("Search By...."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    placeTwips(*Label1, 240, 240, 1455, 255);

    // A drop-down list the user picks from and cannot type into; no item is chosen at first.
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(false);
    Combo1->addItems({FileNameChoice, DiskNameChoice, CommentsChoice});
    Combo1->setCurrentIndex(-1);
    placeTwips(*Combo1, 240, 480, 2655, 315);

    Label2 = new QLabel(QStringLiteral("Search For...."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    placeTwips(*Label2, 240, 1080, 1215, 255);

    Text1 = new QLineEdit(QStringLiteral("*"), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(PatternLimit); // a longer paste is cut there
    placeTwips(*Text1, 240, 1320, 2655, 285);

    Command1 = new QPushButton(QStringLiteral("&Search"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeTwips(*Command1, 240, 1920, 1215, 375);

    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeTwips(*Command2, 1680, 1920, 1215, 375);

    // Neither button is the window's default: Enter presses Search only from the pattern box
    // (see the wiring), so that Enter on the choice or on Cancel never starts a search.
    for (QPushButton* button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setCancelButton(Command2);
    setTabOrder(Combo1, Text1);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
}

void frmSearch::setUpWiring()
{
    connect(Command1, &QPushButton::clicked, this, [this] { runSearch(); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { runGuarded(m_seams, [this] { Command2_Click(); }); });
    // Typing a pattern and pressing Enter is how a search is run from the keyboard.
    connect(Text1, &QLineEdit::returnPressed, Command1, &QPushButton::click);
}

void frmSearch::setChoice(const QString& choice)
{
    Combo1->setCurrentIndex(Combo1->findText(choice));
}

void frmSearch::runSearch()
{
    runGuarded(m_seams, [this] { Command1_Click(); });
}

void frmSearch::runSearch(const QString& choice, const QString& pattern)
{
    setChoice(choice);
    Text1->setText(pattern);
    runSearch();
}

std::optional<LookupField> frmSearch::fieldOfChoice(const QString& choice)
{
    if (choice == FileNameChoice)
        return LookupField::Name;
    if (choice == DiskNameChoice)
        return LookupField::Disk;
    if (choice == CommentsChoice)
        return LookupField::Information;
    return std::nullopt;
}

void frmSearch::Command1_Click()
{
    const QString pattern = Text1->text();
    if (pattern.isEmpty()) {
        m_seams.messages().show(QStringLiteral("Please enter a search string"),
                                MessageStyle::OkExclamation, QStringLiteral("String error"));
        return;
    }
    // With no item chosen nothing is looked up, and the list and count keep what they hold.
    if (const std::optional<LookupField> field = fieldOfChoice(Combo1->currentText())) {
        const std::int64_t count = appendMatches(*field, pattern);
        m_results.setCountText(QString::number(count));
        if (count == 0)
            m_seams.messages().show(QStringLiteral("No matches found"), MessageStyle::OkExclamation,
                                    QStringLiteral("Search error"));
    }
    handBackToMainWindow();
}

std::int64_t frmSearch::appendMatches(LookupField field, const QString& pattern)
{
    // The count is 64-bit, so a search of any size neither wraps nor stops early.
    ResultListModel& list = m_results.resultList();
    ResultBatch batch(list);
    // The pattern is read as the result list shows names: a tab typed as \x09, a byte order
    // mark as \u{FEFF}, so that a name is found by typing it as it is shown.
    return m_seams.store().scanNames(
        LookupCriterion::pattern(field, textTypedAsShown(pattern.toStdString())),
        [&list](std::int64_t id, std::string_view name) { list.append(name, id); });
}

void frmSearch::Command2_Click()
{
    m_results.setCountLabelsVisible(false);
    hide();
    m_mainWindow.showMainWindow();
}

void frmSearch::handBackToMainWindow()
{
    m_results.setCountLabelsVisible(true);
    hide();
    m_mainWindow.showMainWindow();
}
