#pragma once
// Background threads that give way to the GUI and render threads: on a machine
// with few free cores they would otherwise take a frame's share while it
// waits. What they do is unchanged, only when.

namespace velkor::foundation {

// Moves the calling thread alone (a Linux thread's niceness is its own), never
// the process, `steps` nice steps down, never below the lowest a thread can
// be; threads it starts afterwards keep it. Nothing happens when the current
// niceness cannot be read.
void lowerThisThreadPriority(int steps);

}  // namespace velkor::foundation
