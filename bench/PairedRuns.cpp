/*
 * Runs two measurements in turn, keeps their figures as pairs, reduces them to medians with their
 * range, and judges these against targets in a printed table. PairedRuns holds the raw samples; a
 * Report row holds spreads computed when it is added, so samples that come later do not reach it.
 * Helpers for timing a call, showing the machine's load and parsing counts stand beside this path.
 */
#include "PairedRuns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace bench {

// Takes its samples by value because it sorts them: the caller's vectors keep their order, on
// which ratio() depends to match the pairs. No samples give a Spread with count 0, which the
// report shows as "-".
Spread Spread::of(std::vector<double> samples)
{
    Spread s;
    s.count = samples.size();
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // An even count has two middle samples and takes their mean: 1, 2, 4, 9 give 3.
    s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

// The factor must not be negative, or min and max would change places. The count is no measurement
// and stays as it is.
Spread Spread::scaled(double factor) const
{
    return {median * factor, min * factor, max * factor, count};
}

void PairedRuns::add(double ours, double reference)
{
    m_ours.push_back(ours);
    m_reference.push_back(reference);
}

Spread PairedRuns::ratio() const
{
    // A pair whose reference read zero (below its clock's resolution) has no ratio, and a median
    // of the other pairs alone would not be the median of the pairs: then there is none.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < m_ours.size(); ++i) {
        if (m_reference[i] <= 0)
            return {};
        // The pairs (2, 1), (9, 3) and (4, 4) give the ratios 2, 3 and 1 with the median 2,
        // whereas the medians 4 and 3 would give 1.33.
        ratios.push_back(m_ours[i] / m_reference[i]);
    }
    return Spread::of(ratios);
}

PairedRuns runPaired(int pairs, const std::function<double()>& ours,
                     const std::function<double()>& reference, int warmUps)
{
    // The figures are dropped: these calls serve to warm caches before counting starts.
    for (int i = 0; i < warmUps; ++i) {
        ours();
        reference();
    }
    PairedRuns runs;
    for (int i = 0; i < pairs; ++i) {
        // Two statements fix the order. As arguments of one call to add, the two could run in
        // either order.
        const double a = ours();
        const double b = reference();
        runs.add(a, b);
    }
    return runs;
}

double timedSeconds(const std::function<void()>& fn)
{
    // The steady clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printMachineLoad(const char* benchmark, const char* when)
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    std::string running;
    if (in >> one >> five >> fifteen >> running)
        std::printf("%s: machine load %s: %.2f %.2f %.2f (1, 5, 15 minutes), %s running/threads, "
                    "%ld processors\n",
                    benchmark, when, one, five, fifteen, running.c_str(),
                    ::sysconf(_SC_NPROCESSORS_ONLN));
    else
        std::printf("%s: machine load %s: unknown (no /proc/loadavg)\n", benchmark, when);
    // Sends the line out before the long runs start, even when stdout is a file or pipe and so
    // fully buffered.
    std::fflush(stdout);
}

std::optional<std::int64_t> parseCount(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t factor = 1;
    std::string digits = text;
    const char last = text.back();
    if (last == 'k' || last == 'K')
        factor = 1000;
    else if (last == 'm' || last == 'M')
        factor = 1000000;
    if (factor != 1)
        digits.pop_back();
    // A lone "k" leaves no digits, and a sign is not a digit. Twelve digits times a million stay
    // below 10^18, within 64 bits.
    if (digits.empty() || digits.size() > 12 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits) * factor;
}

std::string formatSpread(const Spread& s)
{
    auto one = [](double v) {
        const double a = std::fabs(v);
        // Keeps about three significant digits: 1.23, 12.3, 123.
        const char* format = a < 10 ? "%.2f" : a < 100 ? "%.1f" : "%.0f";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, v);
        return std::string(buffer);
    };
    if (s.count == 0)
        return "-";
    if (s.count == 1)
        return one(s.median);
    return one(s.median) + " [" + one(s.min) + "-" + one(s.max) + "]";
}

void Report::add(const std::string& what, const std::string& unit, double scale,
                 const PairedRuns& runs, Target target, const std::string& note)
{
    // The ratio is not scaled, as the unit cancels out within a pair.
    m_rows.push_back({what, unit, runs.ours().scaled(scale), runs.reference().scaled(scale),
                      runs.ratio(), target, note});
}

void Report::add(const std::string& what, const std::string& unit, const Spread& ours,
                 Target target, const std::string& note)
{
    m_rows.push_back({what, unit, ours, std::nullopt, std::nullopt, target, note});
}

bool Report::print() const
{
    std::printf("\n%-50s %-8s %-24s %-24s %-20s %-18s %s\n", "figure (median [min-max])", "unit",
                "ours", m_referenceName.c_str(), "ratio (of pairs)", "target", "verdict");
    // Rows without a target leave this alone, so a purely informative report returns true.
    bool allMet = true;
    for (const Row& row : m_rows) {
        std::string target = "-";
        std::string verdict = row.note;
        if (row.target.any()) {
            char buffer[64];
            std::string text;
            bool met = true;
            if (row.target.maxRatio > 0) {
                std::snprintf(buffer, sizeof buffer, "<= %.3gx", row.target.maxRatio);
                text = buffer;
                // A ratio target counts as missed when there is no ratio, for instance because a
                // reference figure read zero.
                met = row.ratio && row.ratio->count > 0 && row.ratio->median <= row.target.maxRatio;
            }
            if (row.target.maxValue > 0) {
                std::snprintf(buffer, sizeof buffer, "< %.6g %s", row.target.maxValue,
                              row.unit.c_str());
                text += (text.empty() ? "" : ", ") + std::string(buffer);
                // With both targets set, both must hold. This bound is strict, unlike the ratio's:
                // a median equal to maxValue misses.
                met = met && row.ours.count > 0 && row.ours.median < row.target.maxValue;
            }
            target = text;
            allMet = allMet && met;
            verdict =
                std::string(met ? "met" : "MISSED") + (row.note.empty() ? "" : "; " + row.note);
        }
        std::printf("%-50s %-8s %-24s %-24s %-20s %-18s %s\n", row.what.c_str(), row.unit.c_str(),
                    formatSpread(row.ours).c_str(),
                    row.reference ? formatSpread(*row.reference).c_str() : "-",
                    row.ratio ? formatSpread(*row.ratio).c_str() : "-", target.c_str(),
                    verdict.c_str());
    }
    std::printf("%s\n", allMet ? "Every target met." : "Some targets MISSED.");
    return allMet;
}

} // namespace bench
