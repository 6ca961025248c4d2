// MIRREN locator paths, the registry of open MIRREN libraries, the bridges
// to host selection and message routines, and the MIRREN client entries.
// Names keep their case throughout: their parts are directories and files
// on a case-sensitive file system; the registry compares case-blind.
#include "maplib/library/mirren.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <utility>

#include "host/display_settings.h"
#include "host/mirren_locator.h"
#include "maplib/library/session_selection.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"
#include "vkbase/text.h"
#include "vkfeat/selection_services.h"

namespace {

// Splits and builds paths of the form database@library@workspace!owner!table, keeps a list of open
// libraries, and passes client and host selection calls on. A path without a database is completed
// through mr_find, so mr_add must have registered a library beforehand. mr_split works on the text
// and the registry alone, while mr_parse also searches the disk for the table and asks the
// installed client when the search finds nothing. The entries ending in _F turn blank-padded
// fields into terminated strings, call the matching function and pad the results back. Path parts
// travel in buffers of this size.
constexpr size_t OUT = 256;

// Accepts a null target, so callers that do not want a part can pass null. Longer texts are cut to
// 255 characters, and the result is terminated in either case.
void put(const std::string& s, char* out) {
  if (!out) return;
  size_t n = std::min(s.size(), OUT - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

std::string str(const char* s) { return s ? s : ""; }

// The order matters to mr_find: when a library name occurs under several databases, the one added
// last is met first.
std::list<std::pair<std::string, std::string>> registry;  // most recent first

bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Location of a database from its locator file.
bool database_location(const std::string& db, std::string& location) {
  const MirrenLocator* l = mirren_db_locate(db.c_str());
  if (!l) return false;
  location = l->location;
  return true;
}

// Split workspace!owner!table (":" may stand for "!"); false on a first
// separator without a second. With defaults, empty parts become "tavo", "qor".
bool split_rest(const std::string& rest, std::string& ws, std::string& owner, std::string& table, bool defaults) {
  // An exclamation mark is preferred over a colon wherever it stands. "w!o:t" gives w, o and t,
  // but "a:b!c" is cut at the exclamation mark first, leaves "c" without a second separator and
  // fails.
  size_t a = rest.find('!');
  if (a == std::string::npos) a = rest.find(':');
  if (a == std::string::npos) {
    ws.clear();
    owner.clear();
    table = rest;
  } else {
    std::string more = rest.substr(a + 1);
    size_t b = more.find('!');
    if (b == std::string::npos) b = more.find(':');
    if (b == std::string::npos) return false;
    ws = rest.substr(0, a);
    owner = more.substr(0, b);
    table = more.substr(b + 1);
  }
  // With defaults, a bare "roads" becomes workspace "tavo", owner "qor" and table "roads".
  if (defaults) {
    if (ws.empty()) ws = "tavo";
    if (owner.empty()) owner = "qor";
  }
  // Only the table name is required; "w!o!" fails although both separators are there.
  return !table.empty();
}

// Steps common to mr_parse and mr_split: database, library and rest.
bool split_path(const std::string& path, std::string& db, std::string& lib, std::string& rest) {
  // One @ means library@rest and two mean database@library@rest; any other count is refused.
  size_t ats = static_cast<size_t>(std::count(path.begin(), path.end(), '@'));
  if (ats == 0 || ats >= 3) return false;
  char fdb[OUT], flib[OUT];
  if (ats == 2) {
    size_t a = path.find('@'), b = path.find('@', a + 1);
    db = path.substr(0, a);
    lib = path.substr(a + 1, b - a - 1);
    rest = path.substr(b + 1);
    if (db.empty()) {
      if (!lib.empty()) {
        // For "@LIB@rest" the database is that of the newest registered LIB. If LIB is not
        // registered, the database of the sole registered library is used and LIB stays as
        // written; with none or several registered, the path fails.
        if (mr_find(1, lib.c_str(), fdb, flib) != 0 && mr_find(0, nullptr, fdb, flib) != 0) return false;
        db = fdb;
      } else {
        // "@@rest" takes both names from the registry, which works only while exactly one library
        // is registered.
        if (mr_find(0, nullptr, fdb, flib) != 0) return false;
        db = fdb;
        lib = flib;
      }
    }
  } else {
    size_t a = path.find('@');
    lib = path.substr(0, a);
    rest = path.substr(a + 1);
    if (!lib.empty()) {
      // The same search as above, but only the database is taken from it: for "@rest" the library
      // stays empty, and mr_parse then uses the directory "mirren".
      if (mr_find(1, lib.c_str(), fdb, flib) != 0 && mr_find(0, nullptr, fdb, flib) != 0) return false;
    } else if (mr_find(0, nullptr, fdb, flib) != 0) {
      return false;
    }
    db = fdb;
  }
  return true;
}

int client_text(char* out, int status) {
  if (out) out[0] = '\0';
  return status;
}

// Copy a blank-padded field into a terminated buffer (256 bytes).
std::string in_field(const char* text, int length) { return text ? f772c(text, std::min(length, 255)) : ""; }

// Copy a client text output back blank-padded, case-normalised when not blank.
void out_field(char* buf, char* text, int length) {
  // An empty result skips the case routine and is only padded.
  if (buf[0]) chrcasC(buf);
  cee2f77(buf, text, length);
}

}  // namespace

// Gives the workspace directory, owner, table, database, library and the name of the tavotabs
// subdirectory, in that order. The outputs are emptied first and filled only at the end, so a
// return of -1 leaves them all empty.
int mr_parse(const char* path, char* p1, char* p2, char* p3, char* p4, char* p5, char* p6) {
  for (char* p : {p1, p2, p3, p4, p5, p6}) put("", p);
  std::string db, lib, rest, ws, owner, table, location;
  if (!split_path(str(path), db, lib, rest) || rest.empty()) return -1;
  if (!database_location(db, location)) return -1;
  char dir[OUT], tabdir[OUT];
  // The search starts in the tavotabs directory below the library's directory at the database
  // location.
  esubC(location.c_str(), lib.empty() ? "mirren" : lib.c_str(), dir);
  esubC(dir, "tavotabs", tabdir);
  if (!split_rest(rest, ws, owner, table, true)) return -1;
  // An unreadable tavotabs directory ends the call with -1; the client is not asked in that case.
  int listing = dopenC(tabdir);
  if (listing < 0) return -1;
  std::string part1, part6;
  char entry[OUT];
  int isdir = 0;
  // Each subdirectory is tried with the workspace name below it, and the first that holds the
  // table wins, so the order of the listing decides when several do.
  while (dentscC(listing, entry, &isdir) == 0) {
    if (!isdir) continue;
    char sub[OUT], wsdir[OUT];
    esubC(tabdir, entry, sub);
    esubC(sub, ws.c_str(), wsdir);
    if (tavexfC(table.c_str(), wsdir, owner.c_str())) {
      char full[OUT];
      anameC(wsdir, full, 0);
      part1 = full;
      part6 = entry;
      break;
    }
  }
  // The break above lands here as well, so the listing is closed whether or not the table was
  // found.
  dcloseC(listing);
  if (part1.empty()) {
    double number = 0;
    char text[OUT] = "";
    std::string w, o, t;
    // The client's answer is split without defaults, so parts it leaves empty stay empty. The
    // built-in client answers 0 with an empty text, which counts as no answer.
    if (mrc_resolve(path, 16, 0, &number, text, 0) == 0 && text[0] && split_rest(text, w, o, t, false)) {
      part1 = w;
      owner = o;
      table = t;
    } else {
      // With no answer either, the directory is put together as subdirectory "1" and the
      // workspace, without a check that it exists. A return of 0 is therefore no proof that the
      // table is there.
      char one[OUT], wsdir[OUT], full[OUT];
      esubC(tabdir, "1", one);
      esubC(one, ws.c_str(), wsdir);
      anameC(wsdir, full, 0);
      part1 = full;
    }
    part6 = "1";
  }
  put(part1, p1);
  put(owner, p2);
  put(table, p3);
  put(db, p4);
  put(lib, p5);
  put(part6, p6);
  return 0;
}

// Needs no directory or locator file, so it also splits paths of tables that do not exist. As in
// mr_parse, outputs are empty on failure and any of them may be null.
int mr_split(const char* path, char* database, char* library, char* workspace, char* owner, char* table) {
  for (char* p : {database, library, workspace, owner, table}) put("", p);
  std::string db, lib, rest, ws, ow, tb;
  if (!split_path(str(path), db, lib, rest) || rest.empty()) return -1;
  if (!split_rest(rest, ws, ow, tb, true)) return -1;
  put(db, database);
  put(lib, library);
  put(ws, workspace);
  put(ow, owner);
  put(tb, table);
  return 0;
}

int mr_build(const char* database, const char* library, const char* workspace, const char* owner,
             const char* table, char* out) {
  if (!database || !library || !workspace || !owner || !table || !out) return -1;
  // Emptied before the table test, so a refused call does not leave an old path behind.
  put("", out);
  if (!table[0]) return -1;
  char ws[OUT];
  if (workspace[0]) {
    enameC(workspace, ws);
  } else {
    std::strcpy(ws, "TAVO");
  }
  std::string ow = owner[0] ? owner : "qor";
  std::string db = database, lib = library;
  // The registry is asked only when the database is empty. A given database with an empty library
  // is kept that way and yields "D@@W!qor!T" for workspace W, no owner and table T.
  if (db.empty()) {
    char fdb[OUT], flib[OUT];
    if (!lib.empty()) {
      // An unregistered library name borrows the database of the sole registered library, as
      // split_path does.
      if (mr_find(1, lib.c_str(), fdb, flib) != 0 && mr_find(0, nullptr, fdb, flib) != 0) return -1;
      db = fdb;
    } else {
      if (mr_find(0, nullptr, fdb, flib) != 0) return -1;
      db = fdb;
      lib = flib;
    }
  }
  put(db + "@" + lib + "@" + ws + "!" + ow + "!" + table, out);
  return 0;
}

int mr_add(const char* database, const char* library) {
  if (!database || !library) return -1;
  // A pair already present, in whatever case, is not added twice and keeps its place in the search
  // order; the result is still 0.
  for (const auto& p : registry)
    if (same(p.first, database) && same(p.second, library)) return 0;
  registry.emplace_front(database, library);
  return 0;
}

int mr_drop(const char* database, const char* library) {
  if (!database || !library) return -1;
  std::string db = database, lib = library;
  // An empty name matches everything: an empty library removes all entries of the database, an
  // empty database all entries of the library, and two empty names clear the registry. The result
  // is 0 even when nothing was removed.
  registry.remove_if([&](const std::pair<std::string, std::string>& p) {
    if (!db.empty() && !lib.empty()) return same(p.first, db) && same(p.second, lib);
    if (!db.empty()) return same(p.first, db);
    if (!lib.empty()) return same(p.second, lib);
    return true;
  });
  return 0;
}

int mr_find(int mode, const char* text, char* database, char* library) {
  // The outputs are emptied before text is compared, so text must not point into either output
  // buffer.
  put("", database);
  put("", library);
  if (mode < 0 || mode > 2 || ((mode == 1 || mode == 2) && !text) || registry.empty()) return -1;
  const std::pair<std::string, std::string>* hit = nullptr;
  // Mode 0 wants a single registered library, mode 1 searches by library, mode 2 by database.
  // After adding D1/L and then D2/L, mode 1 with "L" gives D2, the newest.
  if (mode == 0) {
    if (registry.size() != 1) return -1;
    hit = &registry.front();
  } else if (mode == 1) {
    for (const auto& p : registry)
      if (same(p.second, text)) {
        hit = &p;
        break;
      }
  } else {
    for (const auto& p : registry)
      if (same(p.first, text)) {
        // A database with two registered libraries is ambiguous, so a second match fails the
        // search instead of picking one.
        if (hit) return -1;
        hit = &p;
      }
  }
  if (!hit) return -1;
  put(hit->first, database);
  put(hit->second, library);
  return 0;
}

int mr_count() { return static_cast<int>(registry.size()); }

void MR_PARSE_F(const char* path, int plen, char* p1, int l1, char* p2, int l2, char* p3, int l3, char* p4,
                int l4, char* p5, int l5, char* p6, int l6, int& status) {
  // Needs no initial values, because mr_parse empties all six parts before anything can fail.
  char o[6][OUT];
  status = mr_parse(in_field(path, plen).c_str(), o[0], o[1], o[2], o[3], o[4], o[5]);
  cee2f77(o[0], p1, l1);
  cee2f77(o[1], p2, l2);
  cee2f77(o[2], p3, l3);
  cee2f77(o[3], p4, l4);
  cee2f77(o[4], p5, l5);
  cee2f77(o[5], p6, l6);
}

void MR_SPLIT_F(const char* path, int plen, char* db, int l1, char* lib, int l2, char* ws, int l3, char* owner,
                int l4, char* table, int l5, int& status) {
  char o[5][OUT];
  status = mr_split(in_field(path, plen).c_str(), o[0], o[1], o[2], o[3], o[4]);
  cee2f77(o[0], db, l1);
  cee2f77(o[1], lib, l2);
  cee2f77(o[2], ws, l3);
  cee2f77(o[3], owner, l4);
  cee2f77(o[4], table, l5);
}

void MR_BUILD_F(const char* db, int l1, const char* lib, int l2, const char* ws, int l3, const char* owner, int l4,
                const char* table, int l5, char* path, int plen, int& status) {
  char out[OUT];
  // in_field does not hand on null pointers, so mr_build gets past its null test and sets out in
  // every case, even when it returns -1.
  status = mr_build(in_field(db, l1).c_str(), in_field(lib, l2).c_str(), in_field(ws, l3).c_str(),
                    in_field(owner, l4).c_str(), in_field(table, l5).c_str(), out);
  cee2f77(out, path, plen);
}

void MR_ADD_F(const char* db, int l1, const char* lib, int l2, int& status) {
  status = mr_add(in_field(db, l1).c_str(), in_field(lib, l2).c_str());
}

void MR_DROP_F(const char* db, int l1, const char* lib, int l2, int& status) {
  status = mr_drop(in_field(db, l1).c_str(), in_field(lib, l2).c_str());
}

void MR_FIND_F(const int& mode, const char* text, int tlen, char* db, int l1, char* lib, int l2, int& status) {
  char d[OUT], l[OUT];
  // A blank search text arrives as an empty string, not as null, so modes 1 and 2 then look for an
  // empty name.
  status = mr_find(mode, in_field(text, tlen).c_str(), d, l);
  cee2f77(d, db, l1);
  cee2f77(l, lib, l2);
}

// Any nonzero flag is passed on as 1.
void messagC(int flag) { MESSAG(flag != 0 ? 1 : 0); }
int valselC(int code) { return VALSEL(code); }
int selstaC(int code) {
  SELSTA(code);
  return code;
}
int selsekC(const char* name, int code, const char* name2, int value, int* selected, int* total) {
  // SELSEK takes the state as an array, so the single value is wrapped in one of length 1.
  int found = 0, state[1] = {value};
  std::string n = str(name), s = str(name2);
  SELSEK(n.data(), static_cast<int>(n.size()), code, s.data(), static_cast<int>(s.size()), state, *selected,
         *total, found);
  // Only the lowest bit of found is the answer: 3 gives 1, and 2 gives 0.
  return found & 1;
}
void valsel2C(int code, int* value, char* text) {
  char field[128];
  VALSEL2(code, *value, field, 128);
  // The caller's text needs 129 bytes: 128 characters and the terminator.
  f772cee(field, 128, text, 129);
}
int seldscC(const char* name, int code, const char* name2, int* selected, int* total) {
  int found = 0;
  std::string n = str(name), s = str(name2);
  SELDSC(n.data(), static_cast<int>(n.size()), code, s.data(), static_cast<int>(s.size()), *selected, *total,
         found);
  // The same low-bit rule as in selsekC.
  return found & 1;
}

// The fixed results of a client that reaches no MIRREN service. Outputs are
// buffers of 256 bytes, checked by the entries.
int MirrenClient::table_check(const char*, char*) { return 0; }
int MirrenClient::resolve(const char*, int, int, double* number, char* out, int) {
  *number = 0.0;
  // Success with an empty text is what sends mr_parse on to its assumed directory.
  return client_text(out, 0);
}
// Returns 1 with an empty text, where the other fixed results are 0.
int MirrenClient::next(int, int, char* out) { return client_text(out, 1); }
int MirrenClient::end() { return 0; }
int MirrenClient::select(const char*, int, int) { return 0; }
// The names come back empty, and the number a is handed straight back through out.
int MirrenClient::split_name(const char*, int a, char* o1, char* o2, char* o3, int* out) {
  o1[0] = o2[0] = o3[0] = '\0';
  *out = a;
  return 0;
}
int MirrenClient::compose(const char*, const char*, const char*, int, char* out) { return client_text(out, 0); }

namespace {
MirrenClient fixed_client;
// Starts at the built-in client and is not set to null by mirren_client, so the entries below call
// through it without a test.
MirrenClient* installed_client = &fixed_client;
}  // namespace

// Only the pointer is kept: the caller still owns the client and must keep it alive until another
// is installed. Passing null brings the built-in client back.
void mirren_client(MirrenClient* peer) { installed_client = peer ? peer : &fixed_client; }

int mrc_table_check(const char* text, char* details) { return installed_client->table_check(text, details); }
int mrc_resolve(const char* text, int a, int b, double* number, char* out, int c) {
  // Missing outputs are answered with -17 before the client is reached, so a client's resolve can
  // write to both without testing them. The text itself is passed on unchecked.
  if (!number || !out) return -17;
  return installed_client->resolve(text, a, b, number, out, c);
}
int mrc_next(int a, int b, char* out) {
  // A caller may pass null when it does not want the text; the client still gets a buffer to write
  // to.
  char scratch[OUT];
  return installed_client->next(a, b, out ? out : scratch);
}
int mrc_end() { return installed_client->end(); }
int mrc_select(const char* text, int a, int b) { return installed_client->select(text, a, b); }
int mrc_split_name(const char* text, int a, char* o1, char* o2, char* o3, int* out) {
  // Here the input text is required as well as the outputs, unlike in mrc_resolve.
  if (!text || !o1 || !o2 || !o3 || !out) return -17;
  return installed_client->split_name(text, a, o1, o2, o3, out);
}
int mrc_compose(const char* t1, const char* t2, const char* t3, int a, char* out) {
  if (!t1 || !t2 || !t3 || !out) return -17;
  return installed_client->compose(t1, t2, t3, a, out);
}
void mrc_release(int a) { installed_client->selection_release(a); }
// The spare entries give fixed results and do not go through the installed client, so installing
// another one does not change them.
int mrc_spare_1(const char*, int, const char*, const char*, const char*, int) { return 0; }
int mrc_spare_2(const char*) { return 0; }
int mrc_spare_3(const char*) { return 0; }
int mrc_spare_4(const char*, int, const char*, const char*, char* out, int) {
  // The only spare entry with a text output, and so the only one that can return -17.
  if (!out) return -17;
  return client_text(out, 0);
}
int mrc_spare_5(const char*) { return 0; }
int mrc_spare_6(const char*, int) { return 0; }
int mrc_spare_7() { return 0; }

void MRC_TABLE_CHECK_F(const char* text, int tlen, char*, int, int& status) {
  char buf[OUT] = "";  // the entry writes nothing back
  status = mrc_table_check(in_field(text, tlen).c_str(), buf);
}
void MRC_RESOLVE_F(const char* text, int tlen, const int& a, const int& b, double& number, char* out, int olen,
                   const int& c, int& status) {
  // Starts empty, so a client that returns without writing leaves the caller's field blank instead
  // of filled with stray bytes.
  char buf[OUT] = "";
  status = mrc_resolve(in_field(text, tlen).c_str(), a, b, &number, buf, c);
  out_field(buf, out, olen);
}
void MRC_NEXT_F(const int& a, const int& b, char* out, int olen, int& status) {
  char buf[OUT] = "";
  status = mrc_next(a, b, buf);
  out_field(buf, out, olen);
}
void MRC_END_F(int& status) { status = mrc_end(); }
void MRC_SELECT_F(const char* text, int tlen, const int& a, const int& b, int& status) {
  status = mrc_select(in_field(text, tlen).c_str(), a, b);
}
void MRC_SPLIT_NAME_F(const char* text, int tlen, const int& a, char* o1, int l1, char* o2, int l2, char* o3,
                      int l3, int& out, int& status) {
  // Set empty for the same reason as in MRC_RESOLVE_F: all three fields are written back whatever
  // the status.
  char b1[OUT] = "", b2[OUT] = "", b3[OUT] = "";
  status = mrc_split_name(in_field(text, tlen).c_str(), a, b1, b2, b3, &out);
  out_field(b1, o1, l1);
  out_field(b2, o2, l2);
  out_field(b3, o3, l3);
}
void MRC_COMPOSE_F(const char* t1, int l1, const char* t2, int l2, const char* t3, int l3, const int& a, char* out,
                   int olen, int& status) {
  char buf[OUT] = "";
  status = mrc_compose(in_field(t1, l1).c_str(), in_field(t2, l2).c_str(), in_field(t3, l3).c_str(), a, buf);
  out_field(buf, out, olen);
}
void MRC_RELEASE_F(const int& a) { mrc_release(a); }
void MRC_SPARE_1_F(const char* text, int tlen, const int& a, const char* t1, int l1, const char* t2, int l2,
                   const char* t3, int l3, const int& b, int& status) {
  status = mrc_spare_1(in_field(text, tlen).c_str(), a, in_field(t1, l1).c_str(), in_field(t2, l2).c_str(),
                       in_field(t3, l3).c_str(), b);
}
void MRC_SPARE_2_F(const char* text, int tlen, int& status) { status = mrc_spare_2(in_field(text, tlen).c_str()); }
void MRC_SPARE_3_F(const char* text, int tlen, int& status) { status = mrc_spare_3(in_field(text, tlen).c_str()); }
void MRC_SPARE_4_F(const char* text, int tlen, const int& a, const char* t1, int l1, const char* t2, int l2,
                   char* out, int olen, const int& b, int& status) {
  char buf[OUT] = "";
  // The buffer is always supplied, so -17 cannot occur here: the status is 0 and the caller's
  // field comes back blank.
  status = mrc_spare_4(in_field(text, tlen).c_str(), a, in_field(t1, l1).c_str(), in_field(t2, l2).c_str(), buf, b);
  out_field(buf, out, olen);
}
void MRC_SPARE_5_F(const char* text, int tlen, int& status) { status = mrc_spare_5(in_field(text, tlen).c_str()); }
void MRC_SPARE_6_F(const char* text, int tlen, const int& a, int& status) {
  status = mrc_spare_6(in_field(text, tlen).c_str(), a);
}
void MRC_SPARE_7_F(int& status) { status = mrc_spare_7(); }
