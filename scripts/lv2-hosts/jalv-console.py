#!/usr/bin/env python3
"""Reads what jalv's console printed in scripts/lv2-control-hosts-check.sh.

    jalv-console.py JALV_LOG PRESETS_TTL PRESET_URI

jalv prints the control ports (in index order, from spindrel_on) at start and
at each 'controls' command, each listing followed by the parameters as
properties, which the console does not follow: the port listings are the ones
to read (applying a preset prints one too). The second must show spindrel_mix =
50 (set before it), the last the preset's ten values as its presets.ttl entry
lists them. Exit 1 otherwise.
"""
import re
import sys

log, presets, preset = sys.argv[1:]
lines = [line.lstrip("> ").strip() for line in open(log)]
listings = []
for i, line in enumerate(lines):
    if line.startswith("spindrel_on = ") and i + 1 < len(lines) and lines[i + 1].startswith("spindrel_speed = "):
        listing = {}
        for entry in lines[i:i + 10]:
            symbol, _, value = entry.partition(" = ")
            listing[symbol] = float(value)
        listings.append(listing)

if len(listings) < 3:
    sys.exit("lv2-hosts: FAILED: jalv printed %d listings of the control ports, not 3 or more "
             "(at start, after the set, after the preset)" % len(listings))

status = 0
if listings[1].get("spindrel_mix") != 50.0:
    print("lv2-hosts: FAILED: after 'spindrel_mix = 50' jalv shows spindrel_mix = %s" % listings[1].get("spindrel_mix"))
    status = 1
else:
    print("lv2-hosts: jalv's console set and shows spindrel_mix = 50")

text = open(presets).read()
block = text[text.index("<" + preset + ">"):]
block = block[:block.index("state:state")]
expected = {s: float(v) for s, v in re.findall(r'lv2:symbol "(spindrel_\w+)" ; pset:value ([-0-9.]+)', block)}
wrong = ["%s = %s (the preset: %s)" % (s, listings[-1].get(s), v) for s, v in expected.items() if listings[-1].get(s) != v]
if len(expected) != 10 or wrong:
    print("lv2-hosts: FAILED: after 'preset %s' jalv shows %s" % (preset, ", ".join(wrong) or "none of the preset's ten values"))
    status = 1
else:
    print("lv2-hosts: jalv's console applied %s: all ten values as the preset lists them" % preset)
sys.exit(status)
