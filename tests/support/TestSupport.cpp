#include "TestSupport.h"

#include "CatalogueStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <gtest/gtest.h>

#include <array>

ProgramFixture::ProgramFixture() : m_previousDir(QDir::currentPath())
{
    // The program works in its start-up directory (the log and relative export names).
    QDir::setCurrent(m_dir.path());
    // The user's settings (the Disks window's size and place) lie in a directory of the test's
    // own, apart from the start-up directory, and last as long as the fixture: a restart finds
    // what the last run kept, and no test reads or writes the real user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

ProgramFixture::~ProgramFixture()
{
    // The window goes first, while the temporary directory is still current; the old directory is
    // restored before m_dir is destroyed.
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
    seams.catalogue = catalogueLocation;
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
    // processEvents() alone does not deliver deferred deletes when no event loop is running, so
    // they are sent explicitly. The second pass catches objects whose deletion was requested by
    // the events just processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProgramFixture::addRecords(const std::vector<std::array<std::string, 4>>& records)
{
    // Needs a successful start() first, since m_main is dereferenced unchecked.
    for (const auto& r : records)
        m_main->store().AddRecord(r[0], r[1], r[2], r[3]);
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
    // Must precede QApplication, which picks its platform plugin on construction; a value already
    // set wins.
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
