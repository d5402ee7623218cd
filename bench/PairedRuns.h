#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Pairing and statistics for the benchmarks: every figure of ours is taken beside its
// reference's, the two run in turn (ours, reference, ours, reference ...), so that a burst of
// load on a shared machine meets both sides of a pair alike. A figure is then the median of its
// runs with their spread, and the ratio is the median of the ratios of the pairs, not the ratio
// of two medians: pairing is what keeps the ratio meaningful while the machine's speed drifts.
//
// It times nothing itself: each side reports its own figure (seconds, usually), because what a
// benchmark times differs (a child's own clock, a message box's moments, a tool's timer).
namespace bench {

// The median of some samples, with the least and the greatest.
struct Spread
{
    double median = 0;
    double min = 0;
    double max = 0;
    std::size_t count = 0;

    static Spread of(std::vector<double> samples);
    Spread scaled(double factor) const;
};

// Figures of ours and of the reference, one pair at a time.
class PairedRuns
{
public:
    void add(double ours, double reference);

    Spread ours() const { return Spread::of(m_ours); }
    Spread reference() const { return Spread::of(m_reference); }
    // The ratio ours / reference of each pair; none (count 0) if a reference figure is zero.
    Spread ratio() const;
    std::size_t size() const { return m_ours.size(); }

private:
    std::vector<double> m_ours;
    std::vector<double> m_reference;
};

// Runs `warmUps` untimed pairs and then `pairs` counted ones, ours first in each pair.
PairedRuns runPaired(int pairs, const std::function<double()>& ours,
                     const std::function<double()>& reference, int warmUps = 0);

// Seconds that fn took on the steady clock.
double timedSeconds(const std::function<void()>& fn);

// Prints the machine's load (/proc/loadavg) and processor count, with the benchmark's name:
// figures taken while other work runs are slower and noisier, and the reader should know.
void printMachineLoad(const char* benchmark, const char* when = "at start");

// A count given as digits, optionally with k or M (thousands, millions): "200k", "10M".
// Returns nothing for anything else.
std::optional<std::int64_t> parseCount(const std::string& text);

// What a row of the report is held to. Both zero: shown for information only.
struct Target
{
    double maxRatio = 0; // the median of the pair ratios at most this
    double maxValue = 0; // the median of ours under this, in the row's unit

    static Target none() { return {}; }
    static Target ratio(double r) { return {r, 0}; }
    static Target below(double v) { return {0, v}; }
    static Target both(double r, double v) { return {r, v}; }
    bool any() const { return maxRatio > 0 || maxValue > 0; }
};

// The table every benchmark ends with: ours, the reference, the ratio (each a median with its
// min-max), the target beside them and whether it was met.
class Report
{
public:
    explicit Report(std::string referenceName) : m_referenceName(std::move(referenceName)) {}

    // A paired figure; samples are multiplied by scale to give the row's unit.
    void add(const std::string& what, const std::string& unit, double scale, const PairedRuns& runs,
             Target target, const std::string& note = {});
    // A figure of ours alone (no reference to pair it with).
    void add(const std::string& what, const std::string& unit, const Spread& ours, Target target,
             const std::string& note = {});

    // Prints the table; returns whether every target was met.
    bool print() const;

private:
    struct Row
    {
        std::string what, unit;
        Spread ours;
        std::optional<Spread> reference, ratio;
        Target target;
        std::string note;
    };
    std::string m_referenceName;
    std::vector<Row> m_rows;
};

// "12.3 [11.8-13.1]": a median and its min-max, with as many decimals as the size wants.
std::string formatSpread(const Spread& s);

} // namespace bench
