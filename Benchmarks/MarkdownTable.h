#pragma once

#include "BenchmarkCases.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <vector>

// Shows the runs as the console reporter does and keeps their figures for a
// markdown table: each case's cost per channel-sample, its multiple of real
// time, and its cost against the stopped-transport floor and the baseline of
// the same run.
class MarkdownTable : public benchmark::ConsoleReporter
{
public:
    explicit MarkdownTable (std::vector<BenchmarkCase> casesInOrder) : cases (std::move (casesInOrder)) {}

    void ReportRuns (const std::vector<Run>& runs) override;

    juce::String table() const;
    bool write (const juce::File&) const;

private:
    struct Row
    {
        const BenchmarkCase* what = nullptr;
        double nanoseconds = 0.0, realTime = 0.0, medianBlock = 0.0, worstBlock = 0.0, firstBlock = -1.0;
    };

    std::vector<BenchmarkCase> cases;
    std::vector<Row> rows;
};
