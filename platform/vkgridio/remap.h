// Remap channels of the grid library: small integer handles through which
// cell values are turned into display values.
//
// Kinds of channel:
//   memory table  value ranges held by the caller (RMPMemoInit);
//   equal area    classes of equal cell counts from the grid's value
//                 attribute table (RMPEqualInit): the values between the
//                 input minimum and maximum, in order, share out the outputs
//                 low..high by their cumulative counts; a value's class is
//                 low + (cells below it + half its own) * classes / cells;
//                 values below the input minimum take low, above the
//                 maximum high;
//   remap table   a table of the feature library (RMPTableinInit) whose
//                 rows map an input value to an output: the remap item
//                 (item "VALUE" when the remap item is blank) holds the
//                 input value, the symbol item (normally "SYMBOL") the
//                 output value;
//   chain         (RMPChainInit) a cell value is first looked up in the
//                 grid's attribute table (its "VALUE" item), whose item
//                 `item` (number or characters) is then looked up in the
//                 remap table's remap item; the output is the row's symbol
//                 item.
// A value that no range, row or class answers gives -2147483647. Channels
// over integer inputs offer a lookup table (RMPAccessType 1) as long as
// their input range, one 32-bit output per input value from the low end.
#pragma once
#include <cstdint>

// grid, the two mode words, the value kind (1 integer, 2 float) and the
// flag are kept for the caller's information. Channel >= 0, or -1.
int RMPMemoInit(const char* grid, int mode1, int mode2, int value_kind, const float* lows,
                const float* highs, const int32_t* values, int count, int flag);
int RMPEqualInit(const char* grid, int out_low, int out_high, int flag, double in_min, double in_max);
int RMPTableinInit(const char* grid, int mode1, int mode2, const char* table, const char* remap_item,
                   const char* symbol_item);
int RMPChainInit(const char* attribute_table, const char* value_item, const char* item,
                 const char* table, const char* remap_item, const char* symbol_item, double missing,
                 int mode1, int mode2, int mode3);
// The remapped value of `value`; 0, or -1 for a channel that is not open.
int RMPValueGet(int channel, double value, int32_t* output);
// 1 when the channel offers a lookup table, 0 otherwise, -1 for a channel
// that is not open.
int RMPAccessType(int channel);
// The lookup table (nullptr without one); the scratch word is unused.
const int32_t* RMPLookupTable(int channel, int* scratch);
// The lookup table's input range (low..high inclusive); the three further
// words are unused. 0, or -1 without a table.
int RMPInformation(int channel, double* low, double* high, int* scratch, int* out1, int* out2);
// Close a channel; 0, or -1 when it is not open.
int RMPChannelFree(int channel);
