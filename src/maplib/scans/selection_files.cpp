// Selection files: the selected sets and the group-by rules carried from one
// run to another in a record file of headers and bit sets, and the readers
// that replace or merge the temporary selection file with a file's sets.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/routes.h"
#include "maplib/library/session_selection.h"
#include "maplib/core/libraries.h"
#include "maplib/library/group_rules.h"
#include "maplib/scans/layer_selection_files.h"
#include "maplib/library/selection.h"
#include "vkbase/bitsets.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/record_files.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/polygons.h"
#include "vkfeat/selection_services.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {

using Header = std::array<int32_t, SEL_HEADER_WORDS>;

// Saves selection sets to record files, reads them back and lists them. Both the temporary file
// and a saved file give a set a header record followed by its bit set, on a stride of three
// records. Writing copies sets out of the temporary file; reading builds a new temporary file from
// the sets that still fit their data, merges in the held ones if asked, and only then switches the
// shared selection record to it. That record supplies the open file, the set count, the state word
// and the switch for most messages. Message arguments are queued before the text that uses them.
int len(const char* text) { return static_cast<int>(std::strlen(text)); }
void inform_text(const char* text) { INFORM(text, len(text), 0); }
void warn_text(const char* text) { WARN(text, len(text), 0); }
void nonftl_text(const char* text) { NONFTL(text, len(text), -1); }

// The integer words of a header (class, counts, state) in place.
void to_file_order(int file, Header& h) {
  // Words 32 to 34 and word 39 are integers and get swapped. Words 35 to 38 between them hold the
  // 16 characters of the subclass, and the name fills the front of the header; text must stay as
  // it is.
  SWI4FN(file, &h[32], 3);
  SWI4FN(file, &h[39], 1);
}
// Must run before the class, counts or state of a header from a saved file are tested. Headers of
// the temporary file are used without it.
void to_native(int file, Header& h) {
  SWI4TN(file, &h[32], 3);
  SWI4TN(file, &h[39], 1);
}

