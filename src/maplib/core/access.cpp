/*
 * Keeps users' access levels and alternate ids in tables, read and written row by row through the
 * Table helper. A library name goes through locate() to its registered location,
 * access_workspace() turns that into the directory of the access tables, and the rows are searched
 * there in record order. Names are passed through normal() before users and ids are compared. The
 * one piece of shared state is current_id: AIDSET sets it, AIDCUR reads it, and LACGET uses it
 * through AIDCUR when no user is given. AIDADD and AIDDRP borrow AIDSET as a membership test, so
 * they save and restore current_id around it.
 */
#include "maplib/core/access.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "vkbase/library_names.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"
#include "vkbase/workspace.h"
#include "vkfeat/library_services.h"
#include "vkfeat/tables.h"

namespace {

constexpr size_t kName = 32;
constexpr size_t kLocation = 128;
const std::array<const char*, 6> kLevels = {"None", "Look", "Browse", "Operator", "Manager", "Administrator"};

// A blank-padded field as a string, up to a terminator when it has one.
std::string field(const char* text, int length) {
  // A null pointer or a length of zero or less gives an empty string, which the entry points treat
  // as a blank argument.
  if (!text || length <= 0) return {};
  // strnlen stops at the given length, so a padded field without a terminator is not read past its
  // end.
  return f772c(text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
}

// Cuts to the width first and then changes the case in place, so a name of 40 characters is
// matched on its first 32 only. Stored text and search text must both pass through here, or equal
// names will fail to match.
std::string normal(std::string s, size_t width = kName) {
  if (s.size() > width) s.resize(width);
  chrcasC(s.data());
  return s;
}

void put(const std::string& s, char* out, int len) {
  if (out) c2f77(s, out, len);
}

// Level of a stored type text, -1 when it is none of the six.
int level_of(std::string type) {
  // The text is brought to the spelling used in kLevels before the comparison: "MANAGER" and
  // "manager" both become "Manager" and give 4.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!type.empty()) type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  for (size_t i = 0; i < kLevels.size(); ++i)
    if (type == kLevels[i]) return static_cast<int>(i);
  return -1;
}

void nonfatal(const char* text) { nonftlC(text, 0); }

// An open table with its item definitions; closed on destruction.
struct Table {
  // A handle of 0 means nothing is open. nrec is what TAVOPN returned at opening and is not
  // updated by later writes; the callers use it as their loop bound and append at nrec + 1.
  int handle = 0, nrec = 0, reclen = 0;
  std::string name;
  bool open(const std::string& table, const std::string& dir, const char* owner, int mode) {
    tavinf defs;
    int st = 0;
    // The name is kept even when the opening fails; messages about bad rows quote it.
    name = table;
    TAVOPN(table.c_str(), static_cast<int>(table.size()), dir.c_str(), static_cast<int>(dir.size()), owner,
           static_cast<int>(std::strlen(owner)), mode, handle, nrec, defs, st);
    if (st != 0) {
      // Resetting the handle keeps the destructor from closing a table that was not opened.
      handle = 0;
      return false;
    }
    reclen = defs.reclen;
    return true;
  }
  // An item the table does not have comes back as a default definition instead of an error. get()
  // then gives an empty text and set() fails whenever the width is zero or less.
  tavitm item(const char* n) const {
    tavitm def;
    int found = 0;
    TAVEXI(handle, n, static_cast<int>(std::strlen(n)), def, found);
    return found ? def : tavitm{};
  }
  bool row(int rec, std::vector<char>& buf) const {
    // The buffer is cleared for each read, with one character beyond the longest record, so
    // nothing of the previous row survives in it.
    buf.assign(TAV_MAXREC + 1, '\0');
    int st = 0;
    TAVGET(handle, rec, buf.data(), st);
    return st == 0;
  }
  std::string get(const std::vector<char>& buf, const tavitm& def) const {
    // The width is checked before it sizes the text buffer; an item outside 1 to TAV_MAXREC reads
    // as empty.
    if (def.width <= 0 || def.width > TAV_MAXREC) return {};
    std::vector<char> text(static_cast<size_t>(def.width) + 1, '\0');
    double v = 0;
    int st = 0;
    TAVDEC(buf.data(), reclen, def, v, text.data(), def.width, st);
    return field(text.data(), def.width);
  }
  bool set(std::vector<char>& buf, const tavitm& def, const std::string& text) const {
    if (def.width <= 0) return false;
    int st = 0;
    TAVENC(buf.data(), reclen, def, 0.0, text.c_str(), static_cast<int>(text.size()), st);
    return st == 0;
  }
  bool remove(int rec) const {
    int st = 0;
    TAVDEL(handle, rec, st);
    return st == 0;
  }
  void rollback() const {
    int st = 0;
    TAVRBK(handle, st);
  }
  // Closing by scope covers the early returns in the callers. Pass a Table by reference, because a
  // copy would close the same handle again when it is destroyed.
  ~Table() {
    if (handle > 0) TAVCLS(handle);
  }
};

// A failure of MLNAME comes back as an empty path; the callers pass that on to Table::open, whose
// status then decides.
std::string master_area() {
  char p[256];
  int st = 0;
  MLNAME("", 0, "", 0, 101, p, sizeof p, st);
  return st == 0 ? field(p, sizeof p) : std::string();
}

std::string access_workspace(const std::string& location) {
  char p[256];
  int st = 0;
  MLNAME(location.c_str(), static_cast<int>(location.size()), "access", 6, 0, p, sizeof p, st);
  return st == 0 ? field(p, sizeof p) : std::string();
}

// Location of a registered library; status as LDREAD.
int locate(const std::string& library, std::string& location) {
  Table t;
  if (!t.open("LIBRARIES", master_area(), "QOR", 1)) {
    meschrC("LIBRARIES", 0);
    nonfatal("Cannot open %1%.");
    return -1;
  }
  tavitm name = t.item("NAME"), loc = t.item("LOCATION");
  std::string want = normal(library);
  std::vector<char> buf;
  for (int r = 1; r <= t.nrec; ++r) {
    if (!t.row(r, buf) || normal(t.get(buf, name)) != want) continue;
    location = t.get(buf, loc);
    if (location.size() > kLocation) location.resize(kLocation);
    return 0;
  }
  return -2;
}

// The id set by AIDSET, for the whole process. The sign of row tells the table: 7 is row 7 of the
// local library.ids, -7 is row 7 of the master one, and 0 goes with no id.
struct AltId {
  std::string id;
  int row = 0;
} current_id;

std::string login_name() {
  // getlogin has no answer for a process without a terminal login, so the password entry of the
  // real user id is the fallback. If both fail the name is empty.
  const char* n = getlogin();
  if (!n || !*n) {
    const passwd* pw = getpwuid(getuid());
    n = pw ? pw->pw_name : nullptr;
  }
  return n ? n : "";
}

// Location of a library's local id table: the registered location, else
// the name itself (a library may be named by its location).
std::string ids_location(const std::string& library) {
  std::string location;
  // locate() may report a problem, yet here a failed lookup is an ordinary case with its own
  // fallback, so messages are turned off around it and cleared before they are turned on again.
  MESOFF(2);
  if (locate(library, location) != 0) location = library;
  MESCLR();
  MESOFF(0);
  return location;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Distinct ids (id empty) or logins of an id, in normalised case and order
// of first appearance, from the local table and then the master table.
// 0; 1 when there are more than n (the first n kept); -1 no local table.
int collect_ids(const std::string& library, const std::string& id, int n, std::vector<std::string>& out) {
  out.clear();
  std::string want = normal(id);
  const std::string dirs[2] = {access_workspace(ids_location(library)), master_area()};
  for (int d = 0; d < 2; ++d) {
    Table t;
    if (!t.open("library.ids", dirs[d], "qor", 1)) {
      // Only the local table is required. A master table that cannot be opened is passed over and
      // the local entries stand alone.
      if (d == 0) return -1;
      continue;
    }
    tavitm i = t.item("ID"), lo = t.item("LOGIN");
    std::vector<char> buf;
    for (int r = 1; r <= t.nrec; ++r) {
      if (!t.row(r, buf)) continue;
      std::string row_id = normal(t.get(buf, i));
      // An empty id lets each row through and gathers the ids themselves; otherwise only rows of
      // that id pass and their logins are gathered.
      if (!want.empty() && row_id != want) continue;
      std::string entry = want.empty() ? row_id : normal(t.get(buf, lo));
      if (std::find(out.begin(), out.end(), entry) != out.end()) continue;
      // The limit is tested after the duplicate check, so repeats do not count as overflow. With n
      // = 2, rows A, B, A give 0, while A, B, C give 1 and keep A and B. With n = 0 the first
      // entry already gives 1.
      if (static_cast<int>(out.size()) >= n) return 1;
      out.push_back(entry);
    }
  }
  return 0;
}

// Entry k starts at k * elemlen: with texts of 32 characters the third entry begins at offset 64.
// The count is set even when there is no array to fill, and the caller must have room for that
// many texts.
void put_array(const std::vector<std::string>& entries, char* out, int elemlen, int& count) {
  count = static_cast<int>(entries.size());
  for (size_t k = 0; k < entries.size() && out && elemlen > 0; ++k)
    c2f77(entries[k], out + k * static_cast<size_t>(elemlen), elemlen);
}

}  // namespace

void LDREAD(const char* library, int liblen, char* location, int loclen, int& status) {
  std::string loc;
  status = locate(field(library, liblen), loc);
  // On failure the caller's location is left untouched.
  if (status == 0) put(loc, location, loclen);
}

// A LIBRARIES table that cannot be opened also answers 0, and its message is held back, so the
// caller cannot tell this from an unregistered name.
void LDEXIS(const char* library, int liblen, int& result) {
  std::string loc;
  MESOFF(2);
  result = locate(field(library, liblen), loc) == 0 ? 1 : 0;
  MESCLR();
  MESOFF(0);
}

void LACGRT(const char* library, int liblen, const int& kind, const char* layer, int laylen, const int& level,
            const char* user, int userlen, int& status) {
  // Tested ahead of the general range check so that this request gets its own status and message.
  if (kind == 2 && level == 5) {
    nonfatal("You can not assign Administrator access to a layer, only to a library.");
    status = -7;
    return;
  }
  if (level < 0 || level > 5 || (kind != 1 && kind != 2)) {
    status = -4;
    return;
  }
  std::string location;
  status = locate(field(library, liblen), location);
  if (status != 0) return;
  Table t;
  if (!t.open(kind == 1 ? "library.access" : "layer.access", access_workspace(location), "qor", 2)) {
    status = -3;
    return;
  }
  tavitm u = t.item("USER"), ty = t.item("TYPE"), la = t.item("LAYER");
  std::string who = normal(field(user, userlen)), lay = field(layer, laylen);
  std::vector<char> buf;
  // One past the last row means append. A matching row replaces this number, and the grant then
  // rewrites that row in place.
  int rec = t.nrec + 1;
  for (int r = 1; r <= t.nrec; ++r) {
    if (!t.row(r, buf) || normal(t.get(buf, u)) != who) continue;
    if (kind == 2 && t.get(buf, la) != lay) continue;
    std::string type = t.get(buf, ty);
    int held = level_of(type);
    // An unreadable level cannot be compared with the new one, so the row is left alone and the
    // grant is refused.
    if (held < 0) {
      meschrC(type.c_str(), 0);
      meschrC(t.name.c_str(), 0);
      nonfatal("Bad access type %1% found in %2%.");
      status = -4;
      return;
    }
    // Only a lower level is refused. With 4 held, asking for 2 gives -5; asking for 4 rewrites the
    // same row, and asking for 5 on a library raises it.
    if (level < held) {
      meschrC(who.c_str(), 0);
      meschrC(kLevels[static_cast<size_t>(held)], 0);
      nonfatal("User %1% already has %2% access; you must use REVOKE before granting lower access.");
      status = -5;
      return;
    }
    rec = r;
    break;
  }
  // After a search without a match the buffer still holds the last row read, so it is blanked for
  // the new record. For a matched row it is kept, which preserves the items not set below.
  if (rec > t.nrec) buf.assign(TAV_MAXREC + 1, ' ');
  bool ok = t.set(buf, u, who) && t.set(buf, ty, kLevels[static_cast<size_t>(level)]) &&
            (kind == 1 || t.set(buf, la, lay));
  // st starts as a failure, so an item that could not be encoded skips the write and ends as -6.
  int st = -1;
  if (ok) TAVPUT(t.handle, rec, buf.data(), st);
  status = st == 0 ? 0 : -6;
}

void LACGET(const char* library, int liblen, const int& kind, const char* layer, int laylen, const char* user,
            int userlen, int& level, int& status) {
  std::string name = field(library, liblen), location;
  level = 0;
  status = locate(name, location);
  // An unregistered name may itself be a location. When WRKEXI answers 0 the name is used as it
  // stands; otherwise the -2 is returned with level 0. A LIBRARIES table that could not be opened
  // is not retried this way.
  if (status == -2) {
    int ws = -1;
    WRKEXI(name.c_str(), static_cast<int>(name.size()), ws);
    if (ws != 0) return;
    location = name;
    status = 0;
  }
  if (status != 0) return;
  std::string who = field(user, userlen);
  // A blank user means the alternate id if one is set, else the login name. The rights of an
  // alternate id thus replace those of the login instead of adding to them.
  if (who.empty()) {
    char id[kName];
    AIDCUR(id, sizeof id);
    who = field(id, sizeof id);
  }
  who = normal(who);
  std::string ws = access_workspace(location);
  // The level of the user's own row, else of the last "$REST" row before
  // it; -2 when neither exists, -1 for a bad stored type.
  auto scan = [&](Table& t, bool layers, int highest) {
    tavitm u = t.item("USER"), ty = t.item("TYPE"), la = t.item("LAYER");
    std::string lay = field(layer, laylen), rest;
    bool have_rest = false;
    std::vector<char> buf;
    std::string chosen;
    bool found = false;
    // The user's own row ends the search, while "$REST" is only remembered because an own row may
    // still follow. With "$REST" at Look and ANN at Manager, ANN gets 4 and BOB gets 1.
    for (int r = 1; r <= t.nrec && !found; ++r) {
      if (!t.row(r, buf)) continue;
      if (layers && normal(t.get(buf, la)) != normal(lay)) continue;
      std::string row_user = normal(t.get(buf, u));
      if (row_user == who) {
        chosen = t.get(buf, ty);
        found = true;
      } else if (row_user == "$REST") {
        rest = t.get(buf, ty);
        have_rest = true;
      }
    }
    if (!found && !have_rest) return -2;
    std::string type = found ? chosen : rest;
    int l = level_of(type);
    // The highest level allowed is 5 for the library table and 4 for the layer table, so
    // "Administrator" stored in layer.access counts as a bad type. This matches what LACGRT
    // refuses to write.
    if (l < 0 || l > highest) {
      meschrC(type.c_str(), 0);
      meschrC(t.name.c_str(), 0);
      nonfatal("Bad access type %1% found in %2%.");
      return -1;
    }
    return l;
  };
  Table lib;
  if (!lib.open("library.access", ws, "qor", 1)) {
    status = -3;
    return;
  }
  int l = scan(lib, false, 5);
  if (l == -1) {
    status = -4;
    return;
  }
  // A scan without an own or "$REST" row gives -2, which becomes level 0 with status 0.
  level = std::max(l, 0);
  // A library administrator keeps level 5 on its layers; layer.access is not consulted.
  if (kind != 2 || level == 5) return;
  Table lay;
  // A library without layer.access has no layer rows: the library level
  // answers for its layers.
  if (!lay.open("layer.access", ws, "qor", 1)) return;
  int ll = scan(lay, true, 4);
  if (ll == -1) {
    status = -4;
    return;
  }
  // A layer row replaces the library level in either direction, and so does a layer's "$REST" row:
  // library level 3 with "$REST" at Look for the layer gives 1. Without a layer row (-2) the
  // library level stays.
  if (ll >= 0) level = ll;
}

void AIDSET(const char* library, int liblen, const char* id, int idlen, const char* login, int loginlen,
            const int& verbose, int& status) {
  std::string want = field(id, idlen);
  if (want.empty()) {
    current_id = {};
    status = 0;
    return;
  }
  std::string who = field(login, loginlen);
  // Remembered because the login is filled in next, and the message below is worded "You are" or
  // "name is" depending on it.
  bool own = who.empty();
  if (own) who = login_name();
  who = normal(who);
  want = normal(want);
  std::string location = ids_location(field(library, liblen));
  bool held = false;
  // Gives -1 when the table cannot be opened, 1 with row set when the login belongs to the id,
  // else 0. held is shared by both searches and records that the id exists at all, which separates
  // "not a member" from "not found".
  auto search = [&](const std::string& dir, int& row) {
    Table t;
    if (!t.open("library.ids", dir, "qor", 1)) return -1;
    tavitm i = t.item("ID"), lo = t.item("LOGIN");
    std::vector<char> buf;
    for (int r = 1; r <= t.nrec; ++r) {
      if (!t.row(r, buf) || normal(t.get(buf, i)) != want) continue;
      held = true;
      if (normal(t.get(buf, lo)) == who) {
        row = r;
        return 1;
      }
    }
    return 0;
  };
  int row = 0;
  int local = search(access_workspace(location), row);
  if (local < 0) {
    if (verbose) nonfatal("Unable to open LIBRARY.IDS");
    status = -1;
    return;
  }
  // The master table is tried only after the local one opened without a match. Negating its row
  // number marks the origin, which AIDDRP relies on to leave master entries alone.
  if (local == 0 && search(master_area(), row) == 1) row = -row;
  if (row == 0) {
    if (verbose) {
      if (held) {
        meschrC(own ? "You" : who.c_str(), 0);
        meschrC(own ? "are" : "is", 0);
        meschrC(want.c_str(), 0);
        nonfatal("%1% %2% not a member of %3%.");
      } else {
        meschrC(want.c_str(), 0);
        nonfatal("%1% not found.");
      }
    }
    status = -2;
    return;
  }
  // Reached only after a match, so a failed call leaves the id that was set before in force.
  current_id = {want, row};
  status = 0;
}

void AIDCUR(char* id, int idlen) {
  put(current_id.id.empty() ? normal(login_name()) : current_id.id, id, idlen);
}

void CHRUSR(char* name, int length) { put(login_name(), name, length); }

void LACRVK(const char* library, int liblen, const int& kind, const char* layer, int laylen, const char* user,
            int userlen, int& status) {
  std::string location;
  status = locate(field(library, liblen), location);
  if (status != 0) return;
  if (kind < 1 || kind > 3) {
    status = -5;
    return;
  }
  std::string ws = access_workspace(location), who = normal(field(user, userlen)),
              lay = normal(field(layer, laylen));
  std::vector<std::string> names;
  // library.access comes first on purpose: for kind 3, the refusal to remove a sole administrator
  // returns before any layer row has been touched.
  if (kind != 2) names.push_back("library.access");
  if (kind != 1) names.push_back("layer.access");
  bool matched = false;
  for (const std::string& name : names) {
    Table t;
    if (!t.open(name, ws, "qor", 12)) {
      // Revoking everything of a user: a library without layer.access has
      // no layer rows to revoke.
      if (kind == 3 && name == "layer.access") break;
      status = -3;
      return;
    }
    bool layers = name == "layer.access";
    tavitm u = t.item("USER"), ty = t.item("TYPE"), la = t.item("LAYER");
    std::vector<char> buf;
    int admins = 0;
    bool last_admin = false, deleted = false;
    for (int r = 1; r <= t.nrec; ++r) {
      if (!t.row(r, buf)) continue;
      // Administrators are counted before the user is compared, so the count covers other users'
      // rows and the row about to be deleted.
      bool admin = upper(t.get(buf, ty)) == "ADMINISTRATOR";
      if (admin) ++admins;
      if (deleted && kind != 3) continue;  // counting on to the end
      if (normal(t.get(buf, u)) != who || (kind == 2 && normal(t.get(buf, la)) != lay)) continue;
      if (!t.remove(r)) {
        nonfatal("Unable to delete record.");
        // Undoes the deletions already made in the table that is open now, before giving up.
        t.rollback();
        status = -4;
        return;
      }
      matched = deleted = true;
      last_admin = admin;
      // Kinds 1 and 2 stop at the first deletion, unless an administrator
      // row of the library table was deleted: then the count goes on.
      if (kind != 3 && !(admin && !layers)) break;
    }
    // A count of 1 means the deleted row was the only administrator. Revoking ANN from ANN
    // Administrator and BOB Manager counts 1 and is rolled back; were BOB an administrator too,
    // the count would be 2 and the deletion would stand.
    if (deleted && last_admin && admins == 1) {
      nonfatal("You may not revoke access for the sole administrator.");
      t.rollback();
      status = -6;
      return;
    }
  }
  // Kind 3 succeeds even when the user had no rows; for kinds 1 and 2 that is -5, the same status
  // as an invalid kind.
  status = kind != 3 && !matched ? -5 : 0;
}

void AIDADD(const char* library, int liblen, const char* id, int idlen, const char* login, int loginlen,
            int& status) {
  // AIDSET is used here only as a silent membership test, but success makes the id current, so the
  // caller's id is put back at once.
  AltId kept = current_id;
  AIDSET(library, liblen, id, idlen, login, loginlen, 0, status);
  current_id = kept;
  if (status == -1) {
    nonfatal("Unable to open LIBRARY.IDS");
    return;
  }
  // Success of the test means the login already belongs to the id, in the local or the master
  // table. A blank id also gives 0 from AIDSET and so ends here too. The normal way on is AIDSET's
  // -2.
  if (status == 0) {
    status = -2;
    return;
  }
  std::string who = field(login, loginlen);
  if (who.empty()) who = login_name();
  Table t;
  tavitm i, lo;
  std::vector<char> buf(TAV_MAXREC + 1, ' ');
  // st becomes 0 only if the table opens, both items are encoded and the row is written; each
  // other outcome falls into the one error branch below.
  int st = -1;
  if (t.open("library.ids", access_workspace(ids_location(field(library, liblen))), "qor", 2)) {
    i = t.item("ID"), lo = t.item("LOGIN");
    if (t.set(buf, i, normal(field(id, idlen))) && t.set(buf, lo, normal(who))) TAVPUT(t.handle, t.nrec + 1, buf.data(), st);
  }
  if (st != 0) {
    nonfatal("Unable to write to LIBRARY.IDS");
    status = -1;
    return;
  }
  status = 0;
}

void AIDDRP(const char* library, int liblen, const char* id, int idlen, const char* login, int loginlen,
            int& status) {
  AltId kept = current_id;
  AIDSET(library, liblen, id, idlen, login, loginlen, 1, status);
  // The id AIDSET has just made current carries the row to delete; it must be copied before the
  // caller's id is restored.
  AltId found = current_id;
  current_id = kept;
  if (status != 0) return;
  if (found.row < 0) {
    nonfatal("Entry in master LIBRARY.IDS table - not dropped.");
    status = -3;
    return;
  }
  Table t;
  if (!t.open("library.ids", access_workspace(ids_location(field(library, liblen))), "qor", 12) ||
      !t.remove(found.row)) {
    nonfatal("Unable to write to LIBRARY.IDS");
    status = -1;
    return;
  }
  status = 0;
}

void AIDDEL(const char* library, int liblen, const char* id, int idlen, int& status) {
  std::string want = normal(field(id, idlen));
  char cur[kName];
  AIDCUR(cur, sizeof cur);
  // Without an alternate id AIDCUR gives the login name, so an id spelled like the user's own
  // login is refused as well.
  if (field(cur, sizeof cur) == want) {
    nonfatal("You can't drop the currently set ID!");
    status = -1;
    return;
  }
  std::string lib = field(library, liblen);
  int deleted = 0;
  {
    // The inner scope closes the table before collect_ids opens it again to look for what is left.
    Table t;
    if (!t.open("library.ids", access_workspace(ids_location(lib)), "qor", 12)) {
      nonfatal("Unable to open LIBRARY.IDS");
      status = -2;
      return;
    }
    tavitm i = t.item("ID");
    std::vector<char> buf;
    for (int r = 1; r <= t.nrec; ++r)
      if (t.row(r, buf) && normal(t.get(buf, i)) == want && t.remove(r)) ++deleted;
  }
  std::vector<std::string> left;
  // One entry is enough, since only the presence of remaining rows matters. Local rows have been
  // deleted by now, so what turns up normally comes from the master table.
  collect_ids(lib, want, 1, left);
  status = 0;
  // Remaining entries give a warning with status 0, even if no local row was deleted; -3 needs
  // both no deletion and nothing left.
  if (!left.empty()) {
    meschrC(want.c_str(), 0);
    warnC("Entries for %1% are still present in the Global LIBRARY.IDS table.", 0);
  } else if (deleted == 0) {
    meschrC(want.c_str(), 0);
    nonfatal("Alternate ID %1% not found!");
    status = -3;
  }
}

void AIDALL(const char* library, int liblen, const int& n, char* ids, int elemlen, int& count, int& status) {
  std::vector<std::string> found;
  // A negative n is treated as 0. On status 1 the first n ids are still written out, and on -1 the
  // count stays 0.
  status = collect_ids(field(library, liblen), "", std::max(n, 0), found);
  count = 0;
  if (status >= 0) put_array(found, ids, elemlen, count);
}

void AIDMEM(const char* library, int liblen, const char* id, int idlen, const int& n, char* logins, int elemlen,
            int& count, int& status) {
  std::vector<std::string> found;
  std::string want = field(id, idlen);
  count = 0;
  // collect_ids would take an empty id as a request to list the ids, so this case is caught first.
  // The call is made only to learn whether the local table opens; its overflow answer of 1 becomes
  // 0.
  if (want.empty()) {  // every member of no id: none
    status = collect_ids(field(library, liblen), "", 0, found) < 0 ? -1 : 0;
    return;
  }
  status = collect_ids(field(library, liblen), want, std::max(n, 0), found);
  if (status >= 0) put_array(found, logins, elemlen, count);
}

void AIDLST(const char* library, int liblen, const char* id, int idlen, int& status) {
  constexpr int kMost = 500;
  std::vector<std::string> found;
  std::string want = field(id, idlen);
  status = collect_ids(field(library, liblen), want, kMost, found);
  if (status == -1) {
    nonfatal("Unable to open LIBRARY.IDS");
    return;
  }
  if (status == 1) {
    mesintC(kMost);
    warnC("More than %1% entries, listing truncated.", 0);
  }
  size_t width = 0;
  for (const std::string& e : found) width = std::max(width, e.size());
  // At least 1, so that a list of empty names still has cells of a usable width.
  int w = static_cast<int>(std::max<size_t>(width, 1));
  // CHRSRT sorts cells of equal width in one block, so the names are laid out blank-padded first.
  std::vector<char> texts(found.size() * static_cast<size_t>(w), ' ');
  for (size_t k = 0; k < found.size(); ++k) std::memcpy(texts.data() + k * static_cast<size_t>(w), found[k].data(), found[k].size());
  CHRSRT(texts.data(), w, static_cast<int>(found.size()));
  int column = w + 2;
  // Each cell takes the longest name plus two blanks: names of 8 characters give 79 / 10 = 7 per
  // line, names of 32 give 79 / 34 = 2.
  size_t per_line = static_cast<size_t>(std::max(79 / column, 1));
  P23INI();
  for (size_t k = 0; k < found.size(); k += per_line) {
    std::string line;
    for (size_t j = k; j < std::min(found.size(), k + per_line); ++j) {
      std::string e(texts.data() + j * static_cast<size_t>(w), static_cast<size_t>(w));
      line += e + "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > 80) line.resize(80);
    // A nonzero answer ends the listing early; P23END below still runs to match P23INI.
    if (P23WRT(line.c_str(), static_cast<int>(line.size())) != 0) break;
  }
  P23END();
  // A truncated listing also ends with 0, since the user has already been warned.
  status = 0;
}
