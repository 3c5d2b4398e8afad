#ifndef FOLDTALLY_PLATFORM_INTERFACE_DISPLAY_H
#define FOLDTALLY_PLATFORM_INTERFACE_DISPLAY_H

#include <functional>

#include <SupportDefs.h>

namespace BPrivate {

// The display thread.
//
// FLTK is single-threaded, while the kits give every window a thread of its
// own. So one thread, started the first time something is shown, owns the
// X connection and FLTK's event loop, and is the only thread that ever
// calls FLTK. The B* objects are the model: they hold every state and are
// changed by their window's thread (or another thread under the window's
// lock). When a window is shown, the display thread makes FLTK widgets for
// its views; a model change afterwards is posted to the display thread to
// show it; a widget's callback never touches the model, it posts a message
// to the window's looper, whose thread applies the change and sends the
// control's message. The display thread never waits for a looper, so any
// thread may wait for it (RunOnDisplay) without risk of deadlock.
//
// The thread then lives as long as the process: FLTK's state cannot be torn
// down and set up again reliably, and the thread only sleeps in its event
// loop while nothing is shown.

// Starts the display thread if needed. Without a display, says on the error
// output that `what` cannot be shown and why, and returns an error.
status_t StartDisplay(const char* what);
bool IsDisplayRunning();
bool InDisplayThread();

// Queues `task` for the display thread; dropped when the display does not
// run (nothing is on screen then, so there is nothing to update).
void PostToDisplay(std::function<void()> task);
// Runs `task` in the display thread and waits until it has run; runs it
// directly when called from the display thread.
void RunOnDisplay(const std::function<void()>& task);

} // namespace BPrivate

#endif
