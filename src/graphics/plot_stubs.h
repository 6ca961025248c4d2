// STAND-IN until the kernel replays graphics files: what the plot-input
// routines call of it. Nothing is drawn; each call is noted in a log that
// tests read.
#pragma once
#include <string>
#include <vector>

void REPLAY(const char* name, int length, const float& scale, const float& x_offset,
            const float& y_offset, const int& nesting);
// The calls made so far, one line each ("REPLAY /dir/E0001.GRA 1 0 0").
std::vector<std::string>& plot_stub_log();
