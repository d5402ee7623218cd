#include "TestSupport.h"

#include "CatalogueStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <ostream>

std::ostream& operator<<(std::ostream& out, const ShownMessage& m)
{
    return out << "{\"" << m.text.toStdString() << "\", " << m.style << ", \""
               << m.title.toStdString() << "\"}";
}

std::vector<QString> ScriptedMessages::texts() const
{
    std::vector<QString> out;
    for (const auto& m : shown)
        out.push_back(m.text);
    return out;
}

int ScriptedMessages::present(const QString& text, int style, const QString& title)
{
    shown.push_back({text, style, title});
    if (whileShown)
        whileShown(shown.back());
    const bool question = style == MessageStyle::YesNo || style == MessageStyle::YesNoQuestion;
    if (answers.empty())
        return question ? MessageAnswer::Yes : MessageAnswer::Ok;
    const int next = answers.front();
    answers.pop_front();
    return next;
}

QString ScriptedInput::ask(const QString& prompt, const QString& title, const QString& defaultText)
{
    asked.push_back({prompt, title, defaultText});
    if (answers.empty())
        return defaultText;
    QString next = answers.front();
    answers.pop_front();
    return next;
}

ProgramFixture::ProgramFixture() : m_previousDir(QDir::currentPath())
{
    // The program works in its start-up directory (the log and relative export names).
    QDir::setCurrent(m_dir.path());
}

ProgramFixture::~ProgramFixture()
{
    stop();
    QDir::setCurrent(m_previousDir);
}

bool ProgramFixture::start()
{
    MainWindowSeams seams;
    seams.messages = messages;
    seams.input = input;
    seams.help = helpEngine ? helpEngine : std::shared_ptr<HelpEngine>(help);
    seams.screen = &screen;
    seams.clock = &clock;
    seams.yield = [this] {
        QCoreApplication::processEvents();
        if (yieldHook)
            yieldHook();
    };
    seams.endProgram = [this](int code) { endedWith.push_back(code); };
    seams.startDirectory = QFile::encodeName(m_dir.path()).toStdString();
    seams.directories = directories;
    m_main = frmMain::create(std::move(seams));
    if (!m_main)
        return false;
    m_main->show();
    settle();
    return true;
}

void ProgramFixture::stop()
{
    m_main.reset();
    settle();
}

void ProgramFixture::settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProgramFixture::addRecords(const std::vector<std::array<std::string, 4>>& records)
{
    for (const auto& r : records)
        m_main->store().AddRecord(r[0], r[1], r[2], r[3]);
}

std::vector<std::array<std::string, 4>> recordsIn(const std::string& file)
{
    std::vector<std::array<std::string, 4>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid", -1,
                       &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::array<std::string, 4> row;
        for (int i = 0; i < 4; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row[std::size_t(i)] = text ? text : "";
        }
        out.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::vector<std::array<std::string, 4>> ProgramFixture::recordsInFile() const
{
    return recordsIn(catalogue());
}

void ProgramFixture::trigger(const char* actionName)
{
    QAction* action = m_main->findChild<QAction*>(QString::fromLatin1(actionName));
    if (!action)
        throw std::runtime_error(std::string("no action named ") + actionName);
    action->trigger();
    settle();
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {
// The count labels stand on the main window's surface; other windows have labels of the same
// names, so only the surface's own are looked at.
QLabel* countLabel(QObject& main, const char* name)
{
    QObject* surface = child<QObject>(main, "surface");
    auto* label =
        surface->findChild<QLabel*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (!label)
        throw std::runtime_error(std::string("no count label named ") + name);
    return label;
}
} // namespace

QString countText(QObject& main)
{
    return countLabel(main, "Label2")->text();
}

bool countLabelsVisible(QObject& main)
{
    return !countLabel(main, "Label1")->isHidden() && !countLabel(main, "Label2")->isHidden();
}
