#pragma once

#include <QString>
#include <QtGlobal>

// The offscreen platform cannot raise a window and says so each time a window asks to be
// raised (the search window does, each time it is shown): in a benchmark that shows it a
// thousand times, that line would bury the figures. Only that line is left out; every other
// message goes through to the handler that was there before.
namespace bench {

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

inline void quietOffscreenMessages()
{
    previousMessageHandler() = qInstallMessageHandler(quietOffscreenMessage);
}

} // namespace bench
