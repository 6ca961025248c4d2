// libscript's key-scan, feature-id-scan and library-layer selection file
// commands ("-" stands for a blank subclass or an empty file name):
//   keyopen NAME CLASS SUB STATE   open a key scan (channel, or a negative
//                                  result)
//   keynext CH                     every key to the end, one call each
//   keyadd CH K | keydel CH K      (status)
//   keyexi CH K                    membership of a key
//   keycls CH                      (status)
//   fidsta NAME CLASS SUB STATE OPTION
//                                  start a feature-id scan (channel, or a
//                                  negative result)
//   fidnxt CH                      fid, key, new-tile and tile of every
//                                  result until status 100 or an error
//   fidend CH
//   lslwtl FILE OPTION NAME CLASS SUB STATE   write a selection file
//   lslrdf FILE OPTION | lslrdfmrg FILE OPTION FROM TO
//                                  read one (status)
//   lsllst FILE                    list one, or the current sets (status)
#include <string>

#include "maplib/scans/key_scans.h"
#include "maplib/scans/layer_selection_files.h"
#include "args.h"
#include "support/script.h"

namespace {


constexpr int kMostResults = 1000;

using libscript::Bad;
using libscript::need;
using libscript::number;
using libscript::word;

std::string status(int r) { return "status " + std::to_string(r); }

std::string keys(int ch) {
  std::string out = "keys";
  int key = 0;
  for (int n = 0; n < kMostResults; ++n) {
    if (lslkeynxtC(ch, &key) != 0) return out + " end";
    out += " " + std::to_string(key);
  }
  return out + " ...";
}

std::string features(int ch) {
  std::string out;
  for (int n = 0; n < kMostResults; ++n) {
    int fid = 0, key = 0, newtile = 0;
    char tile[257];
    int r = lslfidnxtC(ch, &fid, &key, &newtile, tile);
    if (!out.empty()) out += "\n  ";
    if (r != 0 && r != 1) return out + status(r);
    out += "status " + std::to_string(r) + " fid " + std::to_string(fid) + " key " + std::to_string(key) +
           " new " + std::to_string(newtile) + " tile " + tile;
  }
  return out + "\n  ...";
}

std::string run(const script::Call& c) {
  const std::string& op = c.name;
  if (op == "keyopen") {
    need(c, 4);
    return "channel " + std::to_string(lslkeyopenC(word(c, 0).c_str(), number(c, 1), word(c, 2).c_str(), number(c, 3)));
  }
  if (op == "keynext") {
    need(c, 1);
    return keys(number(c, 0));
  }
  if (op == "keyadd" || op == "keydel") {
    need(c, 2);
    return status((op == "keyadd" ? lslkeyaddC : lslkeydelC)(number(c, 0), number(c, 1)));
  }
  if (op == "keyexi") {
    need(c, 2);
    return "member " + std::to_string(lslkeyexiC(number(c, 0), number(c, 1)));
  }
  if (op == "keycls") {
    need(c, 1);
    return status(lslkeyclsC(number(c, 0)));
  }
  if (op == "fidsta") {
    need(c, 5);
    return "channel " + std::to_string(lslfidstaC(word(c, 0).c_str(), number(c, 1), word(c, 2).c_str(),
                                                   number(c, 3), number(c, 4)));
  }
  if (op == "fidnxt") {
    need(c, 1);
    return features(number(c, 0));
  }
  if (op == "fidend") {
    need(c, 1);
    lslfidendC(number(c, 0));
    return "done";
  }
  if (op == "lslwtl") {
    need(c, 6);
    return status(lslwtlC(word(c, 0).c_str(), number(c, 1), word(c, 2).c_str(), number(c, 3), word(c, 4).c_str(),
                          number(c, 5)));
  }
  if (op == "lslrdf") {
    need(c, 2);
    return status(lslrdfC(word(c, 0).c_str(), number(c, 1)));
  }
  if (op == "lslrdfmrg") {
    need(c, 4);
    return status(lslrdfmrgC(word(c, 0).c_str(), number(c, 1), number(c, 2), number(c, 3)));
  }
  if (op == "lsllst") {
    need(c, 1);
    return status(lsllstC(word(c, 0).c_str()));
  }
  return "";
}

}  // namespace

bool is_key_scan_command(const std::string& op) {
  return op.rfind("key", 0) == 0 || op.rfind("fid", 0) == 0 || op == "lslwtl" || op == "lslrdf" ||
         op == "lslrdfmrg" || op == "lsllst";
}

std::string key_scan_command(const script::Call& c, std::string& error) {
  return libscript::run_command(run, c, error);
}
