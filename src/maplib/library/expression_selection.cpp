// Selection by expression (SELSEL) and by key table (SELKEY, SELIID): the
// current set of a coverage's feature class or of a table is changed by a
// logical expression over the attributes, or by whether a feature's value
// occurs among the selected records of another table.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/selection.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/expressions.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {

// Values for %1% and the like must be queued beforehand with MESCHR or MESINT, in the order of
// their numbers.
void message(const char* text) { NONFTL(text, static_cast<int>(std::strlen(text)), -1); }

[[noreturn]] void fatal_seliid(const char* text) {
  MESRTN("SELIID", 6);
  FATAL(text, static_cast<int>(std::strlen(text)), -1);
}

// The three-letter attribute-table suffix of a class, for messages.
std::string table_suffix(int cls) {
  static const char codes[] = "PATAATPATNATTICTATSECRAT      RPL";
  if (cls < 1 || cls > 11) return "   ";
  return std::string(codes + 3 * (cls - 1), 3);
}

// An all-blank text becomes empty, which is how SELSEL recognizes a missing expression.
std::string trimmed(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative character
  // values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string full_path(const char* name, int nlen) {
  char full[256];
  anameC(f772c(name, nlen).c_str(), full, 0);
  return full;
}

// Open a table named "dir!owner!table" (or a path) for reading.
bool open_named_table(const std::string& name, int& table, int& count) {
  char dir[128], owner[8], tab[32];
  TAVPTH(name.data(), static_cast<int>(name.size()), dir, 128, owner, 8, tab, 32);
  tavinf defs;
  int st = 0;
  TAVOPN(tab, 32, dir, 128, owner, 8, 1, table, count, defs, st);
  if (st != 0) table = 0;
  return st == 0;
}

bool open_class_table(const std::string& cover, int cls, const std::string& sub, int& table, int& count) {
  int st = 0;
  TAVOAT(table, cover.data(), static_cast<int>(cover.size()), cls, sub.data(), SEL_NAMELEN, 1, st);
  if (st != 0) {
    table = 0;
    return false;
  }
  count = TAVINF(table, 6);
  return true;
}

// The largest node number over the arcs, or -1 with its message.
int node_count_from_arcs(const std::string& cover) {
  int arcs = 0, st = 0;
  ARCOPN(arcs, cover.data(), static_cast<int>(cover.size()), 1, 0, st);
  if (st != 0) {
    message("Unable to open ARC file.");
    return -1;
  }
  int n = 0, largest = 0;
  ARCREC(arcs, n);
  arcrec arc;
  for (int a = 1; a <= n; ++a) {
    ARCRDR(arcs, a, arc, st);
    if (st != 0 || arc.fnode == 0 || arc.tnode == 0) {
      ARCCLS(arcs);
      message(st != 0 ? "Unable to open ARC file." : "Node numbers not sequential");
      return -1;
    }
    largest = std::max({largest, arc.fnode, arc.tnode});
  }
  ARCCLS(arcs);
  return largest;
}

// The feature count of classes 1 to 6 from their feature files, or -1
// with its message; no file stays open.
int feature_count(const std::string& cover, int cls, const std::string& sub) {
  const char* path = cover.data();
  const int plen = static_cast<int>(cover.size());
  int file = 0, st = 0, n = 0;
  switch (cls) {
    case 1:
      LABOPN(file, path, plen, 1, 0, st);
      // The comma expression issues the message and then returns -1.
      if (st != 0) return message("Unable to open LAB file."), -1;
      LABREC(file, n);
      LABCLS(file);
      return n;
    case 2:
      ARCOPN(file, path, plen, 1, 0, st);
      if (st != 0) return message("Unable to open ARC file."), -1;
      ARCREC(file, n);
      ARCCLS(file);
      return n;
    case 3:
      PALOPN(file, path, plen, 1, 0, st);
      if (st != 0) return message("Unable to open PAL file."), -1;
      PALREC(file, n);
      PALCLS(file);
      return n;
    case 4: {
      int table = 0;
      // The table is opened only for its record count and closed again straight away.
      if (open_class_table(cover, 4, sub, table, n)) {
        TAVCLS(table);
        return n;
      }
      return node_count_from_arcs(cover);
    }
    case 6:
      ANNOPN(file, path, plen, sub.data(), SEL_NAMELEN, 1, 0, st);
      if (st != 0) return message("Unable to open ANN file."), -1;
      ANNREC(file, n);
      ANNCLS(file);
      return n;
  }
  return -1;
}

void select_all(int bits, int count) {
  // Clearing first also empties bits beyond count, which the loop does not reach.
  BITCLR(bits);
  for (int f = 1; f <= count; ++f) BITSET(bits, f, 1);
}

// Goes feature by feature so that only bits 1 to count change; bits beyond them keep their value.
void invert(int bits, int count) {
  for (int f = 1; f <= count; ++f) BITSET(bits, f, 1 - BITGET(bits, f));
}

}  // namespace

