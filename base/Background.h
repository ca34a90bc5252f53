// Threads that work in the background for the window: the scheduler is told they are
// batch work, so that waking one never pushes the window's thread off its processor, and
// they give way for a moment while the window has input to handle.
#pragma once

#include <chrono>

// Marks the calling thread as background work.
void RunInBackground();
// Whether the calling thread was marked so: threads it shares its work out to are too.
bool InBackground();

// How many threads a pool of background work takes: at least one, and no more than the
// work can use; a core is left for the window's thread, unless there is no window.
int BackgroundThreads(bool window = true);

// The window's input: raised as a key or a click reaches the window, lowered once its loop
// of events is idle again. From any thread.
void RaiseInput();
void LowerInput();
bool InputPending();
// Between small units of its work, a background thread gives way while input is raised:
// it waits until it is lowered, or until the most given has passed since it was raised
// (by then the window has handled a key and repainted, or is busy with work of its own,
// perhaps work it waits for). True when it waited. Costs one atomic load while there is
// no input, and does nothing on a thread not marked as background work (the window's).
constexpr std::chrono::milliseconds MostGivenToInput(8);
bool GiveWayToInput(std::chrono::milliseconds most = MostGivenToInput);
