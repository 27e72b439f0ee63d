// jack-check-client: the other end of an LV2 host under JACK (jalv), for the
// checks in scripts/jack-lv2-check.sh.
//
// Two JACK clients in one process, so that JACK runs them either side of the
// plug-in in the same cycle:
// - "spindrel-source" is the timebase master (bars and beats at a fixed tempo
//   in 4/4, 1920 ticks to the beat) and plays the test signal of
//   scripts/lv2-hosts/signal.py on both outputs while the transport rolls, as
//   a function of the transport's frame alone;
// - "spindrel-recorder" keeps, while rolling, each sample of its input with
//   the transport frame it belongs to.
//
//   jack-check-client record PLUGIN SECONDS START [LOCATE_AFTER LOCATE_TO] OUT.bin
//       connects to PLUGIN's audio_in_1/2 and audio_out_1, locates to frame START,
//       rolls for SECONDS (locating while rolling to LOCATE_TO after
//       LOCATE_AFTER seconds, when given), and writes OUT.bin: per kept sample
//       a 32-bit float and the frame as a 32-bit integer (little-endian).
//   jack-check-client xruns PLUGIN|- SECONDS
//       rolls for SECONDS through PLUGIN (or nothing: -) and prints the xruns
//       JACK reported meanwhile.

#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double bpm = 120.0;
constexpr double beatsPerBar = 4.0;
constexpr double ticksPerBeat = 1920.0;

// As signal.py's sample(), operation for operation, so the doubles agree.
float testSample (int64_t n, double rate)
{
    const double pi = 3.141592653589793;
    const double t = (double) n / rate;
    const double tone = 0.35 * std::sin (2 * pi * 220 * t) + 0.15 * std::sin (2 * pi * 1234.5 * t);
    const double swell = 0.55 + 0.45 * std::sin (2 * pi * 0.37 * t);
    return (float) (tone * swell);
}

struct Shared
{
    jack_client_t* source = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* in = nullptr;
    std::vector<float> kept;
    std::vector<int32_t> keptFrames;
    std::atomic<size_t> numKept { 0 };
    std::atomic<int> xruns { 0 };
};

int sourceProcess (jack_nframes_t n, void* arg)
{
    auto& s = *static_cast<Shared*> (arg);
    jack_position_t pos;
    const bool rolling = jack_transport_query (s.source, &pos) == JackTransportRolling;
    const double rate = pos.frame_rate > 0 ? (double) pos.frame_rate : 48000.0;

    for (auto* port : s.outs)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (port, n));
        for (jack_nframes_t i = 0; i < n; ++i)
            out[i] = rolling ? testSample ((int64_t) pos.frame + i, rate) : 0.0f;
    }
    return 0;
}

int recorderProcess (jack_nframes_t n, void* arg)
{
    auto& s = *static_cast<Shared*> (arg);
    jack_position_t pos;
    if (jack_transport_query (s.recorder, &pos) != JackTransportRolling)
        return 0;

    const auto* in = static_cast<const float*> (jack_port_get_buffer (s.in, n));
    auto kept = s.numKept.load();
    for (jack_nframes_t i = 0; i < n && kept < s.kept.size(); ++i, ++kept)
    {
        s.kept[kept] = in[i];
        s.keptFrames[kept] = (int32_t) (pos.frame + i);
    }
    s.numKept.store (kept);
    return 0;
}

// Bars and beats for the frame, at a fixed tempo in 4/4 from frame 0.
void timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*)
{
    const double rate = pos->frame_rate > 0 ? (double) pos->frame_rate : 48000.0;
    const double beats = (double) pos->frame / rate * bpm / 60.0;
    const double bar = std::floor (beats / beatsPerBar);
    const double beatInBar = std::floor (beats - bar * beatsPerBar);

    pos->valid = JackPositionBBT;
    pos->bar = (int32_t) bar + 1;
    pos->beat = (int32_t) beatInBar + 1;
    pos->tick = (int32_t) std::floor ((beats - bar * beatsPerBar - beatInBar) * ticksPerBeat);
    pos->bar_start_tick = bar * beatsPerBar * ticksPerBeat;
    pos->beats_per_bar = (float) beatsPerBar;
    pos->beat_type = 4.0f;
    pos->ticks_per_beat = ticksPerBeat;
    pos->beats_per_minute = bpm;
}

