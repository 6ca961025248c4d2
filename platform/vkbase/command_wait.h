// The host's timed pause of its command line: shows nothing on this
// platform and waits the seconds on the window system's clock.
#pragma once

void CMDTIM(const char* text, int length, const int& seconds);
