// Map libraries: the table of set libraries (libenv), setting and dropping
// them, the layer-name index that finds the libraries holding a layer, the
// library-scan queries, tile bitmap conversion, and the names of library
// layers (plain coverages, library layers and database layers).
//
// A library's location holds its INDEX coverage ("index"), its "database"
// workspace with the "layers" table, and for a tiled library the tiling
// scheme "tiles.ts". Slots are numbered 1 to 100.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "vkfeat/tables.h"

constexpr int LIB_SLOTS = 100;
constexpr int LIB_NAMELEN = 16;  // length of a layer name in the layer-name index

struct libenv_t {
  std::array<std::string, LIB_SLOTS> location;  // the library's directory
  std::string layer_class;                      // layer stored in each tile (scan)
  std::array<std::string, LIB_SLOTS> library;   // upper case
  std::string index_file;                       // layer-name index file
  std::array<std::string, LIB_SLOTS> database;  // upper case, tiled libraries
  std::string tile_path;                        // coverage of the scan's tile
  std::string layer;                            // layer of the scan, empty when none
  std::array<std::array<double, 4>, LIB_SLOTS> box{};
  std::array<bool, LIB_SLOTS> in_use{};
  // Scan fields.
  int scan_handle = 0;
  int scan_position = -1;
  tavitm layer_item;
  int scan_bitmap = -1;
  tavitm location_item;
  int scan_count = 0;
  std::array<int, LIB_SLOTS> tile_bitmap{};  // -1 no restriction
  int index = 0;                             // layer-name index cursor
  int current = 0;                           // slot being scanned
  std::array<int, LIB_SLOTS> state{};        // 1 table, 2 derived, 3 parent of derived
  std::array<bool, LIB_SLOTS> tiled{};
  std::array<int, LIB_SLOTS> tiling{};       // tiling scheme handle
  bool database_scan = false;
  std::array<int, LIB_SLOTS> tile_count{};
  int tile_numbering = 0;                    // scan bitmap of tile ids (1) or INDEX records (0)
  std::array<std::vector<int>, LIB_SLOTS> tile_table;  // tile id -> INDEX record
};
libenv_t& libenv();

void LIBINI();
void LIBFIN();
// Set or drop `count` libraries named in an array of texts of `elemlen`
// characters. LIBCLS with count 0 drops every set library.
void LIBOPN(const char* names, int elemlen, const int& count, int& status);
void LIBCLS(const char* names, int elemlen, const int& count, int& status);
// Slot of a set library named [database.]library, 0 when none; the parts
// given back upper case.
void LIBFND(const char* name, int namelen, char* database, int dblen, char* library, int liblen, int& slot);
// Whether a coverage or library layer has a feature class: the feature
// library's class status (2 with an attribute table), -1 when the name
// cannot be resolved or the layer is not listed.
void LFCEXI(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, int& status);
// A value about the scan in progress by option code; LIBVAL2 also answers
// code 12, a library's tiling scheme handle.
void LIBVAL(const int& code, int& value, char* text, int textlen);
void LIBVAL2(const int& code, const int& slot, const char* name, int namelen, int& value, char* text, int textlen);
// A bitmap of tile ids of the current library as a new bitmap of INDEX
// record numbers.
void LIBT2I(const int& tiles, int& records);
// Library name of a path (kind 1 resolved through a database, 2 no
// directory, 3 the file part, 4 the directory above a "database" part) and
// the workspace of a library path.
void LIBSNM(const char* name, int namelen, char* result, int reslen, int& kind);
void LIBWSP(const char* name, int namelen, char* path, int pathlen);

