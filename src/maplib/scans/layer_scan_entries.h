// The layer-scan library's fixed-text entry points: every text argument is
// a blank-padded field with its length (cut of its trailing blanks within
// the capacities below), every other argument by reference; statuses go
// back where the list shows one. Tile names are copied back blank-padded to
// the caller's field, in the case the library gives them (file names on
// this system are case-sensitive).
//
// Capacities: names and file names 255 characters, subclasses 35 (127 in
// LSLEQS, LSLKYS and LSLGETTILES), item names 127, expressions 1023.
#pragma once

void LSLINI();
void LSLFIN();
int LSLSTATE(const int& state);
void LSLBXS(const double* box, const int& mode);
void LSLMAP();
void LSLSTA(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void LSLSTA_ADD(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void LSLNXT(char* tile, int tlen, int& status);
void LSLNXT2(const int& f1, const int& f2, const int& countflag, char* tile, int tlen, int& status);
void LSLEND();
void LSLCPY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
            int& status);
void LSLMEM(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
            int& status);
void LSLCLR(const int& op, const char* name, int nlen, const int& cls, const char* subclass, int slen,
            const int& state, int& status);
void LSLJOIN_OR(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                const int& c, int& status);
void LSLJOIN_AND(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                 const int& c, int& status);
void LSLJOIN_DIFF(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                  const int& c, int& status);
void LSLJOIN_XOR(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                 const int& c, int& status);
void LSLCNT(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& count, int& total,
            int& status);
void LSLCNT2(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& count, int& total,
             int& status);
void LSLCNT3(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& count, int& total,
             int& status);
void LSLWTL(const char* file, int flen, const int& option, const char* name, int nlen, const int& cls,
            const char* subclass, int slen, const int& state, int& status);
void LSLRDF(const char* file, int flen, const int& option, int& status);
void LSLRDFMRG(const char* file, int flen, const int& option, const int& from, const int& to, int& status);
void LSLWTL_OPEN(const char* file, int flen, int& status);
void LSLWTL_WRITE(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
                  int& status);
void LSLWTL_CLOSE(int& status);
void LSLKYS(const int& cls, const char* subclass, int slen, const char* item, int ilen, const int& keytable,
            const char* keyitem, int klen, const int& keybitmap, const int& mode, int& status);
void LSLEQS(const char* expression, int elen, const int& cls, const char* subclass, int slen, const int& mode,
            int& status);
void LSLMODE(const int& value);
int LSLQSL();
void LSLGETTILES(const int& op, const char* name, int nlen, const int& cls, const char* subclass, int slen,
                 const int& state, int& bitmap, int& status);
void LSLCTL(const int& opcode, const int& value, const char* text, int tlen);
void LSLREFSET(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void LSLREFDROP(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void LSLREFCNT(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& count,
               int& total, int& status);
void LSLKEYOPEN(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
                int& channel, int& status);
void LSLKEYNXT(const int& channel, int& key, int& status);
void LSLKEYADD(const int& channel, const int& key, int& status);
void LSLKEYDEL(const int& channel, const int& key, int& status);
int LSLKEYEXI(const int& channel, const int& key);
void LSLKEYCLS(const int& channel, int& status);
void LSLFIDSTA(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
               const int& option, int& channel, int& status);
void LSLFIDNXT(const int& channel, int& fid, int& key, int& newtile, char* tile, int tlen, int& status);
void LSLFIDEND(const int& channel);
void LSLLST(const char* file, int flen, int& status);
void LSLLOCKMODE(const char* layer, int llen, const int& mode, int& status);
void LSLLCK();

// Terminated-string bridges of the sorted draw lists and the group-by rules.
// brssekC: the status when negative, else whether a sorted list was found
// (value: its key count). brsgetC: 0 with a key, 1 at the end.
int brssekC(const char* name, int cls, const char* subclass, int* value);
int brsgetC(int* key);
void gbyiniC();
void gbyendC();
int gbyrulC(const char* name, int cls, const char* subclass, const char* item, int select_now);
int gbydelC(const char* name, int cls, const char* subclass);
// Rule lookup: number in/out, name, subclass and item out in fields of 129
// bytes (128 characters and the terminator), trailing blanks cut.
int gbyinfC(int* number, char* name, int* cls, char* subclass, char* item);
int gbyselC(const char* name, int cls, const char* subclass, int mode, int* selected, int* total);
void gbywrtC(int file);
