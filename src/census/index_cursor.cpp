// Index cursor over a TAVO table's item index, used to find the rows of a
// user-id (built on first use), and the shared sort workspace.
#include <cctype>
#include <cstring>
#include <string>

#include "census/census.h"
#include "vkbase/text.h"
#include "vkfeat/tables.h"

namespace {

// secinx: key kind per cursor number, 1 numeric, 2 text; and the item
// each cursor indexes and its index file, to check the rows it gives.
struct secinx_t {
  int kind[TAV_MAXCURSORS] = {};
  tavitm item[TAV_MAXCURSORS];
  std::string file[TAV_MAXCURSORS];
};
secinx_t secinx;

}  // namespace

worksp_t& worksp() {
  static worksp_t w;
  return w;
}

void OPNINX(const int& table, char* item, int length, int& cursor, int& status) {
  cursor = 0;
  for (int i = 0; i < length; ++i) item[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[i])));
  tavitm def;
  int found = 0;
  TAVEXI(table, item, length, def, found);
  if (!found) {
    status = -1;
    return;
  }
  int n = 0;
  TAVORD(table, def, n);
  char file[128];
  TAVXNM(table, n, file, 128);
  int exists = 0;
  TAVXXF(table, file, 128, exists);
  if (exists != 1) {
    INXITM(file, 128, table, def, status);
    if (status != 0) return;
  }
  MTOPEN(def, file, 128, 1, cursor, status);
  if (status != 0) return;
  MTTOP(cursor);
  secinx.kind[cursor - 1] = def.type == TAV_CHAR ? 2 : 1;
  secinx.item[cursor - 1] = def;
  secinx.file[cursor - 1] = f772c(file, 128);
  status = 0;
}

void POSINX(const int& cursor, const double& value, const char* text, int textlen, int& status) {
  MTSEEK(cursor, value, text, textlen, 1, status);
}

void GETINX(const int& cursor, const double& value, const char* text, int textlen, int& rec, int& status) {
  double v = 0.0;
  char t[320];
  MTNEXT(cursor, v, t, 320, rec, status);
  if (status == -2) return;
  if (status != 0) {
    status = -1;
    return;
  }
  bool same;
  if (cursor >= 1 && cursor <= TAV_MAXCURSORS && secinx.kind[cursor - 1] == 2) {
    // Blank-padded comparison of the texts.
    same = true;
    for (int i = 0; i < 320; ++i) {
      char k = text && i < textlen ? text[i] : ' ';
      if (k != t[i]) {
        same = false;
        break;
      }
    }
  } else {
    same = v == value;
  }
  status = same ? 0 : -1;
}

bool INXROW(const int& cursor, const char* row, int rowlen, const double& value, const char* text, int textlen) {
  if (cursor < 1 || cursor > TAV_MAXCURSORS || secinx.kind[cursor - 1] == 0) return false;
  const tavitm& def = secinx.item[cursor - 1];
  double v = 0.0;
  char t[320];
  int s = 0;
  TAVDEC(row, rowlen, def, v, t, 320, s);
  if (s != 0) return false;
  if (secinx.kind[cursor - 1] == 1) return v == value;
  for (int i = 0; i < 320; ++i)
    if (t[i] != (text && i < textlen ? text[i] : ' ')) return false;
  return true;
}

std::string INXFILE(const int& cursor) {
  return cursor >= 1 && cursor <= TAV_MAXCURSORS ? secinx.file[cursor - 1] : std::string();
}

void CLSINX(const int& cursor) {
  if (cursor >= 1 && cursor <= TAV_MAXCURSORS) {
    secinx.kind[cursor - 1] = 0;
    secinx.file[cursor - 1].clear();
  }
  MTCLS(cursor);
}
