/*
 * Turns recorded numbers and names into the words on screen, and reads typed bounds back into
 * numbers. The functions share no state and build on one another: total() words its sum through
 * size(), counted() its number through count(), and the overloads for optional values give an
 * empty string where the fact is unknown. The two parsers check the form of the text first and its
 * range after that, and answer nullopt for what they cannot use.
 */
#include "BrowseText.h"

#include "OneLine.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace BrowseText {

QString size(std::int64_t bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    // EB is enough for the type: the largest value, 2^63 - 1 bytes, comes out as 8.0 EB.
    static const char* const Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024.0;
    std::size_t unit = 0;
    // One decimal throughout: a figure that rounds up to 1024.0 of a unit is the next unit's
    // 1.0, so "1024.0 KB" is never shown.
    while (value >= 1023.95 && unit + 1 < std::size(Units)) {
        // 1048575 bytes arrive here as 1023.999 KB, which would print as 1024.0; one more division
        // makes them 1.0 MB.
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QString::fromLatin1(Units[unit]);
}

QString size(const std::optional<std::int64_t>& bytes)
{
    return bytes ? size(*bytes) : QString();
}

QString total(std::int64_t knownBytes, std::int64_t filesWithSize, std::int64_t files)
{
    if (files == 0)
        return QString();
    // Tested before the partial case, which would otherwise say "≥ 0 bytes".
    if (filesWithSize == 0)
        return QStringLiteral("unknown");
    // The sum leaves out the files of unknown size, so it is a lower bound.
    if (filesWithSize < files)
        return QStringLiteral("≥ ") + size(knownBytes);
    return size(knownBytes);
}

QString count(std::int64_t number)
{
    // Grouped by hand, not by the locale: the window says "1,204 new" as velmora-cli does,
    // whatever the language of the desktop.
    const bool negative = number < 0;
    // The sign comes off the text, not the number, since the lowest 64-bit value has no positive
    // counterpart.
    QString digits = QString::number(number);
    if (negative)
        digits.remove(0, 1);
    // Going from the right, an insertion does not shift the places still to come: 1234567 gets a
    // comma at 4, then at 1. Stopping at 0 keeps 123456 from starting with one.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString counted(std::int64_t number, const QString& one, const QString& many)
{
    return count(number) + QLatin1Char(' ') + (number == 1 ? one : many);
}

QString time(std::int64_t secondsUtc)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(secondsUtc, Qt::UTC).toLocalTime();
    // A time far outside the calendar (another program's value) has no date to show.
    if (!moment.isValid())
        return QString::number(secondsUtc);
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString time(const std::optional<std::int64_t>& secondsUtc)
{
    return secondsUtc ? time(*secondsUtc) : QString();
}

QString shown(std::string_view recorded)
{
    return shownText(recorded);
}

std::string fullPath(std::string_view path, std::string_view name)
{
    // A record without a folder (another program's) is its name alone.
    if (path.empty())
        return std::string(name);
    std::string whole(path);
    if (whole.back() != '/' && whole.back() != '\\')
        whole += '/';
    whole += name;
    return whole;
}

std::optional<std::int64_t> parseSize(const QString& text)
{
    static const QRegularExpression Form(
        QStringLiteral("^\\s*([0-9]+)(?:\\.([0-9]+))?\\s*([kKmMgG]?)\\s*$"));
    const QRegularExpressionMatch match = Form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(3).toLower();
    const int shift = unit == QLatin1String("k")   ? 10
                      : unit == QLatin1String("m") ? 20
                      : unit == QLatin1String("g") ? 30
                                                   : 0;
    const QString fraction = match.captured(2);
    if (!fraction.isEmpty() && shift == 0)
        return std::nullopt; // a part of a byte
    bool ok = false;
    const qulonglong whole = match.captured(1).toULongLong(&ok);
    constexpr auto Max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // Compared before the shift, while no bits are lost: with G the whole part may be at most 2^33
    // - 1. ok is false for a number beyond 64 bits.
    if (!ok || whole > (Max >> shift))
        return std::nullopt;
    std::uint64_t bytes = std::uint64_t(whole) << shift;
    if (!fraction.isEmpty()) {
        const double part = QStringLiteral("0.%1").arg(fraction).toDouble();
        // For 1.5G this is 0.5 * 2^30 = 536870912, added to 1073741824. Rounding to the nearest
        // byte can give a full unit (0.9999999999G gives 2^30), so the sum is checked again below.
        const auto extra = std::uint64_t(std::llround(part * double(std::uint64_t(1) << shift)));
        if (extra > Max - bytes)
            return std::nullopt;
        bytes += extra;
    }
    return std::int64_t(bytes);
}

std::optional<std::int64_t> parseDay(const QString& text)
{
    static const QRegularExpression Form(QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = Form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(),
                    match.captured(3).toInt());
    // The pattern looks at digits alone: 2026-02-30 passes it and is refused here.
    if (!day.isValid())
        return std::nullopt;
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

} // namespace BrowseText
