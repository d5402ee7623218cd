#include "GroupCommitTimer.h"

#include "CatalogueStore.h"

#include <chrono>

namespace {
// Often enough that a group is written close to when it is due, seldom enough to cost nothing.
constexpr std::chrono::milliseconds CheckInterval{50};
} // namespace

GroupCommitTimer::GroupCommitTimer(CatalogueStore& store) : m_store(store)
{
    m_timer.setInterval(CheckInterval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        try {
            m_store.commitGroupIfDue();
        } catch (const VelmoraError& error) {
            // Another program's lock keeps the group whole in the store: the walk meets the
            // lock at its own next write and waits for it there.
            if (!CatalogueStore::isBusy(error))
                m_failure = error;
        }
    });
    m_timer.start();
}

GroupCommitTimer::~GroupCommitTimer() = default;

std::optional<VelmoraError> GroupCommitTimer::takeFailure()
{
    std::optional<VelmoraError> failure = std::move(m_failure);
    m_failure.reset();
    return failure;
}
