#!/usr/bin/env python3
"""Qtractor 0.9.31's own fades on an exported track, put on a WAV file, so that
spindrel-render's output can be held against Qtractor's export bit for bit.

    fades.py clip IN.wav OUT.wav PERIOD [--in]   the clip's fades, before the track's plug-ins
    fades.py monitor IN.wav OUT.wav PERIOD       the monitor's ramp, after them

IN starts where the export starts and ends where the clip ends; PERIOD is
JACK's period, which is Qtractor's block in an export. What Qtractor does
(file and function names from its src/ folder):

 - The clip's fade out, before the plug-ins. Each block reads the clip through
   qtractorAudioClip::process, which passes qtractorClip::fadeInOutGain at the
   block's end: 1 inside the clip, 0 at its very end (with no fades of its own
   set). qtractorAudioBuffer::readMixFrames moves its gain to that value over
   the block's frames, so the last block, from the last PERIOD boundary
   (counted from the export's start) to the clip's end, fades from 1 towards 0:
   a step s = -1/frames, in float. Debian's build runs that loop four frames at
   a time (Qtractor's CMakeLists.txt compiles with -ffast-math): frame k gets
   lane k % 4, the lanes starting at 1, 1+s, 1+s+s, 1+s+s+s (each sum rounded)
   and each moving on by 4s every four frames. Modelled for a last block whose
   length is a multiple of 4.

 - The clip's ramps, before the plug-ins. readMixFrames also ramps the frames
   it reads over QTRACTOR_RAMP_LENGTH (32) whenever m_iRampGain is set: out, by
   1, 31/32 ... 1/32, over the last 32 frames of a read that reaches the clip's
   end (readMix sets it at "end-of-stream"), so every export that ends with the
   clip has it; in, by 0, 1/32 ... 31/32, over the first 32 frames after a seek
   to anywhere but the clip's first frame (seek sets it unless both the frame
   and the clip's offset into its file are 0), so an export from inside the
   clip has it too (--in). Steps of 1/32 are exact in float.

 - The monitor's ramp, after the plug-ins. A qtractorAudioMonitor (gain and
   panning: the track's in qtractorTrack::process_export, the output bus's in
   qtractorAudioBus::process_commit) that was reset (resetAllMonitors, when
   the engine starts) goes from its previous gain, 0 after the reset, to its
   gain over the next period it processes (process with m_iProcessRamp set,
   sse_process_ramp): SSE takes four frames at a time, so the gain steps by
   4/PERIOD every four frames, frame i getting (i - i % 4) / PERIOD. An
   export's first period has that ramp once.

An export of the session without Spindrel is the clip with these fades and
nothing else, bit for bit; scripts/qtractor-lv2-check.sh holds it to this model
before it uses the model on Spindrel's output. Qtractor multiplies float by
float, so each product is rounded to float here too.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import signal as testsignal  # noqa: E402  (scripts/lv2-hosts/signal.py)

f32 = testsignal.to_float
RAMP_LENGTH = 32  # QTRACTOR_RAMP_LENGTH


def clip_fades(channel, period, fade_in):
    """The clip as Qtractor's audio buffer hands it to the track's plug-ins."""
    out = list(channel)
    n = len(out)
    if n < period + RAMP_LENGTH:
        raise ValueError("shorter than a period and a ramp: not modelled")
    if fade_in:
        for i in range(RAMP_LENGTH):
            out[i] = f32(out[i] * (i / RAMP_LENGTH))
    for k in range(RAMP_LENGTH):
        i = n - RAMP_LENGTH + k
        out[i] = f32(out[i] * ((RAMP_LENGTH - k) / RAMP_LENGTH))
    last = (n - 1) // period * period
    frames = n - last
    if frames % 4:
        raise ValueError("the last block has %d frames, not a multiple of 4: not modelled" % frames)
    step = f32(-1.0 / frames)
    lanes = [1.0]
    for _ in range(3):
        lanes.append(f32(lanes[-1] + step))
    for k in range(frames):
        if k and k % 4 == 0:
            lanes = [f32(g + 4 * step) for g in lanes]
        out[last + k] = f32(lanes[k % 4] * out[last + k])
    return out


def monitor_ramp(channel, period):
    """The track as Qtractor exports it, its first period ramped up from 0."""
    out = list(channel)
    for i in range(min(period, len(out))):
        out[i] = f32(out[i] * ((i - i % 4) / period))
    return out


def main():
    args = sys.argv[1:]
    if len(args) >= 4 and args[0] in ("clip", "monitor") and args[3].isdigit() and int(args[3]) % 4 == 0 \
            and args[4:] in ([], ["--in"] if args[0] == "clip" else []):
        channels, rate = testsignal.read_wav(args[1])
        period = int(args[3])
        try:
            if args[0] == "clip":
                faded = [clip_fades(c, period, args[4:] == ["--in"]) for c in channels]
            else:
                faded = [monitor_ramp(c, period) for c in channels]
        except ValueError as e:
            print("fades.py: %s: %s" % (args[1], e))
            sys.exit(1)
        testsignal.write_wav(args[2], faded, rate)
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
