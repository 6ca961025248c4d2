// The run's relates and the related tables they open: TAVO tables read
// directly, database tables through the feature call table's relate cursor.
#include "vkfeat/relates.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "vkbase/calltable.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/internal.h"
#include "vkfeat/feature_session.h"
#include "vkfeat/tables.h"

namespace {

using vkfeat_detail::upper;

// Field sizes of a relate, in the order they are packed.
constexpr int kSizes[8] = {32, 128, 8, 16, 32, 8, 4, 320};
// The eight texts fill 548 bytes, or 137 words, and the two trailing words make 139. Each size is
// a multiple of 4, so every text starts on a word boundary.
static_assert((32 + 128 + 8 + 16 + 32 + 8 + 4 + 320) / 4 + 2 == RELATE_WORDS);

std::string trimmed(const char* text, int length) { return f772c(text, length); }

// Copies raw bytes out of the words, so the characters come back in the order relate_define packed
// them. It checks no bounds itself: relate_at first makes sure that the whole relate lies inside
// the vector.
std::string text_of(const std::vector<int32_t>& words, size_t at, int size) {
  std::string s(static_cast<size_t>(size), ' ');
  std::memcpy(s.data(), words.data() + at, static_cast<size_t>(size));
  return f772c(s.data(), size);
}

// Relate `r` of the relate part as its eight texts and two words; false
// when the part is too short for it.
bool relate_at(int r, std::array<std::string, 8>& texts, int32_t* two) {
  const FeatureRelates& rel = feature_relates();
  const size_t base = static_cast<size_t>(r) * RELATE_WORDS;
  if (base + RELATE_WORDS > rel.words.size()) return false;
  size_t at = base;
  for (int i = 0; i < 8; ++i) {
    texts[static_cast<size_t>(i)] = text_of(rel.words, at, kSizes[i]);
    at += static_cast<size_t>(kSizes[i] / 4);
  }
  two[0] = rel.words[at];
  two[1] = rel.words[at + 1];
  return true;
}

int find_relate(const std::string& name) {
  const FeatureRelates& rel = feature_relates();
  std::array<std::string, 8> texts;
  int32_t two[2];
  // A relate part with fewer words than its count calls for ends the search at the first
  // incomplete relate, so nothing is read past the end.
  for (int r = 0; r < rel.count && relate_at(r, texts, two); ++r)
    if (strcasecmp(texts[0].c_str(), name.c_str()) == 0) return r;
  return -1;
}

// An open related table.
struct Related {
  bool database = false;
  int table = 0;   // TAVO table handle, or the database relate cursor
  int nrec = 0;
  bool by_row = false;
  tavitm item;     // the relate item (TAVO tables)
  int reclen = 0;
  std::vector<char> row;
  // True only while the last RDBGET succeeded; RDBDEC refuses to decode otherwise.
  bool have_row = false;
};

// An empty pointer marks a free handle. Handles are the index plus one, so 0 can mean no table and
// at most 32 tables are open at once.
std::array<std::unique_ptr<Related>, 32> handles;

Related* related(int handle) {
  if (handle < 1 || handle > static_cast<int>(handles.size())) return nullptr;
  return handles[static_cast<size_t>(handle) - 1].get();
}

template <class F>
F slot(int n) {
  // The cast is unchecked, so F must match the signature of the function held in slot n. The
  // opening code tests the slots for null before they are used.
  return call_slot<F>(CallTable::Feature, n);
}

using ConnectionInfo = void (*)(const char*, int, int&, char*, int, int&);
using RelateOpen = void (*)(int&, const char*, int, const char*, int, const char*, int, const int&, const int&,
                            const char*, int, int&);
using ColumnFind = void (*)(const int&, const char*, int, int*, int&);
using ScanRead = void (*)(const double&, const int&, int&, const char*, int);
using ScanGet = void (*)(double&, const int&, const int&, int&, char*, int);
using RelateClose = void (*)(const int&);

// Whether the database layer knows a connected database of that name; its
// own message for an unknown name is held back and dropped.
bool database_known(const std::string& name) {
  auto info = slot<ConnectionInfo>(43);
  if (!info) return false;
  const int level = VALMES(4);
  // Only a level of 0 is changed for the call and put back afterwards. When another level is
  // already set it stays, and MESCLR is not called either.
  if (level == 0) MESOFF(2);
  int number = 0, status = 0;
  char text[320];
  info(name.c_str(), static_cast<int>(name.size()), number, text, sizeof text, status);
  if (level == 0) {
    MESCLR();
    MESOFF(0);
  }
  return status == 0;
}

void open_database(Related& r, const std::string& db, const std::string& table, const std::string& item,
                   int mode, const std::string& text, const int32_t* words, int& status) {
  if (!database_known(db)) {
    status = -1;
    return;
  }
  auto open = slot<RelateOpen>(46);
  // All slots that the later calls need are required here, before a cursor exists. RDBEXI, RDBGET,
  // RDBDEC and RDBCLS rely on this and call them without a test.
  if (!open || !slot<ColumnFind>(47) || !slot<ScanRead>(52) || !slot<ScanGet>(57) || !slot<RelateClose>(60)) {
    status = -1;
    return;
  }
  // Kinds 1 and 2 pass through; no words, 0 or any other value is handed over as 3, a number.
  const int kind = words && (words[0] == 1 || words[0] == 2) ? words[0] : 3;
  int cursor = -1;
  status = 0;
  open(cursor, db.c_str(), static_cast<int>(db.size()), table.c_str(), static_cast<int>(table.size()), item.c_str(),
       static_cast<int>(item.size()), kind, mode, text.c_str(), static_cast<int>(text.size()), status);
  if (status != 0) return;
  r.database = true;
  r.table = cursor;
}

void open_tavo(Related& r, const std::string& path, const std::string& item, int mode, const int32_t* words,
               int& status) {
  char dir[129], owner[9], name[33];
  tavpthC(path.c_str(), dir, owner, name);
  int table = 0, nrec = 0;
  const int st = tavopnC(name, dir, owner, mode, &table, &nrec);
  if (st != 0) {
    // A -1 from the table open becomes -2, no such table; every other failure becomes -3.
    status = st == -1 ? -2 : -3;
    return;
  }
  int found = 0;
  TAVEXI(table, item.c_str(), static_cast<int>(item.size()), r.item, found);
  // Without words the kind is 0, which skips the type checks. Kind 2 demands a character item and
  // any other nonzero kind a non-character one; kind 1 further demands a date. A date item opened
  // with kind 3 therefore passes.
  const int kind = words ? words[0] : 0;
  if (r.by_row) status = 0;  // the key is the row number: no relate item
  else if (!found) status = -4;
  else if ((kind == 2) != (r.item.type == TAV_CHAR) && kind != 0) status = -5;
  else if (kind == 1 && r.item.type != TAV_DATE) status = -5;
  else status = 0;
  if (status != 0) {
    // The table is already open here and the caller discards the Related on failure, so it has to
    // be closed now.
    TAVCLS(table);
    return;
  }
  int nitems = 0;
  TAVFTI(table, nitems, r.reclen);
  r.table = table;
  // The row count is taken once at the open; RDBGET searches no further than this, even if the
  // table grows later.
  r.nrec = nrec;
  // The row buffer is sized to the record length, at least one byte, because tavgetC writes a
  // whole record into it.
  r.row.assign(static_cast<size_t>(std::max(r.reclen, 1)), ' ');
}

}  // namespace

