// Selected sets: the selection record, the temporary selection file and its
// set records (header at 3i-2, bit set at 3i-1 and 3i), and the operations
// that make, write, save, restore and report sets.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "maplib/library/session_selection.h"
#include "maplib/library/group_rules.h"
#include "maplib/library/selection.h"
#include "maplib/library/sorted_lists.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/record_files.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkfeat/selection_services.h"
#include "vkfeat/tables.h"

namespace {

// Keeps one current set in memory (its key, counts and bit set) and stores each written set as
// three records of a temporary file. A set is made current by forming its padded name and
// subclass, making sure the file exists, and searching it under the selection state word; the bits
// are then read back, or a new set is made and written. All routines share the record `sel`, which
// other code reaches through selcmn(). Changes to the bits or counts reach the file only through
// SELWRT, which does nothing until a file and a defined set exist.
selcmn_t sel;

// Resizing cuts as well as pads, so keys that differ only beyond position 128 compare as equal.
std::string padded(std::string s, size_t n = SEL_NAMELEN) {
  s.resize(n, ' ');
  return s;
}

void put_field(const std::string& s, char* f) { c2f77(s, f, SEL_NAMELEN); }
std::string get_field(const char* f) { return std::string(f, SEL_NAMELEN); }

void invalid_class(const char* routine) { sel_invalid_class(routine); }

void seek(const std::string& name, int cls, const std::string& subclass, int& selected, int& total, int& found) {
  sel_seek(name, cls, subclass, selected, total, found);
}

// An existing bit set keeps its old contents, so callers that need an empty one clear it
// afterwards.
void ensure_bits() {
  if (sel.bits == 0) {
    int st = 0;
    BITCRE(sel.bits, st);
  }
}

}  // namespace

void sel_invalid_class(const char* routine) {
  std::string text = std::string("Invalid feature class code (") + routine + ")";
  NONFTL(text.c_str(), static_cast<int>(text.size()), -1);
}

void sel_seek(const std::string& name, int cls, const std::string& subclass, int& selected, int& total,
              int& found) {
  // The search goes by sel.state, the state word in force now, and not by sel.curstate, which
  // belongs to the current set.
  const int state_word[1] = {sel.state};
  std::string n = f772c(name.data(), static_cast<int>(name.size()));
  SELSEK(n.data(), static_cast<int>(n.size()), cls, subclass.data(), static_cast<int>(subclass.size()), state_word,
         selected, total, found);
}

// The name arrays have no initializers; blanks make them comparable with the blank-padded keys
// formed elsewhere.
selcmn_t::selcmn_t() {
  std::memset(filename, ' ', sizeof filename);
  std::memset(name, ' ', sizeof name);
  std::memset(subclass, ' ', sizeof subclass);
}

selcmn_t& selcmn() { return sel; }

bool sel_has_subclass(int cls) {
  int c = std::abs(cls);
  return c == 6 || c == 7 || c == 8 || c == 11;
}

std::string sel_table_name(const std::string& dir, const std::string& owner, const std::string& table) {
  // Sets are matched by comparing names, so padding must not remain inside the key: owner "ARC
  // " and table "ROADS " end the name as "!ARC!ROADS".
  auto cut = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  char full[256];
  anameC(cut(dir).c_str(), full, 0);
  return padded(std::string(full) + "!" + cut(owner) + "!" + cut(table));
}

std::string sel_attribute_table(const std::string& cover, int cls, const std::string& subclass) {
  char dir[128], owner[8], prefix[32], table[32];
  TAVARC(cover.data(), static_cast<int>(cover.size()), dir, 128, owner, 8, prefix, 32);
  TAVCOV(prefix, 32, std::abs(cls), subclass.data(), static_cast<int>(subclass.size()), table, 32);
  if (LENCHR(table, 32) == 0) return std::string();
  return sel_table_name(f772c(dir, 128), f772c(owner, 8), f772c(table, 32));
}

std::string sel_set_name(const char* name, int length, int cls) {
  if (cls == 0 || cls == -1) {
    char dir[128], owner[8], table[32];
    TAVPTH(name, length, dir, 128, owner, 8, table, 32);
    return sel_table_name(f772c(dir, 128), f772c(owner, 8), f772c(table, 32));
  }
  char full[256];
  anameC(f772c(name, length).c_str(), full, 0);
  return padded(full);
}

// A null subclass gives all blanks, the same key as the " " that selrd passes.
std::string sel_subclass(const char* subclass, int length) {
  return padded(subclass ? f772c(subclass, length) : std::string());
}

