// The grid conversion program's entry routine and the registration of the
// projection-file routines into the projection call slots.
#pragma once

// Run one conversion command: start, command number, the command, end.
int kestrel();
void REGPRJ(int& status);
int reg_prj_calls();
