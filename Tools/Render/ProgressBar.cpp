/*
 * Draws a fixed-width text bar on standard error and redraws it only when the whole percentage
 * changes. Once drawn, the bar is erased by finish or by the destructor.
 */
#include "ProgressBar.h"

#include <unistd.h>

ProgressBar::ProgressBar (bool wanted) : shown (wanted && isatty (STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! shown)
        return;

    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
    if (percent == lastPercent)
        return;

    lastPercent = percent;
    const int filled = percent * width / 100;

    std::fprintf (stderr, "\r  [%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString (" ", width - filled).toRawUTF8(), percent);
    std::fflush (stderr);
    drawn = true;
}

void ProgressBar::finish()
{
    if (! drawn)
        return;

    // Spaces over width + 10 cover the widest line: "  [", 40 cells and "] 100%" make 49
    // characters.
    std::fprintf (stderr, "\r%*s\r", width + 10, "");
    std::fflush (stderr);
    drawn = false;
}
