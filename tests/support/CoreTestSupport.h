#pragma once

// The scripted seams and readers that need no window: the tests of the libraries below the
// windows link these alone, and the windows' support builds on them.
#include "Clock.h"
#include "MessageService.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// One message box as the user saw it.
struct ShownMessage
{
    QString text;
    int style = 0;
    QString title;
    bool operator==(const ShownMessage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownMessage& m);

// A message box that records every message and answers from a queue (Yes when the queue is
// empty for questions, OK otherwise). An optional hook runs while the box is "up", so a test can
// look at the windows as the user would at that moment.
class ScriptedMessages : public MessageService
{
public:
    std::vector<ShownMessage> shown;
    std::deque<int> answers;
    std::function<void(const ShownMessage&)> whileShown;

    void answer(std::initializer_list<int> next) { answers.insert(answers.end(), next); }
    std::vector<QString> texts() const;

protected:
    int present(const QString& text, int style, const QString& title) override;
};

// An input box that answers from a queue (empty text = Cancel).
class ScriptedInput : public InputService
{
public:
    struct Asked
    {
        QString prompt, title, defaultText;
    };
    std::vector<Asked> asked;
    std::deque<QString> answers;
    QString ask(const QString& prompt, const QString& title, const QString& defaultText) override;
};

class FixedClock : public Clock
{
public:
    QDateTime moment{QDate(2026, 3, 14), QTime(9, 26, 53)};
    QDateTime now() const override { return moment; }
};

// Every record in a catalogue file, in store order, read with a connection of its own: what
// another program (or the next start) would see.
std::vector<std::array<std::string, 4>> recordsIn(const std::string& file);