int relate_define(const RelateDefinition& def) {
  const std::string* texts[8] = {&def.name, &def.table,      &def.database, &def.key_item,
                                 &def.relate_item, &def.type, &def.access,   &def.text};
  std::vector<int32_t> words(RELATE_WORDS, 0);
  size_t at = 0;
  for (int i = 0; i < 8; ++i) {
    // Every length is checked before the shared relates are touched, so a -1 leaves them as they
    // were.
    if (texts[i]->size() > static_cast<size_t>(kSizes[i])) return -1;
    std::string field(static_cast<size_t>(kSizes[i]), ' ');
    std::memcpy(field.data(), texts[i]->data(), texts[i]->size());
    std::memcpy(words.data() + at, field.data(), field.size());
    at += static_cast<size_t>(kSizes[i] / 4);
  }
  words[at] = def.words[0];
  words[at + 1] = def.words[1];
  FeatureRelates& rel = feature_relates();
  const int r = find_relate(def.name);
  if (r >= 0) {
    // A replaced relate keeps its position, and the count does not change.
    std::copy(words.begin(), words.end(), rel.words.begin() + static_cast<long>(r) * RELATE_WORDS);
  } else {
    // Brings the vector to exactly count relates, cutting surplus words or adding zeros, so that
    // the appended relate lands at index count where relate_at looks for it.
    rel.words.resize(static_cast<size_t>(rel.count) * RELATE_WORDS);
    rel.words.insert(rel.words.end(), words.begin(), words.end());
    ++rel.count;
  }
  return 0;
}

