#pragma once

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <cstdio>

// What the benchmarks that time a result list need to tell when it is what the user sees: a
// watch on paints, and the wait for the list's pending layout and its next paint.
namespace bench {

// Notes a paint of one widget (the result list's viewport), or of any widget of one window.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    QWidget* window = nullptr; // when set: a paint of any widget of this window counts

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint &&
            (!window ||
             (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window)))
            painted = true;
        return false;
    }
};

// QAbstractItemView::executeDelayedItemsLayout is protected; a class derived from the view names
// it public, and the pointer to it is a pointer to a member of QAbstractItemView, which any view
// can be called through.
struct DeferredLayout : QListView
{
    using QAbstractItemView::executeDelayedItemsLayout;
};

inline double secondsSinceStart(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void processEventsFor(double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    do
        QApplication::processEvents(QEventLoop::AllEvents);
    while (secondsSinceStart(start) < seconds);
}

// Waits until the list that a search just filled is what the user sees: every row laid out,
// and the viewport painted from that layout.
//
// A reset of the model makes the view post its item layout (a zero-time timer), which lays out
// every row (a million positions, at a million records) and sets the scroll bar's range; until
// then the view shows the old layout. Timing the search alone leaves that layout out, and so
// may a loop of processEvents until the next paint: a paint does not wait for the posted
// layout, and one processEvents call may deliver the paint before the timer. So the layout
// pending after the press is run first with executeDelayedItemsLayout, which runs exactly the
// layout the event loop would run next (and nothing when none is pending), and then the events
// are processed until the viewport has painted once.
inline void waitUntilShown(QListView& list, PaintWatch& watch)
{
    (list.*(&DeferredLayout::executeDelayedItemsLayout))();
    const auto start = std::chrono::steady_clock::now();
    while (!watch.painted && secondsSinceStart(start) < 10)
        QApplication::processEvents(QEventLoop::AllEvents);
    if (!watch.painted)
        std::fprintf(stderr, "  (the result list was never painted)\n");
}

} // namespace bench
