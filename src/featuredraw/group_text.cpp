// Group text: the first text recorded for a group is kept and drawn once,
// through the overflow text, at the end. A scratch keyed index maps each
// group value to its text record (value: record + 1) or to a mark that the
// group has no text (value 1); the texts go to a scratch record file.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "featuredraw/library_drawing.h"
#include "maplib/scans/group_by.h"
#include "maplib/library/group_rules.h"
#include "maplib/core/libraries.h"
#include "symbols/overflow_text.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {

// Text record 1 is filed as 2 and record 7 as 8, so a text's value never equals the mark.
constexpr int MARK = 1;

struct GroupText {
  std::string item, subclass, index_file, text_file;
  int cls = 0;
  // -1 means no table is open. The table changes with each coverage, while the index and the text
  // file last for the whole recording.
  int table = -1;
  tavitm def;
  int cursor = 0;
  int texts = 0;
};
GroupText gt;

int len(const std::string& s) { return static_cast<int>(s.size()); }
// A number can be longer as text than as stored: a 4-byte integer may need 11 characters. Hence at
// least 32.
int key_width() { return std::max(gt.def.width, 32); }

void close_table() {
  if (gt.table > 0) TAVCLS(gt.table);
  gt.table = -1;
}

// Closes each scratch file before deleting it, and resets gt last because the file names are still
// needed until then.
void stop() {
  close_table();
  if (gt.texts) {
    VCLOSE(gt.texts);
    int st = 0;
    VDELET(gt.text_file.c_str(), len(gt.text_file), st);
  }
  if (gt.cursor) {
    MTCLS(gt.cursor);
    int st = 0;
    VDELET(gt.index_file.c_str(), len(gt.index_file), st);
  }
  gt = GroupText();
  gbytxt_active() = 0;
}

// The group value of a record of the open table, as the index key.
bool group_key(int record, std::string& key) {
  std::vector<char> row(TAV_MAXREC), text(static_cast<size_t>(key_width()));
  int st = 0;
  TAVGET(gt.table, record, row.data(), st);
  if (st != 0) return false;
  double value = 0;
  TAVDEC(row.data(), TAV_MAXREC, gt.def, value, text.data(), key_width(), st);
  if (st != 0) return false;
  key = f772c(text.data(), key_width());
  return true;
}

// The values filed under a key: 0 none, else the text record + 1 or MARK
// (the larger when both).
int entry(const std::string& key) {
  int bits = 0, count = 0, st = 0;
  MTMAP(gt.cursor, key.c_str(), len(key), bits, count, st);
  int value = 0;
  // Values come back as bit numbers in ascending order. A group with the mark and text record 3
  // has bits 1 and 4, and gives 4.
  if (st == 0 && count > 0)
    for (int b = BITNXT(bits, 1); b > 0; b = BITNXT(bits, b + 1)) value = std::max(value, b);
  if (bits > 0) BITCLS(bits);
  return value;
}

bool looked_up(int record, std::string& key) {
  // group_key comes last because it needs the open table. When this is false, GBYTXQ answers 1 and
  // the recording calls leave the files alone.
  return gbytxt_active() && gt.table > 0 && gt.cursor && group_key(record, key);
}

}  // namespace

void GBYTXT(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  // An earlier recording that was never finished is dropped without being drawn.
  stop();
  status = 0;
  if (cls == 0 || cls == 8) return;
  int number = 0, c = cls, st = 0;
  char nf[256], sf[128], it[128];
  c2f77(f772c(name, nlen), nf, 256);
  c2f77(f772c(subclass, slen), sf, 128);
  GBYLKP(number, nf, 256, c, sf, 128, it, 128, st);
  std::string item = st == 0 ? f772c(it, 128) : std::string();
  // With no rule found, layers of a kind 2 library are grouped by object__id, except INDEX. The
  // name is compared after its last dot and in capitals, so "lib.index" counts as INDEX.
  if (st == -4) {
    int kind = 0;
    LIBKIND(name, nlen, kind);
    std::string layer = f772c(name, nlen);
    layer = layer.substr(layer.rfind('.') == std::string::npos ? 0 : layer.rfind('.') + 1);
    for (char& ch : layer) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (kind == 2 && layer != "INDEX") item = "object__id";
  }
  if (item.empty()) {
    // Having no rule and no default is not an error: the status is 0 and grouping stays off.
    status = st == -4 ? 0 : -1;
    return;
  }
  gt.item = item;
  gt.cls = cls;
  gt.subclass = f772c(subclass, slen);
  char scratch[256];
  SCRNAM(scratch, 256);
  gt.text_file = f772c(scratch, 256);
  // Only the text file is created here. The index has to wait for GBYTXO, where the item's
  // definition gives the key width.
  VCREAT(gt.texts, gt.text_file.c_str(), len(gt.text_file), -1, 0, 0, 0, 0, st);
  if (st != 0) {
    gt = GroupText();
    status = -2;
    return;
  }
  gbytxt_active() = 1;
}