void relate_clear() { feature_relates() = FeatureRelates{}; }

void RELGT2(const char* name, int namelen, char* table, int tlen, char* database, int dlen, char* key, int klen,
            char* item, int ilen, char* type, int typelen, char* access, int alen, char* text, int textlen,
            int32_t* words, int& status) {
  const int r = find_relate(trimmed(name, namelen));
  std::array<std::string, 8> t;
  int32_t two[2] = {0, 0};
  if (r < 0 || !relate_at(r, t, two)) {
    status = -1;
    return;
  }
  // The name is not returned, hence the shift by one into the texts below. A null output pointer
  // is skipped, so a caller can ask for some of the fields only.
  char* outs[7] = {table, database, key, item, type, access, text};
  const int lens[7] = {tlen, dlen, klen, ilen, typelen, alen, textlen};
  for (int i = 0; i < 7; ++i)
    if (outs[i]) c2f77(t[static_cast<size_t>(i) + 1], outs[i], lens[i]);
  if (words) {
    words[0] = two[0];
    words[1] = two[1];
  }
  status = 0;
}

void RDBOPN(const char* database, int dlen, const char* table, int tlen, const char* item, int ilen,
            const char* type, int typelen, const int& mode, const char* text, int textlen, const int32_t* words,
            int& handle, int& status) {
  handle = 0;
  const std::string db = upper(trimmed(database, dlen)), kind = upper(trimmed(type, typelen));
  const bool tavo = db.empty() || db == "TAVO";
  // ROW is accepted for TAVO tables only, since the database path has no fetch by row number.
  if (!(kind.empty() || kind == "SCAN" || (tavo && kind == "ROW"))) {
    status = -6;
    return;
  }
  // The free handle is looked for before anything is opened, so running out of handles leaves no
  // table to close.
  auto slot_it = std::find(handles.begin(), handles.end(), nullptr);
  if (slot_it == handles.end()) {
    status = -7;
    return;
  }
  auto r = std::make_unique<Related>();
  r->by_row = kind == "ROW";
  // Any mode other than 2 opens for reading.
  const int m = mode == 2 ? 2 : 1;
  if (tavo)
    open_tavo(*r, trimmed(table, tlen), trimmed(item, ilen), m, words, status);
  else
    open_database(*r, trimmed(database, dlen), trimmed(table, tlen), trimmed(item, ilen), m,
                  trimmed(text, textlen), words, status);
  if (status != 0) return;
  *slot_it = std::move(r);
  handle = static_cast<int>(slot_it - handles.begin()) + 1;
}

