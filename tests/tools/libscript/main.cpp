// libscript FILE: runs one key-list, selection or map-library operation a
// line and prints each line's results as "COMMAND NAME: results".
//   keys L K ...            L becomes a new list of the keys K
//   keysfile L FILE         L becomes a new list of the keys in a text file
//   universe L              L becomes the list of every key
//   invert L                toggle L's inverse flag
//   add L K | del L K       add or delete a key (prints the result code)
//   union|intersect|diff|symdiff L A B
//                           L becomes the merge of lists A and B
//   count L                 the list's count code
//   show L                  flags, count and the stored keys, ascending
//   binsel COVER CLASS XMIN YMIN XMAX YMAX
//                           the features a bin index selects in the box
//   tiles default PATH XMIN YMIN XMAX YMAX LEVEL
//   tiles adaptive PATH COVER ITEM LIMIT XMIN YMIN XMAX YMAX
//                           write a regular or adaptive tiling scheme
//   tiles PATH [XMIN YMIN XMAX YMAX]
//                           tile count, levels and each tile's box and
//                           location; with a box, the tiles meeting it
//   grant LIB KIND LAYER LEVEL USER
//                           grant a level on a library (KIND 1) or layer
//                           (KIND 2); "-" stands for a blank text
//   access LIB KIND LAYER USER
//                           the level a user holds (status and level)
//   revoke LIB KIND LAYER USER
//                           revoke a user's rows (KIND 1 library, 2 layer,
//                           3 both)
//   libopn NAME ...         set map libraries (status)
//   libcls [NAME ...]       drop them; without names every set library
//   libprs NAME             status, slot and parts of a library layer name
//   libful NAME             status and full name
//   libkind NAME            kind of a name
//   lock NAME ACCESS        lock a library layer (the channel, or the
//                           negative status); unlock CHANNEL releases it
//   libsta NAME             start a library layer scan (status)
//   libnxt [ALL LAYERTILES] the next tile's path (flags 0 or 1), or "end"
//   libend                  end the scan
//   libbxs XMIN YMIN XMAX YMAX
//                           pre-select the tiles meeting the box
//   qlibsl                  1 when the current tile is pre-selected
//   libeqs "EXPR" CLASS [SUBCLASS]
//                           pre-select the tiles by an expression (status)
//   libkys CLASS ITEM KEYTABLE KEYITEM REC ...
//                           pre-select the tiles by the KEYITEM values of
//                           the records REC of the key table (a table path,
//                           as dir/TABLE) through ITEM's cross-tile index
//   mapext XMIN YMIN XMAX YMAX  set the current map's extent
//   libmape                 limit a tiled library's scan to the map extent
//   cti open LAYER CLASS ITEM   open a cross-tile index channel (channel)
//   cti all CH | cti tile CH    the layer index's entries (key, text,
//                               tile) or the current tile's (key, text,
//                               record)
//   cti close CH
//   lsl create KEY CLASS STATE  a selection channel of every feature
//   lsl count CH | lsl universe CH | lsl tiles CH
//                               distinct keys of the layer, the keys
//                               themselves, the tiles holding the keys
//   peer DB LIB             answer for a MIRREN service that knows database
//                           DB with library LIB (its layers DB.LIB.x) and
//                           grants numbered locks
//   sortfile IN OUT         sort the 32-bit keys of a text file (one a
//                           line) through the external sort into OUT
//   selsta STATE            set the selection state word
//   selrd2 COVER CLASS SUB COUNT
//                           make a set current (status and counts); "-"
//                           stands for a blank subclass here and below
//   selbox COVER CLASS SUB MODE XMIN YMIN XMAX YMAX
//                           select by box: status, counts and the set's
//                           features
//   selbx2 COVER CLASS SUB XMIN YMIN XMAX YMAX
//                           the current set's features that pass the box
//   selsel COVER CLASS SUB MODE EXPR
//                           select by expression ("-" for a blank one):
//                           status, counts and the set's features
//   selkey COVER CLASS SUB ITEM OPCODE KEYTABLE KEYITEM
//                           select by the key item of the key table's
//                           records in its own stored set (class 0; every
//                           record when it has none): status, counts, set
//   seliid COVER CLASS SUB TOTAL KEYTABLE KEYITEM OPCODE
//                           make the set current with TOTAL features and
//                           change it by the internal numbers of KEYITEM in
//                           the key table's selected records (as selkey):
//                           status, counts, set
//   selwtf FILE | selwts FILE   write every set, or the state word's sets
//   selwt3 FILE MODE COVER CLASS SUB STATE
//                           append sets to a record file (made when
//                           missing): the count written and the record
//                           of the first header
//   sellst FILE             list a selection file's sets ("-": the
//                           temporary file)
//   selrdf FILE MODE        read a selection file (merge mode 0 to 6)
//   selrdfmrg FILE MODE FILTER STATE
//                           read the sets of state FILTER, tagged STATE
//   selmem COVER CLASS SUB  make a set current for queries: the counts and
//                           the features SELNXT gives (at most as many as
//                           the larger count)
//   qselct FEATURE          1 when the feature is selected
//   selcpy COVER CLASS SUB FROM TO
//   seljoin COVER CLASS SUB OPCODE A B C   (status)
//   selclr | selclc COVER | selcls STATE | selcl1 COVER CLASS SUB
//                           delete every set, those of a name or state
//                           word, or one set (status)
//   selswp FILE             put another temporary selection file in place
//                           ("-": none); status and the file given back
//   lslsta, lslnxt, lslend ... the layer-scan commands of layer_scans.cpp
//   keyopen, fidsta, lslwtl ... the key-scan, feature-id-scan and
//                           selection file commands of key_scans.cpp
// A failure prints "libscript: FILE:LINE: reason" and exits with 2; the
// library's fatal errors end the run with its message and 3.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "mapcomp/layout.h"
#include "maplib/core/access.h"
#include "maplib/library/bin_index.h"
#include "maplib/core/external_sort.h"
#include "host/placeholders.h"
#include "maplib/core/cross_tile.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/core/libraries.h"
#include "maplib/core/locks.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/core/tiling.h"
#include "support/script.h"
#include "support/tool_usage.h"
#include "vkbase/bitsets.h"
#include "vkbase/calltable.h"
#include "vkbase/record_files.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

