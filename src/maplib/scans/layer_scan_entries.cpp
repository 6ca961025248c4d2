// Fixed-text entry points of the layer-scan library and the terminated-
// string bridges of the sorted draw lists and the group-by rules.
#include "maplib/scans/layer_scan_entries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "maplib/scans/group_by.h"
#include "maplib/library/group_rules.h"
#include "maplib/scans/key_scans.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/scans/layer_selection_files.h"
#include "maplib/core/libraries.h"
#include "maplib/library/sorted_lists.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {

// Longest text taken from a field, in characters without a terminator; cut() drops what lies
// beyond. A 300-character name therefore reaches the operations as its first 255 characters,
// without an error status.
constexpr int NAME_CAP = 255;
constexpr int SUB_CAP = 35;
// Used instead of SUB_CAP by LSLKYS, LSLEQS and LSLGETTILES, so a subclass of 60 characters passes
// whole there but is cut to 35 in the other entries.
constexpr int WIDE_SUB_CAP = 127;
constexpr int ITEM_CAP = 127;
constexpr int EXPR_CAP = 1023;

// A field cut to the capacity and of its trailing blanks.
std::string cut(const char* text, int length, int cap) {
  // A null field or a length of zero or less gives an empty string, so the operations get a valid
  // pointer to "" and never a null from here.
  if (!text || length <= 0) return {};
  int n = std::min(length, cap);
  // A terminator inside the field ends the text early, which lets a caller pass a terminated
  // string with a larger field length. With "ROADS", a terminator and length 32, n drops from 32
  // to 5, and whatever follows the terminator is not read as part of the name. The search stays
  // within n, so it never looks past the field.
  const void* nul = std::memchr(text, '\0', static_cast<size_t>(n));
  if (nul) n = static_cast<int>(static_cast<const char*>(nul) - text);
  return f772c(text, n);
}

// The channel and status split of the entries whose operation answers a
// handle or a negative status.
void split(int result, int& handle, int& status) {
  // One signed result becomes two outputs: 5 gives handle 5 and status 0, -11 gives handle 0 and
  // status -11. A result of 0 leaves both at 0, so a caller that needs a handle must test the
  // handle as well as the status.
  handle = result > 0 ? result : 0;
  status = result >= 0 ? 0 : result;
}

// Tile names out of a 257-byte buffer into the caller's field.
struct Tile {
  // The size is what lslnxtC asks of its name buffer. It starts zeroed, so when a call leaves it
  // alone at the end of a scan, put() still has a terminated, empty name to copy rather than stray
  // bytes.
  char name[257] = {};
  void put(char* tile, int tlen) const { cee2f77(name, tile, tlen); }
};

using Join = int (*)(const char*, int, const char*, int, int);
// Shared body of the four LSLJOIN entries, which differ only in the operation they pass. The
// strings made by cut() are temporaries that live until the call returns, so op may use the
// pointers during the call only.
void join(Join op, const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
          const int& c, int& status) {
  status = op(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), b, c);
}

using Count = int (*)(const char*, int, const char*, int*, int*);
// Shared body of the count entries. The caller's own n and total are handed on by address, so what
// they hold after a failure is whatever the operation left there; nothing is reset here.
int count(Count op, const char* name, int nlen, const int& cls, const char* subclass, int slen, int& n,
          int& total) {
  return op(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), &n, &total);
}

// Terminated text into a 129-byte field, cut of trailing blanks.
void out128(const char* field, int length, char* out) {
  // The 129 bytes are 128 characters plus the terminator, so a caller's buffer must be that large
  // even for a short text. A null out means the caller does not want this value.
  if (out) f772cee(field, length, out, 129);
}

}  // namespace

void LSLINI() { lslinitC(); }
void LSLFIN() { lslfinC(); }
int LSLSTATE(const int& state) { return lslselstaC(state); }
void LSLBXS(const double* box, const int& mode) { lslbxsC(box, mode); }
void LSLMAP() { LIBMAPE(); }

// Takes no scan mode: it goes through lslstartC, not through lslstaC, which has the mode argument.
void LSLSTA(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  status = lslstartC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str());
}

void LSLSTA_ADD(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  status = lslsta_addC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str());
}

// The name is copied back whatever the status, so the caller's field is overwritten at the end of
// the scan too. Test the status before using the tile.
void LSLNXT(char* tile, int tlen, int& status) {
  Tile t;
  status = lslnextC(t.name);
  t.put(tile, tlen);
}

void LSLNXT2(const int& f1, const int& f2, const int& countflag, char* tile, int tlen, int& status) {
  Tile t;
  status = lslnxtC(f1, f2, countflag, t.name);
  t.put(tile, tlen);
}

void LSLEND() { lslendC(); }

void LSLCPY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
            int& status) {
  status = lslcpyC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), state);
}

void LSLMEM(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
            int& status) {
  status = lslmemC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), state);
}

void LSLCLR(const int& op, const char* name, int nlen, const int& cls, const char* subclass, int slen,
            const int& state, int& status) {
  status = lslclrC(op, cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), state);
}

