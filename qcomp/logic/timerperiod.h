// The timer period that the "Logic Programs" window asks for (its field "Timer", ms, 1 to 20).
// The original platform timed every program wait by a coarse system timer whose period had
// to be requested and released; here the kernel times waits finely already, so a request is
// only recorded: the window shows it and a later diagnostic can read it.
#pragma once

// Requests a period (a request replaces the caller's previous one); 0 releases it.
void RequestTimerPeriod(int ms);
// The period in force, 0 when none is requested.
int TimerPeriod();
