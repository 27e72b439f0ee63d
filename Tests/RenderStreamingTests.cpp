// spindrel-render works through its input a stretch at a time: its memory
// does not grow with the input's length, and the progress bar is there from
// the first block.

#include "RenderToolFixture.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct MeasuredRun
{
    int exitCode = -1;
    long peakKilobytes = 0;
};

// Runs the tool and reads its peak resident memory from the kernel's account of that one child.
MeasuredRun runMeasured (const juce::File& folder, const juce::File& log, const juce::StringArray& arguments)
{
    const ToolCommand command (folder, arguments);
    const auto logPath = log.getFullPathName().toStdString();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            ::dup2 (fd, STDOUT_FILENO);
            ::dup2 (fd, STDERR_FILENO);
        }
        command.execInChild();
    }

    MeasuredRun run;
    int status = 0;
    rusage usage {};
    if (pid > 0 && ::wait4 (pid, &status, 0, &usage) == pid)
    {
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        run.peakKilobytes = usage.ru_maxrss;
    }
    return run;
}

// A long input written a second at a time, as a recorder would, so the test itself stays small.
void writeLongInput (const juce::File& target, int seconds, double rate)
{
    const auto second = makeTestSignal (2, (int) rate, rate);
    auto stream = target.createOutputStream();
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();

    for (int s = 0; s < seconds; ++s)
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples()));
}
} // namespace

class RenderStreaming : public RenderToolFixture {};

// Property: rendering 30 minutes of 48 kHz stereo takes no more memory than
// rendering one minute, give or take 4 MB (reading the 30 minutes whole would
// take 690 MB more as floats), and stays under the 24 MB docs/renderer.md states.
// Both renders write the whole length.
TEST_F (RenderStreaming, MemoryDoesNotGrowWithTheInput)
{
    const double rate = 48000.0;
    writeLongInput (file ("minute.wav"), 60, rate);
    writeLongInput (file ("half-hour.wav"), 30 * 60, rate);

    const auto log = captureFolder.getChildFile ("measured.txt");
    const auto minute = runMeasured (folder, log, { "minute.wav", "-o", "minute-out.wav", "--bits", "16", "-q" });
    ASSERT_EQ (minute.exitCode, 0) << log.loadFileAsString();
    const auto halfHour = runMeasured (folder, log, { "half-hour.wav", "-o", "half-hour-out.wav", "--bits", "16", "-q" });
    ASSERT_EQ (halfHour.exitCode, 0) << log.loadFileAsString();

    std::cout << "peak resident memory: 1 min " << minute.peakKilobytes / 1024 << " MB, 30 min "
              << halfHour.peakKilobytes / 1024 << " MB" << std::endl;

    EXPECT_LT (halfHour.peakKilobytes - minute.peakKilobytes, 4 * 1024) << "memory grows with the length";
    EXPECT_LT (halfHour.peakKilobytes, 24 * 1024);

    EXPECT_EQ (file ("half-hour-out.wav").getSize(), file ("half-hour.wav").getSize())
        << "the output is not as long as the input";
}

// Property: on a terminal the progress bar is drawn at the very first block
// (its first figure is 0 %), only ever moves forward, reaches 100 %, and is
// erased before the summary line.
TEST_F (RenderStreaming, ProgressShowsFromTheFirstBlock)
{
    writeFloatWav (file ("in.wav"), makeTestSignal (2, 10 * 48000, 48000.0), 48000.0);

    const ToolCommand command (folder, { "in.wav", "-o", "out.wav" });

    int terminal = -1;
    const pid_t pid = ::forkpty (&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE (pid, 0);
    if (pid == 0)
        command.execInChild();

    std::string shown;
    char chunk[4096];
    for (;;)
    {
        const auto n = ::read (terminal, chunk, sizeof (chunk));
        if (n > 0)
            shown.append (chunk, (size_t) n);
        else if (! (n < 0 && errno == EINTR))
            break; // the child closed the terminal
    }
    ::close (terminal);

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << shown;

    const auto text = juce::String (shown);
    std::vector<int> figures;
    for (const auto& frame : juce::StringArray::fromTokens (text, "\r", ""))
        if (frame.trim().startsWith ("[") && frame.trim().endsWith ("%"))
            figures.push_back (frame.trim().dropLastCharacters (1).fromLastOccurrenceOf (" ", false, false).getIntValue());

    ASSERT_GE (figures.size(), 3u) << "no progress bar on the terminal: " << text;
    EXPECT_EQ (figures.front(), 0) << "the first figure shown is not 0 %";
    EXPECT_EQ (figures.back(), 100);
    EXPECT_TRUE (std::is_sorted (figures.begin(), figures.end())) << "the bar went backwards";

    const auto summary = text.fromLastOccurrenceOf ("%", false, false);
    EXPECT_TRUE (summary.contains ("real time")) << "no summary after the bar: " << summary;
    EXPECT_TRUE (summary.trimStart().startsWith ("/")) << "the bar was not erased before the summary: " << summary;
}
