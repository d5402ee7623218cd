/*
 * Records what the code under test shows or asks, and hands back scripted answers in order, so a
 * test queues its answers first and checks the record afterwards. recordsIn stands apart: it reads
 * the catalogue through SQLite directly and shares no state with the scripted classes.
 */
#include "CoreTestSupport.h"

#include <sqlite3.h>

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
    // Recorded before the hook runs and before the answer is taken, so the hook finds this message
    // in shown and can still queue the answer this same box returns.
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

std::vector<std::array<std::string, 4>> recordsIn(const std::string& file)
{
    std::vector<std::array<std::string, 4>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, so it is closed here too.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid", -1,
                       &stmt, nullptr);
    // stmt stays null if the prepare fails, for instance without an Archive table, and the result
    // is then empty.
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
