// Copying words of the base library.
#pragma once
#include <cstdint>

// Copy n words (overlapping copies are safe; n below 1 copies nothing).
void MOVEI(const int32_t* from, int32_t* to, const int& n);
