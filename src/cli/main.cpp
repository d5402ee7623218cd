#include "CliProgram.h"

#include <QCoreApplication>

#include <string>
#include <vector>

// Only start-up: the arguments as bytes (before Qt sees them), the core application for the
// walk's timer, and the exit status of the one command.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    CliProgram program(stdout, stderr);
    return static_cast<int>(program.run(args));
}