// Modes are 1 add, 2 keep, 3 invert and 4 remove. Status is 0 on success, -1 if the count or table
// cannot be had, -2 or -3 if the expression fails, or the status of SELRD2. On failure selected
// and total are not set and SELWRT is not called.
void SELSEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            const char* expression, int elen, int& selected, int& total, int& status) {
  const std::string setname = sel_set_name(name, nlen, cls);
  const std::string sub = sel_subclass(subclass, slen);
  const std::string expr = trimmed(f772c(expression, elen));
  const std::string cover = cls == 0 ? setname : full_path(name, nlen);
  int table = 0, count = 0;
  // Inverting and an empty expression need only the number of features, so for these classes the
  // feature files are enough and no attribute table has to exist. Table sets (class 0) and the
  // remaining classes take their count from the table in every case.
  if ((mode == 3 || expr.empty()) && cls >= 1 && cls <= 6 && cls != 5) {
    if ((count = feature_count(cover, cls, sub)) < 0) {
      status = -1;
      return;
    }
  } else {
    const bool opened =
        cls == 0 ? open_named_table(setname, table, count) : open_class_table(cover, cls, sub, table, count);
    if (!opened) {
      const std::string shown = trimmed(setname);
      MESCHR(shown.data(), static_cast<int>(shown.size()), 0);
      message("Cannot open TAVO file for %1%.");
      status = -1;
      return;
    }
  }
  // The table may not have been opened at all on the feature-file path, hence the test of the
  // handle.
  auto close = [&] {
    if (table) TAVCLS(table);
    table = 0;
  };
  int st = 0;
  // The count must be known by now, as the set is read for that many features. From here on
  // selcmn() holds the set to change.
  SELRD2(name, nlen, cls, sub.data(), SEL_NAMELEN, count, st);
  if (st != 0) {
    close();
    status = st;
    return;
  }
  selcmn_t& s = selcmn();
  // Tested before the expression, so an expression given with mode 3 is ignored.
  if (mode == 3) {
    invert(s.bits, count);
    s.selected = BITCNT(s.bits, count);
  } else if (expr.empty()) {
    // No expression stands for all features when adding, and empties the set when keeping or
    // removing.
    if (mode == 1) {
      select_all(s.bits, count);
      s.selected = count;
    } else if (mode == 2 || mode == 4) {
      BITCLR(s.bits);
      s.selected = 0;
    }
  } else if (mode == 1 || mode == 2 || mode == 4) {
    // TAVRES has its own code for adding, 3 instead of 1; codes 2 and 4 are the same on both
    // sides. It changes the set in place and returns the new count.
    const int tavmode = mode == 1 ? 3 : mode;
    int sel = 0;
    TAVRES(table, expr.data(), static_cast<int>(expr.size()), tavmode, count, s.bits, sel, st);
    if (st != 0) {
      close();
      // The expression evaluator's -2 is passed on as -3; all its other failures become -2.
      status = st == -2 ? -3 : -2;
      return;
    }
    s.selected = sel;
  }
  close();
  SELWRT();
  selected = s.selected;
  total = s.total;
  status = 0;
  SELOPR(mode);
}

// Collects the feature numbers found in the selected key records into a set, then combines that
// set with bits. On success bits is closed and replaced by a new handle, so the caller must pass
// the variable that owns the set and keep no copy of the old handle. With status -1 or -2 it is
// untouched.
void SELIID(const int& keytable, const int& keycount, const tavitm& keydef, const int& total, const int& opcode,
            int& bits, const int& keybits, int& status) {
  if (keydef.type != TAV_BIN && keydef.type != TAV_INT) {
    message("Internal ID format must be B or I");
    status = -1;
    return;
  }
  SELOPR(opcode);
  std::vector<char> row(TAV_MAXREC, ' ');
  int ids = 0, st = 0;
  BITCRE(ids, st);
  // Only records up to keycount are read, even if keybits has bits beyond it. A number occurring
  // in several records just sets the same bit again.
  for (int k = BITNXT(keybits, 1); k >= 1 && k <= keycount; k = BITNXT(keybits, k + 1)) {
    TAVGET(keytable, k, row.data(), st);
    if (st != 0) {
      BITCLS(ids);
      fatal_seliid("Error reading TAVO file");
    }
    double value = 0;
    char text[64];
    TAVDEC(row.data(), static_cast<int>(row.size()), keydef, value, text, 64, st);
    const double id = std::trunc(value);
    // The range is checked while the value is still a double, before it is used as a bit number.
    // One bad number ends the whole operation, so no partial selection results.
    if (st != 0 || id < 1 || id > total) {
      // Clamped because converting a double outside the range of int is undefined.
      MESINT(static_cast<int>(std::clamp(id, -2147483648.0, 2147483647.0)));
      message("Invalid internal ID (%1%) in key file");
      BITCLS(ids);
      status = -2;
      return;
    }
    BITSET(ids, static_cast<int>(id), 1);
  }
  int result = 0;
  // With bits {1,2,3} and ids {2,5}: 1 gives {1,2,3,5}, 2 gives {2}, and 4 inverts ids and gives
  // {1,3}. Opcode 5 is not handled here; SELKEY turns it into 4 beforehand.
  switch (opcode) {
    case 1:
      result = BITOR(bits, ids);
      break;
    case 2:
      result = BITAND(bits, ids);
      break;
    case 4:
      BITNOT(ids);
      result = BITAND(bits, ids);
      break;
    default:
      BITCLS(ids);
      fatal_seliid("Invalid KSEL value");
  }
  BITCLS(ids);
  BITCLS(bits);
  bits = result;
  status = 0;
}

