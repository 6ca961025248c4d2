// libscript's layer key table, key-file selection and group-by commands,
// and the fixed-text entry points called by name ("-" stands for a blank
// subclass):
//   lslkey NAME CLASS SUB ITEM UNSELECTED      key table (status, table)
//   selkyl NAME CLASS SUB OPCODE KEYFILE KEYCLASS KEYSUB ITEM KEYITEM
//                                  (status, selected, total)
//   gbyadd NAME CLASS SUB ITEM [SELECT]  |  gbydel NAME CLASS SUB  (status)
//   gbylkp NUMBER [NAME CLASS SUB] (status, and the rule)
//   gbylst NAME CLASS SUB ITEM     the three listing lines
//   gbysel NAME CLASS SUB MODE SELECTED   (status, selected, total)
//   LSLSTA NAME CLASS SUB | LSLEND | LSLNXT WIDTH | LSLCNT NAME CLASS SUB
//   LSLLOCKMODE NAME MODE | LSLGETTILES OP NAME CLASS SUB STATE
//   LSLFIDSTA NAME CLASS SUB STATE OPTION | LSLFIDNXT CH WIDTH | LSLFIDEND CH
//                                  text fields are shown in brackets
#include <string>
#include <vector>

#include "maplib/scans/group_by.h"
#include "maplib/scans/layer_scan_entries.h"
#include "maplib/scans/layer_keys.h"
#include "args.h"
#include "support/script.h"
#include "vkbase/text.h"

