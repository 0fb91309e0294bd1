#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One measurement of a benchmark in a process of its own, so that its
// memory figures are its own: the benchmark runs itself again as a child
// with arguments that name the measurement, and the child reports its
// figures back on its standard output.
//
// A benchmark also names its measurements on request (--list), so that
// scripts/bench-compare can run each of them, in turn, in two builds.
class BenchChild
{
public:
    // What a benchmark can measure: the arguments after "--one" that start
    // it, and the names of the figures it reports, in their order.
    struct Measurement
    {
        QStringList args;
        QStringList figures;
        // Runs under callgrind in reasonable time (a few minutes at most).
        bool countable = true;
    };

    // In the child: hands the figures of its measurement to the parent.
    static void report(const QList<double>& figures);
    // In the parent: runs this program again with "--one" and args and
    // returns the figures its child reported; nothing when the child
    // failed, reported nothing or ran out of time.
    static std::optional<QList<double>> run(const QStringList& args, int timeoutMs);
    // The median of each figure over runs children; nothing when one failed.
    static std::optional<QList<double>> medians(const QStringList& args, int runs, int timeoutMs);

    // What a measurement's figures are, from its arguments; nothing when a
    // step failed.
    using Measure = std::function<std::optional<QList<double>>(const QStringList& args)>;
    // Answers the calls of a parent or of scripts/bench-compare: "--list"
    // names the measurements, "--one" and its arguments runs one of them
    // and reports its figures. Returns the exit status for such a call,
    // nothing when the program was called otherwise.
    static std::optional<int> serve(const QList<Measurement>& measurements, const Measure& measure);
    // The main of a window benchmark: its home and application, then the
    // call served, or else summary(runs) with the runs the first argument
    // asks for (defaultRuns without one), which prints the medians.
    static int exec(int argc, char** argv, const QList<Measurement>& measurements, const Measure& measure,
                    int defaultRuns, const std::function<int(int runs)>& summary);

    // Around the part of a measurement that its figures time: under
    // callgrind (started with --instr-atstart=no) only the instructions in
    // between are counted. Without callgrind they do nothing.
    static void startCounting();
    static void stopCounting();
};
