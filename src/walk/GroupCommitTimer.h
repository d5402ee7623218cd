#pragma once

#include "VelmoraError.h"

#include <QTimer>

#include <optional>

class CatalogueStore;

// For a walk's host whose yield can run events for long (a menu held open runs an event loop
// of its own): while it lives, the catalogue's group is written whenever it is due, so other
// programs see the recording's adds and a killed program loses no more than one group. When
// and what to write stays the store's decision; this only gives it the chance to. A failure is
// kept for the walk to report (no exception may leave a timer's slot), bar another program's
// lock, which the walk waits out at its own next write.
class GroupCommitTimer
{
public:
    explicit GroupCommitTimer(CatalogueStore& store);
    ~GroupCommitTimer();
    GroupCommitTimer(const GroupCommitTimer&) = delete;
    GroupCommitTimer& operator=(const GroupCommitTimer&) = delete;

    // The failure met since the last call, if any.
    std::optional<VelmoraError> takeFailure();

private:
    CatalogueStore& m_store;
    QTimer m_timer;
    std::optional<VelmoraError> m_failure;
};