// Status: -1 class table not opened, -2 named table not opened, -3 item missing from the class
// table, -4 item missing from a named table or the key table, -5 set not read, -6 selection
// failed. The key table and keybits belong to the caller and are neither closed nor changed.
void SELKEY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item,
            int ilen, const int& opcode, const int& keytable, const char* keyitem, int klen, const int& keybits,
            int& selected, int& total, int& status) {
  // Item names are cut to SEL_NAMELEN and put in upper case, so the later comparison with the
  // upper-case prefix does not depend on how they were typed.
  const std::string it = upper(trimmed(f772c(item, ilen).substr(0, SEL_NAMELEN)));
  const std::string kit = upper(trimmed(f772c(keyitem, klen).substr(0, SEL_NAMELEN)));
  SELOPR(opcode);
  const std::string sub = sel_subclass(subclass, slen);
  int table = 0, count = 0;
  std::string cover, prefix;
  if (cls != 0) {
    cover = full_path(name, nlen);
    if (!open_class_table(cover, cls, sub, table, count)) {
      const std::string suffix = table_suffix(cls);
      MESCHR(suffix.data(), 3, 0);
      MESCHR(cover.data(), static_cast<int>(cover.size()), 0);
      message("Cannot open %1% file for cover %2%");
      status = -1;
      return;
    }
    char dir[128], owner[8], pre[32];
    TAVARC(cover.data(), static_cast<int>(cover.size()), dir, 128, owner, 8, pre, 32);
    prefix = upper(f772c(pre, 32));
  } else {
    cover = sel_set_name(name, nlen, cls);
    if (!open_named_table(cover, table, count)) {
      const std::string shown = trimmed(f772c(name, nlen));
      MESCHR(shown.data(), static_cast<int>(shown.size()), 0);
      message("Cannot open TAVO file %1%");
      status = -2;
      return;
    }
  }
  // Every failure after the table is opened has to leave through here, or the table would stay
  // open.
  auto fail = [&](int code) {
    TAVCLS(table);
    status = code;
  };
  tavitm def, keydef;
  int found = 0;
  TAVEXI(table, it.data(), static_cast<int>(it.size()), def, found);
  if (!found) {
    MESCHR(it.data(), static_cast<int>(it.size()), 0);
    if (cls != 0) {
      const std::string suffix = table_suffix(cls);
      const std::string shown = trimmed(cover);
      MESCHR(suffix.data(), 3, 0);
      MESCHR(shown.data(), static_cast<int>(shown.size()), 0);
      message("Item %1% does not exist in %2% file for coverage %3%");
      return fail(-3);
    }
    message("Item %1% does not exist in TAVO file");
    return fail(-4);
  }
  TAVEXI(keytable, kit.data(), static_cast<int>(kit.size()), keydef, found);
  if (!found) {
    MESCHR(kit.data(), static_cast<int>(kit.size()), 0);
    message("Item %1% does not exist in TAVO file");
    return fail(-4);
  }
  int st = 0;
  SELRD2(name, nlen, cls, sub.data(), SEL_NAMELEN, count, st);
  if (st != 0) {
    message("Error reading bitmap");
    return fail(-5);
  }
  selcmn_t& s = selcmn();
  int now = BITCNT(s.bits, count);
  // Adding to a full set, or keeping or removing from an empty one, cannot change anything, so the
  // key records are not read.
  const bool nothing = (now == count && opcode == 1) || (now == 0 && (opcode == 2 || opcode == 4));
  if (!nothing) {
    int keys = keybits, op = opcode;
    // Opcode 5 removes the features matched by the key records that are not selected. With 5 key
    // records and {1,4} selected, the inverted copy stands for {2,3,5}, and the work goes on as
    // opcode 4.
    if (opcode == 5) {
      keys = BITCPY(keybits);
      BITNOT(keys);
      op = 4;
    }
    // Here the key values are feature numbers themselves, so SELIID can set bits directly. In
    // other cases TAVKEY has to match the values of the two items.
    const bool internal = it == prefix + "#" || (cls == 8 && kit == "ROUTELINK#");
    const int keycount = TAVINF(keytable, 6);
    if (internal)
      SELIID(keytable, keycount, keydef, count, op, s.bits, keys, st);
    else
      TAVKEY(table, count, def, keytable, keycount, keydef, op, s.bits, keys, st);
    // Only the copy made for opcode 5 is closed; otherwise keys is the caller's own set.
    if (keys != keybits) BITCLS(keys);
    if (st != 0) {
      message("Error performing selection");
      return fail(-6);
    }
    now = BITCNT(s.bits, count);
  }
  s.selected = now;
  TAVCLS(table);
  selected = now;
  total = count;
  SELWRT();
  status = 0;
}
