/*
 * Turns anything a command throws into a VelmoraError and passes it to the shell's unhandledError.
 */
#include "CommandGuard.h"

#include "AppShell.h"
#include "VelmoraError.h"

#include <new>

void runGuarded(AppShell& shell, const std::function<void()>& command)
{
    try {
        command();
    } catch (const VelmoraError& error) {
        shell.unhandledError(error);
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of std::exception, the base class, which would otherwise
        // report exhausted memory as a file access error.
        shell.unhandledError(VelmoraError::standard(VelmoraError::OutOfMemory));
    } catch (const std::exception& error) {
        shell.unhandledError(VelmoraError(VelmoraError::PathFileAccessError, error.what()));
    } catch (...) {
        shell.unhandledError(VelmoraError(VelmoraError::PathFileAccessError, "Unexpected error"));
    }
}
