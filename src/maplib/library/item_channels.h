// Item access channels: the value of one attribute item (a list of items,
// or a constant) of a coverage feature class's table or of a TAVO table,
// optionally translated through a lookup table, for any record number.
#pragma once
#include <cstdint>

constexpr int GET_CHANNELS = 20;
constexpr int GET_POOL = 5;
constexpr int GET_MAXITEMS = 20;
constexpr int GET_TEXTLEN = 320;

struct GetChannel {
  int main = 0;    // pool entry 1..5; 0 free; -1000 a constant
  int lookup = 0;  // lookup table handle, 0 none
  int nitems = 0;
  int32_t item[GET_MAXITEMS][4] = {};  // position, width, type, decimals
  int32_t key[4] = {};                 // lookup key item
  int32_t value[4] = {};               // lookup value item
  int main_items = 0;                  // the main table's item count and records
  int main_records = 0;
  int lookup_items = 0;
  int lookup_records = 0;
  double constant = 0;
  char text[GET_TEXTLEN];     // item text of constants and item lists
  char sep[GET_MAXITEMS] = {};  // separator before each listed item ('\\' or '|')
};
struct GetPoolEntry {
  int table = 0;  // TAVO handle, 0 free
  int records = 0;
  int items = 0;
  char name[32];
  char dir[128];
  char owner[8];
  int users = 0;
  int option_set = 0;
};
struct GetSys {
  GetChannel channel[GET_CHANNELS];
  GetPoolEntry pool[GET_POOL];
  int cache_record = 0;  // record in the cache and its pool entry (0 none)
  int cache_pool = 0;
  // The decimals of the texts of real values, given by the caller: 99 each
  // item's own, else as number_text takes them.
  int decimals = 99;
};
GetSys& getsys();

// A number as text by a decimals setting: 99 in the shortest form, 0 or
// more with that many decimals, -n the integer with its digits after the
// n-th shown as x and a closing point.
void number_text(double value, int decimals, char* text, int length);
// The decimals of the channels' texts of real values (GETINT sets 99).
void item_number_decimals(int decimals);

void GETINT();
// Open a channel: status 0, -1 no free channel, -2 an open or lookup
// failure (reported).
void GETOPE(int& channel, const char* name, int nlen, const int& cls, const char* subclass, int sublen,
            const char* item, int ilen, const char* lookup, int llen, const char* lookup_item, int lilen,
            int& status);
void GETOPN(int& channel, const char* name, int nlen, const int& cls, const char* item, int ilen,
            const char* lookup, int llen, const char* lookup_item, int lilen, int& status);
// The value of record `record`: status 0; -1 channel not open; -2 not
// numeric or not decodable; -3 a failed read; -10 a record beyond the table.
void GETVAL(const int& channel, const int& record, double& value, int& status);
void GETSTR(const int& channel, const int& record, char* text, int tlen, int& length, int& status);
// One channel fact: 1 the main table's item count, 2 its record count, 3 the
// item's type, 4 its decimals, 5 the lookup key's type, 6 the lookup table's
// record count, 7 its item count, 8 the lookup value item's type, 9 the main
// table handle (-1000 for a constant), 10 the item's position; 0 and 11 give
// 0, any other kind the value of kind 1.
int GETINF(const int& channel, const int& kind);
void GETCLS(const int& channel);

// Terminated-string forms: the channel, or the status when negative; texts
// back as terminated strings of up to 128 characters.
void getintC();
int getopnC(const char* name, int cls, const char* item, const char* lookup, const char* lookup_item);
int getopeC(const char* name, int cls, const char* subclass, const char* item, const char* lookup,
            const char* lookup_item);
int getvalC(int channel, int record, double* value);
int getstrC(int channel, int record, char* text);
int getinfC(int channel, int kind);
void getclsC(int channel);