void sel_header(const std::string& name, int cls, int selected, int total, const std::string& subclass,
                int state, int32_t* h) {
  c2f77(name, reinterpret_cast<char*>(h), SEL_NAMELEN);
  h[32] = cls;
  h[33] = selected;
  h[34] = total;
  // Words 35 to 38 hold just 16 characters, so a longer subclass is cut in the header. Padding
  // first guarantees that 16 bytes are there to copy.
  std::memcpy(h + 35, padded(subclass).data(), 16);
  h[39] = state;
}

int sel_temp_file() {
  if (sel.file != 0) return 0;
  SCRNAM(sel.filename, SEL_NAMELEN);
  int st = 0;
  VCREAT(sel.file, sel.filename, SEL_NAMELEN, -1, 2, 1, 2, 0, st);
  if (st != 0) {
    // With the handle back at 0, the next call tries to create the file again.
    sel.file = 0;
    NONFTL("Cannot create temporary selection file.", 39, -1);
    return -1;
  }
  return 0;
}

void SELINI() {
  if (sel.file != 0) {  // a file of an earlier start is not left behind
    VCLOSE(sel.file);
    int st = 0;
    VDELET(sel.filename, SEL_NAMELEN, st);
  }
  int keep_bits = sel.bits;
  // The fresh record also turns messages back on, sets the state word to 0 and lets SELNXT resume
  // at feature 1. The bit set handle would be lost here, which is why it is set aside first.
  sel = selcmn_t();
  sel.bits = keep_bits;
  if (sel.bits) BITCLS(sel.bits);
  ensure_bits();
  BITNOT(sel.bits);
  GBYINI();
  BRSINI();
}

void SELEND() {
  if (sel.file != 0) {
    VCLOSE(sel.file);
    int st = 0;
    VDELET(sel.filename, SEL_NAMELEN, st);
    // A zero handle makes SELWRT return without writing and keeps a second SELEND from closing the
    // file again.
    sel.file = 0;
  }
  if (sel.bits) BITCLS(sel.bits);
  sel.bits = 0;
  GBYEND();
  brsend();
}

// Makes a set current, creating it when the search fails. A negative count means the caller gives
// no total: a stored set keeps its own total and a new one starts with nothing selected, 0 of 0.
// With count 120 a new set starts as 120 of 120.
void SELRD2(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& count,
            int& status) {
  if (cls >= 100) {
    invalid_class("SELRD2");
    return;
  }
  std::string setname = sel_set_name(name, nlen, cls);
  std::string sub = sel_subclass(subclass, slen);
  if (sel_temp_file() != 0) {
    status = -1;
    return;
  }
  int selected = 0, total = 0, found = 0;
  seek(setname, cls, sub, selected, total, found);
  sel.defined = 1;
  put_field(setname, sel.name);
  put_field(sub, sel.subclass);
  sel.cls = cls;
  // RBMLM0 compares this with sel.state to see whether the state word has changed since the set
  // was loaded.
  sel.curstate = sel.state;
  sel.window = 0;
  if (found) {
    sel.selected = selected;
    sel.total = count >= 0 ? count : total;
    if (sel.bits) BITCLS(sel.bits);
    int st = 0;
    // Set 4, for example, has its header at record 10 and its bits from record 11 on.
    BITRDR(sel.file, 3 * sel.index - 1, sel.bits, st);
    if (st != 0) FATAL("CANNOT READ BITMAP FOR COVERAGE (SELRD2)", 40, -1);
  } else {
    // The new set takes the index after the highest one used; SELWRT below writes there and raises
    // the count.
    sel.index = sel.count + 1;
    ensure_bits();
    BITCLR(sel.bits);
    if (count < 0) {
      sel.selected = sel.total = 0;
    } else {
      sel.selected = sel.total = count;
      BITNOT(sel.bits);
    }
    SELWRT();
  }
  int keys = 0, sorted = 0, st = 0;
  brssek(sel.name, SEL_NAMELEN, sel.cls, sel.subclass, SEL_NAMELEN, keys, sorted, st);
  sel.sorted = sorted;
  // Makes a test for selected == total fail while a sorted list serves the set: 50 of 50 becomes
  // 51 of 50. It comes after SELWRT, so the header of a newly made set holds the real count.
  if (sel.sorted && sel.selected == sel.total) sel.selected = sel.total + 1;
  status = 0;
}

void selrd(const char* name, int nlen, const int& cls, const int& count, int& status) {
  SELRD2(name, nlen, cls, " ", 1, count, status);
}

void SELWRT() {
  if (sel.file == 0 || sel.defined == 0) return;
  int32_t h[SEL_HEADER_WORDS];
  sel_header(get_field(sel.name), sel.cls, sel.selected, sel.total, get_field(sel.subclass), sel.curstate, h);
  int st = 0, rec = 0;
  if (sel.count <= 0) {
    VWRITE(sel.file, h, SEL_HEADER_WORDS, rec, st);
    sel.count = 1;
    // The append returns the header's record number, from which the index follows: record 1 gives
    // (1 + 2) / 3 = 1.
    sel.index = (rec + 2) / 3;
  } else {
    rec = 3 * sel.index - 2;
    VWRITR(sel.file, rec, h, SEL_HEADER_WORDS, st);
    // Rewriting set 2 of 5 leaves the count at 5, while writing set 6 raises it to 6.
    sel.count = std::max(sel.count, sel.index);
  }
  ensure_bits();
  BITWTR(sel.file, rec + 1, sel.bits, st);
}

