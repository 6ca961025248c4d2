// Selection channels of library layers: the selected set of a layer kept
// as a key list of object ids (the OBJECT__ID item, the same in every
// tile), translated to and from tile bitmaps and feature bitmaps through
// the layer's cross-tile index, or a single table's own index.
//
// Count code: -1 every feature, 0 none, n > 0 the n keys of the list,
// below -1 every feature but the keys of the list (-(n + 1) for n keys).
#pragma once
#include <string>

constexpr int LSL_REFERENCE_STATE = -888888;  // reference copy of a set
constexpr int LSL_READER_STATE = -999999;     // temporary set of the file reader

struct lsl_channel {
  std::string key;       // lower case: db.lib.layer, or a table's locator
  int cls = 0;
  std::string subclass;  // lower case, empty when none
  int state = 0;
  int count = -1;        // count code
  int keylist = -1;
  int cross_tile = 0;
  int key_scan_open = 0;
  int reference = -1;
};
// The record of a channel, null for an empty slot or a number outside the
// table.
lsl_channel* lsl_record(int channel);
// Number of slots of the channel table (empty ones included).
int lsl_channel_slots();
// Whether new channels start empty (off at start).
bool& lsl_new_channels_empty();
// Empty the channel table.
void lsl_clear_channels();

int S_LSL_Create(const char* key, int cls, const char* subclass, int state, int keylist);
int S_LSL_Destroy(int channel);
int S_LSL_Clone(int channel, int state);
int S_LSL_Find(const char* key, int cls, const char* subclass, int state);
int S_LSL_CountUniverseSet(int channel, int ctich);
int S_LSL_GetUniverseSet(int channel, int ctich);
int S_LSL_GetInverseSet(int channel, int ctich);
int S_LSL_Keys2FID(int channel, int ctich, int bitmap, int keylist);
int S_LSL_FID2Keys(int channel, int ctich, int bitmap, int nsel, int ntot, int keylist);
int S_LSL_GetTiles(int channel, int ctich, int count, int keylist);
int S_LSL_GetAllKeysInTile(int channel, int ctich, int keylist, int tiles);

// The OBJECT__ID index of a single table of a MIRREN database (its key in
// locator form): the index cursor, -1 when the table cannot be locked, -2
// when the index cannot be opened; the lock channel through `lock`.
int lslmtopenC(const char* key, int mode, int* lock);
void lslmtcloseC(int handle, int lock);
// Number of records of a single table (key as for lslmtopenC), -1 when it
// cannot be opened.
int lsl_table_records(const char* key);