std::string header_name(const Header& h) { return std::string(reinterpret_cast<const char*>(h.data()), SEL_NAMELEN); }
std::string header_sub(const Header& h) { return std::string(reinterpret_cast<const char*>(&h[35]), 16); }
// A text of blanks only comes back empty, which SELLST takes as no file name given.
std::string trimmed(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

void say(const char* text) {
  if (selcmn().messages) nonftl_text(text);
}
void say_with(const std::string& a, const char* text, void (*issue)(const char*) = nonftl_text) {
  // The test comes before MESCHR, so no argument is left queued for a later message when messages
  // are off.
  if (!selcmn().messages) return;
  MESCHR(a.data(), static_cast<int>(a.size()), 0);
  issue(text);
}

// Copy set i of the temporary file to the end of `out`; true when written.
bool copy_set(int out, int i) {
  const selcmn_t& s = selcmn();
  Header h;
  int n = 0, st = 0;
  // Set i has its header at record 3i-2 and its bits at 3i-1: set 1 uses records 1 and 2, set 2
  // uses 4 and 5.
  VREADR(s.file, 3 * i - 2, h.data(), SEL_HEADER_WORDS, n, st);
  if (st != 0) return false;
  // Swaps the local copy only, so the temporary file keeps its native order. It must follow the
  // read and come before the write.
  to_file_order(out, h);
  int rec = 0;
  VWRITE(out, h.data(), SEL_HEADER_WORDS, rec, st);
  if (st != 0) return false;
  int bits = 0;
  BITRDR(s.file, 3 * i - 1, bits, st);
  if (st != 0) return false;
  // VWRITE hands back the record number it used, and the bits go right behind it, which is where
  // the readers look for them.
  BITWTR(out, rec + 1, bits, st);
  BITCLS(bits);
  return st == 0;
}

// Append every set of the temporary file (only those of `state` when
// `filter` is set) to `out`; the number written.
int copy_sets(int out, bool filter, int state) {
  const selcmn_t& s = selcmn();
  int written = 0;
  // With no temporary file nothing is copied, yet write_file still makes its file and puts the
  // group-by part in it.
  if (!s.file) return 0;
  for (int i = 1;; ++i) {
    Header h;
    int n = 0, st = 0;
    VREADR(s.file, 3 * i - 2, h.data(), SEL_HEADER_WORDS, n, st);
    // Status -2 passes over this set number and the scan goes on; any other nonzero status ends
    // it.
    if (st == -2) continue;
    if (st != 0) break;
    // The state is compared without a swap because this header comes from the temporary file.
    if (filter && h[39] != state) continue;
    if (copy_set(out, i)) ++written;
  }
  return written;
}

// Write every set (or those of the selection state word) and the group-by
// part to a new file.
void write_file(const char* file, int flen, bool state_only) {
  const std::string name = f772c(file, flen);
  int out = 0, st = 0;
  VCREAT(out, name.data(), static_cast<int>(name.size()), -1, 2, 1, 2, 0, st);
  if (st != 0) {
    MESCHR(name.data(), static_cast<int>(name.size()), 0);
    nonftl_text("Cannot create %1%.\\No selected sets saved.");
    return;
  }
  selcmn_t& s = selcmn();
  const int written = copy_sets(out, state_only, s.state);
  if (s.messages) {
    // The order of the queued arguments decides their places: the count fills %1% and the name
    // %2%.
    MESINT(written);
    MESCHR(name.data(), static_cast<int>(name.size()), 0);
    inform_text("%1% selected set(s) written to %2%");
  }
  // The group-by part goes behind the last set, because read_sets looks for it just past the point
  // where its scan of the sets stops.
  GBYWRT(out);
  VCLOSE(out);
}

std::string class_name(int cls) {
  static const char classes[] = "TAVO    POINT   LINE    POLYGON NODE    TIC     ANNO    SECTION ROUTE   LINK    "
                                "COGOPT  REGION  ";
  // Each name takes 8 characters, so class 3 starts at offset 24 and gives POLYGON. The clamp
  // keeps the offset inside the table: class 12 would read as REGION.
  return trimmed(std::string(classes + 8 * std::clamp(cls, 0, 11), 8));
}

// Call `each` with the index of every set of a name under a state word:
// the sets of each tile when the name is a library layer (class not 0),
// else the name's own set. The current set number is kept.
template <class Each>
void each_named_set(const char* name, int nlen, int cls, const char* subclass, int slen, int state, Each each,
                    bool& layer) {
  selcmn_t& s = selcmn();
  // SELSEK moves the current set number to the set it finds, so the number is saved here and put
  // back at the end.
  const int index = s.index;
  const std::string sub = sel_subclass(subclass, slen);
  const int states[1] = {state};
  auto look = [&](const std::string& set) {
    int selected = 0, total = 0, found = 0;
    SELSEK(set.data(), static_cast<int>(set.size()), cls, sub.data(), SEL_NAMELEN, states, selected, total, found);
    // Passes the index SELSEK has just set; the callback must use it before the next search
    // changes it.
    if (found) each(s.index, true);
    return found != 0;
  };
  layer = false;
  // Class 0 never asks the library and keeps status 1, the path for a single name. A status other
  // than 0 or 1 makes no callback at all.
  int st = 1;
  const std::string n = f772c(name, nlen);
  if (cls != 0) st = libstaC(n.c_str());
  if (st == 0) {
    layer = true;
    char tile[257];
    while (libnxtC(0, 0, tile) == 0) {
      char full[256];
      anameC(tile, full, 0);
      // The result is not used: a tile without a matching set is passed over without a callback.
      look(full);
    }
    libendC();
  } else if (st == 1) {
    // A single name that is not found still gets one callback, with index 0 and false, so
    // callbacks must test the flag before they use the index.
    if (!look(trimmed(sel_set_name(name, nlen, cls)))) each(0, false);
  }
  s.index = index;
}

// The feature count of a set's coverage class, or -1 with its message.
int count_features(const std::string& cover, int cls, const std::string& sub16) {
  const std::string cname = class_name(cls);
  const std::string sub = sel_subclass(sub16.data(), 16);
  const char* p = cover.data();
  const int pl = static_cast<int>(cover.size());
  int file = 0, st = 0, n = 0;
  // Shared ending for a coverage that lacks the class; its -1 makes set_fits reject the set.
  auto not_a = [&] {
    if (selcmn().messages) {
      MESCHR(cover.data(), pl, 0);
      MESCHR(cname.data(), static_cast<int>(cname.size()), 0);
      warn_text("%1% is not a %2% coverage.");
    }
    return -1;
  };
  // Takes the count from the attribute table and gives -1 without a message when the table cannot
  // be opened, so the caller can try another source or report it.
  auto table_count = [&](int kind, const std::string& subclass) {
    int table = 0;
    TAVOAT(table, p, pl, kind, subclass.data(), SEL_NAMELEN, 1, st);
    if (st != 0) return -1;
    n = TAVINF(table, 6);
    TAVCLS(table);
    return n;
  };
  switch (cls) {
    case 1:
      LABOPN(file, p, pl, 1, 0, st);
      if (st != 0) return not_a();
      LABREC(file, n);
      LABCLS(file);
      return n;
    case 2:
    case 4: {
      // Nodes are counted from their table when there is one. Otherwise the arcs are read and the
      // largest node number stands for the count: arcs 1-2 and 2-5 give 5.
      if (cls == 4 && (n = table_count(4, sel_subclass(" ", 1))) >= 0) return n;
      ARCOPN(file, p, pl, 1, 0, st);
      if (st != 0) return not_a();
      ARCREC(file, n);
      if (cls == 2) {
        ARCCLS(file);
        return n;
      }
      int largest = 0;
      arcrec arc;
      for (int a = 1; a <= n; ++a) {
        ARCRDR(file, a, arc, st);
        // A zero node number, or an arc that cannot be read, makes the largest number useless as a
        // count, so the whole set is refused.
        if (st != 0 || arc.fnode == 0 || arc.tnode == 0) {
          ARCCLS(file);
          if (selcmn().messages) {
            MESCHR(cover.data(), pl, 0);
            warn_text("Cover %1% does not have sequential node numbers.");
          }
          return -1;
        }
        largest = std::max({largest, arc.fnode, arc.tnode});
      }
      ARCCLS(file);
      return largest;
    }
    case 3:
      PALOPN(file, p, pl, 1, 0, st);
      if (st != 0) return not_a();
      PALREC(file, n);
      PALCLS(file);
      return n;
    case 6:
      ANNOPN(file, p, pl, sub.data(), SEL_NAMELEN, 1, 0, st);
      if (st != 0) return not_a();
      ANNREC(file, n);
      ANNCLS(file);
      return n;
    case 7:
      SECOPN(file, p, pl, sub.data(), SEL_NAMELEN, 1, st);
      if (st != 0) return not_a();
      SECREC(file, n);
      SECCLS(file);
      return n;
    case 8:
    case 11:
      if ((n = table_count(cls, sub)) < 0) return not_a();
      return n;
  }
  return -2;  // no file to count against: the set is kept as it is
}

// True when the set of a header still fits its data (a class-0 name is
// rebuilt with the table directory as a full path).
bool set_fits(Header& h) {
  const int cls = h[32];
  const std::string name = trimmed(header_name(h));
  if (cls == 0) {
    char dir[128], owner[8], tab[32];
    TAVPTH(name.data(), static_cast<int>(name.size()), dir, 128, owner, 8, tab, 32);
    char full[256];
    anameC(f772c(dir, 128).c_str(), full, 0);
    const std::string rebuilt = sel_table_name(full, f772c(owner, 8), f772c(tab, 32));
    // Done before same_set compares names byte by byte during a merge, so the comparison sees the
    // full path.
    c2f77(rebuilt, reinterpret_cast<char*>(h.data()), SEL_NAMELEN);
    const int fulllen = static_cast<int>(std::strlen(full));
    int exists = 0;
    TAVEXF(tab, 32, full, fulllen, owner, 8, exists);
    // A missing table drops the set without a message, unlike a table that fails to open or has
    // another record count.
    if (!exists) return false;
    int table = 0, nrec = 0, st = 0;
    tavinf defs;
    TAVOPN(tab, 32, full, fulllen, owner, 8, 1, table, nrec, defs, st);
    const std::string shown = trimmed(rebuilt);
    if (st != 0) return say_with(shown, "Could not open TAVO file %1%.", warn_text), false;
    TAVCLS(table);
    // A set saved over 500 records is refused when the table now has 501. The comma expression
    // issues the warning and then returns false.
    if (nrec != h[34]) return say_with(shown, "Feature count mismatch on TAVO file %1%", warn_text), false;
    return true;
  }
  int exists = 0;
  CEXIST(name.data(), static_cast<int>(name.size()), exists);
  if (!exists) return false;
  const int n = count_features(name, cls, header_sub(h));
  // -2 means the class has no count to compare, so existence of the coverage is enough. It must be
  // tested before the general negative case, which refuses the set.
  if (n == -2) return true;
  if (n < 0) return false;
  if (n != h[34]) {
    if (selcmn().messages) {
      const std::string cname = class_name(cls);
      MESCHR(cname.data(), static_cast<int>(cname.size()), 0);
      MESCHR(name.data(), static_cast<int>(name.size()), 0);
      warn_text("Feature count mismatch in %1% cover %2%.");
    }
    return false;
  }
  return true;
}

// Name, class and state must all agree, so the same coverage may hold one set for each state. The
// subclass counts only for classes that have one.
bool same_set(const Header& a, const Header& b) {
  if (std::memcmp(a.data(), b.data(), SEL_NAMELEN) != 0 || a[32] != b[32] || a[39] != b[39]) return false;
  return !sel_has_subclass(a[32]) || header_sub(a) == header_sub(b);
}

// Merge the held sets of `old` (count sets) into the new file of `kept`
// sets by the merge mode; the new file's set count comes back.
int merge(int file, int kept, int old, int count, int mode) {
  int total_sets = kept;
  for (int i = 1; i <= count; ++i) {
    Header held;
    int n = 0, st = 0;
    VREADR(old, 3 * i - 2, held.data(), SEL_HEADER_WORDS, n, st);
    if (st != 0) continue;
    int heldbits = 0;
    BITRDR(old, 3 * i - 1, heldbits, st);
    if (st != 0) continue;
    int match = 0;
    Header h;
    // Searches only the sets read from the file, not held sets appended by earlier turns.
    for (int j = 1; j <= kept && !match; ++j) {
      VREADR(file, 3 * j - 2, h.data(), SEL_HEADER_WORDS, n, st);
      if (st == 0 && same_set(h, held)) match = j;
    }
    if (!match) {
      // An unmatched held set goes behind the others: with 2 sets kept, the first becomes set 3 at
      // records 7 and 8.
      ++total_sets;
      VWRITR(file, 3 * total_sets - 2, held.data(), SEL_HEADER_WORDS, st);
      BITWTR(file, 3 * total_sets - 1, heldbits, st);
    } else if (mode == 2) {
      VWRITR(file, 3 * match - 2, held.data(), SEL_HEADER_WORDS, st);
      BITWTR(file, 3 * match - 1, heldbits, st);
    } else if (mode >= 3 && mode <= 6) {
      int filebits = 0;
      BITRDR(file, 3 * match - 1, filebits, st);
      if (mode == 6) BITNOT(filebits);
      // With held features 1,2,3 and file features 2,3,4, mode 3 gives 2,3; mode 4 gives 1,2,3,4;
      // mode 5 gives 1,4; and mode 6, which inverts the file's bits first, gives 1.
      int combined = mode == 4 ? BITOR(heldbits, filebits)
                               : mode == 5 ? BITXOR(heldbits, filebits) : BITAND(heldbits, filebits);
      // The selected count must be taken again from the combined bits, as neither old header's
      // count describes them.
      held[33] = BITCNT(combined, held[34]);
      VWRITR(file, 3 * match - 2, held.data(), SEL_HEADER_WORDS, st);
      BITWTR(file, 3 * match - 1, combined, st);
      BITCLS(combined);
      BITCLS(filebits);
    }
    BITCLS(heldbits);
  }
  return total_sets;
}

// Read the classic sets of an open channel into a new temporary file; with
// `filter`, only the sets of state filter[0], re-tagged filter[1].
int read_sets(int channel, int mode, int start, const int* filter) {
  if (channel <= 0) {
    say("Invalid file channel.");
    return 0;
  }
  selcmn_t& s = selcmn();
  // Called while the old file is still the current one, so whatever it writes there comes before
  // merge reads that file.
  if (s.file && s.count > 0 && mode != 0) SELWRT();
  // The new file is made first: when it cannot be, the held sets stay.
  char newname[SEL_NAMELEN];
  SCRNAM(newname, SEL_NAMELEN);
  int file = 0, st = 0;
  VCREAT(file, newname, SEL_NAMELEN, -1, 2, 1, 2, 0, st);
  if (st != 0) {
    say("Cannot create temporary selection file.");
    return 0;
  }
  const int old = s.file, oldcount = s.count;
  char oldname[SEL_NAMELEN];
  std::memcpy(oldname, s.filename, SEL_NAMELEN);
  // Mode 0 replaces everything, so the old file can go now. The other modes need it until merge
  // has run.
  if (mode == 0 && old) {
    VCLOSE(old);
    VDELET(oldname, SEL_NAMELEN, st);
  }
  int kept = 0, rec = start;
  for (;; rec += 3) {
    // Zeroed, so words that a short record does not fill have a known value.
    Header h{};
    int n = 0;
    VREADR(channel, rec, h.data(), SEL_HEADER_WORDS, n, st);
    if (st != 0) break;
    to_native(channel, h);
    // A header shorter than the full length carries no state word, so its set counts as state 0.
    // This must come before the filter looks at the state.
    if (n == 9 || n < SEL_HEADER_WORDS) h[39] = 0;
    if (filter) {
      if (h[39] != filter[0]) continue;
      // The new state is set before the merge, so the set is matched against held sets of the new
      // state and not of its old one.
      h[39] = filter[1];
    }
    if (!set_fits(h)) continue;
    int bits = 0;
    BITRDR(channel, rec + 1, bits, st);
    // A set whose bits cannot be read is dropped before it is counted, so the new file has no gap
    // in its numbering.
    if (st != 0) continue;
    ++kept;
    // The place follows from the sets kept, not from the record read: if the first set is refused,
    // the second becomes set 1.
    VWRITR(file, 3 * kept - 2, h.data(), SEL_HEADER_WORDS, st);
    BITWTR(file, 3 * kept - 1, bits, st);
    BITCLS(bits);
  }
  // The scan steps over refused sets too, so it stops behind the last set of the file. Two sets
  // from record 1 end it at 7, and the group-by part is looked for at 8.
  int grec = rec + 1;
  GBYRED(channel, grec);
  int sets = kept;
  if (mode != 0 && old) {
    sets = merge(file, kept, old, oldcount, mode);
    VCLOSE(old);
    VDELET(oldname, SEL_NAMELEN, st);
  }
  // The shared record changes only here, after reading and merging have finished with the old
  // file.
  s.file = file;
  std::memcpy(s.filename, newname, SEL_NAMELEN);
  s.count = sets;
  s.index = sets > 0 ? 1 : 0;
  s.selected = s.total = 0;
  // The name, class, state and counts are cleared because no set of the new file has been made
  // current yet.
  std::memset(s.name, ' ', SEL_NAMELEN);
  s.cls = 0;
  s.state = 0;
  s.window = 0;
  s.defined = 0;
  // Returns the sets taken from the channel, not the merged total: 3 read plus 2 unmatched held
  // ones return 3, while the shared count is 5.
  return kept;
}

void read_file(const char* file, int flen, int mode, const int* filter) {
  const std::string name = f772c(file, flen);
  int channel = 0, recsize = 0, kind = 0, st = 0;
  VOPEN(channel, name.data(), static_cast<int>(name.size()), 1, recsize, kind, st);
  if (st != 0) {
    say_with(name, "Cannot open %1%./&No selected sets read. Current selected sets unchanged");
    return;
  }
  if (recsize == 0) {
    VCLOSE(channel);
    say_with(name, "Selection file %1% is in an obsolete format.  Current selected sets unchanged");
    return;
  }
  if (recsize == LSL_FILE_FORM) {
    // Closed first because the layer selection routines are given the name and not this channel.
    VCLOSE(channel);
    if (filter)
      lslrdfmrgC(name.c_str(), mode, filter[0], filter[1]);
    else
      lslrdfC(name.c_str(), mode);
    return;
  }
  const int n = read_sets(channel, mode, 1, filter);
  VCLOSE(channel);
  if (selcmn().messages) {
    MESINT(n);
    MESCHR(name.data(), static_cast<int>(name.size()), 0);
    inform_text("%1% selected set(s) read from %2%");
  }
}

}  // namespace