void LSLJOIN_OR(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                const int& c, int& status) {
  join(lsljoin_orC, name, nlen, cls, subclass, slen, b, c, status);
}
void LSLJOIN_AND(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                 const int& c, int& status) {
  join(lsljoin_andC, name, nlen, cls, subclass, slen, b, c, status);
}
void LSLJOIN_DIFF(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                  const int& c, int& status) {
  join(lsljoin_diffC, name, nlen, cls, subclass, slen, b, c, status);
}
void LSLJOIN_XOR(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& b,
                 const int& c, int& status) {
  join(lsljoin_xorC, name, nlen, cls, subclass, slen, b, c, status);
}

void LSLCNT(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& n, int& total,
            int& status) {
  // The result of lslcntC is not passed on and the status is 0 each time. LSLCNT2 and LSLCNT3 hand
  // back the status of their operations.
  count(lslcntC, name, nlen, cls, subclass, slen, n, total);
  status = 0;
}
void LSLCNT2(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& n, int& total,
             int& status) {
  status = count(lslcnttotC, name, nlen, cls, subclass, slen, n, total);
}
void LSLCNT3(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& n, int& total,
             int& status) {
  status = count(lslcntselC, name, nlen, cls, subclass, slen, n, total);
}

void LSLWTL(const char* file, int flen, const int& option, const char* name, int nlen, const int& cls,
            const char* subclass, int slen, const int& state, int& status) {
  status = lslwtlC(cut(file, flen, NAME_CAP).c_str(), option, cut(name, nlen, NAME_CAP).c_str(), cls,
                   cut(subclass, slen, SUB_CAP).c_str(), state);
}

void LSLRDF(const char* file, int flen, const int& option, int& status) {
  status = lslrdfC(cut(file, flen, NAME_CAP).c_str(), option);
}

void LSLRDFMRG(const char* file, int flen, const int& option, const int& from, const int& to, int& status) {
  status = lslrdfmrgC(cut(file, flen, NAME_CAP).c_str(), option, from, to);
}

void LSLWTL_OPEN(const char* file, int flen, int& status) { status = lslwtl_openC(cut(file, flen, NAME_CAP).c_str()); }

void LSLWTL_WRITE(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
                  int& status) {
  status = lslwtl_writeC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), state);
}

void LSLWTL_CLOSE(int& status) { status = lslwtl_closeC(); }

// The subclass and both item names are cut to 127 characters, while keytable, keybitmap and mode
// go through unchanged.
void LSLKYS(const int& cls, const char* subclass, int slen, const char* item, int ilen, const int& keytable,
            const char* keyitem, int klen, const int& keybitmap, const int& mode, int& status) {
  status = lslkysC(cls, cut(subclass, slen, WIDE_SUB_CAP).c_str(), cut(item, ilen, ITEM_CAP).c_str(), keytable,
                   cut(keyitem, klen, ITEM_CAP).c_str(), keybitmap, mode);
}

void LSLEQS(const char* expression, int elen, const int& cls, const char* subclass, int slen, const int& mode,
            int& status) {
  status = lsleqsC(cut(expression, elen, EXPR_CAP).c_str(), cls, cut(subclass, slen, WIDE_SUB_CAP).c_str(), mode);
}

void LSLMODE(const int& value) { lslmodeC(value); }
int LSLQSL() { return lslqslC(); }

// The positive result of lslgettilesC arrives in bitmap; a negative one arrives in status with
// bitmap set to 0.
void LSLGETTILES(const int& op, const char* name, int nlen, const int& cls, const char* subclass, int slen,
                 const int& state, int& bitmap, int& status) {
  split(lslgettilesC(op, cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, WIDE_SUB_CAP).c_str(), state),
        bitmap, status);
}

void LSLCTL(const int& opcode, const int& value, const char* text, int tlen) {
  lslctlC(opcode, value, cut(text, tlen, NAME_CAP).c_str());
}

void LSLREFSET(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  status = lslrefsetC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str());
}

void LSLREFDROP(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  status = lslrefdropC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str());
}

void LSLREFCNT(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& n, int& total,
               int& status) {
  status = count(lslrefcntC, name, nlen, cls, subclass, slen, n, total);
}

// The channel handed back here is the one the LSLKEYNXT, LSLKEYADD, LSLKEYDEL, LSLKEYEXI and
// LSLKEYCLS calls take. It is 0 when the open fails, with the reason in status.
void LSLKEYOPEN(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
                int& channel, int& status) {
  split(lslkeyopenC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), state), channel,
        status);
}

void LSLKEYNXT(const int& channel, int& key, int& status) { status = lslkeynxtC(channel, &key); }
void LSLKEYADD(const int& channel, const int& key, int& status) { status = lslkeyaddC(channel, key); }
void LSLKEYDEL(const int& channel, const int& key, int& status) { status = lslkeydelC(channel, key); }
int LSLKEYEXI(const int& channel, const int& key) { return lslkeyexiC(channel, key); }
void LSLKEYCLS(const int& channel, int& status) { status = lslkeyclsC(channel); }

