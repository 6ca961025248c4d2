// libscript's layer-scan commands ("-" stands for a blank subclass):
//   lslsta NAME CLASS SUB [MODE]   start a layer scan (status)
//   lsladd NAME CLASS SUB          add a layer to the open scan (status)
//   lslnxt [all] [select MODE "EXPR"]
//                        the next tile (or, with all, every tile to the
//                        end, one a line), or "end"; with select, each tile
//                        handed out is selected by the expression first
//                        (SELSEL in the scan layer's class and subclass)
//   lslend                         end the scan
//   (lslkys, the selection by a key table, is in main.cpp)
//   lsleqs "EXPR" CLASS SUB MODE   the scan's selection by expression
//   lslbxs XMIN YMIN XMAX YMAX MODE   the box of the next scan
//   lslmode VALUE                  set the scan's selection mode
//   lslcnt NAME CLASS SUB          counted (count, total, result) and the
//                                  count pair (count, total, result)
//   lslshow NAME CLASS SUB [STATE] the channel's count code and keys
//   lslcpy NAME CLASS SUB STATE
//   lsljoin or|and|diff|xor NAME CLASS SUB B C
//   lslclr OP NAME CLASS SUB STATE
//   lslref set|drop|count NAME CLASS SUB
//   lslctl OPCODE VALUE
#include <string>

#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "support/script.h"
#include "vkbase/bitsets.h"