// Called for each coverage before its records are used. If the table or the item is missing,
// recording stays active but that coverage's records are not grouped.
void GBYTXO(const char* cover, int clen) {
  if (!gbytxt_active()) return;
  close_table();
  int st = 0;
  TAVOAT(gt.table, cover, clen, gt.cls, gt.subclass.c_str(), len(gt.subclass), 1, st);
  if (st != 0) {
    gt.table = -1;
    return;
  }
  int found = 0;
  TAVEXI(gt.table, gt.item.c_str(), len(gt.item), gt.def, found);
  if (!found) {
    close_table();
    return;
  }
  // The index made for the first coverage is kept for later ones, so a group that runs across
  // coverages still gets one text.
  if (gt.cursor) return;
  char scratch[256];
  SCRNAM(scratch, 256);
  gt.index_file = f772c(scratch, 256);
  MTCRE(gt.index_file.c_str(), len(gt.index_file), key_width(), gt.cursor, st);
  if (st != 0) {
    gt.cursor = 0;
    NONFTL("Unable to create scratch index:", 31, 0);
    NONFTL("Text not labeled by group.", 26, 0);
    stop();
  }
}

int GBYTXQ(const int& record) {
  std::string key;
  if (!looked_up(record, key)) return 1;
  // 0 only for a group marked as having no text. A group that is new or already has its text gives
  // 1.
  return entry(key) == MARK ? 0 : 1;
}

void GBYTXA(const int& record, const double& x, const double& y, const char* text, int tlen, int& status) {
  status = -1;
  if (!gbytxt_active()) return;
  status = 0;
  std::string key;
  // The first text wins: a later one for the same group is dropped, still with status 0.
  if (!looked_up(record, key) || entry(key) != 0) return;
  int n = std::clamp(tlen, 0, 4096);
  // Six words of header (record, x, y, length), then the text padded with blanks to whole words.
  // Ten characters take 3 + 6 = 9 words; the limit of 4096 gives 1030, the buffer size in GBYTXF.
  std::vector<int32_t> words(static_cast<size_t>((n + 3) / 4 + 6), 0x20202020);
  words[0] = record;
  std::memcpy(&words[1], &x, sizeof x);
  std::memcpy(&words[3], &y, sizeof y);
  words[5] = n;
  if (n > 0) std::memcpy(&words[6], text, static_cast<size_t>(n));
  int rec = 0, st = 0;
  VWRITE(gt.texts, words.data(), static_cast<int>(words.size()), rec, st);
  if (st == 0) MTADD(gt.cursor, key.c_str(), len(key), rec + 1, st);
}

void GBYTXD(const int& record) {
  std::string key;
  if (!looked_up(record, key)) return;
  int value = entry(key), st = 0;
  if (value > MARK) {
    VDELR(gt.texts, value - 1, st);
    MTDEL(gt.cursor, key.c_str(), len(key), value, st);
    // Read again after the text is withdrawn, because the group may already hold the mark, which
    // must not be added twice.
    value = entry(key);
  }
  if (value != MARK) MTADD(gt.cursor, key.c_str(), len(key), MARK, st);
}

void GBYTXF() {
  if (!gbytxt_active()) return;
  int n = 0;
  VNREC(gt.texts, n);
  std::vector<int32_t> words(1030);
  for (int r = 1; r <= n; ++r) {
    int got = 0, st = 0;
    VREADR(gt.texts, r, words.data(), static_cast<int>(words.size()), got, st);
    // Skips a record instead of ending the loop, since GBYTXD may have deleted some in between.
    if (st != 0 || got < 6) continue;
    double x = 0, y = 0;
    std::memcpy(&x, &words[1], sizeof x);
    std::memcpy(&y, &words[3], sizeof y);
    // Limits the stored length to the words actually read: with 9 words, at most 12 characters.
    int count = std::clamp(words[5], 0, (got - 6) * 4);
    std::string text(reinterpret_cast<const char*>(&words[6]), static_cast<size_t>(count));
    OVFTXT(words[0], x, y, count, text.c_str(), count);
  }
  stop();
}
