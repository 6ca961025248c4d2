// Group-by rules: definition, deletion, lookup and listing over the rule
// store, and the widening of a selection to whole groups.
#include "maplib/scans/group_by.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "maplib/library/session_selection.h"
#include "maplib/library/group_rules.h"
#include "maplib/scans/layer_keys.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/sorted_lists.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/scratch.h"
#include "vkbase/stores.h"
#include "vkbase/text.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {

// A text of 128 characters fills 32 four-byte words. A stored rule therefore holds the name in
// words 0-31, the class in 32, the subclass in 33-64, the item in 65-96 and the option-4 state in
// 97.
constexpr int TEXT = 128;  // characters of a rule's texts
constexpr const char* OBJECT_ID = "OBJECT__ID";

int len(const std::string& s) { return static_cast<int>(s.size()); }

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which accented letters can give.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void say_with(void (*kind)(const char*, int, int), const char* text, const std::string& a = {}) {
  // The argument has to be queued before the message that shows it as %1%; an empty one is not
  // queued at all.
  if (!a.empty()) MESCHR(a.c_str(), len(a), 0);
  kind(text, static_cast<int>(std::strlen(text)), 0);
}

struct Rule {
  std::string name, subclass, item;
  int cls = 0, state = 0;
};

// Texts are stored in upper case, so whatever is compared with an unpacked text must be upper case
// too.
void pack(const std::string& text, int32_t* words) {
  char field[TEXT];
  c2f77(upper(text), field, TEXT);
  std::memcpy(words, field, TEXT);
}

std::string unpack(const int32_t* words) {
  char field[TEXT];
  std::memcpy(field, words, TEXT);
  return f772c(field, TEXT);
}

// Rule numbers start at 1. On a failed read the rule passed in keeps its former contents.
bool get_rule(int n, Rule& r) {
  int32_t w[GBY_RULE_WORDS];
  int st = 0;
  MEMGET(gbyenv().store, n, w, st);
  if (st != 0) return false;
  r.name = unpack(&w[0]);
  r.cls = w[32];
  r.subclass = unpack(&w[33]);
  r.item = unpack(&w[65]);
  r.state = w[97];
  return true;
}

bool put_rule(int n, const Rule& r) {
  int32_t w[GBY_RULE_WORDS] = {};
  pack(r.name, &w[0]);
  w[32] = r.cls;
  pack(r.subclass, &w[33]);
  pack(r.item, &w[65]);
  w[97] = r.state;
  int st = 0;
  MEMPUT(gbyenv().store, n, w, st);
  return st == 0;
}

}  // namespace

// Brings a name to the one form under which rules are stored and compared. A plain coverage
// (LIBFUL status 1) becomes its absolute, normalized path, so that different relative spellings
// meet in one rule. Negative codes go back to the caller with both outputs untouched; every other
// outcome returns 0.
int gby_rule_name(const std::string& name, std::string& out, bool* plain) {
  char full[256];
  int st = 0;
  LIBFUL(name.c_str(), len(name), full, 256, st);
  if (st < 0) return st;
  if (plain) *plain = st == 1;
  if (st == 1) {
    std::error_code ec;
    out = upper(std::filesystem::absolute(name, ec).lexically_normal().string());
  } else {
    out = upper(st == 0 ? f772c(full, 256) : name);
  }
  return 0;
}

namespace {

// The number of the rule for a name under the current option-4 value, 0
// when none.
int find_rule(const std::string& full, int cls, const std::string& subclass) {
  // The option-4 value is part of a rule's identity: a rule added under one value is not found
  // while another is current.
  int state = VALSEL(4);
  Rule r;
  for (int i = 1; i <= gbyenv().count; ++i)
    if (get_rule(i, r) && r.name == full && r.cls == cls && r.subclass == upper(subclass) && r.state == state)
      return i;
  return 0;
}

// Only this kind of layer falls back to OBJECT__ID when it has no rule, and gets the second pass
// in gby_select_groups.
bool database_layer(const std::string& name) {
  int kind = 0;
  LIBKIND(name.c_str(), len(name), kind);
  return kind == 3;
}

}  // namespace

