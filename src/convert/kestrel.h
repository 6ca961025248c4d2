// The grid conversion program's entry routine.
#pragma once

// Run one conversion command: start, command number, the command, end.
int kestrel();
