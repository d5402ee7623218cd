/*
 * Displays one help topic at a time and keeps a trail of context numbers for Back. showTopic()
 * installs a file and starts an empty trail. Links, Contents and Back all lead to go(), the one
 * place that changes the page, the title and the state of the buttons; its second argument tells
 * whether the page being left joins the trail.
 */
#include "HelpWindow.h"

#include "VelmoraWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing only hides the window, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    cmdContents = new QPushButton(QStringLiteral("&Contents"), this);
    cmdContents->setObjectName(QStringLiteral("cmdContents"));
    cmdBack = new QPushButton(QStringLiteral("&Back"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    txtTopic = new QTextBrowser(this);
    txtTopic->setObjectName(QStringLiteral("txtTopic"));
    // Links are followed here, by context number, not by the browser as URLs.
    txtTopic->setOpenLinks(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdContents);
    buttons->addWidget(cmdBack);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(txtTopic);
    resize(620, 520);

    connect(cmdContents, &QPushButton::clicked, this, &HelpWindow::cmdContents_Click);
    connect(cmdBack, &QPushButton::clicked, this, &HelpWindow::cmdBack_Click);
    // The key clicks the button instead of calling the slot, so it does nothing while Contents is
    // disabled.
    connect(VelmoraWindow::addHelpKey(*this), &QShortcut::activated, cmdContents,
            &QPushButton::click);
    connect(txtTopic, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        // For "topic:20" the scheme is "topic" and the path "20".
        const unsigned long context = url.path().toULong(&ok);
        if (url.scheme() == QLatin1String("topic") && ok)
            go(context, true);
    });
}

bool HelpWindow::showTopic(const HelpFile& file, unsigned long context)
{
    if (!file.topic(context))
        return false;
    // The window keeps its own copy, so the caller's file need not outlive the call. The trail is
    // cleared because its numbers belong to the file shown before.
    m_file = file;
    m_history.clear();
    go(context, false);
    return true;
}

void HelpWindow::go(unsigned long context, bool remember)
{
    const HelpTopic* topic = m_file ? m_file->topic(context) : nullptr;
    if (!topic)
        return;
    // A link to the page already shown adds nothing: going 10, 20, 20 leaves only 10 on the trail.
    // This must run before m_current is overwritten.
    if (remember && context != m_current)
        m_history.push_back(m_current);
    m_current = context;
    setWindowTitle(m_file->title() + QStringLiteral(" - ") + topic->title);
    txtTopic->setHtml(m_file->topicHtml(*topic));
    cmdBack->setEnabled(!m_history.empty());
    cmdContents->setEnabled(context != m_file->contentsContext());
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::cmdContents_Click()
{
    if (m_file)
        go(m_file->contentsContext(), true);
}

void HelpWindow::cmdBack_Click()
{
    if (m_history.empty())
        return;
    const unsigned long previous = m_history.back();
    // Popped before go(), which enables Back by what remains. Passing true there would push the
    // page being left, and Back would swing between two topics.
    m_history.pop_back();
    go(previous, false);
}
