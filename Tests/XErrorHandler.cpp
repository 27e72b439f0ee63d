// Hosts and JUCE's own stand-alone apps install an X error handler that lets
// a failed request pass; a test process has none, and Xlib's default handler
// ends the process. On a bare X server without a window manager some atoms
// JUCE sets on every window do not exist yet, so its first window would stop
// the whole run.

#include "XErrorHandler.h"

#include <X11/Xlib.h>

namespace editortest
{
namespace
{
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrorsAsHostsDo() { XSetErrorHandler (ignoreError); }
} // namespace editortest
