#include "MarkdownTable.h"

void MarkdownTable::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;

        Row row;
        row.label = juce::StringArray::fromTokens (juce::String (run.benchmark_name()).upToFirstOccurrenceOf ("/min_time", false, false)
                                                       .upToFirstOccurrenceOf ("/real_time", false, false),
                                                   "/", "");
        row.label.trim();
        row.nanoseconds = run.counters.at ("ns_per_channel_sample");
        row.realTime = run.counters.at ("x_real_time");
        rows.push_back (row);
    }
}

juce::String MarkdownTable::table() const
{
    const Row* floor = nullptr;
    const Row* baseline = nullptr;

    for (const auto& row : rows)
    {
        if (row.label[0].startsWith ("transport stopped") && floor == nullptr)
            floor = &row;
        if (row.label[0].startsWith ("baseline"))
            baseline = &row;
    }

    const auto ratio = [] (double a, const Row* b) { return b != nullptr && b->nanoseconds > 0.0 ? juce::String (a / b->nanoseconds, 2) + " ×" : juce::String ("–"); };

    juce::String text;
    text << "| Case | Rate | Channels | Block | ns per channel-sample | × real time | × stopped floor | × baseline |\n"
         << "|---|---|---|---|---:|---:|---:|---:|\n";

    for (const auto& row : rows)
        text << "| " << row.label[0] << " | " << row.label[1] << " | " << row.label[2] << " | " << row.label[3] << " | "
             << juce::String (row.nanoseconds, 2) << " | " << juce::String (juce::roundToInt (row.realTime)) << " | "
             << ratio (row.nanoseconds, floor) << " | " << ratio (row.nanoseconds, baseline) << " |\n";

    return text;
}

bool MarkdownTable::write (const juce::File& file) const
{
    return file.replaceWithText (table());
}
