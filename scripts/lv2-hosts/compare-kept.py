#!/usr/bin/env python3
"""Holds what a host played through Spindrel while rolling against spindrel-render.

    compare-kept.py KEPT RENDER BPM [RATE] [CYCLE_QUARTERS] [STARTS]

KEPT holds, per output sample, the first channel as a 32-bit float and its song
position in samples as a 32-bit integer (little-endian), as the Ardour recorder
(spindrel_check_recorder.lua) and our JACK client (jack-check-client) keep them.
The song position says where the transport jumped (a locate, a loop wrap). Each
stretch between jumps is rendered by RENDER (spindrel-render) from the test
signal of signal.py at that stretch's song position, with --start, and compared
with what the host played: from the stretch's 481st sample (after the 10 ms in
which the effect fades in or out around a jump), and from the first cycle
boundary (a whole multiple of CYCLE_QUARTERS, the default cycle "1/2" = 2) in it.
Stretches under 100 ms are left out (an xrun can make a transport run a period
twice or skip one). STARTS, song samples separated by commas, says where the
transport was sent; when given, stretches that begin anywhere else were begun
by an xrun (the plug-in may have had input the recorder never saw) and are
reported, not compared; at least one stretch must still be compared. Exits 1
when any compared sample differs or nothing was compared.
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import signal as testsignal  # noqa: E402  (signal.py beside this script)


def main():
    kept_path, render, bpm = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rate = float(sys.argv[4]) if len(sys.argv) > 4 else 48000.0
    cycle = float(sys.argv[5]) if len(sys.argv) > 5 else 2.0
    starts = {int(x) for x in sys.argv[6].split(",")} if len(sys.argv) > 6 else None
    raw = open(kept_path, "rb").read()
    values = list(struct.iter_unpack("<fi", raw))
    if not values:
        print("nothing was kept")
        sys.exit(1)

    stretches, begin = [], 0
    for i in range(1, len(values) + 1):
        if i == len(values) or values[i][1] != values[i - 1][1] + 1:
            stretches.append((begin, i))
            begin = i

    samples_per_quarter = rate * 60.0 / bpm
    failed, compared = False, 0
    with tempfile.TemporaryDirectory() as scratch:
        for number, (lo, hi) in enumerate(stretches):
            first, length = values[lo][1], hi - lo
            ppq = first / samples_per_quarter
            # An xrun can make a transport run a period twice or skip one; the
            # few samples between two such jumps say nothing about the grid.
            if length < 4800:
                print("stretch %d: song samples %d..%d (%d samples): too short to compare" % (number, first, first + length, length))
                continue
            if starts is not None and first not in starts:
                print("stretch %d: song samples %d..%d: begun by an xrun, not compared" % (number, first, first + length))
                continue
            compared += 1
            source = os.path.join(scratch, "in%d.wav" % number)
            output = os.path.join(scratch, "out%d.wav" % number)
            ch = [testsignal.to_float(testsignal.sample(first + i, rate)) for i in range(length)]
            testsignal.write_wav(source, [ch, ch], rate)
            subprocess.run([render, source, "-o", output, "--bits", "32f", "--bpm", "%g" % bpm,
                            "--start", repr(ppq), "-q"], check=True)
            rendered, _ = testsignal.read_wav(output)
            boundary_quarters = -(-ppq // cycle) * cycle
            boundary = int(round(boundary_quarters * samples_per_quarter)) - first
            report = []
            for name, start in (("after 10 ms", 480), ("from the first cycle boundary", max(boundary, 0))):
                if start >= length:
                    report.append("%s: no boundary in it" % name)
                    continue
                differ, largest = 0, 0.0
                for i in range(start, length):
                    d = abs(values[lo + i][0] - rendered[0][i])
                    if d != 0.0:
                        differ += 1
                        largest = max(largest, d)
                report.append("%s: %d of %d samples differ (largest %.3g)" % (name, differ, length - start, largest))
                failed = failed or differ > 0
            print("stretch %d: song samples %d..%d (%.4f quarter notes on), %s" % (number, first, first + length, ppq, "; ".join(report)))
    if compared == 0:
        print("no stretch was long enough to compare")
    sys.exit(1 if failed or compared == 0 else 0)


if __name__ == "__main__":
    main()
