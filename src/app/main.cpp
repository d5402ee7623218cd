#include "ProgramArguments.h"
#include "frmMain.h"

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// --help and --version, answered without a display; anything else waits for Qt.
bool answered(const ProgramArguments& arguments, int& status)
{
    if (arguments.outcome != ProgramArguments::Outcome::Help &&
        arguments.outcome != ProgramArguments::Outcome::Version)
        return false;
    std::fputs(arguments.text.c_str(), stdout);
    status = std::fflush(stdout) == 0 ? 0 : 2;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    if (answered(ProgramArguments::parse(argumentsOf(argc, argv)), status))
        return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The arguments as bytes, once Qt has taken its own options (-platform, -style ...) out
    // of argv: a catalogue file's name need not be UTF-8.
    const ProgramArguments arguments = ProgramArguments::parse(argumentsOf(argc, argv));
    if (arguments.outcome == ProgramArguments::Outcome::Error) {
        std::fputs(arguments.text.c_str(), stderr);
        return 2;
    }

    // The windows are laid out for the classic 8-point dialog font.
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    MainWindowSeams seams = MainWindowSeams::production();
    seams.catalogue = arguments.catalogue.value_or(std::string());
    std::unique_ptr<frmMain> mainWindow = frmMain::create(std::move(seams));
    if (!mainWindow)
        return 1;
    mainWindow->show();
    return QApplication::exec();
}
