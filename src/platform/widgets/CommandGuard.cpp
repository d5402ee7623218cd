#include "CommandGuard.h"

#include "CatalogueStore.h"
#include "MessageService.h"
#include "VelmoraError.h"
#include "WindowSeams.h"

#include <new>
#include <optional>

namespace {

void report(WindowSeams& seams, const VelmoraError& error)
{
    // Another program held the catalogue for longer than the busy timeout: the write was
    // refused whole, so nothing is half-written, and ending the program would only lose what
    // the user typed. The command ends; the user can try it again.
    if (CatalogueStore::isBusy(error)) {
        seams.messages().show(QString::fromStdString(error.description()), MessageStyle::Ok);
        return;
    }
    seams.unhandledError(error);
}

} // namespace

void runGuarded(WindowSeams& seams, const std::function<void()>& command)
{
    std::optional<VelmoraError> failure;
    try {
        command();
        return;
    } catch (const VelmoraError& error) {
        failure = error;
    } catch (const std::bad_alloc&) {
        failure = VelmoraError::standard(VelmoraError::OutOfMemory);
    } catch (const std::exception& error) {
        failure = VelmoraError(VelmoraError::PathFileAccessError, error.what());
    } catch (...) {
        failure = VelmoraError(VelmoraError::PathFileAccessError, "Unexpected error");
    }
    // Reported outside the handler, and guarded in its turn: showing a message may meet the
    // catalogue again (the recording's group is written first), and nothing may leave here
    // into Qt's event loop.
    try {
        report(seams, *failure);
    } catch (const VelmoraError& again) {
        try {
            report(seams, again);
        } catch (...) {
            // Nothing more can be shown.
        }
    } catch (...) {
        // Nothing more can be shown.
    }
}
