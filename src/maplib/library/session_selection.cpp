// Selection services of the host session: set lookup in the temporary
// selection file, table selections for the feature library, and settings.
#include "maplib/library/session_selection.h"

#include <cstring>
#include <string>

#include "maplib/library/selection.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/text.h"

namespace {

// Answers questions about the current selection from the shared selcmn record and finds stored
// sets by scanning the headers of the temporary selection file. SELSEK does the scan and leaves
// s.index on the set it found; SELDSC and SELIXP build on it but put the index back, so that a
// query does not move the current set. SELIXP prefers the bit set in memory and goes to the file
// only when that one belongs to another table.
std::string field_text(const int32_t* words, int nchars) {
  std::string s(static_cast<size_t>(nchars), ' ');
  std::memcpy(s.data(), words, static_cast<size_t>(nchars));
  return s;
}

// Being noreturn, this lets the switch defaults of VALSEL and VALSEL2 end without giving a value.
[[noreturn]] void illegal_option(const char* routine, int code) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  MESINT(code);
  FATAL("Illegal option code: %1%", 24, -1);
}

}  // namespace

int VALSEL(const int& code) {
  const selcmn_t& s = selcmn();
  switch (code) {
    case 1: return s.total;
    case 2: return s.selected;
    case 3: return s.cls;
    case 4: return s.state;
    case 5: return s.messages != 0 ? 1 : 0;
    case 6: return s.count;
    case 7: return s.next;
    case 8: return s.lastop;
    case 9: return s.index;
    case 13: return s.curstate;
    default: illegal_option("VALSEL", code);
  }
}

void VALSEL2(const int& code, int& value, char* text, int length) {
  const selcmn_t& s = selcmn();
  // The numeric codes are split off so that they blank the text, while the text codes below set
  // value to 0; both outputs are thus defined for every legal code.
  if ((code >= 1 && code <= 9) || code == 13) {
    switch (code) {
      case 1: value = s.total; break;
      case 2: value = s.selected; break;
      case 3: value = s.cls; break;
      case 4: value = s.state; break;
      case 5: value = s.messages != 0 ? 1 : 0; break;
      case 6: value = s.count; break;
      case 7: value = s.next; break;
      case 8: value = s.lastop; break;
      case 9: value = s.index; break;
      // Only code 13 can arrive here, since the test above admits just 1 to 9 and 13.
      default: value = s.curstate; break;
    }
    c2f77("", text, length);
    return;
  }
  value = 0;
  switch (code) {
    case 10: c2f77(f772c(s.subclass, SEL_NAMELEN), text, length); break;
    case 11: c2f77(f772c(s.name, SEL_NAMELEN), text, length); break;
    case 12: c2f77(f772c(s.filename, SEL_NAMELEN), text, length); break;
    default: illegal_option("VALSEL2", code);
  }
}

void SELSTA(const int& value) { selcmn().state = value; }

void SELSEK(const char* name, int length, const int& cls, const char* subclass, int sublen,
            const int* state, int& selected, int& total, int& found) {
  selcmn_t& s = selcmn();
  selected = total = found = 0;
  // Class -1 asks for a plain table, which is stored under class 0; the original -1 is still
  // needed below to allow the attribute table match.
  const int want_cls = cls == -1 ? 0 : cls;
  const std::string wanted = sel_set_name(name, length, cls);
  const std::string want_sub = sel_subclass(subclass, sublen);
  if (s.file == 0 || s.count <= 0) return;
  // The search begins at the current set, so repeated lookups of one set hit at once. An index out
  // of range starts at 1.
  int start = (s.index < 1 || s.index > s.count) ? 1 : s.index;
  int remembered = 0, rem_sel = 0, rem_total = 0;
  for (int k = 0; k < s.count; ++k) {
    // Wraps round the set numbers: with 5 sets and start 4 the order is 4, 5, 1, 2, 3.
    int i = (start - 1 + k) % s.count + 1;
    int32_t h[SEL_HEADER_WORDS] = {};
    int n = 0, st = 0;
    // A set takes three records, the header first and the bits second: set 2 has its header in
    // record 4 and its bits in record 5.
    VREADR(s.file, 3 * i - 2, h, SEL_HEADER_WORDS, n, st);
    // Status -2 is an empty slot, not an error; deleting a set removes its records without
    // lowering the count.
    if (st == -2) continue;
    if (st != 0) {
      MESCHR("(SELSEK)", 8, 0);
      FATAL("Error in reading selection file. %1%", 36, -1);
    }
    std::string hname = field_text(h, SEL_NAMELEN);
    int hcls = h[32];
    // Header layout: the name from word 0, the class in 32, selected and total in 33 and 34, the
    // subclass from 35, the state word in 39.
    bool same = hname == wanted && hcls == want_cls && h[39] == state[0];
    // The header has room for 16 characters of subclass, so the wanted one is cut to the same
    // length.
    if (same && sel_has_subclass(hcls)) same = field_text(h + 35, 16) == want_sub.substr(0, 16);
    if (same) {
      selected = h[33];
      total = h[34];
      found = 1;
      s.index = i;
      return;
    }
    // The first set whose attribute table has the wanted name is only remembered, because an exact
    // match further on takes precedence.
    if (cls == -1 && hcls != 0 && remembered == 0) {
      std::string sub = field_text(h + 35, 16);
      if (sel_attribute_table(hname, hcls, sub) == wanted) {
        remembered = i;
        rem_sel = h[33];
        rem_total = h[34];
      }
    }
  }
  if (remembered) {
    s.index = remembered;
    selected = rem_sel;
    total = rem_total;
    found = 1;
  }
}

void SELDSC(const char* name, int length, const int& cls, const char* subclass, int sublen, int& selected,
            int& total, int& found) {
  selcmn_t& s = selcmn();
  // SELSEK moves s.index on a hit, so it is saved here and restored after the call.
  int keep = s.index;
  int state[1] = {s.state};
  SELSEK(name, length, cls, subclass, sublen, state, selected, total, found);
  s.index = keep;
}

void SELGIB(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen, int* bits) {
  SELIXP(table, tlen, dir, dlen, owner, olen, bits);
}

void SELIXP(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen, int* bits) {
  selcmn_t& s = selcmn();
  *bits = 0;
  std::string wanted = sel_table_name(f772c(dir, dlen), f772c(owner, olen), f772c(table, tlen));
  std::string current(s.name, SEL_NAMELEN);
  if (s.bits != 0) {
    // A class 0 set is named after the table itself; for other classes the name must first be
    // turned into that of the attribute table.
    bool match = s.cls == 0 ? current == wanted
                            : sel_attribute_table(current, s.cls, std::string(s.subclass, SEL_NAMELEN)) == wanted;
    if (match) {
      *bits = BITCPY(s.bits);
      return;
    }
  }
  int keep = s.index;
  int state[1] = {s.state};
  int selected = 0, total = 0, found = 0;
  std::string lookup = f772c(wanted.data(), SEL_NAMELEN);
  std::string blank(SEL_NAMELEN, ' ');
  SELSEK(lookup.data(), static_cast<int>(lookup.size()), -1, blank.data(), SEL_NAMELEN, state, selected, total,
         found);
  if (found) {
    int st = 0, set = 0;
    // Reads the bits of the set just found, so it must come before s.index is put back. Like the
    // copy made above, the handle goes to the caller, separate from s.bits.
    BITRDR(s.file, 3 * s.index - 1, set, st);
    if (st != 0) {
      MESRTN("SELGIB", 6);
      FATAL("Error in reading selection file.", 32, -1);
    }
    *bits = set;
  }
  s.index = keep;
}
