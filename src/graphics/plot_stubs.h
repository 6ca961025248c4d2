// STAND-INS until the kernel draws stored plot files and replays graphics
// files: what the plot-input routines call of them. Nothing is drawn; each
// call is noted in a log that tests read.
#pragma once
#include <string>
#include <vector>

void FDWPLT(const char* name, int length, const float& scale, const float& x_offset,
            const float& y_offset, const float& factor, int& status);
// The calls made so far, one line each ("FDWPLT /dir/E0001.PLT 1 0 0").
std::vector<std::string>& plot_stub_log();