void SELWTF(const char* file, int flen) { write_file(file, flen, false); }
void SELWTS(const char* file, int flen) { write_file(file, flen, true); }
void SELRDF(const char* file, int flen, const int& mode) { read_file(file, flen, mode, nullptr); }
void SELRDFMRG(const char* file, int flen, const int& mode, const int& filter, const int& state) {
  const int f[2] = {filter, state};
  read_file(file, flen, mode, f);
}
// Works on a channel the caller opened and leaves it open. The count is the number of sets read,
// without those a merge added.
void SELRFC(const int& channel, const int& mode, const int& start, int& count) {
  count = read_sets(channel, mode, start, nullptr);
}
void SELRMC(const int& channel, const int& mode, const int& filter, const int& state, const int& start,
            int& count) {
  const int f[2] = {filter, state};
  count = read_sets(channel, mode, start, f);
}

void SELLST2(const int& channel, const int& start, const int& swap, int& found) {
  const selcmn_t& s = selcmn();
  const int file = channel == 0 ? s.file : channel;
  // Returns here and for a bad start record without touching the result, so the caller must set it
  // beforehand.
  if (file == 0) return;
  if (start < 1) {
    MESRTN("SELLST2", 7);
    MESINT(start);
    nonftl_text("Invalid file record number: %1%.");
    return;
  }
  found = 0;
  for (int rec = start;; rec += 3) {
    Header h{};
    int n = 0, st = 0;
    VREADR(file, rec, h.data(), SEL_HEADER_WORDS, n, st);
    if (st == -2) continue;
    if (st != 0) break;
    // Only a saved file needs the swap; the temporary file is already in native order.
    if (swap) to_native(file, h);
    if (n < SEL_HEADER_WORDS) h[39] = 0;
    // Lists only sets of the current state word; sets under other states do not count as found.
    if (h[39] != s.state) continue;
    found = 1;
    char line[160];
    SELMS2(reinterpret_cast<const char*>(h.data()), SEL_NAMELEN, h[32], reinterpret_cast<const char*>(&h[35]), 16,
           h[33], h[34], line, 160);
    // A nonzero result from the output routine ends the listing early.
    if (P23WRT(line, 160) != 0) break;
  }
}

