// Threads that work in the background for the window: the scheduler is told they are
// batch work, so that waking one never pushes the window's thread off its processor.
#pragma once

// Marks the calling thread as background work.
void RunInBackground();

// How many threads a pool of background work takes: a core left for the window, at
// least one, and no more than the work can use.
int BackgroundThreads();
