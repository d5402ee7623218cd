#pragma once

#include <QString>

#include <functional>

// Style codes of the program's message boxes.
namespace MessageStyle {
inline constexpr int Ok = 0;             // OK, no icon: notices, refusals, ErrorReport
inline constexpr int YesNo = 4;          // Yes / No, no icon: the delete questions
inline constexpr int YesNoQuestion = 36; // Yes / No with a question mark: the disk checker
inline constexpr int OkExclamation = 48; // OK with an exclamation mark
inline constexpr int Notice = 10;        // a notice the user dismisses with OK
} // namespace MessageStyle

namespace MessageAnswer {
inline constexpr int Ok = 1;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MessageAnswer

// The application title, shown by a message box that has no title of its own.
inline const QString ApplicationTitle = QStringLiteral("Velmora");

// Every message to the user goes through this one seam: the program's own implementation shows
// a modal QMessageBox; tests script the answers and read every message asked.
class MessageService
{
public:
    virtual ~MessageService() = default;

    // Shows a modal message and returns the answer (Yes = 6). An empty title shows the
    // application title.
    int show(const QString& text, int style, const QString& title = QString())
    {
        if (m_beforeShow)
            m_beforeShow();
        return present(text, style, title.isEmpty() ? ApplicationTitle : title);
    }

    // Runs before every message; the program commits grouped catalogue writes here, so that
    // nothing waits uncommitted while a modal box is up.
    void setBeforeShow(std::function<void()> fn) { m_beforeShow = std::move(fn); }

protected:
    virtual int present(const QString& text, int style, const QString& title) = 0;

private:
    std::function<void()> m_beforeShow;
};

// The modal input box: a prompt, a title and an edit field with a default text. OK gives the
// edited text, Cancel gives empty text.
class InputService
{
public:
    virtual ~InputService() = default;
    virtual QString ask(const QString& prompt, const QString& title,
                        const QString& defaultText) = 0;
};