// The layer-scan commands (layer_scans.cpp); `error` tells a bad line.
std::string layer_scan_command(const script::Call& c, std::string& error);
// The key-scan, feature-id-scan and selection file commands (key_scans.cpp).
bool is_key_scan_command(const std::string& op);
std::string key_scan_command(const script::Call& c, std::string& error);
// The key-table, group-by and entry-point commands (group_by.cpp).
bool is_group_command(const std::string& op);
std::string group_command(const script::Call& c, std::string& error);

namespace {

using script::Value;

struct Failure {
  std::string what;
};

std::map<std::string, int> lists;

std::string name_of(const Value& v) {
  if (v.kind != Value::Word && v.kind != Value::Text) throw Failure{"a list name expected"};
  return v.text;
}

std::string text_of(const Value& v) {
  if (v.kind != Value::Word && v.kind != Value::Text) throw Failure{"a file name expected"};
  return v.text;
}

long long integer_of(const Value& v) {
  if (v.kind != Value::Number || !v.integral) throw Failure{"an integer expected"};
  return static_cast<long long>(v.number);
}

int32_t key_of(const Value& v) {
  long long k = integer_of(v);
  if (k < INT32_MIN || k > INT32_MAX) throw Failure{"a key outside 32 bits"};
  return static_cast<int32_t>(k);
}

double real_of(const Value& v) {
  if (v.kind != Value::Number) throw Failure{"a number expected"};
  return v.number;
}

int list(const Value& v) {
  auto it = lists.find(name_of(v));
  if (it == lists.end()) throw Failure{"no list named " + v.text};
  return it->second;
}

// Bind a name to a new channel, giving up the one it had.
void bind(const std::string& name, int channel) {
  if (channel < 0) throw Failure{"the operation failed with " + std::to_string(channel)};
  auto it = lists.find(name);
  if (it != lists.end() && it->second != channel) KEYLIST_Destroy(it->second);
  lists[name] = channel;
}

void need(const script::Call& c, size_t n) {
  if (c.args.size() != n) throw Failure{c.name + " takes " + std::to_string(n) + " arguments"};
}

// Keys of a text file: one integer a line (blank lines skipped).
std::vector<int32_t> read_keys(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Failure{"cannot read " + path};
  std::vector<int32_t> keys;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(line.c_str() + a, &end, 10);
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    if (end == line.c_str() + a || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
      throw Failure{path + ":" + std::to_string(n) + ": not a 32-bit integer"};
    keys.push_back(static_cast<int32_t>(v));
  }
  return keys;
}

std::string counted(int channel) { return "count " + std::to_string(KEYLIST_Count(channel)); }

// The external sort of a file of keys.
struct FileSort {
  std::vector<int32_t> keys;
  size_t next = 0;
  std::FILE* out = nullptr;
  bool failed = false;
};
FileSort* file_sort = nullptr;

void sort_get(int&, int32_t* slot, int& end) {
  end = file_sort->next >= file_sort->keys.size();
  if (!end) slot[0] = file_sort->keys[file_sort->next++];
}
int sort_compare(const int32_t* a, const int32_t* b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; }
void sort_put(int&, int32_t* slot) {
  if (std::fprintf(file_sort->out, "%d\n", slot[0]) < 0) file_sort->failed = true;
}

std::string sortfile(const std::string& in, const std::string& out) {
  FileSort s;
  s.keys = read_keys(in);
  std::string tmp = out + ".part";
  s.out = std::fopen(tmp.c_str(), "w");
  if (!s.out) throw Failure{"cannot create " + out};
  constexpr int words = 8192, lrec = 4, nwork = (words - 2 * lrec) / (lrec + 1);
  std::vector<int32_t> buffer(words, 0);
  int32_t* iptr = buffer.data() + 2 * lrec;
  int nread = 0, nmerge = 0;
  file_sort = &s;
  srtfl2C(lrec, nwork, iptr, iptr + nwork, buffer.data(), buffer.data() + lrec, sort_get, sort_compare, sort_put,
          nread, nmerge);
  file_sort = nullptr;
  bool ok = !s.failed && std::fclose(s.out) == 0;
  std::error_code ec;
  if (!ok || (std::filesystem::rename(tmp, out, ec), ec)) {
    std::filesystem::remove(tmp, ec);
    throw Failure{"cannot write " + out};
  }
  return "read " + std::to_string(nread) + " merges " + std::to_string(nmerge);
}

std::string binsel(const script::Call& c) {
  need(c, 6);
  std::string cover = text_of(c.args[0]);
  int cls = static_cast<int>(integer_of(c.args[1]));
  double box[4];
  for (int i = 0; i < 4; ++i) box[i] = real_of(c.args[static_cast<size_t>(i) + 2]);
  int bitmap = 0, selected = 0, count = 0;
  BINSEL(cover.c_str(), static_cast<int>(cover.size()), cls, box, bitmap, selected, count);
  std::string r = "selected " + std::to_string(selected) + " features " + std::to_string(count) + " bits";
  if (BITGET(bitmap, INT_MAX / 2)) {
    r += " all";
  } else {
    for (int b = BITNXT(bitmap, 1); b > 0; b = BITNXT(bitmap, b + 1)) r += " " + std::to_string(b);
  }
  BITCLS(bitmap);
  return r;
}

std::string real_text(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

std::string tiles(const script::Call& c) {
  if (c.args.empty()) throw Failure{"tiles takes a scheme"};
  std::string first = text_of(c.args[0]);
  auto reals = [&](size_t from, double* out) {
    for (size_t i = 0; i < 4; ++i) out[i] = real_of(c.args[from + i]);
  };
  double box[4];
  if (first == "default") {
    need(c, 7);
    reals(2, box);
    return std::to_string(
        Tiling_Default(text_of(c.args[1]).c_str(), "tiles", box, static_cast<int>(integer_of(c.args[6]))));
  }
  if (first == "adaptive") {
    need(c, 9);
    reals(5, box);
    long long limit = integer_of(c.args[4]);
    if (limit < INT_MIN || limit > INT_MAX) throw Failure{"a weight limit outside 32 bits"};
    return std::to_string(Tiling_Adaptive(text_of(c.args[1]).c_str(), "tiles", text_of(c.args[2]).c_str(),
                                          text_of(c.args[3]).c_str(), static_cast<int>(limit), box));
  }
  if (c.args.size() != 1 && c.args.size() != 5) throw Failure{"tiles PATH takes no box or a whole box"};
  int err = 0;
  tiling_ptr s = tiling_read(first.c_str(), &err);
  if (!s) throw Failure{"cannot read the tiling scheme " + first + " (" + std::to_string(err) + ")"};
  if (c.args.size() == 5) {
    reals(1, box);
    int r = tiling_ctx_overlap_box(*s, box);
    if (r <= 0) return "overlap " + std::to_string(r);
    std::string out = "overlap set";
    for (int b = BITNXT(r, 1); b > 0; b = BITNXT(r, b + 1)) out += " " + std::to_string(b);
    BITCLS(r);
    return out;
  }
  std::string out = "tiles " + std::to_string(Tiling_Information(*s, 1)) + " levels " +
                    std::to_string(Tiling_Information(*s, 2));
  char loc[512];
  for (int t = 1; tiling_ctx_tile_box(*s, t, box) == 0; ++t) {
    out += "\n  " + std::to_string(t);
    for (double v : box) out += " " + real_text(v);
    if (tiling_ctx_tile_location(*s, t, loc, sizeof loc) == 0) out += std::string(" ") + loc;
  }
  return out;
}

// A text argument, "-" standing for a blank one.
std::string blank_or(const Value& v) {
  std::string t = text_of(v);
  return t == "-" ? std::string() : t;
}

int small_int(const Value& v) {
  long long n = integer_of(v);
  if (n < INT_MIN || n > INT_MAX) throw Failure{"an integer outside 32 bits"};
  return static_cast<int>(n);
}

std::string access(const script::Call& c) {
  bool grant = c.name == "grant";
  need(c, grant ? 5 : 4);
  std::string lib = text_of(c.args[0]), layer = blank_or(c.args[2]), user = blank_or(c.args[grant ? 4 : 3]);
  int kind = small_int(c.args[1]), status = 0;
  auto len = [](const std::string& s) { return static_cast<int>(s.size()); };
  if (grant) {
    LACGRT(lib.c_str(), len(lib), kind, layer.c_str(), len(layer), small_int(c.args[3]), user.c_str(), len(user),
           status);
    return "status " + std::to_string(status);
  }
  int level = 0;
  LACGET(lib.c_str(), len(lib), kind, layer.c_str(), len(layer), user.c_str(), len(user), level, status);
  return "status " + std::to_string(status) + " level " + std::to_string(level);
}

std::string revoke(const script::Call& c) {
  need(c, 4);
  std::string lib = text_of(c.args[0]), layer = blank_or(c.args[2]), user = blank_or(c.args[3]);
  int status = 0;
  LACRVK(lib.c_str(), static_cast<int>(lib.size()), small_int(c.args[1]), layer.c_str(),
         static_cast<int>(layer.size()), user.c_str(), static_cast<int>(user.size()), status);
  return "status " + std::to_string(status);
}

// Names of a libopn or libcls line as an array of 128-character texts.
std::string library_names(const script::Call& c, int& count) {
  constexpr size_t width = 128;
  std::string packed;
  for (const Value& v : c.args) {
    std::string n = text_of(v);
    if (n.size() > width) throw Failure{"a library name longer than 128 characters"};
    packed += n + std::string(width - n.size(), ' ');
  }
  count = static_cast<int>(c.args.size());
  if (packed.empty()) packed.assign(width, ' ');
  return packed;
}

std::string trimmed(const char* f, size_t n) {
  std::string s(f, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A MIRREN service of one database and library: it splits the names
// DB.LIB.LAYER of its layers, composes their locators and grants locks
// numbered from 1.
struct OneDatabase : MirrenClient, MirrenLockService {
  std::string database, library;
  std::vector<bool> held;
  int split_name(const char* text, int a, char* db, char* lib, char* layer, int* out) override {
    *out = a;
    db[0] = lib[0] = layer[0] = '\0';
    std::string t = text, prefix = database + "." + library + ".";
    if (strncasecmp(t.c_str(), prefix.c_str(), prefix.size()) != 0 || t.size() == prefix.size() ||
        t.size() - prefix.size() > 200)
      return 0;
    std::snprintf(db, 256, "%s", database.c_str());
    std::snprintf(lib, 256, "%s", library.c_str());
    std::snprintf(layer, 256, "%s", t.c_str() + prefix.size());
    return 0;
  }
  int compose(const char* db, const char* lib, const char* layer, int, char* out) override {
    std::snprintf(out, 256, "%.60s@%.60s@tavo!qor!%.60s", db, lib, layer);
    return 0;
  }
  // A scan of a database layer visits two tiles.
  std::string selected;
  int select(const char* text, int, int) override {
    selected = text;
    return 0;
  }
  int next(int position, int, char* out) override {
    if (selected.empty() || position >= 2) return 1;
    std::snprintf(out, 256, "%.200s#tile%d", selected.c_str(), position + 1);
    return 0;
  }
  int end() override {
    selected.clear();
    return 0;
  }
  int connect(const std::string&) override { return 0; }
  int disconnect(const std::string&) override { return 0; }
  int lock(const std::string&, int, const std::string&, const std::string&, int& channel) override {
    held.push_back(true);
    channel = static_cast<int>(held.size());
    return 0;
  }
  int query(int channel, std::string& db, int& mode, std::string& path, std::string& layer) override {
    if (channel < 1 || channel > static_cast<int>(held.size()) || !held[static_cast<size_t>(channel) - 1]) return -1;
    db = database, mode = 3, path = library, layer.clear();
    return 0;
  }
  int release(int channel) override {
    held[static_cast<size_t>(channel) - 1] = false;
    std::printf("released lock %d\n", channel);
    return 0;
  }
};
OneDatabase* peer = nullptr;

// Run `select` (class, item, table, key item, bitmap) on a key table opened
// by path (arguments 1 to 3 after the class) and a bitmap of the records
// given from argument `first` on; its status.
template <class Select>
std::string with_key_records(const script::Call& c, size_t first, Select select) {
  if (c.args.size() < first + 1) throw Failure{c.name + " takes a class, an item, a key table, a key item and records"};
  std::string item = text_of(c.args[1]), path = text_of(c.args[2]), keyitem = text_of(c.args[3]);
  char dir[129], owner[9], name[33];
  tavpthC(path.c_str(), dir, owner, name);
  int table = 0, nrec = 0;
  if (tavopnC(name, dir, owner, 1, &table, &nrec) != 0) throw Failure{"cannot open the key table " + path};
  int bits = 0, st = 0;
  BITCRE(bits, st);
  for (size_t i = first; i < c.args.size(); ++i) {
    int r = small_int(c.args[i]);
    if (r < 1) {
      BITCLS(bits);
      TAVCLS(table);
      throw Failure{"a key record is 1 or more"};
    }
    BITSET(bits, r, 1);
  }
  st = select(small_int(c.args[0]), item, table, keyitem, bits);
  BITCLS(bits);
  TAVCLS(table);
  return "status " + std::to_string(st);
}

// LIBKYS with a key table opened by path and a bitmap of the given records.
std::string key_preselection(const script::Call& c) {
  return with_key_records(c, 4, [](int cls, const std::string& item, int table, const std::string& keyitem, int bits) {
    int st = 0;
    LIBKYS(cls, "", 0, item.c_str(), static_cast<int>(item.size()), table, keyitem.c_str(),
           static_cast<int>(keyitem.size()), bits, st);
    return st;
  });
}

// lslkys CLASS ITEM KEYTABLE KEYITEM MODE REC ...: the layer scan's
// selection by the key item values of the records given.
std::string scan_key_selection(const script::Call& c) {
  int mode = c.args.size() > 4 ? small_int(c.args[4]) : 0;
  return with_key_records(c, 5, [mode](int cls, const std::string& item, int table, const std::string& keyitem,
                                       int bits) {
    return lslkysC(cls, "", item.c_str(), table, keyitem.c_str(), bits, mode);
  });
}

std::string libraries(const script::Call& c) {
  const std::string& op = c.name;
  if (op == "libopn" || op == "libcls") {
    int count = 0;
    std::string names = library_names(c, count);
    if (op == "libopn" && count == 0) throw Failure{"libopn takes library names"};
    int status = 0;
    if (op == "libopn")
      LIBOPN(names.c_str(), 128, count, status);
    else
      LIBCLS(names.c_str(), 128, count, status);
    return "status " + std::to_string(status);
  }
  if (op == "peer") {
    need(c, 2);
    static OneDatabase one;
    one.database = text_of(c.args[0]), one.library = text_of(c.args[1]);
    peer = &one;
    mirren_client(peer);
    mirren_lock_service(peer);
    return "installed";
  }
  if (op == "libnxt") {
    if (!c.args.empty() && c.args.size() != 2) throw Failure{"libnxt takes no flags or both"};
    int all = c.args.empty() ? 0 : small_int(c.args[0]), layer_tiles = c.args.empty() ? 0 : small_int(c.args[1]);
    char p[256];
    int status = 0;
    LIBNXT(all != 0, layer_tiles != 0, p, sizeof p, status);
    return status == 0 ? trimmed(p, sizeof p) : "end";
  }
  if (op == "libend") {
    LIBEND();
    return "done";
  }
  if (op == "qlibsl") return std::to_string(QLIBSL());
  if (op == "libeqs") {
    if (c.args.size() != 2 && c.args.size() != 3) throw Failure{"libeqs takes an expression, a class and a subclass"};
    std::string expr = text_of(c.args[0]), sub = c.args.size() == 3 ? text_of(c.args[2]) : "";
    int status = 0;
    LIBEQS(expr.c_str(), static_cast<int>(expr.size()), small_int(c.args[1]), sub.c_str(),
           static_cast<int>(sub.size()), status);
    return "status " + std::to_string(status);
  }
  if (op == "libkys") return key_preselection(c);
  if (op == "mapext") {
    need(c, 4);
    MAPEXT(real_of(c.args[0]), real_of(c.args[1]), real_of(c.args[2]), real_of(c.args[3]));
    return "done";
  }
  if (op == "libmape") {
    LIBMAPE();
    return "done";
  }
  if (op == "libbxs") {
    need(c, 4);
    double box[4];
    for (size_t i = 0; i < 4; ++i) box[i] = real_of(c.args[i]);
    if (libenv().layer.empty()) throw Failure{"libbxs needs a scan in progress"};
    LIBBXS(box);
    return "done";
  }
  if (op == "unlock") {
    need(c, 1);
    int channel = small_int(c.args[0]);
    if (channel < 1) throw Failure{"a lock channel is 1 or more"};
    UNLOCK_LAYER(channel);
    return "done";
  }
  need(c, op == "lock" ? 2 : 1);
  std::string name = text_of(c.args[0]);
  int n = static_cast<int>(name.size());
  if (op == "libsta") {
    int status = 0;
    LIBSTA(name.c_str(), n, status);
    return "status " + std::to_string(status);
  }
  if (op == "libprs") {
    char db[32], lib[32], layer[32];
    int slot = 0, status = 0;
    LIBPRS(name.c_str(), n, slot, db, sizeof db, lib, sizeof lib, layer, sizeof layer, 1, status);
    return "status " + std::to_string(status) + " slot " + std::to_string(slot) + " database " +
           trimmed(db, sizeof db) + " library " + trimmed(lib, sizeof lib) + " layer " + trimmed(layer, sizeof layer);
  }
  if (op == "libful") {
    char full[128];
    int status = 0;
    LIBFUL(name.c_str(), n, full, sizeof full, status);
    return "status " + std::to_string(status) + (status == 0 ? " full " + trimmed(full, sizeof full) : "");
  }
  if (op == "libkind") {
    int kind = 0;
    LIBKIND(name.c_str(), n, kind);
    return "kind " + std::to_string(kind);
  }
  int access = small_int(c.args[1]), channel = 0, status = 0;
  LOCK_LAYER(name.c_str(), n, access, 0, channel, status);
  return status < 0 ? "status " + std::to_string(status) : "channel " + std::to_string(channel);
}

std::string cross_tile(const script::Call& c) {
  if (c.args.size() < 2) throw Failure{c.name + " takes an operation and its arguments"};
  std::string sub = text_of(c.args[0]);
  if (sub == "open") {
    need(c, 4);
    std::string layer = text_of(c.args[1]), item = text_of(c.args[3]);
    int ch = ctiopnC(layer.c_str(), small_int(c.args[2]), "", item.c_str(), 1, 0);
    return ch > 0 ? "channel " + std::to_string(ch) : "status " + std::to_string(ch);
  }
  need(c, 2);
  int ch = small_int(c.args[1]);
  if (ch < 1 || ch > CTI_CHANNELS) throw Failure{"a channel from 1 to 10 expected"};
  if (sub == "close") {
    cticlsC(ch);
    return "done";
  }
  if (sub != "all" && sub != "tile") throw Failure{"no cti operation " + sub};
  bool tile = sub == "tile";
  int st = tile ? ctitopmsC(ch) : ctitopC(ch);
  if (st < 0) return "status " + std::to_string(st);
  std::string out = "entries";
  double v = 0;
  char text[321];
  int rec = 0;
  while ((tile ? ctinextmsC(ch, &v, text, &rec) : ctinextC(ch, &v, text, &rec)) == 0)
    out += "\n  " + real_text(v) + " " + (text[0] ? text : "-") + " " + std::to_string(rec);
  return out;
}

std::string selection_channel(const script::Call& c) {
  if (c.args.size() < 2) throw Failure{c.name + " takes an operation and its arguments"};
  std::string sub = text_of(c.args[0]);
  if (sub == "create") {
    need(c, 4);
    std::string key = text_of(c.args[1]);
    int ch = S_LSL_Create(key.c_str(), small_int(c.args[2]), "", small_int(c.args[3]), -1);
    return "channel " + std::to_string(ch);
  }
  need(c, 2);
  int ch = small_int(c.args[1]);
  lsl_channel* rec = lsl_record(ch);
  if (!rec) throw Failure{"no selection channel " + std::to_string(ch)};
  if (sub == "count") return std::to_string(S_LSL_CountUniverseSet(ch, 0));
  if (sub == "universe") {
    int st = S_LSL_GetUniverseSet(ch, 0);
    if (st != 0) return "status " + std::to_string(st);
    std::string out = "keys";
    int32_t k = 0;
    if (KEYLIST_Open(rec->keylist) != 0) throw Failure{"the key list could not be opened"};
    while (KEYLIST_Next(rec->keylist, k) == 0) out += " " + std::to_string(k);
    KEYLIST_Close(rec->keylist);
    return out;
  }
  if (sub == "tiles") {
    int bits = S_LSL_GetTiles(ch, 0, rec->count, rec->keylist);
    if (bits <= 0) return "status " + std::to_string(bits);
    std::string out = "tiles";
    for (int b = BITNXT(bits, 1); b > 0; b = BITNXT(bits, b + 1)) out += " " + std::to_string(b);
    BITCLS(bits);
    return out;
  }
  throw Failure{"no lsl operation " + sub};
}

// ---- Selected sets -----------------------------------------------------------

std::string sub_of(const Value& v) {
  std::string s = text_of(v);
  return s == "-" ? std::string(" ") : s;
}

// The current set's features among 1..total.
std::string set_bits() {
  const selcmn_t& s = selcmn();
  std::string r;
  for (int f = BITNXT(s.bits, 1); f > 0 && f <= s.total; f = BITNXT(s.bits, f + 1)) r += " " + std::to_string(f);
  return r;
}

std::string counts(int selected, int total) {
  return "selected " + std::to_string(selected) + " total " + std::to_string(total);
}

// Open a key table ("dir!owner!table" or a path) with the bit set of its
// stored class-0 set, run `body`, and release both.
template <class Body>
std::string with_key_table(const std::string& name, Body body) {
  char dir[128], owner[8], tab[32];
  TAVPTH(name.data(), static_cast<int>(name.size()), dir, 128, owner, 8, tab, 32);
  int table = 0, nrec = 0, st = 0;
  tavinf defs;
  TAVOPN(tab, 32, dir, 128, owner, 8, 1, table, nrec, defs, st);
  if (st != 0) throw Failure{"cannot open key table " + name};
  int keybits = 0;
  RBMLM0(name.data(), static_cast<int>(name.size()), 0, " ", 1, keybits, st);
  if (st != 0) {
    TAVCLS(table);
    throw Failure{"cannot read the key table's set"};
  }
  std::string r = body(table, keybits);
  BITCLS(keybits);
  TAVCLS(table);
  return r;
}

std::string selection(const script::Call& c) {
  const std::string& op = c.name;
  auto arg = [&](size_t i) { return static_cast<int>(integer_of(c.args[i])); };
  auto box_at = [&](size_t i, double* box) {
    for (size_t k = 0; k < 4; ++k) box[k] = real_of(c.args[i + k]);
  };
  if (op == "selsta") {
    need(c, 1);
    selcmn().state = arg(0);
    return "done";
  }
  if (op == "qselct") {
    need(c, 1);
    return std::to_string(QSELCT(arg(0)));
  }
  if (op == "selclr") {
    SELCLR();
    return "done";
  }
  if (op == "selcls") {
    need(c, 1);
    SELCLS(arg(0));
    return "done";
  }
  if (op == "selswp") {
    need(c, 1);
    std::string file = sub_of(c.args[0]);
    char old[SEL_NAMELEN];
    int st = 0;
    SELSWP(file.data(), static_cast<int>(file.size()), old, SEL_NAMELEN, st);
    return "status " + std::to_string(st) + (st == 0 ? " old " + trimmed(old, SEL_NAMELEN) : "");
  }
  if (op == "selwt3") {
    need(c, 6);
    const std::string file = text_of(c.args[0]), cov = text_of(c.args[2]), sub = sub_of(c.args[4]);
    const int flen = static_cast<int>(file.size());
    int ch = 0, recsize = 0, kind = 0, st = 0, last = 0, count = 0;
    if (std::filesystem::exists(file))
      VOPEN(ch, file.data(), flen, 2, recsize, kind, st);
    else
      VCREAT(ch, file.data(), flen, -1, 2, 1, 2, 0, st);
    if (st != 0) throw Failure{"cannot open " + file};
    VNREC(ch, last);
    SELWT3(ch, arg(1), cov.data(), static_cast<int>(cov.size()), arg(3), sub.data(), static_cast<int>(sub.size()),
           arg(5), count);
    VCLOSE(ch);
    return "sets " + std::to_string(count) + " from " + std::to_string(last + 2);
  }
  const std::string cover = text_of(c.args.at(0));
  const int n = static_cast<int>(cover.size());
  if (op == "selwtf" || op == "selwts") {
    (op == "selwtf" ? SELWTF : SELWTS)(cover.data(), n);
    return "done";
  }
  if (op == "sellst") {
    const std::string f = sub_of(c.args[0]);
    SELLST(f.data(), static_cast<int>(f.size()));
    return "done";
  }
  if (op == "selrdf") {
    need(c, 2);
    SELRDF(cover.data(), n, arg(1));
    return "sets " + std::to_string(selcmn().count);
  }
  if (op == "selrdfmrg") {
    need(c, 4);
    SELRDFMRG(cover.data(), n, arg(1), arg(2), arg(3));
    return "sets " + std::to_string(selcmn().count);
  }
  if (op == "selclc") {
    SELCLC(cover.data(), n);
    return "done";
  }
  if (c.args.size() < 3) throw Failure{op + " takes a coverage, a class and a subclass"};
  const int cls = arg(1);
  const std::string sub = sub_of(c.args[2]);
  const int sn = static_cast<int>(sub.size());
  int st = 0, selected = 0, total = 0;
  if (op == "selrd2") {
    need(c, 4);
    SELRD2(cover.data(), n, cls, sub.data(), sn, arg(3), st);
    return "status " + std::to_string(st) + " " + counts(selcmn().selected, selcmn().total);
  }
  if (op == "selbox") {
    need(c, 8);
    double box[4];
    box_at(4, box);
    SELBOX(cover.data(), n, cls, sub.data(), sn, arg(3), box, selected, total, st);
    return "status " + std::to_string(st) + " " + counts(selected, total) + " bits" + set_bits();
  }
  if (op == "selbx2") {
    need(c, 7);
    double box[4];
    box_at(3, box);
    int result = 0;
    BITCRE(result, st);
    SELBX2(cover.data(), n, cls, sub.data(), sn, 2, box, result, selected, total, st);
    std::string r = "status " + std::to_string(st) + " count " + std::to_string(selected) + " total " +
                    std::to_string(total) + " bits";
    for (int f = BITNXT(result, 1); f > 0 && f <= total; f = BITNXT(result, f + 1)) r += " " + std::to_string(f);
    BITCLS(result);
    return r;
  }
  if (op == "selsel") {
    need(c, 5);
    const std::string expr = sub_of(c.args[4]);
    SELSEL(cover.data(), n, cls, sub.data(), sn, arg(3), expr.data(), static_cast<int>(expr.size()), selected,
           total, st);
    return "status " + std::to_string(st) + " " + counts(selected, total) + " bits" + set_bits();
  }
  if (op == "selkey") {
    need(c, 7);
    const std::string item = text_of(c.args[3]), keyname = text_of(c.args[5]), keyitem = text_of(c.args[6]);
    return with_key_table(keyname, [&](int table, int keybits) {
      SELKEY(cover.data(), n, cls, sub.data(), sn, item.data(), static_cast<int>(item.size()), arg(4), table,
             keyitem.data(), static_cast<int>(keyitem.size()), keybits, selected, total, st);
      return "status " + std::to_string(st) + " " + counts(selected, total) + " bits" + set_bits();
    });
  }
  if (op == "seliid") {
    need(c, 7);
    const std::string keyname = text_of(c.args[4]), keyitem = text_of(c.args[5]);
    return with_key_table(keyname, [&](int table, int keybits) {
      tavitm def;
      int found = 0;
      TAVEXI(table, keyitem.data(), static_cast<int>(keyitem.size()), def, found);
      if (!found) return "no item " + keyitem;
      SELRD2(cover.data(), n, cls, sub.data(), sn, arg(3), st);
      if (st != 0) return "status " + std::to_string(st);
      selcmn_t& s = selcmn();
      SELIID(table, TAVINF(table, 6), def, s.total, arg(6), s.bits, keybits, st);
      if (st == 0) {
        s.selected = BITCNT(s.bits, s.total);
        SELWRT();
      }
      return "status " + std::to_string(st) + " " + counts(s.selected, s.total) + " bits" + set_bits();
    });
  }
  if (op == "selmem") {
    need(c, 3);
    SELMEM(cover.data(), n, cls, sub.data(), sn, selected, total);
    std::string r = counts(selected, total) + " walk";
    for (int i = 0, f = 0; i < std::max(selected, total); ++i) {
      SELNXT(f);
      if (f == 0) break;
      r += " " + std::to_string(f);
    }
    return r;
  }
  if (op == "selcpy") {
    need(c, 5);
    SELCPY(cover.data(), n, cls, sub.data(), sn, arg(3), arg(4));
    return "done";
  }
  if (op == "seljoin") {
    need(c, 7);
    SELJOIN(cover.data(), n, cls, sub.data(), sn, arg(3), arg(4), arg(5), arg(6), st);
    return "status " + std::to_string(st);
  }
  if (op == "selcl1") {
    SELCL1(cover.data(), n, cls, sub.data(), sn, st);
    return "status " + std::to_string(st);
  }
  throw Failure{"no such operation " + op};
}

std::string run(const script::Call& c) {
  const std::string& op = c.name;
  if (op == "keys") {
    if (c.args.empty()) throw Failure{"keys takes a list name and keys"};
    int ch = KEYLIST_Create();
    bind(name_of(c.args[0]), ch);
    for (size_t i = 1; i < c.args.size(); ++i) KEYLIST_AddKey(ch, key_of(c.args[i]));
    return counted(ch) + " sorted " + std::to_string(KEYLIST_IsSorted(ch));
  }
  if (op == "keysfile") {
    need(c, 2);
    std::vector<int32_t> keys = read_keys(text_of(c.args[1]));
    int ch = KEYLIST_Create();
    bind(name_of(c.args[0]), ch);
    for (int32_t k : keys)
      if (KEYLIST_AddKey(ch, k) < 0) throw Failure{"a key could not be added"};
    return counted(ch);
  }
  if (op == "universe") {
    need(c, 1);
    std::string n = name_of(c.args[0]);
    if (!lists.count(n)) bind(n, KEYLIST_Create());
    KEYLIST_Universe(lists[n]);
    return counted(lists[n]);
  }
  if (op == "invert") {
    need(c, 1);
    int ch = list(c.args[0]);
    KEYLIST_Inverse(ch);
    return counted(ch);
  }
  if (op == "add" || op == "del") {
    need(c, 2);
    int ch = list(c.args[0]);
    int32_t k = key_of(c.args[1]);
    int r = op == "add" ? KEYLIST_AddKey(ch, k) : KEYLIST_DeleteKey(ch, k);
    return std::to_string(r) + " " + counted(ch);
  }
  if (op == "union" || op == "intersect" || op == "diff" || op == "symdiff") {
    need(c, 3);
    int a = list(c.args[1]), b = list(c.args[2]);
    int r = op == "union" ? KEYLIST_Union(a, b)
            : op == "intersect" ? KEYLIST_Intersect(a, b)
            : op == "diff" ? KEYLIST_Diff(a, b)
                           : KEYLIST_SymDiff(a, b);
    bind(name_of(c.args[0]), r);
    return counted(r);
  }
  if (op == "count") {
    need(c, 1);
    return std::to_string(KEYLIST_Count(list(c.args[0])));
  }
  if (op == "show") {
    need(c, 1);
    int ch = list(c.args[0]);
    // Opening sorts the list, so the count shown is that of the sorted keys.
    if (!KEYLIST_IsUniverse(ch) && KEYLIST_Open(ch) != 0) throw Failure{"the list could not be sorted"};
    std::string r = counted(ch) + " inverse " + std::to_string(KEYLIST_IsInverse(ch)) + " universe " +
                    std::to_string(KEYLIST_IsUniverse(ch)) + " empty " + std::to_string(KEYLIST_IsEmpty(ch)) +
                    " keys";
    if (KEYLIST_IsUniverse(ch)) return r;
    int32_t k = 0;
    while (KEYLIST_Next(ch, k) == 0) r += " " + std::to_string(k < 0 ? -static_cast<long long>(k) : k);
    KEYLIST_Close(ch);
    return r;
  }
  if (op == "binsel") return binsel(c);
  if (op == "tiles") return tiles(c);
  if (op == "grant" || op == "access") return access(c);
  if (op == "revoke") return revoke(c);
  if (op == "cti") return cross_tile(c);
  if (op == "lsl") return selection_channel(c);
  if (op == "lslkys") return scan_key_selection(c);
  if (is_group_command(op)) {
    std::string error, r = group_command(c, error);
    if (!error.empty()) throw Failure{error};
    return r;
  }
  if (is_key_scan_command(op)) {
    std::string error, r = key_scan_command(c, error);
    if (!error.empty()) throw Failure{error};
    return r;
  }
  if (op.rfind("lsl", 0) == 0) {
    std::string error, r = layer_scan_command(c, error);
    if (!error.empty()) throw Failure{error};
    return r;
  }
  if (op == "libopn" || op == "libcls" || op == "libprs" || op == "libful" || op == "libkind" || op == "lock" ||
      op == "unlock" || op == "peer" || op == "libsta" || op == "libnxt" || op == "libend" || op == "libbxs" ||
      op == "qlibsl" || op == "libeqs" || op == "libkys" || op == "mapext" || op == "libmape")
    return libraries(c);
  if (op.rfind("sel", 0) == 0 || op == "qselct") return selection(c);
  if (op == "sortfile") {
    need(c, 2);
    return sortfile(text_of(c.args[0]), text_of(c.args[1]));
  }
  throw Failure{"no such operation " + op};
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage = "usage: libscript FILE\n  runs the script's calls one a line (the operations are listed in its source)\n";
  tool_usage::help(argc, argv, usage);
  if (argc != 2) tool_usage::bad_line("libscript", "", usage);
  std::vector<script::Call> calls;
  try {
    calls = script::read_script(argv[1]);
  } catch (const script::Error& e) {
    std::fprintf(stderr, "libscript: %s\n", e.what());
    return 2;
  }
  register_slot(CallTable::Feature, 1, MR_PARSE_F);
  LIBINI();
  SELINI();
  for (const script::Call& c : calls) {
    if (c.name.empty()) continue;
    try {
      std::string r = run(c);
      std::string target = c.args.empty() || c.name == "binsel" || c.name == "sortfile" ? "" : " " + script::show(c.args[0]);
      std::printf("%s%s: %s\n", c.name.c_str(), target.c_str(), r.c_str());
      std::fflush(stdout);
    } catch (const Failure& f) {
      std::fprintf(stderr, "libscript: %s:%d: %s\n", argv[1], c.line, f.what.c_str());
      SELEND();
      KEYLIST_Term();
      LIBEND();
      LIBFIN();
      return 2;
    }
  }
  lslendC();
  lsl_clear_channels();
  SELEND();
  KEYLIST_Term();
  LIBEND();
  LIBFIN();
  return 0;
}
