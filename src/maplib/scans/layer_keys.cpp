// Layer key tables (LSLKEY) and the key-file selection over layer scans
// (SELKYL).
#include "maplib/scans/layer_keys.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/core/locks.h"
#include "maplib/library/selection.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "vkfeat/temp_tables.h"

namespace {

// Gathers the key values of one layer's features into a scratch table and selects in another layer
// by such a table. LSLKEY walks the tiles of the key layer and reduces the values to a sorted list
// without repeats. SELKYL calls it when the key source is a library layer, then runs the key
// selection over the tiles of the target layer. Both use the one shared layer scan, so the walk
// for the keys has to be over before the target's scan starts. SELKYL erases the scratch table it
// had made; a direct caller of LSLKEY keeps it.
int len(const std::string& s) { return static_cast<int>(s.size()); }

void say(void (*kind)(const char*, int, int), const char* text) { kind(text, len(text), 0); }

// The arguments are handed over before the text, in the order of %1% and %2%. An empty b is not
// handed over, so a text with %2% needs one that is not empty.
void say_with(void (*kind)(const char*, int, int), const char* text, const std::string& a,
              const std::string& b = {}) {
  MESCHR(a.c_str(), len(a), 0);
  if (!b.empty()) MESCHR(b.c_str(), len(b), 0);
  say(kind, text);
}

// A TAVO table path ("dir!owner!name" or a path) opened for reading.
int open_path(const std::string& path, int& table) {
  char dir[256], owner[16], name[64];
  TAVPTH(path.c_str(), len(path), dir, 256, owner, 16, name, 64);
  int nrec = 0, st = 0;
  tavinf info;
  TAVOPN(name, 64, dir, 256, owner, 16, 1, table, nrec, info, st);
  return st;
}

void erase_path(const std::string& path) {
  char dir[256], owner[16], name[64];
  TAVPTH(path.c_str(), len(path), dir, 256, owner, 16, name, 64);
  int st = 0;
  TAVERS(name, 64, dir, 256, owner, 16, st);
}

// Invert the selection of every tile of a database layer; 0 or the
// failing selection's status.
int invert_tiles(const std::string& name, int cls, const std::string& sub) {
  // A second run undoes the first, which LSLKEY relies on. The first failing tile stops the walk,
  // and its status is returned after the scan has been ended.
  int st = lslstartC(name.c_str(), cls, sub.c_str());
  if (st != 0) return st;
  lsleqsC("", cls, sub.c_str(), 3);
  char tile[257];
  while (lslnextC(tile) == 0) {
    if (lslqslC() != 1) continue;
    int sel = 0, tot = 0;
    SELSEL(tile, static_cast<int>(std::strlen(tile)), cls, sub.c_str(), len(sub), 3, "", 0, sel, tot, st);
    if (st != 0) {
      MESRTN("LSLKEY", 6);
      say_with(NONFTL, "Error selecting against coverage %1% - HVIEW tile scan terminated.", tile);
      break;
    }
  }
  lslendC();
  return st;
}

// The key collection proper, between the inversions of a database layer.
int collect(const std::string& name, int cls, const std::string& sub, const std::string& item, int state,
            std::string& keytable) {
  // The layer's template table supplies one item definition, which fixes the form of KEY for all
  // tiles. Once lslstartC has succeeded, each way out has to pass through lslendC, or the shared
  // scan stays open.
  char tmpl[256];
  int tst = 0;
  LIBNAM(name.c_str(), len(name), tmpl, 256, tst);
  std::string tpath = tst == 0 ? f772c(tmpl, 256) : std::string();

  int st = lslstartC(name.c_str(), cls, sub.c_str());
  if (st != 0) return st;
  // Unselected features lie in tiles without selected ones too: every tile
  // is visited.
  if (state == 0) lslmodeC(1);
  int t = 0;
  if (!tpath.empty()) TAVOAT(t, tpath.c_str(), len(tpath), cls, sub.c_str(), len(sub), 1, tst);
  if (tpath.empty() || tst != 0) {
    bool index = std::filesystem::path(tpath).filename() == "index";
    if (index) say_with(NONFTL, "Unable to open %1%.", tpath);
    else say_with(NONFTL, "Unable to open %1% format coverage!", name);
    lslendC();
    return -4;
  }
  tavitm def;
  int found = 0;
  TAVEXI(t, item.c_str(), len(item), def, found);
  TAVCLS(t);
  if (!found) {
    say_with(NONFTL, "Item %1% not found.", item);
    lslendC();
    return -5;
  }

  std::error_code ec;
  std::string ws = std::filesystem::current_path(ec).string();
  char tname[32];
  int keys = 0;
  // A failed lookup of the current directory becomes -1, which skips the three table calls and
  // ends in the same messages and status as their failures.
  st = ec ? -1 : 0;
  if (st == 0) TAVTMP(ws.c_str(), len(ws), "QOR ", 4, tname, 32, st);
  if (st == 0) TAVDEF(tname, 32, ws.c_str(), len(ws), "QOR ", 4, 0, keys, st);
  // KEY keeps the item's type and width but starts in column 1, as a key record holds nothing
  // else: an item of width 8 at column 21 gives a record of 8 characters.
  tavitm kdef = def;
  kdef.start = 1;
  if (st == 0) {
    TAVADI(keys, "KEY", 3, kdef, st);
    if (st != 0) {
      TAVCLS(keys);
      int est = 0;
      TAVERS(tname, 32, ws.c_str(), len(ws), "QOR ", 4, est);
    }
  }
  if (st != 0) {
    say(NONFTL, "Unable to create scratch layer key file.");
    say_with(NONFTL, "Are you sure you have write access to %1%?", ws);
    lslendC();
    return -6;
  }

  char tile[257];
  std::vector<char> row(TAV_MAXREC), key(static_cast<size_t>(def.width));
  int nkeys = 0;
  while (lslnextC(tile) == 0) {
    int ft = 0, n = static_cast<int>(std::strlen(tile));
    TAVOAT(ft, tile, n, cls, sub.c_str(), len(sub), 1, st);
    if (st != 0) {
      say_with(WARN, "Unable to open FAT in coverage %1%, skipping...", tile);
      continue;
    }
    tavitm idef;
    TAVEXI(ft, item.c_str(), len(item), idef, found);
    if (!found) {
      say_with(WARN, "Item %1% not found for coverage %2%, skipping...", item, tile);
      TAVCLS(ft);
      continue;
    }
    int sel = 0, tot = 0;
    SELMEM(tile, n, cls, sub.c_str(), len(sub), sel, tot);
    int nrec = TAVINF(ft, 6);
    // Both limits are needed: records past nrec do not exist, and those past tot are outside the
    // set that SELMEM made current for QSELCT.
    for (int r = 1; r <= nrec && r <= tot; ++r) {
      if (QSELCT(r) != state) continue;
      TAVGET(ft, r, row.data(), st);
      if (st != 0) continue;
      double value = 0;
      std::vector<char> text(static_cast<size_t>(idef.width) + 1, ' ');
      TAVDEC(row.data(), TAV_MAXREC, idef, value, text.data(), idef.width, st);
      if (st != 0) continue;
      text.back() = '\0';
      // Blanking removes the rest of the previous value; character keys are later compared over
      // their whole width. Encoding with kdef instead of idef gives values the same form even
      // where a tile defines the item differently.
      std::fill(key.begin(), key.end(), ' ');
      if (tavencC(key.data(), kdef.width, &kdef, value, text.data()) != 0) continue;
      TAVPUT(keys, nkeys + 1, key.data(), st);
      // The number advances only after a successful write, so the next value takes the place of a
      // failed one and no gap arises.
      if (st == 0) ++nkeys;
    }
    TAVCLS(ft);
  }
  lslendC();

  // Sorted, then free of repeated values.
  TAVSRT(keys, kdef, st);
  std::vector<char> last(key.size()), cur(key.size());
  double lastv = 0, curv = 0;
  char none[1];
  // The limit is read anew each time because removals shrink the table. After a removal r steps
  // back, so the same number is read again: with 3, 3, 5, record 2 is removed and the 5, now
  // record 2, is read next.
  for (int r = 1; r <= TAVINF(keys, 6); ++r) {
    TAVGET(keys, r, cur.data(), st);
    if (st != 0) break;
    // Numbers are compared by decoded value, character keys by their raw bytes.
    if (kdef.type != TAV_CHAR) TAVDEC(cur.data(), kdef.width, kdef, curv, none, 0, st);
    bool same = r > 1 && (kdef.type == TAV_CHAR ? cur == last : curv == lastv);
    if (same) {
      TAVRMV(keys, r--, st);
      continue;
    }
    last = cur;
    lastv = curv;
  }
  TAVCLS(keys);
  keytable = ws + "!" + f772c(tname, 32);
  return 0;
}

}  // namespace

