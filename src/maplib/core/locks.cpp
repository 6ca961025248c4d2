/*
 * Turns a layer name or a table path into what the MIRREN lock service needs, and takes or
 * releases a lock with it. Both lock routines check the access code, resolve the name in their own
 * way and then share take_lock, which connects before it locks. Both unlock routines share one
 * template that gets the database back from the service, so the channel number is all a caller has
 * to keep between the two calls.
 */
#include "maplib/core/locks.h"

#include <cstring>
#include <string>

#include "host/placeholders.h"
#include "maplib/core/fields.h"
#include "maplib/core/libraries.h"
#include "vkbase/messages.h"
#include "vkfeat/library_services.h"

using maplib::field;

namespace {

int len(const std::string& s) { return static_cast<int>(s.size()); }

// The access code is checked here and goes no further: the lock mode is fixed by the calling
// routine, 3 for a layer and 0 for a table.
void check_access(int access, const char* routine) {
  if (access == 1 || access == 2) return;
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  static const char text[] = "Invalid access code.";
  FATAL(text, sizeof text - 1, 0);
}

// Connect and lock; the channel as the lock routines give it back.
void take_lock(const std::string& database, int mode, const std::string& path, const std::string& layer,
               int& channel, int& status) {
  int st = 0;
  MRNCON(database.c_str(), len(database), st);
  if (st < 0) {
    channel = 0;
    status = -2;
    return;
  }
  int ch = 0;
  st = 0;
  MRNLCK(database.c_str(), len(database), mode, path.c_str(), len(path), layer.c_str(), len(layer), ch, st);
  // Adding 1 keeps channel 1 free to mean no lock: service channel 4 is given out as 5, and unlock
  // takes the 1 off again.
  channel = st < 0 ? 1 : ch + 1;
  status = 0;
}

// NameLength is the size of the blank-padded buffers that MRNQRY fills.
template <int NameLength>
void unlock(const int& channel, const char* routine) {
  if (channel <= 0) {
    MESRTN(routine, static_cast<int>(std::strlen(routine)));
    static const char text[] = "Invalid channel number.";
    FATAL(text, sizeof text - 1, 0);
  }
  if (channel == 1) return;
  int held = channel - 1, mode = 0, st = 0;
  char database[NameLength], path[NameLength], layer[NameLength];
  std::memset(database, ' ', sizeof database);
  // The query has to come before the release, since the disconnect needs the database name and the
  // channel is the only key to it.
  MRNQRY(held, database, NameLength, mode, path, NameLength, layer, NameLength, st);
  if (st != 0) return;
  MRNREL(held, st);
  MRNDIS(database, NameLength, st);
}

}  // namespace

void LOCK_LAYER(const char* name, int namelen, const int& access, const int&, int& channel, int& status) {
  check_access(access, "LOCK_LAYER");
  char db[128], lib[128], layer[32];
  int slot = 0, st = 0;
  LIBPRS(name, namelen, slot, db, sizeof db, lib, sizeof lib, layer, sizeof layer, 0, st);
  // A name that is no library layer needs no lock, so it succeeds with channel 1.
  if (st == 1) {
    channel = 1;
    status = 0;
    return;
  }
  if (st < 0) {
    status = -1;
    return;
  }
  char full[256];
  LIBFUL(name, namelen, full, sizeof full, st);
  if (st != 0) {
    status = -1;
    return;
  }
  std::string database = field(db, sizeof db), library = field(lib, sizeof lib);
  std::string key = database.empty() ? library : database + "." + library;
  char location[128];
  // The location is not used; the call serves to find out whether the library is set.
  LIBLOC(key.c_str(), len(key), location, sizeof location, st);
  if (st != 0) {
    meschrC(library.c_str(), 0);
    nonftlC("Library %1% not found.", 0);
    status = -1;
    return;
  }
  take_lock(database, 3, library, field(layer, sizeof layer), channel, status);
}

void LOCK_TAVO(const char* path, int pathlen, const int& access, const int&, int& channel, int& status) {
  check_access(access, "LOCK_TAVO");
  char ws[256], owner[32], table[64], db[32], lib[32];
  int st = 0;
  MR_TAVPTH_F(path, pathlen, ws, sizeof ws, owner, sizeof owner, table, sizeof table, db, sizeof db, lib, sizeof lib,
              st);
  if (st < 0) {
    status = -1;
    return;
  }
  take_lock(field(db, sizeof db), 0, field(path, pathlen), "", channel, status);
}

void UNLOCK_LAYER(const int& channel) { unlock<32>(channel, "UNLOCK_LAYER"); }
void UNLOCK_TAVO(const int& channel) { unlock<256>(channel, "UNLOCK_TAVO"); }

int lock_layerC(const char* name, int access, int extra) {
  std::string n = name ? name : "";
  int channel = 0, status = 0;
  LOCK_LAYER(n.c_str(), len(n), access, extra, channel, status);
  return status < 0 ? status : channel;
}

void unlock_layerC(int channel) { UNLOCK_LAYER(channel); }

int lock_tavoC(const char* path, int access, int extra) {
  std::string p = path ? path : "";
  int channel = 0, status = 0;
  LOCK_TAVO(p.c_str(), len(p), access, extra, channel, status);
  return status < 0 ? status : channel;
}

void unlock_tavoC(int channel) { UNLOCK_TAVO(channel); }
