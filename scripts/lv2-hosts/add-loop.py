#!/usr/bin/env python3
"""Adds a loop range to a saved Ardour 7 session: add-loop.py SESSION.ardour START END (samples).

Ardour's Lua cannot make one; the session file holds positions in superclock
ticks ("a" + ticks for audio time)."""
import re
import sys

path, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = open(path).read()
rate = int(re.search(r'<Session [^>]*sample-rate="(\d+)"', text).group(1))
per_second = int(re.search(r'superclocks-per-second="(\d+)"', text).group(1))
ticks = lambda samples: "a%d" % (samples * per_second // rate)
ident = 1 + max(int(i) for i in re.findall(r'\bid="(\d+)"', text))
loop = ('<Location id="%d" name="Loop" start="%s" end="%s" flags="IsAutoLoop,IsHidden" locked="0" timestamp="0" cue="0"/>'
        % (ident, ticks(start), ticks(end)))
if "<Locations/>" in text:
    text = text.replace("<Locations/>", "<Locations>\n    " + loop + "\n  </Locations>", 1)
else:
    text = text.replace("<Locations>", "<Locations>\n    " + loop, 1)
text = re.sub(r'id-counter="\d+"', 'id-counter="%d"' % (ident + 1), text, count=1)
open(path, "w").write(text)
