#!/usr/bin/python3
"""Closes an X window the way a window manager's close button does, with a
WM_DELETE_WINDOW client message, on a bare display without a window manager.

  close_window.py hold         keep the window manager's atoms alive until killed
  close_window.py <window id>  ask the window to close

Applications only advertise WM_DELETE_WINDOW when the atom already exists as
they start, which a window manager sees to; on a fresh Xvfb 'hold' stands in
for it. It keeps its connection open because the server forgets its atoms when
the last client leaves."""
import signal
import sys

from Xlib import X, display, protocol


def hold():
    d = display.Display()
    d.intern_atom("WM_PROTOCOLS")
    d.intern_atom("WM_DELETE_WINDOW")
    d.sync()
    print("holding", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        signal.pause()


def close(window_id):
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")

    if wm_delete not in (window.get_wm_protocols() or []):
        sys.exit("window %#x does not take WM_DELETE_WINDOW" % window_id)

    event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                         data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    d.sync()


if __name__ == "__main__":
    if sys.argv[1] == "hold":
        hold()
    else:
        close(int(sys.argv[1], 0))
