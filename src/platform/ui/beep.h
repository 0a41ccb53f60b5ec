// The system's short alert sound, for the end of a long run.
#pragma once

void Beep();