namespace {

using script::Value;

struct Bad {
  std::string what;
};

std::string word(const script::Call& c, size_t i) {
  if (i >= c.args.size()) throw Bad{c.name + " takes more arguments"};
  const Value& v = c.args[i];
  if (v.kind != Value::Word && v.kind != Value::Text) throw Bad{"a name expected"};
  return v.text;
}

int number(const script::Call& c, size_t i) {
  if (i >= c.args.size()) throw Bad{c.name + " takes more arguments"};
  const Value& v = c.args[i];
  if (v.kind != Value::Number || !v.integral || v.number < -2147483648.0 || v.number > 2147483647.0)
    throw Bad{"an integer expected"};
  return static_cast<int>(v.number);
}

double real(const script::Call& c, size_t i) {
  if (i >= c.args.size() || c.args[i].kind != Value::Number) throw Bad{"a number expected"};
  return c.args[i].number;
}

void count(const script::Call& c, size_t n) {
  if (c.args.size() != n) throw Bad{c.name + " takes " + std::to_string(n) + " arguments"};
}

std::string sub(const script::Call& c, size_t i) {
  std::string s = word(c, i);
  return s == "-" ? std::string() : s;
}

std::string status(int r) { return "status " + std::to_string(r); }

// Class and subclass of the scan's first layer.
void scan_class(int& cls, std::string& subclass) {
  const lsl_scan_t& s = lsl_scan();
  if (s.entries.empty()) throw Bad{"no layer scan open"};
  const lsl_entry& e = s.entries[0];
  const lsl_channel* ch = lsl_record(e.channel);
  cls = ch ? ch->cls : e.cls;
  subclass = ch ? ch->subclass : e.subclass;
}

std::string next(const script::Call& c) {
  size_t i = 0;
  bool all = c.args.size() > i && c.args[i].kind == Value::Word && c.args[i].text == "all";
  if (all) ++i;
  bool select = false;
  int mode = 0;
  std::string expr;
  if (c.args.size() > i) {
    if (word(c, i) != "select") throw Bad{"lslnxt takes all and select MODE EXPR"};
    count(c, i + 3);
    select = true, mode = number(c, i + 1), expr = word(c, i + 2);
  }
  std::string out;
  char tile[257];
  do {
    int r = lslnextC(tile);
    if (!out.empty()) out += "\n  ";
    if (r != 0) return out + "end";
    out += tile;
    if (select) {
      int cls = 0, selected = 0, total = 0, st = 0;
      std::string s;
      scan_class(cls, s);
      if (s.empty()) s = " ";
      SELSEL(tile, static_cast<int>(std::string(tile).size()), cls, s.data(), static_cast<int>(s.size()), mode,
             expr.data(), static_cast<int>(expr.size()), selected, total, st);
      out += " selected " + std::to_string(selected) + " of " + std::to_string(total);
    }
  } while (all);
  return out;
}

std::string show(const script::Call& c) {
  if (c.args.size() != 3 && c.args.size() != 4) throw Bad{"lslshow takes a name, a class, a subclass and a state"};
  std::string name = word(c, 0), s = sub(c, 2);
  int cls = number(c, 1), state = c.args.size() == 4 ? number(c, 3) : valselC(4);
  int ch = S_LSL_Find(lsl_lower(name).c_str(), cls, s.c_str(), state);
  if (ch < 0) return "none";
  const lsl_channel& r = *lsl_record(ch);
  std::string out = "count " + std::to_string(r.count) + " keys";
  if (r.count == -1 || r.count == 0) return out;
  if (KEYLIST_Open(r.keylist) != 0) throw Bad{"the key list could not be opened"};
  int32_t k = 0;
  while (KEYLIST_Next(r.keylist, k) == 0) out += " " + std::to_string(k < 0 ? -static_cast<long long>(k) : k);
  KEYLIST_Close(r.keylist);
  return out;
}

std::string run(const script::Call& c) {
  const std::string& op = c.name;
  if (op == "lslsta") {
    if (c.args.size() != 3 && c.args.size() != 4) throw Bad{"lslsta takes a name, a class, a subclass and a mode"};
    int mode = c.args.size() == 4 ? number(c, 3) : 1;
    return status(lslstaC(word(c, 0).c_str(), number(c, 1), sub(c, 2).c_str(), mode));
  }
  if (op == "lsladd") {
    count(c, 3);
    return status(lslsta_addC(word(c, 0).c_str(), number(c, 1), sub(c, 2).c_str()));
  }
  if (op == "lslnxt") return next(c);
  if (op == "lslend") {
    lslendC();
    return "done";
  }
  if (op == "lsleqs") {
    count(c, 4);
    return status(lsleqsC(word(c, 0).c_str(), number(c, 1), sub(c, 2).c_str(), number(c, 3)));
  }
  if (op == "lslbxs") {
    count(c, 5);
    double box[4] = {real(c, 0), real(c, 1), real(c, 2), real(c, 3)};
    lslbxsC(box, number(c, 4));
    return "done";
  }
  if (op == "lslmode") {
    count(c, 1);
    lslmodeC(number(c, 0));
    return "mode " + std::to_string(lsl_scan().mode);
  }
  if (op == "lslshow") return show(c);
  if (op == "lslctl") {
    count(c, 2);
    lslctlC(number(c, 0), number(c, 1), "");
    return "done";
  }
  if (op == "lslcnt") {
    count(c, 3);
    std::string name = word(c, 0), s = sub(c, 2);
    int cls = number(c, 1), n = 0, t = 0, m = 0, u = 0;
    int r = lslcnttotC(name.c_str(), cls, s.c_str(), &n, &t);
    int q = lslcntselC(name.c_str(), cls, s.c_str(), &m, &u);
    return "count " + std::to_string(n) + " total " + std::to_string(t) + " result " + std::to_string(r) +
           " pair " + std::to_string(m) + " " + std::to_string(u) + " result " + std::to_string(q);
  }
  if (op == "lslcpy") {
    count(c, 4);
    return status(lslcpyC(word(c, 0).c_str(), number(c, 1), sub(c, 2).c_str(), number(c, 3)));
  }
  if (op == "lsljoin") {
    count(c, 6);
    std::string how = word(c, 0), name = word(c, 1), s = sub(c, 3);
    int cls = number(c, 2), b = number(c, 4), cc = number(c, 5);
    if (how == "or") return status(lsljoin_orC(name.c_str(), cls, s.c_str(), b, cc));
    if (how == "and") return status(lsljoin_andC(name.c_str(), cls, s.c_str(), b, cc));
    if (how == "diff") return status(lsljoin_diffC(name.c_str(), cls, s.c_str(), b, cc));
    if (how == "xor") return status(lsljoin_xorC(name.c_str(), cls, s.c_str(), b, cc));
    throw Bad{"lsljoin takes or, and, diff or xor"};
  }
  if (op == "lslclr") {
    count(c, 5);
    return status(lslclrC(number(c, 0), word(c, 1).c_str(), number(c, 2), sub(c, 3).c_str(), number(c, 4)));
  }
  if (op == "lslref") {
    count(c, 4);
    std::string how = word(c, 0), name = word(c, 1), s = sub(c, 3);
    int cls = number(c, 2);
    if (how == "set") return status(lslrefsetC(name.c_str(), cls, s.c_str()));
    if (how == "drop") return status(lslrefdropC(name.c_str(), cls, s.c_str()));
    if (how == "count") {
      int n = 0, t = 0;
      int r = lslrefcntC(name.c_str(), cls, s.c_str(), &n, &t);
      return status(r) + " count " + std::to_string(n) + " total " + std::to_string(t);
    }
    throw Bad{"lslref takes set, drop or count"};
  }
  throw Bad{"no such operation " + op};
}

}  // namespace

std::string layer_scan_command(const script::Call& c, std::string& error) {
  try {
    return run(c);
  } catch (const Bad& b) {
    error = b.what;
    return "";
  }
}
