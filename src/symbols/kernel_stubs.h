// STAND-INS of what the graphics kernel calls of the symbols, in their
// initial state. Calls of stand-ins are noted in a log that tests of the
// kernel read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The calls noted so far, one line each.
std::vector<std::string>& kernel_stub_log();
// STAND-IN until overflow text is built: item 7 (the overflow mode) is the
// value the tests set, 0.0 at the start; every other item gives 0.0.
float VALOVF(const int& item);
void overflow_stub_set_mode(float mode);
