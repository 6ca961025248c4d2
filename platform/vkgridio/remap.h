// Remap channels of the grid library: small integer handles through which
// cell values are turned into display values. Only the memory-table channel
// (value ranges held by the caller) is made here; the other kinds come with
// the code that creates them.
#pragma once
#include <cstdint>

// A channel remapping through `count` value ranges: a value v with
// lows[i] <= v <= highs[i] becomes values[i] (the first matching range).
// grid, the two mode words, the value kind (1 integer, 2 float) and the
// flag are kept for the caller's information. Channel >= 0, or -1.
int RMPMemoInit(const char* grid, int mode1, int mode2, int value_kind, const float* lows,
                const float* highs, const int32_t* values, int count, int flag);
// The remapped value of `value`; a value in no range gives -2147483647.
// 0, or -1 for a channel that is not open.
int RMPValueGet(int channel, double value, int32_t* output);
// 1 when the channel offers a lookup table (memory tables do not), 0
// otherwise, -1 for a channel that is not open.
int RMPAccessType(int channel);
// Close a channel; 0, or -1 when it is not open.
int RMPChannelFree(int channel);
