// Command lines of the test drivers: "--help" (or "-h") alone prints the
// driver's usage on standard output and ends with status 0; a command line
// the driver cannot take prints the problem and the usage on standard error
// and ends with status 2.
#pragma once
#include <string>

namespace tool_usage {

// Returns when the command line does not ask for help.
void help(int argc, char** argv, const char* usage);
[[noreturn]] void bad_line(const char* tool, const std::string& problem, const char* usage);

}  // namespace tool_usage
