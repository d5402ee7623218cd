#include "QtHelpEngine.h"

#include "HelpFile.h"
#include "HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>

#ifndef VELMORA_HELP_DIR_FROM_BIN
#define VELMORA_HELP_DIR_FROM_BIN "../share/velmora"
#endif

QtHelpEngine::QtHelpEngine(QStringList searchDirectories)
    : m_searchDirectories(std::move(searchDirectories))
{
}

QtHelpEngine::~QtHelpEngine()
{
    delete m_window.data();
}

QStringList QtHelpEngine::defaultSearchDirectories()
{
    const QString bin = QCoreApplication::applicationDirPath();
    return {bin,
            QDir::cleanPath(bin + QLatin1Char('/') + QStringLiteral(VELMORA_HELP_DIR_FROM_BIN))};
}

QString QtHelpEngine::locate(const QString& helpFile) const
{
    if (helpFile.isEmpty())
        return {};
    const auto usable = [](const QString& path) { return QFileInfo(path).isFile(); };
    if (helpFile.contains(QLatin1Char('/')))
        return usable(helpFile) ? helpFile : QString();
    // The bare name is opened as it stands, relative to the current directory: QDir::current()
    // would spell a directory whose name is not UTF-8 as another one.
    if (usable(helpFile))
        return helpFile;
    for (const QString& dir : m_searchDirectories) {
        const QString candidate = QDir(dir).filePath(helpFile);
        if (!dir.isEmpty() && usable(candidate))
            return candidate;
    }
    return {};
}

bool QtHelpEngine::WinHelp(QWidget* owner, const QString& helpFile, unsigned command,
                           unsigned long data)
{
    if (command != HELP_CONTEXT)
        return false;
    const QString path = locate(helpFile);
    if (path.isEmpty())
        return false;
    const std::optional<HelpFile> file = HelpFile::load(path);
    if (!file || !file->topic(data))
        return false;

    const bool created = m_window.isNull();
    if (created)
        m_window = new HelpWindow();
    m_window->showTopic(*file, data);
    if (created) {
        // A new help window opens in the middle of the screen that the asking window is on.
        const QScreen* screen = owner ? owner->screen() : nullptr;
        if (screen) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}
