#pragma once

#include <functional>

class WindowSeams;

// Runs one command handler under the program's rule for errors that the command does not
// catch itself: the error's description is shown and the program ends. The one exception is a
// catalogue held by another program for longer than the busy timeout: the message says so and
// the program goes on. No exception ever leaves a handler into Qt's event loop.
void runGuarded(WindowSeams& seams, const std::function<void()>& command);
