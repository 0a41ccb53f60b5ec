// Delays and the elapsed-time clock used for timings and polling loops.
#pragma once

// Sleeps the calling thread; processes no events.
void Delay(double seconds);
// Seconds since the program started (steady clock, never goes backwards).
double Timer();