// Library layer scans: one at a time. LIBSTA status 0, LIBPRS's status
// (1 plain data, negatives), -4 no access, -5 no layer list, -6 layer not
// listed, -7 no INDEX table, -8 an INDEX table without the layer's or the
// LOCATION item. LIBNXT gives the next tile's coverage path (status 0) or
// 1 at the end; its flags visit tiles outside the library's tile bitmap and
// tiles whose layer item is not "P".
void LIBSTA(const char* name, int namelen, int& status);
void LIBNXT(const int& all_tiles, const int& all_layer_tiles, char* path, int pathlen, int& status);
void LIBNEXT(char* path, int pathlen, int& status);
void LIBEND();
// The layer's template coverage (or the INDEX coverage) in its library.
void LIBNAM(const char* name, int namelen, char* path, int pathlen, int& status);
// Pre-select the tiles overlapping a box (xmin, ymin, xmax, ymax), or
// those of a copy of a bitmap; QLIBSL is 1 when the current tile is
// pre-selected or nothing is.
void LIBBXS(const double* box);
// Pre-select the tiles holding the values of `keyitem` in the records of
// an open key table whose bits are set in `keybitmap`, through the
// cross-tile index of `item`. status 0; -1 the class has no table in the
// layer; -2 no such item; -3 no such key item.
void LIBKYS(const int& cls, const char* subclass, int sublen, const char* item, int itemlen, const int& keytable,
            const char* keyitem, int keyitemlen, const int& keybitmap, int& status);
// Pre-select the tiles that may hold features of a class satisfying a
// logical expression "item relation constant", through the item's
// cross-tile index; any other expression, or an item without the index,
// pre-selects nothing. status 0; -1 the class has no table in the layer;
// -2 the expression is not logical.
void LIBEQS(const char* expression, int exprlen, const int& cls, const char* subclass, int sublen, int& status);
// Limit a tiled library's scan to the tiles overlapping the current map's
// visible extent.
void LIBMAPE();
int QLIBSL();
void LIBUBM(const int& bitmap);

// Library layer names. LIBPRS status: 0 a library layer, 1 plain data, 2 a
// layer of a registered database, -1 library not set or not unique, -2
// layer not found, -3 layer not unique; messages only with `report`.
void LIBPRS(const char* name, int namelen, int& slot, char* database, int dblen, char* library, int liblen,
            char* layer, int laylen, const int& report, int& status);
void LIBPRD(const char* name, int namelen, int& slot, char* database, int dblen, char* library, int liblen,
            char* layer, int laylen, int& status);
void LIBPRF(const char* name, int namelen, int& slot, char* database, int dblen, char* library, int liblen,
            char* layer, int laylen, int& status);
// Full name: "DB.LIB.LAYER" for a tiled library, ".LIB.LAYER" for a plain
// one; LIBPRD's status otherwise.
void LIBFUL(const char* name, int namelen, char* full, int fulllen, int& status);
// Location of a set library; 0, or -1 when it is not set.
void LIBLOC(const char* name, int namelen, char* location, int loclen, int& status);
// -1 error, 0 plain data, 1 plain library layer, 2 tiled library layer, 3
// database layer, 4 a database table path.
void LIBKIND(const char* name, int namelen, int& kind);

// Terminated-string bridges.
void libiniC();
void libfinC();
int libt2iC(int bitmap);
int libopnC(const char* name);
int libclsC(const char* name);
// Parts out: 33 bytes each.
int libprsC(const char* path, int* slot, char* database, char* library, char* layer, int flag);
void libvalC(int option, int* value, char* text);  // text: 257 bytes
void libval2C(int option, int slot, const char* item, int* value, char* text);
int libkindC(const char* name);
int libstaC(const char* name);
// Path out: 257 bytes. libnxtC gives LIBNXT's status, libnxt0C its lowest bit.
int libnxtC(int f1, int f2, char* name);
int libnxt0C(char* name);
void libendC();
void libbxsC(const double* box);
int qlibslC();
void libubmC(int bitmap);
int libeqsC(const char* expression, int cls, const char* subclass);
void libmapeC();
int libkysC(int cls, const char* subclass, const char* item, int keytable, const char* keyitem, int keybitmap);