void LSLFIDSTA(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& state,
               const int& option, int& channel, int& status) {
  split(lslfidstaC(cut(name, nlen, NAME_CAP).c_str(), cls, cut(subclass, slen, SUB_CAP).c_str(), state, option),
        channel, status);
}

// fid, key and newtile are written straight into the caller's variables; only the tile name goes
// through a local buffer, because it has to be turned into a field of tlen characters.
void LSLFIDNXT(const int& channel, int& fid, int& key, int& newtile, char* tile, int tlen, int& status) {
  Tile t;
  status = lslfidnxtC(channel, &fid, &key, &newtile, t.name);
  t.put(tile, tlen);
}

void LSLFIDEND(const int& channel) { lslfidendC(channel); }

void LSLLST(const char* file, int flen, int& status) { status = lsllstC(cut(file, flen, NAME_CAP).c_str()); }

// Layer and mode are ignored and no lock mode is set: the caller gets a message and status 0, so
// programs that call this carry on. The 39 is the length of the message text and has to change
// with it.
void LSLLOCKMODE(const char*, int, const int&, int& status) {
  INFORM("MRREADLOCKS are not supported on the NT", 39, 0);
  status = 0;
}

void LSLLCK() { lsllckC(); }

int brssekC(const char* name, int cls, const char* subclass, int* value) {
  // Null texts become empty strings, and the lengths passed on are the exact ones, so the field
  // routine sees no padding. The other bridges below treat their texts the same way.
  std::string n = name ? name : "", s = subclass ? subclass : "";
  int keys = 0, found = 0, status = 0;
  brssek(n.c_str(), static_cast<int>(n.size()), cls, s.c_str(), static_cast<int>(s.size()), keys, found, status);
  if (value) *value = keys;
  // A negative status wins over the found flag. Otherwise only the lowest bit of found counts, so
  // a flag of 1 or of -1 both come back as 1. The value is stored before this, even on a failure.
  return status < 0 ? status : (found & 1);
}

int brsgetC(int* key) {
  // The key is stored at the end of the list as well, so a caller must look at the return value
  // before using it.
  int k = 0, end = 0;
  brsget(k, end);
  if (key) *key = k;
  return end;
}

void gbyiniC() { GBYINI(); }
void gbyendC() { GBYEND(); }

int gbyrulC(const char* name, int cls, const char* subclass, const char* item, int select_now) {
  std::string n = name ? name : "", s = subclass ? subclass : "", i = item ? item : "";
  // Any nonzero select_now becomes exactly 1 before it is passed by reference.
  int flag = select_now ? 1 : 0, status = 0;
  GBYADD(n.c_str(), static_cast<int>(n.size()), cls, s.c_str(), static_cast<int>(s.size()), i.c_str(),
         static_cast<int>(i.size()), flag, status);
  return status;
}

int gbydelC(const char* name, int cls, const char* subclass) {
  std::string n = name ? name : "", s = subclass ? subclass : "";
  int status = 0;
  GBYDEL(n.c_str(), static_cast<int>(n.size()), cls, s.c_str(), static_cast<int>(s.size()), status);
  return status;
}

int gbyinfC(int* number, char* name, int* cls, char* subclass, char* item) {
  // Fixed fields of 128 characters without room for a terminator: they must go through cee2f77 on
  // the way in and out128 on the way out, and must not be used as C strings.
  char n[128], s[128], i[128];
  int num = number ? *number : 0, c = cls ? *cls : 0, status = 0;
  // With a number below 1 the caller's name and subclass go in as part of the lookup, so they must
  // then be terminated strings. With a number of 1 or more they serve as output only and blank
  // fields go in, which means the buffers may hold anything. Number 3 with an unset name buffer is
  // therefore a valid call.
  cee2f77(name && num < 1 ? name : "", n, 128);
  cee2f77(subclass && num < 1 ? subclass : "", s, 128);
  GBYLKP(num, n, 128, c, s, 128, i, 128, status);
  // Number, class, name and subclass are written back whatever the status. The name and subclass
  // can be both input and output because their text was copied into n and s beforehand.
  if (number) *number = num;
  if (cls) *cls = c;
  out128(n, 128, name);
  out128(s, 128, subclass);
  // The item field has no starting value, so it is only read after a status of 0. On any other
  // status the caller gets an empty string.
  if (status == 0) out128(i, 128, item);
  else if (item) item[0] = '\0';
  return status;
}

int gbyselC(const char* name, int cls, const char* subclass, int mode, int* selected, int* total) {
  std::string n = name ? name : "", s = subclass ? subclass : "";
  // selected works both ways: its value on entry is passed to GBYSEL and the new one comes back.
  // total is output only and starts from 0.
  int sel = selected ? *selected : 0, tot = 0, status = 0;
  GBYSEL(n.c_str(), static_cast<int>(n.size()), cls, s.c_str(), static_cast<int>(s.size()), mode, sel, tot, status);
  if (selected) *selected = sel;
  if (total) *total = tot;
  return status;
}

void gbywrtC(int file) { GBYWRT(file); }
