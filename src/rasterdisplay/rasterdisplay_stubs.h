// STAND-IN until the image layer replays recorded images: what the graphics
// kernel calls of it. Each call is noted in a log that tests read.
#pragma once
#include <string>
#include <vector>

// Display, size, open or plot (by mode 0-5) the image recorded in the
// graphics file on `channel`; status 0 here, nothing is displayed.
void IMGRPL(const int& mode, const int& channel, const double* transform, const int& erase, int& status);
// The calls made so far ("IMGRPL 1 0 0").
std::vector<std::string>& rasterdisplay_stub_log();