namespace {

using libscript::Bad;
using libscript::need;
using libscript::number;
using libscript::word;

int len(const std::string& s) { return static_cast<int>(s.size()); }
std::string st(int s) { return "status " + std::to_string(s); }
std::string bracket(const std::vector<char>& f) { return "[" + std::string(f.begin(), f.end()) + "]"; }
std::vector<char> field(int width) {
  if (width < 0 || width > 1024) throw Bad{"a field width from 0 to 1024 expected"};
  return std::vector<char>(static_cast<size_t>(width), '#');
}

std::string run(const script::Call& c) {
  const std::string& op = c.name;
  if (op == "lslkey") {
    need(c, 5);
    std::string n = word(c, 0), s = word(c, 2), item = word(c, 3);
    char out[256];
    int status = 0;
    LSLKEY(n.c_str(), len(n), number(c, 1), s.c_str(), len(s), item.c_str(), len(item), number(c, 4), out, 256,
           status);
    return st(status) + (status == 0 ? " table " + f772c(out, 256) : "");
  }
  if (op == "selkyl") {
    need(c, 9);
    std::string n = word(c, 0), s = word(c, 2), kf = word(c, 4), ks = word(c, 6), it = word(c, 7), ki = word(c, 8);
    int sel = 0, tot = 0, status = 0;
    SELKYL(n.c_str(), len(n), number(c, 1), s.c_str(), len(s), number(c, 3), kf.c_str(), len(kf), number(c, 5),
           ks.c_str(), len(ks), it.c_str(), len(it), ki.c_str(), len(ki), sel, tot, status);
    return st(status) + " selected " + std::to_string(sel) + " total " + std::to_string(tot);
  }
  if (op == "gbyadd") {
    if (c.args.size() != 4 && c.args.size() != 5) throw Bad{"gbyadd takes a name, a class, a subclass and an item"};
    return st(gbyrulC(word(c, 0).c_str(), number(c, 1), word(c, 2).c_str(), word(c, 3).c_str(),
                      c.args.size() == 5 ? number(c, 4) : 0));
  }
  if (op == "gbydel") {
    need(c, 3);
    return st(gbydelC(word(c, 0).c_str(), number(c, 1), word(c, 2).c_str()));
  }
  if (op == "gbylkp") {
    if (c.args.size() != 1 && c.args.size() != 4) throw Bad{"gbylkp takes a number, or 0 and a name, class, subclass"};
    int num = number(c, 0), cls = c.args.size() == 4 ? number(c, 2) : 0;
    char name[129] = "", sub[129] = "", item[129] = "";
    if (c.args.size() == 4) {
      c2f77(word(c, 1), name, 128), name[f772c(name, 128).size()] = '\0';
      c2f77(word(c, 3), sub, 128), sub[f772c(sub, 128).size()] = '\0';
    }
    int status = gbyinfC(&num, name, &cls, sub, item);
    if (status != 0) return st(status);
    return st(status) + " rule " + std::to_string(num) + " " + name + " " + std::to_string(cls) + " [" + sub +
           "] item " + item;
  }
  if (op == "gbylst") {
    need(c, 4);
    std::string n = word(c, 0), s = word(c, 2), it = word(c, 3);
    std::vector<char> l1 = field(60), l2 = field(60), l3 = field(60);
    GBYLST(n.c_str(), len(n), number(c, 1), s.c_str(), len(s), it.c_str(), len(it), l1.data(), 60, l2.data(), 60,
           l3.data(), 60);
    return f772c(l1.data(), 60) + "\n  " + f772c(l2.data(), 60) + "\n  " + f772c(l3.data(), 60);
  }
  if (op == "gbysel") {
    need(c, 5);
    int sel = number(c, 4), tot = 0;
    int status = gbyselC(word(c, 0).c_str(), number(c, 1), word(c, 2).c_str(), number(c, 3), &sel, &tot);
    return st(status) + " selected " + std::to_string(sel) + " total " + std::to_string(tot);
  }

  // Entry points by name.
  if (op == "LSLSTA" || op == "LSLCNT") {
    need(c, 3);
    std::string n = word(c, 0), s = word(c, 2);
    int status = 0;
    if (op == "LSLSTA") {
      LSLSTA(n.c_str(), len(n), number(c, 1), s.c_str(), len(s), status);
      return st(status);
    }
    int count = 0, total = 0;
    LSLCNT(n.c_str(), len(n), number(c, 1), s.c_str(), len(s), count, total, status);
    return st(status) + " count " + std::to_string(count) + " total " + std::to_string(total);
  }
  if (op == "LSLEND") {
    need(c, 0);
    LSLEND();
    return "done";
  }
  if (op == "LSLNXT") {
    need(c, 1);
    std::vector<char> f = field(number(c, 0));
    int status = 0;
    LSLNXT(f.data(), static_cast<int>(f.size()), status);
    return st(status) + " " + bracket(f);
  }
  if (op == "LSLLOCKMODE") {
    need(c, 2);
    std::string n = word(c, 0);
    int status = -9;
    LSLLOCKMODE(n.c_str(), len(n), number(c, 1), status);
    return st(status);
  }
  if (op == "LSLGETTILES") {
    need(c, 5);
    std::string n = word(c, 1), s = word(c, 3);
    int bitmap = -9, status = -9;
    LSLGETTILES(number(c, 0), n.c_str(), len(n), number(c, 2), s.c_str(), len(s), number(c, 4), bitmap, status);
    return "bitmap " + std::to_string(bitmap) + " " + st(status);
  }
  if (op == "LSLFIDSTA") {
    need(c, 5);
    std::string n = word(c, 0), s = word(c, 2);
    int channel = -9, status = -9;
    LSLFIDSTA(n.c_str(), len(n), number(c, 1), s.c_str(), len(s), number(c, 3), number(c, 4), channel, status);
    return "channel " + std::to_string(channel) + " " + st(status);
  }
  if (op == "LSLFIDNXT") {
    need(c, 2);
    std::vector<char> f = field(number(c, 1));
    int fid = 0, key = 0, newtile = 0, status = 0;
    LSLFIDNXT(number(c, 0), fid, key, newtile, f.data(), static_cast<int>(f.size()), status);
    return st(status) + " fid " + std::to_string(fid) + " key " + std::to_string(key) + " new " +
           std::to_string(newtile) + " " + bracket(f);
  }
  if (op == "LSLFIDEND") {
    need(c, 1);
    LSLFIDEND(number(c, 0));
    return "done";
  }
  return "";
}

}  // namespace

bool is_group_command(const std::string& op) {
  return op == "lslkey" || op == "selkyl" || op.rfind("gby", 0) == 0 || op.rfind("LSL", 0) == 0;
}

std::string group_command(const script::Call& c, std::string& error) { return libscript::run_command(run, c, error); }
