#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

// What the benchmarks that run the program's windows need of Qt before a QApplication exists:
// the offscreen platform, and the quiet that figures need. It shows nothing and times nothing.
namespace bench {

// The offscreen platform unless a display is asked for; and the private runtime directory
// that Qt would pick itself, so that it does not warn on every start without one (as under a
// plain ssh or root shell, and in every start-up child).
inline void prepareOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/runtime-" + std::to_string(::getuid());
        ::mkdir(runtime.c_str(), 0700);
        struct stat st
        {
        };
        if (::stat(runtime.c_str(), &st) == 0 && st.st_uid == ::getuid() &&
            (st.st_mode & 0077) == 0)
            qputenv("XDG_RUNTIME_DIR", runtime.c_str());
    }
}

inline QtMessageHandler& previousMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void quietOffscreenMessage(QtMsgType type, const QMessageLogContext& context,
                                  const QString& text)
{
    if (text == QLatin1String("This plugin does not support raise()"))
        return;
    if (QtMessageHandler previous = previousMessageHandler())
        previous(type, context, text);
}

// The offscreen platform cannot raise a window and says so each time a window asks to be
// raised (the search window does, each time it is shown): in a benchmark that shows it again
// and again, that line would bury the figures. Only that line is left out; every other message
// goes through to the handler that was there before.
inline void quietOffscreenMessages()
{
    previousMessageHandler() = qInstallMessageHandler(quietOffscreenMessage);
}

} // namespace bench
