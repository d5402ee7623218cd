#pragma once

#include <functional>

class AppShell;

// Runs one command handler under the program's rule for errors that the command does not
// catch itself: the error's description is shown and the program ends. No exception ever
// leaves a handler into Qt's event loop.
void runGuarded(AppShell& shell, const std::function<void()>& command);
