// Cross-tile index channels: ten channels, each on the index of one item of
// a library layer across its tiles (its values mapped to INDEX records, or
// to tile numbers for a tiled library), following the index of the tile a
// library scan is on (the mapsection) or of a forced tile coverage.
//
// The cross-tile index of an item is the item index of the layer's template
// coverage table; a mapsection index is the item index of the tile's table.
#pragma once
#include <string>
#include <vector>

#include "vkfeat/tables.h"

constexpr int CTI_CHANNELS = 10;

struct cti_channel {
  std::string subclass, item, layer;  // upper case; layer in its full-name form
  std::string mapsection, forced_path;
  bool in_use = false;
  int cls = -1;
  tavitm def;
  int layer_index = 0;       // index cursor of the cross-tile index
  int mapsection_index = 0;  // index cursor of the current tile, 0 none
  int mode = 1;              // 1 read, 2 write
  bool forced = false;
  int library = 0;           // library slot
  std::vector<int> tiles;    // INDEX record -> tile number (tiled libraries)
  int lock = 0;              // lock channel, 0 none
  int records = 0;           // records of the mapsection's table
};
cti_channel& ctisys(int channel);

void CTIINI();
void CTIFIN();
// result 1 the index file exists, 0 not (also for INDEX and database
// layers); -1 name, library or layer list; -2 layer not listed; -3 no
// template table; -4 no such item; -5 an item of types 3 to 5.
void CTIEXI(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, const char* item,
            int itemlen, int& result);
// Modification time (seconds) of the index file, 0 when it cannot be found.
void CTITIM(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, const char* item,
            int itemlen, int& time);
// access 1 or 3 read, 2 or 4 write (others fatal). status 0 with the
// channel; -1 a database layer, INDEX, a lock or index open failure; -2 no
// library layer; -3 .. -5 as CTIEXI; -6 no connection to lock.
void CTIOPN(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, const char* item,
            int itemlen, const int& access, const int& lock, int& channel, int& status);
void CTICLS(const int& channel);
void CTITOP(const int& channel, int& status);
void CTISEEK(const int& channel, const double& value, const char* text, int textlen, int& status);
void CTINEXT(const int& channel, double& value, char* text, int textlen, int& rec, int& status);
void CTITOPMS(const int& channel, int& status);
void CTISEEKMS(const int& channel, const double& value, const char* text, int textlen, int& status);
void CTINEXTMS(const int& channel, double& value, char* text, int textlen, int& rec, int& status);
void CTIFORCEMS(const int& channel, const char* path, int pathlen, int& status);
void CTINRECSMS(const int& channel, int& count);
// Make the channel's mapsection index follow the scan (or the forced
// coverage): 0 unchanged, 1 an index opened, 2 a tile without index; -2 no
// scan or another layer's scan, -3 no table, -4 no item, -5 an illegal
// item, -6 the index cannot be opened.
void S_CTICHECKMS(const int& channel, int& status);

// The pause between attempts to open an index for reading (seconds);
// tests put in one that does not wait. Null: the real pause.
void cti_set_pause(void (*pause)(int seconds));

// Terminated-string bridges of the cross-tile index channels.
int ctiopnC(const char* layer, int cls, const char* subclass, const char* item, int access, int lock);
void cticlsC(int channel);
int ctiexiC(const char* layer, int cls, const char* subclass, const char* item);
int ctitopC(int channel);
int ctiseekC(int channel, double value, const char* text, int exact);
int ctinextC(int channel, double* value, char* text, int* tile);  // text: 321 bytes
int ctitopmsC(int channel);
int ctinextmsC(int channel, double* value, char* text, int* record);
int ctiforcemsC(int channel, const char* path);
