// Item-value channels (numeric attribute items read as integer symbol
// numbers) and the listing of a layer's attribute records.
#pragma once

// Class table of the item-value routines: upper bounds of up to 999
// classes. Nothing in the system loads it, so its count stays 0.
struct clacmn_t {
  float bounds[999] = {};
  int count = 0;
};
clacmn_t& clacmn();  // test-only access to the class table

void CLAOPN(int& channel, const char* cover, int clen, const int& cls, const char* subclass, int sublen,
            const char* item, int ilen, const char* table, int tlen, const char* role, int rlen, int& status);
void CLAIGT(const int& channel, const int& record, int& value, int& status);
void CLAGET(const double& value, int& result);
void CLACLS(const int& channel);

// Feature-id scan of a map-library layer, one tile after the other. start
// gives 0 or a failure; next gives the feature id, 1 in newtile on the
// first report of a tile, the tile's name (128 characters) and a code (1 a
// tile announced, 100 the end, below 0 an error).
struct FidScan {
  void (*start)(const char* layer, int llen, int cls, const char* subclass, int slen, int kind, int mode,
                int& status) = nullptr;
  void (*next)(int& fid, int& newtile, char* tile, int tlen, int& code) = nullptr;
  void (*end)() = nullptr;
};
// Fill the slot through which ILISTI scans layers; until filled a listing
// fails with a message.
void ilisti_register(const FidScan& scan);

// List the attribute records of a layer: a coverage (or, with class 0, a
// table path) as one tile of its own, a map-library layer tile by tile
// through the registered scan. items, width and numbered go to the table
// header and record display unchanged; first and last bound the records
// listed (0 = no bound), counted across tiles. listing becomes 1 once paged
// output has started.
void ILISTI(const char* layer, int llen, const int& cls, const char* subclass, int slen, const char* items,
            int ilen, const int& width, const int& numbered, const int& first, const int& last, const int& kind,
            int& listing, int& status);
void ILIST(const char* layer, int llen, const int& cls, const char* subclass, int slen, const char* items,
           int ilen, const int& width, const int& numbered, const int& first, const int& last, int& listing,
           int& status);