void LSLKEY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            const int& unselected, char* keytable, int ktlen, int& status) {
  std::string n = f772c(name, nlen), sub = f772c(subclass, slen), it = f772c(item, ilen);
  int kind = 0;
  LIBKIND(n.c_str(), len(n), kind);
  if (kind < 0) {
    status = kind;
    return;
  }
  if (kind == 0 || kind == 4) {
    status = 1;
    return;
  }
  // For kind 3 the unselected features are reached by inverting the selection, collecting the
  // selected ones and inverting back. Other layers are left as they are and collected with state
  // 0.
  bool invert = kind == 3 && unselected != 0;
  if (invert) {
    status = invert_tiles(n, cls, sub);
    if (status != 0) return;
  }
  std::string table;
  status = collect(n, cls, sub, it, unselected != 0 && kind != 3 ? 0 : 1, table);
  if (status == 0) c2f77(table, keytable, ktlen);
  // The inversion back runs even when the collection failed, since the user's selection would
  // otherwise stay inverted. The earlier failure keeps precedence in status.
  if (invert) {
    int st = invert_tiles(n, cls, sub);
    if (status == 0) status = st;
  }
}

void SELKYL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& opcode,
            const char* keyfile, int kflen, const int& keycls, const char* keysub, int kslen, const char* item,
            int ilen, const char* keyitem, int kilen, int& selected, int& total, int& status) {
  selected = total = 0;
  SELOPR(0);
  std::string n = f772c(name, nlen), sub = f772c(subclass, slen), it = f772c(item, ilen);
  std::string ktable = f772c(keyfile, kflen), ksub = f772c(keysub, kslen), kitem = f772c(keyitem, kilen);
  int op = opcode, kcls = keycls;
  std::string temp;
  if (kcls != 0) {
    char out[256];
    int flag = op == 5 ? 1 : 0;
    LSLKEY(ktable.c_str(), len(ktable), kcls, ksub.c_str(), len(ksub), kitem.c_str(), len(kitem), flag, out, 256,
           status);
    // Status 1 means the key source is no library layer, and it is opened below by its class. With
    // 0 the scratch table takes its place; it already holds the unselected keys for opcode 5, so a
    // plain removal, opcode 4, is left to do.
    if (status != 0 && status != 1) return;
    if (status == 0) {
      temp = ktable = f772c(out, 256);
      kcls = 0;
      kitem = "KEY";
      if (op == 5) op = 4;
    }
  }
  SELOPR(op);

  int kt = 0, bits = 0, lock = 0;
  status = 0;
  if (kcls != 0) {
    TAVOAT(kt, ktable.c_str(), len(ktable), kcls, ksub.c_str(), len(ksub), 1, status);
    if (status != 0) {
      kt = 0;
      say(NONFTL, "Unable to open key file.");
    } else {
      RBMLM0(ktable.c_str(), len(ktable), kcls, ksub.c_str(), len(ksub), bits, status);
    }
  } else {
    int kind = 0;
    LIBKIND(ktable.c_str(), len(ktable), kind);
    std::string path = ktable;
    if (kind == 4) {
      char tile[257] = "";
      status = lslstartC(ktable.c_str(), 0, "");
      if (status == 0 && lslnextC(tile) == 0) path = tile;
    }
    if (status == 0) status = open_path(path, kt);
    if (status != 0) {
      kt = 0;
      say(NONFTL, "Unable to open key file.");
    } else {
      RBMLM0(ktable.c_str(), len(ktable), 0, ksub.c_str(), len(ksub), bits, status);
      if (kind == 4) LOCK_TAVO(path.c_str(), len(path), 1, 0, lock, status);
    }
    // The scan only supplied the path of the key table. It ends after the table has been opened
    // and locked, and before the target's scan takes over the shared state.
    if (kind == 4) lslendC();
  }

  if (status == 0) {
    status = lslstartC(n.c_str(), cls, sub.c_str());
    if (status == 0) status = lslkysC(cls, sub.c_str(), it.c_str(), kt, kitem.c_str(), bits, op);
    if (status == 0) {
      char tile[257];
      while (status == 0 && lslnextC(tile) == 0) {
        int tl = static_cast<int>(std::strlen(tile)), sel = 0, tot = 0;
        // Keys are matched only in tiles for which lslqslC answers 1. Keep only, opcode 2, still
        // has to act on the other tiles, here with an empty expression.
        if (lslqslC() == 1)
          SELKEY(tile, tl, cls, sub.c_str(), len(sub), it.c_str(), len(it), op, kt, kitem.c_str(), len(kitem), bits,
                 sel, tot, status);
        else if (op == 2)
          SELSEL(tile, tl, cls, sub.c_str(), len(sub), 2, "", 0, sel, tot, status);
        else
          SELSHW(tile, tl, sub.c_str(), len(sub), cls, sel, tot);
      }
    }
    lslendC();
    // Counted after lslendC, because that call collects the last tile and commits the scan.
    if (status == 0) lslcntC(n.c_str(), cls, sub.c_str(), &selected, &total);
  }

  if (kt > 0) TAVCLS(kt);
  if (bits > 0) BITCLS(bits);
  if (lock > 1) UNLOCK_TAVO(lock);
  // The table was closed above, before its files are erased.
  if (!temp.empty()) erase_path(temp);
}
