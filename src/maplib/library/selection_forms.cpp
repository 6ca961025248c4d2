// Terminated-string forms of the selection routines.
#include "maplib/library/selection_forms.h"

#include <cstring>
#include <string>

#include "maplib/library/selection.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {

// Lets callers with terminated strings and plain integers use the selection routines. Strings go
// down as pointer and length, a null one as "" with length 0, and results come back as return
// values or through pointers, which are dereferenced untested and so must not be null. Nothing is
// kept here: the calls act on the shared current set and temporary file, so the order rules of the
// underlying routines still hold.
int len(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
const char* str(const char* s) { return s ? s : ""; }

}  // namespace

void seliniC() { SELINI(); }
void selendC() { SELEND(); }
void selbitC(int* handle) { SELBIT(*handle); }
void selgetC(const char* name, int cls, int* selected, int* total) {
  SELGET(str(name), len(name), cls, *selected, *total);
}
// Keeps the lowest bit alone, so a result of 1 and one of -1 both come back as 1.
int qselctC(int feature) { return QSELCT(feature) & 1; }
int selrd2C(const char* name, int cls, const char* subclass, int count) {
  int status = 0;
  SELRD2(str(name), len(name), cls, str(subclass), len(subclass), count, status);
  return status;
}
void selwrtC() { SELWRT(); }
// The buffer needs room for SEL_SAVE_WORDS (78) integers.
void selsavC(int* buffer) { SELSAV(buffer); }
void selrstC(const int* buffer) { SELRST(buffer); }
void selubmC(const char* name, int cls, const char* subclass, int bits, int selected, int total) {
  SELUBM(str(name), len(name), cls, str(subclass), len(subclass), bits, selected, total);
}
int selselC(const char* name, int cls, const char* subclass, int mode, const char* expression, int* selected,
            int* total) {
  int status = 0;
  SELSEL(str(name), len(name), cls, str(subclass), len(subclass), mode, str(expression), len(expression),
         *selected, *total, status);
  // The detailed status is reduced to 0 or -1. Codes -2 to -5 first give a message that tells an
  // expression error from a storage one; -1 gives none here.
  if (status == 0) return 0;
  if (status == -2 || status == -3)
    nonftlC("SELSEL: Error in tavexp", 0);
  else if (status == -4 || status == -5)
    nonftlC("SELSEL: Error in storage or selection table", 0);
  return -1;
}
int selboxC(const char* name, int cls, const char* subclass, int mode, const double* box, int* selected,
            int* total) {
  int status = 0;
  SELBOX(str(name), len(name), cls, str(subclass), len(subclass), mode, box, *selected, *total, status);
  // Unlike selselC and selkeyC, this passes the status on unchanged.
  return status;
}
int selkeyC(const char* name, int cls, const char* subclass, const char* item, int opcode, int keytable,
            const char* keyitem, int keybits, int* selected, int* total) {
  int status = 0;
  SELKEY(str(name), len(name), cls, str(subclass), len(subclass), str(item), len(item), opcode, keytable,
         str(keyitem), len(keyitem), keybits, *selected, *total, status);
  // The failure codes -1 to -6 all become -1, so a caller cannot tell them apart.
  return status == 0 ? 0 : -1;
}
int rbmlm0C(const char* name, int cls, const char* subclass) {
  int bits = 0, status = 0;
  RBMLM0(str(name), len(name), cls, str(subclass), len(subclass), bits, status);
  // One value carries both results: -1 when the temporary file cannot be made, otherwise the
  // handle of a bit set that now belongs to the caller. A class of 100 or more leaves both
  // variables at 0, so 0 means no bit set.
  return status != 0 ? status : bits;
}
void selcpyC(const char* name, int cls, const char* subclass, int from, int to) {
  SELCPY(str(name), len(name), cls, str(subclass), len(subclass), from, to);
}
int seljoinC(const char* name, int cls, const char* subclass, int opcode, int a, int b, int c) {
  int status = 0;
  SELJOIN(str(name), len(name), cls, str(subclass), len(subclass), opcode, a, b, c, status);
  return status;
}
void selclrC() { SELCLR(); }
int selcl1C(const char* name, int cls, const char* subclass) {
  int status = 0;
  SELCL1(str(name), len(name), cls, str(subclass), len(subclass), status);
  return status;
}
void selclcC(const char* name) { SELCLC(str(name), len(name)); }
void selclsC(int state) { SELCLS(state); }
// Any nonzero value turns messages off, and 0 turns them on again.
void selgagC(int gag) { SELGAG(gag != 0 ? 1 : 0); }
int seloprC(int code) { return SELOPR(code); }
void selmsgC(const char* name, int cls, const char* subclass, int selected, int total) {
  SELMSG(str(name), len(name), cls, str(subclass), len(subclass), selected, total);
}
// The text can reach 255 characters plus the terminator, so the caller's buffer needs 256 bytes.
void selmsgTextC(const char* name, int cls, const char* subclass, int selected, int total, char* text) {
  char buf[255];
  SELMS2(str(name), len(name), cls, str(subclass), len(subclass), selected, total, buf, 255);
  const std::string shown = f772c(buf, 255);
  std::memcpy(text, shown.data(), shown.size());
  text[shown.size()] = '\0';
}
void selwtfC(const char* file) { SELWTF(str(file), len(file)); }
void selwtsC(const char* file) { SELWTS(str(file), len(file)); }
void selrdfC(const char* file, int mode) { SELRDF(str(file), len(file), mode); }
void selrdfmrgC(const char* file, int mode, int filter, int state) {
  SELRDFMRG(str(file), len(file), mode, filter, state);
}
int selrdfChanC(int channel, int mode, int start) {
  // Starts at 0, so a read that ends before setting the count reports no sets.
  int count = 0;
  SELRFC(channel, mode, start, count);
  return count;
}
int selrdfmrgChanC(int channel, int mode, int filter, int state, int start) {
  int count = 0;
  SELRMC(channel, mode, filter, state, start, count);
  return count;
}
int selwt3C(int channel, int mode, const char* name, int cls, const char* subclass, int state) {
  int count = 0;
  SELWT3(channel, mode, str(name), len(name), cls, str(subclass), len(subclass), state, count);
  return count;
}
// The record number is both input and output. A single set with its header at record 10 leaves it
// at 12, so the next header belongs at 13.
void selwt4C(int channel, int* record, const char* name, int cls, const char* subclass, int state) {
  SELWT4(channel, *record, str(name), len(name), cls, str(subclass), len(subclass), state);
}
