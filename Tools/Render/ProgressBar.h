#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// A one-line progress bar on standard error, drawn only when standard error is
// a terminal (redirected output and logs never see carriage-return clutter).
// It shows from the first block: the render reads as it goes, so there is no
// silent wait before it.
class ProgressBar
{
public:
    explicit ProgressBar (bool wanted);
    ~ProgressBar();

    void update (double fraction);
    void finish(); // erases the bar so the summary line starts clean

    bool isShown() const { return shown; }

private:
    static constexpr int width = 40;
    bool shown = false;
    bool drawn = false;
    int lastPercent = -1;
};
