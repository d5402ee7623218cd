#pragma once

#include <QDateTime>

// The system clock, behind an interface so that tests can fix the date and time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The clock that reads the system time.
    static const Clock& system();
};
