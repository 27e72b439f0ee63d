#!/usr/bin/env python3
"""The test signal the host checks play into Spindrel, and comparisons of WAV files.

The signal is a function of the transport's sample position alone, so a host
(Ardour's Lua DSP in spindrel_check_signal.lua, our JACK client) and this
script produce the same samples for the same song position, however the
transport got there. The formula is repeated in those two places, operation
for operation, so that the doubles and the rounding to float agree bit for bit.

    signal.py write OUT.wav FIRST_SAMPLE COUNT [RATE]   float WAV, 2 channels
    signal.py compare A.wav B.wav [FROM [TO]]            differences, in samples of A
    signal.py gestures A.wav B.wav DRY.wav WITHIN        the gestures in A and B (where each
                                                        leaves DRY): as many, starting within
                                                        WITHIN samples, none shorter by more
"""
import math
import struct
import sys


def sample(n, rate):
    """One sample at transport sample n."""
    t = n / rate
    tone = 0.35 * math.sin(2 * math.pi * 220 * t) + 0.15 * math.sin(2 * math.pi * 1234.5 * t)
    swell = 0.55 + 0.45 * math.sin(2 * math.pi * 0.37 * t)
    return tone * swell


def to_float(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def write_wav(path, channels, rate):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for ch in channels:
            data += struct.pack("<f", ch[i])
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, len(channels), int(rate),
                                    int(rate) * 4 * len(channels), 4 * len(channels), 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + bytes(data))


def read_wav(path):
    """Channels as lists of floats (32-bit float or 16/24/32-bit integer WAV), and the rate."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag, nch, rate, _, align, bits = fmt
    frames = len(data) // align
    out = [[0.0] * frames for _ in range(nch)]
    width = bits // 8
    for i in range(frames):
        for c in range(nch):
            b = data[i * align + c * width:i * align + (c + 1) * width]
            if tag == 3 and bits == 32:
                v = struct.unpack("<f", b)[0]
            elif tag == 3 and bits == 64:
                v = struct.unpack("<d", b)[0]
            else:
                v = int.from_bytes(b, "little", signed=True) / float(1 << (bits - 1))
            out[c][i] = v
    return out, rate


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "write":
        first, count = int(sys.argv[3]), int(sys.argv[4])
        rate = float(sys.argv[5]) if len(sys.argv) > 5 else 48000.0
        ch = [to_float(sample(first + i, rate)) for i in range(count)]
        write_wav(sys.argv[2], [ch, ch], rate)
    elif len(sys.argv) >= 4 and sys.argv[1] == "compare":
        a, _ = read_wav(sys.argv[2])
        b, _ = read_wav(sys.argv[3])
        n = min(len(a[0]), len(b[0]))
        lo = int(sys.argv[4]) if len(sys.argv) > 4 else 0
        hi = min(int(sys.argv[5]), n) if len(sys.argv) > 5 else n
        largest, where, first, count = 0.0, -1, -1, 0
        for c in range(min(len(a), len(b))):
            for i in range(lo, hi):
                d = abs(a[c][i] - b[c][i])
                if d != 0.0:
                    count += 1
                    if first < 0 or i < first:
                        first = i
                if d > largest:
                    largest, where = d, i
        print("compared %d samples (%d..%d): %d differ, largest %.3g at %d, first at %d, lengths %d and %d"
              % (hi - lo, lo, hi, count, largest, where, first, len(a[0]), len(b[0])))
        # A cut-short file (a host that died mid-export) compares nothing: a failure.
        sys.exit(0 if count == 0 and hi > lo and len(a[0]) == len(b[0]) else 1)
    elif len(sys.argv) >= 6 and sys.argv[1] == "gestures":
        dry = read_wav(sys.argv[4])[0][0]
        within = int(sys.argv[5])
        found = [gestures(read_wav(path)[0][0], dry) for path in sys.argv[2:4]]
        offsets = [a[0] - b[0] for a, b in zip(*found)]
        shorter = [b[1] - a[1] for a, b in zip(*found)]
        print("gestures: %d and %d; starts %s; offsets %s; wet lengths %s, %s shorter than the second's "
              "(allowed: %d samples)" % (len(found[0]), len(found[1]), [g[0] for g in found[0]], offsets,
                                         [g[1] for g in found[0]], shorter, within))
        sys.exit(0 if len(found[0]) == len(found[1]) and all(abs(o) <= within for o in offsets)
                 and all(d <= within for d in shorter) else 1)
    else:
        print(__doc__)
        sys.exit(2)


def gestures(wet, dry, settle=480, apart=1000):
    """(start, wet length) of each gesture: from the first sample where wet leaves
    dry after at least `apart` samples on it to the last one off it before the
    next, from `settle` on (a fresh instance's fade-in comes before)."""
    found, last_wet = [], None
    for i in range(settle, min(len(wet), len(dry))):
        if wet[i] != dry[i]:
            if last_wet is None or i - last_wet > apart:
                found.append([i, 0])
            found[-1][1] = i - found[-1][0] + 1
            last_wet = i
    return [tuple(g) for g in found]


if __name__ == "__main__":
    main()