void SELLST(const char* file, int flen) {
  const std::string name = trimmed(f772c(file, flen));
  int channel = 0, swap = 0;
  if (name.empty()) {
    if (selcmn().file == 0) {
      inform_text("There are no selection sets defined.");
      return;
    }
  } else {
    char full[256];
    anameC(name.c_str(), full, -17);
    int recsize = 0, kind = 0, st = 0;
    VOPEN(channel, full, static_cast<int>(std::strlen(full)), 1, recsize, kind, st);
    const std::string shown = full;
    if (st != 0) {
      MESCHR(shown.data(), static_cast<int>(shown.size()), 0);
      nonftl_text("Cannot open %1%.");
      return;
    }
    if (recsize == 0) {
      VCLOSE(channel);
      MESCHR(shown.data(), static_cast<int>(shown.size()), 0);
      nonftl_text("Selection file %1% is in an obsolete format.");
      return;
    }
    if (recsize == LSL_FILE_FORM) {
      VCLOSE(channel);
      lsllstC(shown.c_str());
      return;
    }
    // Stays 0 for an empty name, where channel 0 makes SELLST2 read the temporary file.
    swap = 1;
  }
  P23INI();
  int found = 0;
  SELLST2(channel, 1, swap, found);
  P23END();
  if (!found) inform_text("There are no subsets defined.");
  if (channel) VCLOSE(channel);
}

