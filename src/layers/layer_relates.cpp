// Relates of a layer's attribute table as the layer manager core uses them:
// open a named relate, check a column of its related table, read a column
// for a key, and close it again.
#include "layers/relates.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/relates.h"

namespace {

// The message that follows "Relate %1% Failed Test -" for an open status.
void failure_message(int status, const std::string& db, const std::string& table, const std::string& item,
                     const std::string& type) {
  switch (status) {
    case -1: meschrC(db.c_str(), 0); nonftlC("%1% is not a recognized Database.", 0); break;
    case -2: meschrC(table.c_str(), 0); nonftlC("%1% not found.", 0); break;
    case -3: meschrC(table.c_str(), 0); nonftlC("Unable to open %1%", 0); break;
    case -4:
      meschrC(item.c_str(), 0);
      meschrC(table.c_str(), 0);
      nonftlC("%1% is not present in %2%", 0);
      break;
    case -5: nonftlC("Column-Type Mismatch.", 0); break;
    case -6:
      meschrC(type.c_str(), 0);
      meschrC(db.c_str(), 0);
      nonftlC("%1% is not a legal relate type for %2%", 0);
      break;
    default: break;
  }
}

bool retried(int status) { return (status >= -6 && status <= -1) || status > 0; }

}  // namespace

void LAYERRELATE(const char* name, int length, int& mode, char* key, int keylen, int& handle, int& status) {
  char table[128], db[8], key_item[16], item[32], type[8], access[4], text[320];
  int32_t words[2] = {0, 0};
  int st = 0;
  RELGT2(name, length, table, 128, db, 8, key_item, 16, item, 32, type, 8, access, 4, text, 320, words, st);
  if (st != 0) {
    status = st;
    return;
  }
  const std::string acc = f772c(access, 4);
  if (acc == "RW") mode = 2;
  else if (acc == "RO") mode = 1;
  RDBOPN(db, 8, table, 128, item, 32, type, 8, mode, text, 320, words, handle, st);
  if (st != 0 && retried(st) && mode == 2) {
    // A read-write relate that cannot be opened for writing is read only.
    mode = 1;
    RDBOPN(db, 8, table, 128, item, 32, type, 8, mode, text, 320, words, handle, st);
  }
  if (st != 0 && retried(st)) {
    meschrC(f772c(name, length).c_str(), 0);
    nonftlC("Relate %1% Failed Test -", 0);
    failure_message(st, f772c(db, 8), f772c(table, 128), f772c(item, 32), f772c(type, 8));
  }
  c2f77(f772c(key_item, 16), key, std::min(keylen, 16));
  if (keylen > 16) std::memset(key + 16, ' ', static_cast<size_t>(keylen - 16));
  status = 0;
}

void LRLCLS(int& handle) { RDBCLS(handle); }

void LRLEXI(int& handle, const char* column, int length, char* definition, int& status) {
  int32_t def[5] = {};
  RDBEXI(handle, column, length, def, status);
  if (status == 0) std::memcpy(definition, def, sizeof def);
}

void LRLGET(int& handle, const double& key_number, const char* key_text, int keylen, const char* definition,
            double& number, char* text, int textlen, int& status) {
  RDBGET(handle, key_number, key_text, keylen, status);
  if (status != 0) return;
  int32_t def[5];
  std::memcpy(def, definition, sizeof def);
  RDBDEC(handle, def, number, text, textlen, status);
}
