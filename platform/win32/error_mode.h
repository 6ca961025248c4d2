// Process error mode and the debugger break of KERNEL32. The error mode has
// no effect on this platform (it is only remembered); DebugBreak raises
// SIGTRAP, which stops the process under a debugger or ends it otherwise.
#pragma once

constexpr unsigned SEM_FAILCRITICALERRORS = 0x0001;
constexpr unsigned SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr unsigned SEM_NOOPENFILEERRORBOX = 0x8000;

unsigned SetErrorMode(unsigned mode);  // returns the previous mode
void DebugBreak();
// The mode last set (for tests).
unsigned win32_error_mode();