void gby_select_groups(const std::string& name, int cls, const std::string& sub, const std::string& cover, int op,
                       const std::string& item, int& selected, int& total, int& status) {
  SELKYL(name.c_str(), len(name), cls, sub.c_str(), len(sub), op, cover.c_str(), len(cover), cls, sub.c_str(),
         len(sub), item.c_str(), len(item), item.c_str(), len(item), selected, total, status);
  // The second pass widens the result again by OBJECT__ID, so that a feature picked by its group
  // comes with all records sharing its id. It is skipped when the item is already OBJECT__ID or
  // the first pass failed.
  if (status == 0 && database_layer(name) && upper(item) != OBJECT_ID)
    SELKYL(name.c_str(), len(name), cls, sub.c_str(), len(sub), op, cover.c_str(), len(cover), cls, sub.c_str(),
           len(sub), OBJECT_ID, 10, OBJECT_ID, 10, selected, total, status);
}

// Checks that the item exists in the layer's feature table before storing the rule. Status is -4
// when that table cannot be opened, -5 for an unknown item, -6 for a related item, -1 when the
// rule cannot be stored, or the negative code of the name lookup.
void GBYADD(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            const int& select_now, int& status) {
  std::string n = f772c(name, nlen), sub = f772c(subclass, slen), it = f772c(item, ilen), full;
  bool plain = false;
  status = gby_rule_name(n, full, &plain);
  if (status < 0) return;
  int table = 0, st = 0;
  if (plain) {
    TAVOAT(table, n.c_str(), len(n), cls, sub.c_str(), len(sub), 1, st);
    if (st != 0) {
      say_with(NONFTL, "Unable to open FAT for %1%", n);
      status = -4;
      return;
    }
  } else {
    char tmpl[256];
    LIBNAM(n.c_str(), len(n), tmpl, 256, st);
    std::string path = f772c(tmpl, 256);
    if (st == 0) TAVOAT(table, path.c_str(), len(path), cls, sub.c_str(), len(sub), 1, st);
    if (st != 0) {
      say_with(NONFTL, "Unable to open format coverage FAT.");
      status = -4;
      return;
    }
  }
  // The table store knows no related items: a relate-qualified name
  // (relate//item) is one.
  if (it.find("//") != std::string::npos) {
    TAVCLS(table);
    say_with(NONFTL, "Group_Item %1% may not be a related item.", it);
    status = -6;
    return;
  }
  tavitm def;
  int found = 0;
  TAVEXI(table, it.c_str(), len(it), def, found);
  // Closing before the result is looked at covers both the failing and the normal path.
  TAVCLS(table);
  if (!found) {
    say_with(NONFTL, "Item %1% not found.", it);
    status = -5;
    return;
  }
  Rule r{full, sub, it, cls, VALSEL(4)};
  gbyenv_t& env = gbyenv();
  // A rule with the same name, class, subclass and state is overwritten in place. With 3 rules, a
  // match at 2 leaves the count at 3, while no match writes rule 4 and raises the count to 4.
  int at = find_rule(full, cls, sub);
  if (at == 0) at = env.count + 1;
  if (!put_rule(at, r)) {
    status = -1;
    return;
  }
  env.count = std::max(env.count, at);
  status = 0;
  // The rule is already stored here, so a failing selection stays in st and does not change the
  // status returned.
  if (select_now) {
    int selected = 0, total = 0;
    lslcntC(n.c_str(), cls, sub.c_str(), &selected, &total);
    GBYSEL(n.c_str(), len(n), cls, sub.c_str(), len(sub), 1, selected, total, st);
    if (st == 0) SELMSG(n.c_str(), len(n), cls, sub.c_str(), len(sub), selected, total);
  }
}

void GBYDEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  std::string n = f772c(name, nlen), sub = f772c(subclass, slen), full;
  status = gby_rule_name(n, full);
  if (status < 0) return;
  int at = find_rule(full, cls, sub);
  if (at == 0) {
    say_with(NONFTL, "No such grouping rule for %1%.", n);
    status = -4;
    return;
  }
  gbyenv_t& env = gbyenv();
  Rule r;
  // Later rules move down one place to keep the numbers gapless. Deleting 2 of 4 copies 3 to 2 and
  // 4 to 3, then the count drops to 3, so rule numbers obtained earlier may no longer fit.
  for (int i = at; i < env.count; ++i)
    if (get_rule(i + 1, r)) put_rule(i, r);
  --env.count;
  status = 0;
}

void GBYLKP(int& number, char* name, int nlen, int& cls, char* subclass, int slen, char* item, int ilen,
            int& status) {
  // A number below 1 asks for a lookup by name, class and subclass, which fills in only the item.
  // A number from 1 up reads that rule and fills in all the texts and the class, which lets a
  // caller list the rules until status -5.
  if (number < 1) {
    std::string n = f772c(name, nlen), sub = f772c(subclass, slen), full;
    status = gby_rule_name(n, full);
    if (status < 0) return;
    Rule r;
    int at = find_rule(full, cls, sub);
    if (at > 0 && get_rule(at, r)) {
      c2f77(r.item, item, ilen);
    } else if (database_layer(n)) {
      c2f77(OBJECT_ID, item, ilen);
    } else {
      status = -4;
    }
    return;
  }
  Rule r;
  if (number > gbyenv().count || !get_rule(number, r)) {
    status = -5;
    return;
  }
  c2f77(r.name, name, nlen);
  cls = r.cls;
  c2f77(r.subclass, subclass, slen);
  c2f77(r.item, item, ilen);
  status = 0;
}

void GBYLST(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            char* line1, int l1len, char* line2, int l2len, char* line3, int l3len) {
  static const char* const words[] = {"POINTS", "ARCS",     "POLYGONS", "NODES", "????",  "ANNOTATION",
                                      "SECTIONS", "ROUTES", "????",     "????",  "REGION"};
  // Classes count from 1, so class 6 takes words[5], ANNOTATION. Classes above 5 also show their
  // subclass, as in ROUTES.name.
  std::string word = cls >= 1 && cls <= 11 ? words[cls - 1] : "????";
  if (cls > 5) word += "." + f772c(subclass, slen);
  c2f77("Coverage/Layer: " + f772c(name, nlen), line1, l1len);
  c2f77("Feature Class:  " + word, line2, l2len);
  c2f77("Group-by Item:  " + f772c(item, ilen), line3, l3len);
}

void GBYSEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            int& selected, int& total, int& status) {
  status = 0;
  // These cases leave the counts as they are and report success; with nothing selected there is no
  // group to widen.
  if (mode == 3 || cls == 0 || selected == 0) return;
  std::string n = f772c(name, nlen), sub = f772c(subclass, slen);
  int number = 0, c = cls, st = 0;
  char nf[256], sf[TEXT], it[TEXT];
  // The lookup takes writable arguments, so it works on copies of the name, class and subclass.
  c2f77(n, nf, 256);
  c2f77(sub, sf, TEXT);
  GBYLKP(number, nf, 256, c, sf, TEXT, it, TEXT, st);
  // Having no rule is the normal case for a layer and leaves the selection unwidened; other codes
  // are passed on as errors.
  if (st == -4) return;
  if (st != 0) {
    status = st;
    return;
  }
  // Mode 4 widens with operation 5, the remaining modes with operation 1. The layer serves as its
  // own cover, so its selected records supply the item values to match.
  gby_select_groups(n, cls, sub, n, mode == 4 ? 5 : 1, f772c(it, TEXT), selected, total, status);
}
