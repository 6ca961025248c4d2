// The start of run's registrations into the outside libraries' call slots.
#pragma once

// Register the exit handler, the command-line hand-out and the selection
// call-backs (base 65, 79, feature 1..4); status 0.
void REGCBK(int& status);
int reg_base_feat_calls();
// Register the database and server layer (feature 5..64, base 78).
void REGDBI();
void reg_dbi_calls();