// Modes 0 and 3 copy all sets or those of the given state. Other modes copy the sets of one name,
// under the current state for mode 1 and under the given state otherwise.
void SELWT3(const int& channel, const int& mode, const char* name, int nlen, const int& cls, const char* subclass,
            int slen, const int& state, int& count) {
  count = 0;
  if (channel <= 0) return;
  int32_t zero = 0;
  int rec = 0, st = 0;
  VWRITE(channel, &zero, 1, rec, st);
  VDELR(channel, rec, st);
  selcmn_t& s = selcmn();
  const bool all = mode == 0 || mode == 3;
  if (s.file) {
    if (all) {
      count = copy_sets(channel, mode == 3, state);
    } else {
      bool layer = false;
      each_named_set(name, nlen, cls, subclass, slen, mode == 1 ? s.state : state,
                     [&](int i, bool found) { count += found && copy_set(channel, i); }, layer);
    }
  }
  // A copy of one name leaves the group-by part out, unless there is no temporary file.
  if (all || !s.file) GBYWRT(channel);
}

// Writes at given record numbers instead of appending, and moves the record to the last one used.
// For a layer starting at 10 with two tile sets, the headers go to 10 and 13 and 15 comes back.
void SELWT4(const int& channel, int& record, const char* name, int nlen, const int& cls, const char* subclass,
            int slen, const int& state) {
  if (channel < 1 || record < 1) return;
  const selcmn_t& s = selcmn();
  bool layer = false, any = false;
  int at = record;
  each_named_set(name, nlen, cls, subclass, slen, state, [&](int i, bool found) {
    if (!found || !s.file) return;
    Header h;
    int n = 0, st = 0, bits = 0;
    VREADR(s.file, 3 * i - 2, h.data(), SEL_HEADER_WORDS, n, st);
    if (st != 0) return;
    to_file_order(channel, h);
    // The bits are read before anything is written, so a set that cannot be read leaves the
    // channel untouched.
    BITRDR(s.file, 3 * i - 1, bits, st);
    if (st != 0) return;
    VWRITR(channel, at, h.data(), SEL_HEADER_WORDS, st);
    BITWTR(channel, at + 1, bits, st);
    BITCLS(bits);
    any = true;
    at += 3;
  }, layer);
  if (layer) {
    // A layer with nothing written leaves the record as it was; a single name moves it by 2
    // whether or not a set was found.
    if (any) record = at - 1;
  } else {
    record += 2;
  }
}
