// Sorted draw lists (`brsrt`): a directory of stored record orderings of
// feature classes and a cursor over the current list. Lists are made by a
// sort outside this system; here they are looked up, read and dropped.
#pragma once
#include <cstdint>

constexpr int BRS_ENTRY_WORDS = 78;

struct brsrt_t {
  int32_t dir = 0;       // store of directory entries (78 words)
  int32_t keys = 0;      // store of record numbers (1 word)
  int32_t entries = 0;
  int32_t cls = 0;       // current list's class (-1 after a drop)
  int32_t first = 0;     // current list's first key position
  int32_t count = 0;     // current list's key count
  int32_t next_free = 1;
  int32_t read = 1;
  int32_t entry = 0;
  int32_t time = 0;      // current entry's sort time
  char name[128];
  char subclass[128];
  int32_t mode = 0;      // sorted-list mode (BRSLST)
  brsrt_t();
};
brsrt_t& brsrt();

void BRSINI();
void brsend();
void brssek(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& keys, int& found,
            int& status);
void brsget(int& key, int& end);
void BRSLST(const int& flag);
// The next record to visit between first and last (current 0 before the
// first call; 0 when nothing is left); bitmap 0 for none.
void BRSNXT(const int& first, const int& last, int& current, const int& bitmap);
void BRSCLR(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void BRSOLD(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen, const int& time,
            int& obsolete, int& status);