int countXrun (void* arg)
{
    ++static_cast<Shared*> (arg)->xruns;
    return 0;
}

void connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    if (jack_connect (client, from.c_str(), to.c_str()) != 0)
    {
        std::fprintf (stderr, "jack-check-client: cannot connect %s to %s\n", from.c_str(), to.c_str());
        std::exit (1);
    }
}

void sleepSeconds (double s) { std::this_thread::sleep_for (std::chrono::duration<double> (s)); }

jack_client_t* open (const char* name)
{
    jack_status_t status;
    auto* client = jack_client_open (name, JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "jack-check-client: no JACK server (status 0x%x)\n", (unsigned) status);
        std::exit (1);
    }
    return client;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool record = mode == "record" && (argc == 6 || argc == 8);
    if (! record && ! (mode == "xruns" && argc == 4))
    {
        std::fprintf (stderr, "usage: jack-check-client record PLUGIN SECONDS START [LOCATE_AFTER LOCATE_TO] OUT.bin\n"
                              "       jack-check-client xruns PLUGIN|- SECONDS\n");
        return 2;
    }

    const std::string plugin = argv[2];
    const double seconds = std::atof (argv[3]);

    Shared s;
    s.source = open ("spindrel-source");
    s.recorder = open ("spindrel-recorder");
    const double rate = (double) jack_get_sample_rate (s.source);
    s.kept.assign ((size_t) (rate * (seconds + 2.0)), 0.0f);
    s.keptFrames.assign (s.kept.size(), 0);

    s.outs[0] = jack_port_register (s.source, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    s.outs[1] = jack_port_register (s.source, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    s.in = jack_port_register (s.recorder, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (s.source, sourceProcess, &s);
    jack_set_process_callback (s.recorder, recorderProcess, &s);
    jack_set_xrun_callback (s.source, countXrun, &s);

    if (jack_set_timebase_callback (s.source, 0, timebase, &s) != 0)
    {
        std::fprintf (stderr, "jack-check-client: cannot become the timebase master\n");
        return 1;
    }

    jack_activate (s.source);
    jack_activate (s.recorder);

    if (plugin != "-")
    {
        connect (s.source, "spindrel-source:out_1", plugin + ":audio_in_1");
        connect (s.source, "spindrel-source:out_2", plugin + ":audio_in_2");
        connect (s.source, plugin + ":audio_out_1", "spindrel-recorder:in_1");
    }

    jack_transport_stop (s.source);
    jack_transport_locate (s.source, record ? (jack_nframes_t) std::atoll (argv[4]) : 0);
    sleepSeconds (0.5);
    const int xrunsBefore = s.xruns.load();
    jack_transport_start (s.source);

    if (record && argc == 8)
    {
        const double after = std::atof (argv[5]);
        sleepSeconds (after);
        jack_transport_locate (s.source, (jack_nframes_t) std::atoll (argv[6]));
        sleepSeconds (seconds - after);
    }
    else
    {
        sleepSeconds (seconds);
    }

    jack_transport_stop (s.source);
    const int xruns = s.xruns.load() - xrunsBefore;
    sleepSeconds (0.3);
    jack_deactivate (s.recorder);
    jack_deactivate (s.source);

    if (record)
    {
        auto* out = std::fopen (argv[argc - 1], "wb");
        for (size_t i = 0; i < s.numKept.load(); ++i)
        {
            std::fwrite (&s.kept[i], sizeof (float), 1, out);
            std::fwrite (&s.keptFrames[i], sizeof (int32_t), 1, out);
        }
        std::fclose (out);
        std::printf ("kept %zu samples at %g Hz, period %u; %d xruns\n", s.numKept.load(), rate,
                     (unsigned) jack_get_buffer_size (s.source), xruns);
    }
    else
    {
        std::printf ("%d xruns in %g s at %g Hz, period %u, %s\n", xruns, seconds, rate,
                     (unsigned) jack_get_buffer_size (s.source), plugin == "-" ? "no plug-in" : ("through " + plugin).c_str());
    }

    jack_client_close (s.recorder);
    jack_client_close (s.source);
    return 0;
}