// Saves the key, counts, box, window flag and resume number, but not the bits. SELRST gets those
// from the temporary file, so changed bits must be written with SELWRT before another set is made
// current.
void SELSAV(int32_t* b) {
  std::memcpy(b, sel.name, SEL_NAMELEN);
  b[32] = sel.cls;
  b[33] = sel.state;
  std::memcpy(b + 34, sel.subclass, SEL_NAMELEN);
  b[66] = sel.selected;
  b[67] = sel.total;
  std::memcpy(b + 68, sel.box, sizeof sel.box);
  b[76] = sel.window;
  b[77] = sel.next;
}

void SELRST(const int32_t* b) {
  std::string name(reinterpret_cast<const char*>(b), SEL_NAMELEN);
  std::string sub(reinterpret_cast<const char*>(b + 34), SEL_NAMELEN);
  // Classes are compared without their sign. When the key is unchanged nothing is reloaded, and
  // the bit set stays as it is now.
  bool differs = name != get_field(sel.name) || std::abs(b[32]) != std::abs(sel.cls) || b[33] != sel.state ||
                 sub != get_field(sel.subclass);
  if (differs) {
    // Must come before SELRD2, which searches under sel.state.
    sel.state = b[33];
    int st = 0;
    SELRD2(name.data(), SEL_NAMELEN, b[32], sub.data(), SEL_NAMELEN, b[67], st);
  }
  // These follow the reload because SELRD2 sets counts and a window flag of its own.
  sel.selected = b[66];
  sel.total = b[67];
  std::memcpy(sel.box, b + 68, sizeof sel.box);
  sel.window = b[76];
  sel.next = b[77];
}

void SELUBM(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& bits,
            const int& selected, const int& total) {
  int st = 0;
  SELRD2(name, nlen, cls, subclass, slen, total, st);
  // SELRD2 leaves the status untouched for a class of 100 or more, so the class is tested here as
  // well.
  if (st != 0 || cls >= 100) return;
  // The set gets its own copy and the caller keeps its handle. Copying before closing leaves the
  // old bits in place if the copy fails.
  int copy = BITCPY(bits);
  if (copy == 0) return;
  if (sel.bits) BITCLS(sel.bits);
  sel.bits = copy;
  sel.selected = selected;
  sel.total = total;
  SELWRT();
  sel.lastop = 6;
}

void SELUBF(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* file, int flen,
            const int& bits, const int& selected, const int& total) {
  SELUBM(name, nlen, cls, subclass, slen, bits, selected, total);
  const int messages = sel.messages;
  sel.messages = 0;
  SELWTF(file, flen);
  // Puts back the earlier setting instead of turning messages on, so a caller that had silenced
  // them stays silent.
  sel.messages = messages;
}

// Makes and stores a set from one feature number or, when feature is 0, from a copy of the
// caller's bit set.
void SELSET(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& feature,
            const int& bits) {
  std::string setname = sel_set_name(name, nlen, cls);
  std::string sub = sel_subclass(subclass, slen);
  // The set must reach the temporary file, which is made when there is none.
  if (sel_temp_file() != 0) return;
  sel.window = 0;
  int selected = 0, total = 0, found = 0;
  seek(setname, cls, sub, selected, total, found);
  put_field(setname, sel.name);
  sel.cls = cls;
  sel.curstate = sel.state;
  put_field(sub, sel.subclass);
  sel.defined = 1;
  if (!found) sel.index = sel.count + 1;
  sel.total = total;
  ensure_bits();
  if (feature != 0) {
    // The total grows to include the feature: feature 12 in a set of total 8 gives 1 of 12, and
    // SELNXT resumes at 12.
    sel.total = std::max(total, feature);
    BITCLR(sel.bits);
    BITSET(sel.bits, feature, 1);
    sel.selected = 1;
    sel.next = feature;
  } else {
    int copy = BITCPY(bits);
    if (copy != 0) {
      BITCLS(sel.bits);
      sel.bits = copy;
    } else {
      BITCLR(sel.bits);
    }
    sel.selected = BITCNT(sel.bits, sel.total);
    sel.next = 1;
  }
  sel.lastop = 6;
  SELWRT();
}

