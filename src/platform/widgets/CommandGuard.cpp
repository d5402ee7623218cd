#include "CommandGuard.h"

#include "AppShell.h"
#include "CatalogueStore.h"
#include "MessageService.h"
#include "VelmoraError.h"

#include <new>

void runGuarded(AppShell& shell, const std::function<void()>& command)
{
    try {
        command();
    } catch (const VelmoraError& error) {
        // Another program held the catalogue for longer than the busy timeout: the write was
        // refused whole, so nothing is half-written, and ending the program would only lose
        // what the user typed. The command ends; the user can try it again.
        if (CatalogueStore::isBusy(error)) {
            shell.messages().show(QString::fromStdString(error.description()), MessageStyle::Ok);
            return;
        }
        shell.unhandledError(error);
    } catch (const std::bad_alloc&) {
        shell.unhandledError(VelmoraError::standard(VelmoraError::OutOfMemory));
    } catch (const std::exception& error) {
        shell.unhandledError(VelmoraError(VelmoraError::PathFileAccessError, error.what()));
    } catch (...) {
        shell.unhandledError(VelmoraError(VelmoraError::PathFileAccessError, "Unexpected error"));
    }
}
