// STAND-INS of what the graphics kernel calls of the symbols: calls of
// stand-ins are noted in a log that tests of the kernel read (none is left
// noting at present).
#pragma once
#include <string>
#include <vector>

// The calls noted so far, one line each.
std::vector<std::string>& kernel_stub_log();