void RDBEXI(const int& handle, const char* column, int clen, int32_t* definition, int& status) {
  Related* r = related(handle);
  status = -1;
  if (!r || !definition) return;
  const std::string name = upper(trimmed(column, clen));
  if (r->database) {
    // The slot fills its own five words and the caller's definition is written only on success.
    // Word 0 is the column number, the one word RDBDEC uses for database tables.
    int def[5] = {};
    slot<ColumnFind>(47)(r->table, name.c_str(), static_cast<int>(name.size()), def, status);
    if (status == 0) std::copy(def, def + 5, definition);
    return;
  }
  tavitm def;
  int found = 0;
  TAVEXI(r->table, name.c_str(), static_cast<int>(name.size()), def, found);
  if (!found) return;
  const int32_t out[5] = {def.start, def.width, def.type, def.outwidth, def.decimals};
  std::copy(out, out + 5, definition);
  status = 0;
}

void RDBGET(const int& handle, const double& key, const char* ktext, int klen, int& status) {
  Related* r = related(handle);
  if (!r) {
    status = -1;
    return;
  }
  // Cleared first because a failed search leaves some other row in the buffer, which must not be
  // decoded as the answer.
  r->have_row = false;
  if (r->database) {
    slot<ScanRead>(52)(key, r->table, status, ktext, klen);
    // The slot's 100 is turned into 1, the result for a key without a record; other statuses go to
    // the caller unchanged.
    if (status == 100) status = 1;
    r->have_row = status == 0;
    return;
  }
  status = 1;
  if (r->by_row) {
    const double n = std::nearbyint(key);
    // The range is tested on the double before the cast, so a huge or NaN key gives status 1
    // instead of an invalid conversion. A key of 2.4 fetches row 2.
    if (n >= 1 && n <= r->nrec && tavgetC(r->table, static_cast<int>(n), r->row.data()) == 0) status = 0;
    r->have_row = status == 0;
    return;
  }
  const std::string wanted = trimmed(ktext, klen);
  char text[330];
  // A linear search from row 1, so among duplicate keys the lowest row wins. Rows that cannot be
  // read or decoded are passed over.
  for (int rec = 1; rec <= r->nrec; ++rec) {
    if (tavgetC(r->table, rec, r->row.data()) != 0) continue;
    double v = 0;
    int st = 0;
    TAVDEC(r->row.data(), r->reclen, r->item, v, text, sizeof text, st);
    if (st != 0) continue;
    // Text is compared with trailing blanks cut but case kept; numbers must be exactly equal, with
    // no tolerance.
    const bool match = r->item.type == TAV_CHAR ? trimmed(text, sizeof text) == wanted : v == key;
    if (match) {
      status = 0;
      r->have_row = true;
      return;
    }
  }
}

void RDBDEC(const int& handle, const int32_t* definition, double& number, char* text, int textlen, int& status) {
  Related* r = related(handle);
  number = 0;
  if (!r || !definition || !r->have_row) {
    status = -1;
    return;
  }
  if (r->database) {
    slot<ScanGet>(57)(number, r->table, definition[0], status, text, textlen);
    return;
  }
  tavitm def;
  // Rebuilds the item from the five words in the order RDBEXI wrote them; a definition from a
  // database table has another layout and does not fit here.
  def.start = definition[0];
  def.width = definition[1];
  def.type = definition[2];
  def.outwidth = definition[3];
  def.decimals = definition[4];
  TAVDEC(r->row.data(), r->reclen, def, number, text, textlen, status);
}

void RDBCLS(const int& handle) {
  Related* r = related(handle);
  if (!r) return;
  if (r->database) slot<RelateClose>(60)(r->table);
  else TAVCLS(r->table);
  // Frees the handle for reuse: the next RDBOPN may give out the same number for another table, so
  // the old value must not be kept.
  handles[static_cast<size_t>(handle) - 1].reset();
}
