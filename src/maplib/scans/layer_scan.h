// Layer scans: one scan at a time hands out the coverages that make up a
// layer (a coverage or table once, a map-library layer tile by tile, a
// MIRREN single table once), carrying the library-layer selection of a
// layer with a cross-tile index (or a single table with an object id
// table) into each tile and back. Also the layer-aware twins of the classic
// whole-set operations (copy, make sure, clear, join, count, reference
// copies, key lists, tiles of a selection).
#pragma once
#include <string>
#include <vector>

// Scan kinds, decided by the first layer of the scan.
enum : int {
  LSL_TABLE = 1,       // an attribute table, once
  LSL_COVERAGE = 2,    // a coverage, once
  LSL_PLAIN = 3,       // a layer of a library without database
  LSL_CARRIED = 4,     // a library layer with a cross-tile OBJECT__ID index
  LSL_DATABASE = 5,    // a library layer with database, without index
  LSL_LOCATED = 6,     // a library layer found through a library locator
  LSL_SINGLE = 7,      // a MIRREN single table with an object id table
};

struct lsl_entry {
  int kind = 0;
  int channel = -1;       // selection channel, -1 none
  int cross_tile = 0;     // open cross-tile index channel, 0 none
  int harvest = -1;       // key list collecting the tile results, -1 none
  int tile_selected = 0;  // as published into the current tile
  int tile_total = 0;
  int tile_bitmap = 0;
  int touched = 0;        // bitmap of tiles that ended up wholly selected
  int harvested = 0;
  int table_lock = 0;     // kind 7: lock of the table
  int table_index = 0;    // kind 7: object id index
  std::string name;       // kinds 1, 2, 3, 5, 6
  int cls = 0;
  std::string subclass;
  int mode = 0;           // scan mode given at start (2 asks for write access)
};

struct lsl_scan_t {
  std::vector<lsl_entry> entries;  // capacity grows in steps of 20
  bool open = false;
  bool ended = false;          // the last next call ran out of tiles
  bool first_next = false;
  bool carrying = false;       // kinds 4 and 7
  int mode = 0;                // selection mode 0 to 7
  bool box_pending = false;
  double box[4] = {};
  int tile_bitmap = 0;         // tiles the library will visit
  int tile_count = 0;
  std::string tile_name;       // current tile, empty between scans
  int tile_lock = 0;
  bool lock_flag = false;      // one-shot lock flag of lsllckC
  bool tile_set = true;        // tile-set switch
  std::vector<std::string> lock_modes;  // layer keys, empty strings for empty entries
  int last_access = 0;         // access code the last start opened its index with
};
lsl_scan_t& lsl_scan();

// The lock a selection-carrying scan takes on each tile (the layer lock by
// default); tests put in one that refuses. Null: the layer lock again.
// Lock a tile for a scan (up to 60 attempts, messages held back): the lock
// becomes the one tile lock every scan shares; 0 when none was had.
int lsl_lock_tile(const char* tile, int access);
void lsl_release_tile_lock();
void lsl_set_tile_lock(int (*lock)(const char* tile, int access, int extra));

void lslinitC();
void lslfinC();
// 0, or -1 (not found, class missing), -10 (channel lookup), -11 (memory or
// channel creation), -12 (cross-tile index not opened), or a negative
// result of the library scan or of the library path parse.
int lslstaC(const char* name, int cls, const char* subclass, int mode);
int lslstartC(const char* name, int cls, const char* subclass);
// 0 added or nothing to add, 1 not a library layer, -1, -10, -11, -12.
int lslsta_addC(const char* name, int cls, const char* subclass);
// 0 with a coverage or table name (a buffer of 257 bytes), 1 at the end.
int lslnxtC(int f1, int f2, int countflag, char* name);
int lslnextC(char* name);
void lslendC();
void lslmapeC();
void lslctlC(int opcode, int value, const char* text);
void lsllckC();
int lslsetlockmodeC(const char* layer, int mode);
int lslgetlockmodeC(const char* layer);
void lslbitprtC(int bitmap);

// Selection during a scan.
int lsleqsC(const char* expression, int cls, const char* subclass, int mode);
int lslkysC(int cls, const char* subclass, const char* item, int keytable, const char* keyitem, int keybitmap,
            int mode);
void lslbxsC(const double* box, int mode);
void lslmodeC(int value);
int lslqslC();

// Layer selection operations.
int lslcpyC(const char* name, int cls, const char* subclass, int state);
int lslmemC(const char* name, int cls, const char* subclass, int state);
int lslclrC(int op, const char* name, int cls, const char* subclass, int state);
int lsljoin_orC(const char* name, int cls, const char* subclass, int b, int c);
int lsljoin_andC(const char* name, int cls, const char* subclass, int b, int c);
int lsljoin_diffC(const char* name, int cls, const char* subclass, int b, int c);
int lsljoin_xorC(const char* name, int cls, const char* subclass, int b, int c);
int lslcnttotC(const char* name, int cls, const char* subclass, int* count, int* total);
int lslcntselC(const char* name, int cls, const char* subclass, int* count, int* total);
int lslcntC(const char* name, int cls, const char* subclass, int* count, int* total);
int lslrefsetC(const char* name, int cls, const char* subclass);
int lslrefdropC(const char* name, int cls, const char* subclass);
int lslrefcntC(const char* name, int cls, const char* subclass, int* count, int* total);
int lslsetkeysC(const char* name, int cls, const char* subclass, int state, int keylist, int count);
int lslgettilesC(int op, const char* name, int cls, const char* subclass, int state);
int lslselstaC(int state);

// Shared by the scan and its selection handling.
// Pre-selection at the first next call of a selection-carrying library
// scan: true when no tile is left to visit.
bool lsl_preselect();
// Publish the channels into the current tile: 0, or 1 on failure.
int lsl_publish(int countflag);
// Collect what the caller did in the current tile: 1 something harvested,
// 0 nothing, negative on failure.
int lsl_harvest();
// Turn the collected keys into the channels' selections (end of a scan).
int lsl_commit();
// Kind 7: the first next call. 0 with the key as the name, 1 when the scan
// ends without a visit.
int lsl_single_table(char* name);
// Lower-case copy of a text.
std::string lsl_lower(std::string s);
// The selection channel of a key under the current state, created when
// missing: the channel, -11 on a failed create, -10 on a lookup failure.
int lsl_channel_of(const std::string& key, int cls, const char* subclass);
// The key of a MIRREN single table's locator path, empty when the name
// does not parse as one.
std::string lsl_table_key(const char* name);
