#pragma once

#include "HelpFile.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QTextBrowser;

// The help engine's window: one topic of one help file at a time, with its links to other
// topics, Contents and Back. It belongs to the help engine, not to the program's window table:
// closing it does nothing to the program's windows. F1 in it, the key that opened it from the
// program's windows, goes to the contents, as Contents does.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the topic of this file; false (and nothing changes) when the file has no such topic.
    bool showTopic(const HelpFile& file, unsigned long context);
    unsigned long currentContext() const { return m_current; }
    const HelpFile* file() const { return m_file ? &*m_file : nullptr; }

    QTextBrowser* txtTopic = nullptr;
    QPushButton* cmdContents = nullptr;
    QPushButton* cmdBack = nullptr;

protected:
    // Escape closes the window, as its close box does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void go(unsigned long context, bool remember);
    void cmdContents_Click();
    void cmdBack_Click();

    std::optional<HelpFile> m_file;
    unsigned long m_current = 0;
    std::vector<unsigned long> m_history;
};
