/*
 * Passes each batch of runs on to the console reporter, then keeps one row per case, matched to
 * its BenchmarkCase by label, holding the counters the benchmark set. table() later turns those
 * rows into markdown, dividing each row's cost by a stopped-transport floor and by the baseline
 * row, and write() saves that text. The runs must therefore be reported before either is called.
 */
#include "MarkdownTable.h"

void MarkdownTable::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        // With repetitions, the median of each case's runs stands for it
        // (a noisy machine spoils single runs, seldom the middle one).
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // A row comes only from a median aggregate, or from an iteration run when there is a
        // single repetition. With several repetitions the separate iterations and the other
        // aggregates are skipped, so each case gives one row.
        if (run.error_occurred || ! (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)))
            continue;

        Row row;
        const juce::String name (run.run_name.str());
        // A run matches a case when its name is the label itself or the label followed by "/" and
        // more; if several cases match, the last one in the list wins.
        for (const auto& c : cases)
            if (name == c.label() || name.startsWith (c.label() + "/"))
                row.what = &c;

        if (row.what == nullptr)
            continue;

        // at() throws when a counter is missing, and every run through runBlocks sets these four.
        // first_block_us is set only by chain runs, so baseline and host-layer rows keep
        // firstBlock at -1 and show a dash.
        row.nanoseconds = run.counters.at ("ns_per_channel_sample");
        row.realTime = run.counters.at ("x_real_time");
        row.medianBlock = run.counters.at ("median_block_us");
        row.worstBlock = run.counters.at ("worst_block_us");
        if (const auto first = run.counters.find ("first_block_us"); first != run.counters.end())
            row.firstBlock = first->second;
        rows.push_back (row);
    }
}

juce::String MarkdownTable::table() const
{
    const Row* floor = nullptr;
    const Row* baseline = nullptr;

    for (const auto& row : rows)
    {
        // The first stopped row in report order is the fallback floor; the last baseline row is
        // the baseline.
        if (! row.what->playing && floor == nullptr)
            floor = &row;
        if (row.what->baseline)
            baseline = &row;
    }

    // Divides by the reference's cost per channel-sample, e.g. 12.5 against 5.0 gives "2.50 ×";
    // with no reference or a zero one it prints a dash.
    const auto ratio = [] (double a, const Row* b) { return b != nullptr && b->nanoseconds > 0.0 ? juce::String (a / b->nanoseconds, 2) + " ×" : juce::String ("–"); };

    // A case is held against the floor measured at its own block size where
    // there is one (a block's fixed cost then cancels), else the first floor.
    const auto floorFor = [&] (const Row& row)
    {
        // Rate and channels must match as well. So a 32-sample defaults row meets the 32-sample
        // stopped floor, while 64-sample rows have no floor of their own and fall back to the
        // first one.
        for (const auto& other : rows)
            if (! other.what->playing && other.what->blockSize == row.what->blockSize
                && other.what->sampleRate == row.what->sampleRate && other.what->channels == row.what->channels)
                return &other;
        return floor;
    };

    juce::String text;
    text << "| Case | Rate | Channels | Block | ns per channel-sample | × real time | × stopped floor | × baseline "
            "| median block µs | worst block µs | worst × median | first block µs |\n"
         << "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";

    // Real time is rounded to a whole multiple; worst × median becomes a dash when the median is
    // zero.
    for (const auto& row : rows)
        text << "| " << row.what->name << " | " << juce::String (row.what->sampleRate / 1000.0, 1) << " kHz | "
             << (row.what->channels == 1 ? "mono" : "stereo") << " | " << row.what->blockSize << " | "
             << juce::String (row.nanoseconds, 2) << " | " << juce::String (juce::roundToInt (row.realTime)) << " | "
             << ratio (row.nanoseconds, floorFor (row)) << " | " << ratio (row.nanoseconds, baseline) << " | "
             << juce::String (row.medianBlock, 2) << " | " << juce::String (row.worstBlock, 2) << " | "
             << (row.medianBlock > 0.0 ? juce::String (row.worstBlock / row.medianBlock, 1) + " ×" : juce::String ("–")) << " | "
             << (row.firstBlock >= 0.0 ? juce::String (row.firstBlock, 2) : juce::String ("–")) << " |\n";

    return text;
}

bool MarkdownTable::write (const juce::File& file) const
{
    return file.replaceWithText (table());
}