void SELSHW(const char* name, int nlen, const char* subclass, int slen, const int& cls, int& selected,
            int& total) {
  if (cls >= 100) {
    invalid_class("SELSHW");
    return;
  }
  int keep = sel.index, found = 0;
  seek(sel_set_name(name, nlen, cls), cls, sel_subclass(subclass, slen), selected, total, found);
  if (!found) selected = total = 0;
  // The search moves sel.index; without this, a later SELWRT would write the current set over
  // another one's records.
  sel.index = keep;
}

// Hands the caller a bit set of its own: a copy of the current one, the stored one, or a newly
// made one when the set is not in the file. The current set stays as it was.
void RBMLM0(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& bits,
            int& status) {
  if (cls >= 100) {
    invalid_class("RBMLM0");
    return;
  }
  std::string setname = sel_set_name(name, nlen, cls);
  std::string sub = sel_subclass(subclass, slen);
  if (sel_temp_file() != 0) {
    status = -1;
    return;
  }
  bool same = setname == get_field(sel.name) && cls == sel.cls && sel.curstate == sel.state &&
              sub == get_field(sel.subclass);
  // Bits cut down to the window box are not the whole set, so the stored copy is read instead.
  if (!same || sel.window != 0 || sel.total == 0) {
    int keep = sel.index, selected = 0, total = 0, found = 0;
    seek(setname, cls, sub, selected, total, found);
    if (found) {
      int st = 0;
      BITRDR(sel.file, 3 * sel.index - 1, bits, st);
      if (st != 0) FATAL("CANNOT READ BITMAP FOR KEYFILE (RBMLM0)", 39, -1);
    } else {
      int st = 0;
      BITCRE(bits, st);
      BITNOT(bits);
    }
    sel.index = keep;
  } else {
    bits = BITCPY(sel.bits);
  }
  status = 0;
}

// Gives the handle itself, not a copy. SELRD2, SELUBM and SELSET may close or replace it, so it
// must not be kept across them.
void SELBIT(int& bits) { bits = sel.bits; }

void SELGAG(const int& flag) { sel.messages = flag == 0 ? 1 : 0; }

int SELOPR(const int& code) {
  sel.lastop = code;
  return code;
}

void SELMSG(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& selected,
            const int& total) {
  if (!sel.messages) return;
  char text[80];
  SELMS2(name, nlen, cls, subclass, slen, selected, total, text, 80);
  INFORM(text, LENCHR(text, 80), 0);
}

void SELMS2(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& selected,
            const int& total, char* text, int tlen) {
  static const char classes[] =
      "records   points    arcs      polys     nodes               annotationsection   route     "
      "                    region    ";
  int c = std::abs(cls);
  // Each label takes exactly ten characters, so class 8 starts at offset 80, "route". Classes 5, 9
  // and 10 have blank labels, and those above 11 get an empty one.
  std::string cname = (c >= 0 && c <= 11) ? std::string(classes + 10 * c, 10) : std::string();
  cname = f772c(cname.data(), static_cast<int>(cname.size()));
  std::string nm = f772c(name, nlen);
  bool with_sub = sel_has_subclass(cls);
  std::string sub;
  if (with_sub) {
    std::string s = f772c(subclass, slen);
    CHRFLW(s.data(), static_cast<int>(s.size()));
    sub = s;
  }
  const int S = selected, T = total;
  const char* form;
  int a = 0, b = 0, nargs = 0;
  // A negative total means it is unknown: 5 with -1 reads "5 selected", and -3 with -1 reads "ALL
  // but 3 selected". Zero for both reads "ALL selected".
  if (T < 0 && S >= 0) {
    form = with_sub ? "%1% %2%.%3% : %4% selected." : "%1% %2% : %3% selected.";
    a = S, nargs = 1;
  } else if (T < 0 && S < 0) {
    form = with_sub ? "%1% %2%.%3% : ALL but %4% selected." : "%1% %2% : ALL but %3% selected.";
    a = -S, nargs = 1;
  } else if (T != 0 || S != 0) {
    form = with_sub ? "%1% %2%.%3% : %4% of %5% selected." : "%1% %2% : %3% of %4% selected.";
    a = S, b = T, nargs = 2;
  } else {
    form = with_sub ? "%1% %2%.%3% : ALL selected." : "%1% %2% : ALL selected.";
  }
  // Arguments are numbered in the order they are queued, so this order must match the forms. A
  // subclass takes %3% and moves the counts to %4% and %5%.
  MESCHR(nm.data(), static_cast<int>(nm.size()), 0);
  MESCHR(cname.data(), static_cast<int>(cname.size()), 0);
  if (with_sub) MESCHR(sub.data(), static_cast<int>(sub.size()), 0);
  if (nargs >= 1) MESINT(a);
  if (nargs >= 2) MESINT(b);
  MESSUB(form, static_cast<int>(std::strlen(form)), text, tlen);
}
