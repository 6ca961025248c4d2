// Stroke font slots (FNTGET, FNTOK) and the reader and writer of stroke font
// files (RDFONT, WTFONT) over the kernel file units.
#include "graphics/stroke_fonts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
constexpr int kRead = 16, kWrite = 30;  // routine numbers and opcodes
constexpr int kWords = 20;              // words per file record
constexpr int kEnd = -9999;
constexpr int kStoreFonts = 41;
constexpr int kPageNotDefined = 31811;  // TXTPAG: the character is not defined

int32_t* sto() { return chrcmn().chrsto; }
bool in_store(long i) { return i >= 0 && i <= CHR_LAST; }

// The six name codes of a file name, upper-cased and blank-padded.
std::array<int32_t, 6> name_codes(const char* name, int length) {
  std::array<int32_t, 6> codes;
  for (int i = 0; i < 6; ++i)
    codes[static_cast<size_t>(i)] = i < length ? std::toupper(static_cast<unsigned char>(name[i])) : ' ';
  return codes;
}

// The name as the unit opens it: at most six characters, trailing blanks off.
std::string unit_name(const char* name, int length) {
  int used = std::clamp(length, 0, 6);
  while (used > 0 && name[used - 1] == ' ') --used;
  return std::string(name, static_cast<size_t>(used));
}

// A unit already open under the same six name codes, else the lowest unit
// not open; 0 when there is none.
int find_unit(const std::array<int32_t, 6>& codes, bool& open) {
  const UioCmn& u = uiocmn();
  for (int n = 1; n <= UIO_UNITS; ++n) {
    if (!u.fu_open[n]) continue;
    bool same = true;
    for (int i = 0; i < 6 && same; ++i)
      same = std::toupper(u.fu_namecodes[n][i]) == codes[static_cast<size_t>(i)];
    if (same) {
      open = true;
      return n;
    }
  }
  open = false;
  for (int n = 1; n <= UIO_UNITS; ++n)
    if (!u.fu_open[n]) return n;
  return 0;
}

// Store fonts other than `font` whose record names the unit.
bool unit_shared(int font, int unit) {
  const int32_t* s = sto();
  for (int f = 0; f <= s[0] && f <= kStoreFonts; ++f) {
    const int r = s[3 + f];
    if (f != font && r > 0 && in_store(r + 2L) && s[r + 2] == unit) return true;
  }
  return false;
}

// The store record of a font, or 0.
int store_record(int font) {
  const int32_t* s = sto();
  if (font < 0 || font > s[0] || font > kStoreFonts) return 0;
  return s[3 + font];
}

int32_t file_word(int value) {
  const float f = static_cast<float>(value);
  int32_t w = 0;
  std::memcpy(&w, &f, 4);
  return w;
}

// Words of a font file on an open unit, through two record buffers. A
// position outside the file (the records it was opened with that the file
// really holds) is refused before anything is read.
class FileReader {
 public:
  explicit FileReader(int unit) : unit_(unit) {
    const UioCmn& u = uiocmn();
    long records = u.fu_nrec[unit];
    std::error_code ec;
    const std::string path = f772c(u.fu_name[u.fu_lun[unit]], UIO_NAME);
    const auto bytes = std::filesystem::file_size(path, ec);
    if (!ec) records = std::min<long>(records, static_cast<long>(bytes / (4 * kWords)));
    limit_ = records * kWords;
  }
  // The integer at word position p into value; false (error word set) when
  // it cannot be had. Buffer 2 serves terminator comparisons.
  bool get(long p, int& value, int which = 0) {
    if (p < 1 || p > limit_) {
      igl_fail(0, kRead, 22);
      return false;
    }
    const int rec = static_cast<int>((p - 1) / kWords) + 1;
    int b = rec == loaded_[0] ? 0 : rec == loaded_[1] ? 1 : -1;
    if (b < 0) {
      b = which;
      if (UIORDR(unit_, rec, buffers_[static_cast<size_t>(b)].data()) != rec) return false;
      loaded_[b] = rec;
    }
    value = font_file_int(buffers_[static_cast<size_t>(b)][static_cast<size_t>((p - 1) % kWords)]);
    if (value == INT_MIN) {  // not a finite number of the integer range
      igl_fail(0, kRead, 22);
      return false;
    }
    return true;
  }
  // Word e must be the terminator.
  bool terminator(long e) {
    int v = 0;
    if (!get(e, v, 1)) return false;
    if (v != kEnd) {
      igl_fail(0, kRead, 22);
      return false;
    }
    return true;
  }
  long limit() const { return limit_; }

 private:
  int unit_;
  long limit_ = 0;
  std::array<std::array<int32_t, kWords>, 2> buffers_{};
  int loaded_[2] = {0, 0};
};

// Words written to a font file through one record buffer: a record is read
// before it is changed when it may hold data, else it starts as zeros.
class FileWriter {
 public:
  FileWriter(int unit, int data_end) : unit_(unit), highest_((data_end - 1) / kWords + 1) {}
  bool put(long p, int value) {
    const int rec = static_cast<int>((p - 1) / kWords) + 1;
    if (rec != loaded_) {
      if (!flush()) return false;
      if (rec <= highest_) {
        if (UIORDR(unit_, rec, buffer_.data()) != rec) return false;
      } else {
        buffer_.fill(0);
      }
      loaded_ = rec;
    }
    buffer_[static_cast<size_t>((p - 1) % kWords)] = file_word(value);
    highest_ = std::max(highest_, rec);
    dirty_ = true;
    return true;
  }
  bool flush() {
    if (dirty_) {
      UIOWDR(unit_, loaded_, buffer_.data());
      if (iglcmn().error_word != 0) return false;
    }
    dirty_ = false;
    return true;
  }

 private:
  int unit_;
  int highest_;
  int loaded_ = 0;
  bool dirty_ = false;
  std::array<int32_t, kWords> buffer_{};
};

// Open the unit of a font file (kept when it is already open under that
// name); 0 after an error, which is in the error word.
int open_font_unit(const char* name, int length, int size, int access, int routine, bool& opened) {
  bool open = false;
  const int unit = find_unit(name_codes(name, length), open);
  opened = false;
  if (unit == 0) {
    igl_fail(1, routine, routine == kRead ? 21 : 23);
    return 0;
  }
  if (!open) {
    const std::string n = unit_name(name, length);
    UIOOPN(unit, n.data(), static_cast<int>(n.size()), access, size, kWords);
    if (iglcmn().error_word != 0) return 0;
    opened = true;
  }
  return unit;
}

void record_file_call(int op, const char* name, int length, std::initializer_list<int> rest) {
  std::vector<int32_t> ints;
  for (int32_t c : name_codes(name, length)) ints.push_back(c);
  ints.insert(ints.end(), rest.begin(), rest.end());
  PSCAP(op, static_cast<int>(ints.size()), ints.data(), 0, nullptr);
}

// Reading of one font from an open unit into the store; false when it ended
// with an error.
bool read_font(FileReader& in, int unit, int g, int f, bool on_demand) {
  int d = 0, r = 0, e = 0;
  if (!in.get(1, d) || !in.terminator(d)) return false;
  if (g < 0 || g > d - 4) {
    igl_fail(0, kRead, 3);
    return false;
  }
  if (!in.get(g + 3L, r)) return false;
  if (r == 0) {
    igl_fail(1, kRead, 13);
    return false;
  }
  if (!in.get(r, e) || !in.terminator(e)) return false;
  int head[8];
  for (int k = 0; k < 8; ++k)
    if (!in.get(r + 1L + k, head[k])) return false;
  if (head[0] != g) {
    igl_fail(0, kRead, 23);
    return false;
  }
  for (int k = 2; k < 6; ++k)
    if (head[k] < -CHR_CELL_LIMIT || head[k] > CHR_CELL_LIMIT) {
      igl_fail(0, kRead, 22);
      return false;
    }
  const int first = head[6], last = head[7];
  // The record's slots must lie inside it, before its terminator.
  if (first > last || static_cast<long>(r) + 10 + last - first != e) {
    igl_fail(0, kRead, 22);
    return false;
  }
  std::vector<int> slots(static_cast<size_t>(last - first + 1));
  for (size_t k = 0; k < slots.size(); ++k) {
    if (!in.get(r + 9L + static_cast<long>(k), slots[k])) return false;
    if (slots[k] < 0 || slots[k] > in.limit()) {
      igl_fail(0, kRead, 22);
      return false;
    }
  }
  ADDFNT(f, unit, head[2], head[3], head[4], head[5], first, last);
  if (iglcmn().error_word != 0) return false;
  int32_t* s = sto();
  int rec = store_record(f);
  for (size_t k = 0; k < slots.size(); ++k) s[rec + 9 + static_cast<long>(k)] = -slots[k];
  if (on_demand) return true;
  for (size_t k = 0; k < slots.size(); ++k) {
    rec = store_record(f);
    const int p = -s[rec + 9 + static_cast<long>(k)];
    if (p <= 0) continue;
    int end = 0;
    if (!in.get(p, end)) return false;
    if (end <= p || !in.terminator(end)) {
      if (iglcmn().error_word == 0) igl_fail(0, kRead, 22);
      return false;
    }
    const int len = end - p + 1;
    int ok = 0;
    if (len > CHR_LAST || (TXTCOR(len, ok), !ok)) {
      igl_fail(0, kRead, 24);
      return false;
    }
    ChrCmn& c = chrcmn();
    const int at = c.chrnxt;
    for (int w = p + 1; w <= end; ++w) {
      int v = 0;
      if (!in.get(w, v)) return false;
      s[at + w - p] = v;
    }
    s[at] = at + len - 1;
    c.chrnxt = at + len;
    rec = store_record(f);  // a compaction may have moved the record
    s[rec + 9 + static_cast<long>(k)] = at;
  }
  return true;
}
}  // namespace

FntCmn& fntcmn() {
  static FntCmn block;
  return block;
}

void fntsys() { std::fill(std::begin(fntcmn().fntsta), std::end(fntcmn().fntsta), 0); }

void RDFONT(const char* name, int length, const int& size, const int& file_font, const int& store_font,
            const int& on_demand) {
  record_file_call(kRead, name, length, {size, file_font, store_font, on_demand ? 1 : 0});
  struct Done {
    ~Done() { igl_done(kRead); }
  } done;
  IglCmn& g = iglcmn();
  if (store_record(store_font) != 0) return igl_fail(1, kRead, 41);
  const int saved = IERRNM(1);
  bool opened = false;
  const int unit = open_font_unit(name, length, size, 6, kRead, opened);
  if (unit == 0) return;
  FileReader in(unit);
  const bool ok = read_font(in, unit, file_font, store_font, on_demand != 0);
  if (g.error_word == 0) g.error_word = saved;
  const int rec = store_record(store_font);
  if (!ok && rec == 0) {
    // Nothing of the file was kept: a unit this call opened is not left
    // behind.
    if (opened && !unit_shared(store_font, unit)) UIOCLS(unit, 0);
    return;
  }
  if (!on_demand && rec > 0) {
    const int err = IERRNM(1);
    if (!unit_shared(store_font, unit)) UIOCLS(unit, 0);
    g.error_word = err;
    int32_t* s = sto();
    s[rec + 2] = 0;
    for (int slot = rec + 9; slot < s[rec]; ++slot)
      if (s[slot] < 0) s[slot] = 0;
  }
}

void WTFONT(const char* name, int length, const int& size, const int& store_font, const int& file_font) {
  record_file_call(kWrite, name, length, {size, store_font, file_font});
  struct Done {
    ~Done() { igl_done(kWrite); }
  } done;
  IglCmn& g = iglcmn();
  const int32_t* s = sto();
  const int f = store_font;
  if (f < 0 || f > s[0] || f > kStoreFonts) return igl_fail(1, kWrite, 3);
  if (!in_store(s[1]) || s[1] < 3 || s[s[1]] != kEnd) return igl_fail(1, kWrite, 31);
  int rec = s[3 + f];
  if (rec < 1) return igl_fail(1, kWrite, 21);
  if (!in_store(rec + 8L) || s[rec + 1] != f) return igl_fail(1, kWrite, 22);
  if (!in_store(s[rec]) || s[rec] <= rec + 8 || s[s[rec]] != kEnd) return igl_fail(1, kWrite, 32);
  const int first = s[rec + 7], last = s[rec + 8];
  if (first > last || s[rec] != rec + 10 + last - first) return igl_fail(1, kWrite, 32);
  int cell[4];
  std::copy(s + rec + 3, s + rec + 7, cell);

  int saved = IERRNM(1);
  bool opened = false;
  const int unit = open_font_unit(name, length, size, 5, kWrite, opened);
  if (unit == 0) return;
  int32_t head[kWords];
  if (UIORDR(unit, 1, head) != 1) return;
  const int d = font_file_int(head[0]), p = font_file_int(head[1]);
  // The directory must cover the font, and the data must end behind it.
  if (file_font < 0 || d < file_font + 4 || p < d) return igl_fail(1, kWrite, 4);

  // The new record and every definition first; the directory entry and the
  // end of data last, so that a failure leaves the file's fonts as they were.
  FileWriter out(unit, p);
  const int r = p + 1;
  const int n = last - first + 1;
  if (!out.put(r, r + 10 + last - first) || !out.put(r + 1, file_font) || !out.put(r + 2, 0)) return;
  for (int k = 0; k < 4; ++k)
    if (!out.put(r + 3 + k, cell[k])) return;
  if (!out.put(r + 7, first) || !out.put(r + 8, last)) return;
  for (int k = 0; k < n; ++k)
    if (!out.put(r + 9 + k, 0)) return;
  int c = r + 9 + n;
  if (!out.put(c, kEnd)) return;
  for (int code = first; code <= last; ++code) {
    int index = 0;
    TXTPAG(code, f, index);
    if (index == 0) {
      if (g.error_word == kPageNotDefined) {
        saved = IERRNM(1);
        continue;
      }
      return igl_fail(1, kWrite, 33);
    }
    const int32_t* st = sto();
    const int e = st[index];
    if (!in_store(e) || e <= index || st[e] != kEnd) return igl_fail(1, kWrite, 33);
    if (!out.put(r + 9 + code - first, c + 1) || !out.put(c + 1, c + 1 + e - index)) return;
    for (int w = index + 1; w <= e; ++w)
      if (!out.put(c + 1 + w - index, st[w])) return;
    c = c + 1 + e - index;
  }
  if (!out.put(file_font + 3, r) || !out.flush()) return;
  if (UIORDR(unit, 1, head) != 1) return;
  head[1] = file_word(c);
  UIOWDR(unit, 1, head);
  if (g.error_word != 0) return;
  g.error_word = saved;
}

void FNTGET(int& font, const int& message) {
  const int f = font;
  if (f == 0) return;
  int stroke = 1;
  if (f < 1 || f > 41) {
    font_is_stroke(f, stroke);
    if (stroke == 0) return;
  } else if (f <= 40) {
    int32_t& state = fntcmn().fntsta[f];
    if (state == 1) return;
    if (state == -1) {
      font = 0;
      return;
    }
    // f + 1000 as a six-character field, its first three characters "FNT".
    const std::string field = "  " + std::to_string(f + 1000);
    const std::string file = "FNT" + field.substr(3);
    const char* name = file.c_str();
    IERRNM(1);
    RDFONT(name, 6, 600, 0, f, 1);
    int err = IERRNM(1);
    const char* tried = name;
    if (err != 0) {
      static const char shared[] = "IGLFNT";
      RDFONT(shared, 6, 6000, f, f, 1);
      err = IERRNM(1);
      tried = shared;
    }
    state = 1;
    if (err == 0 || err == 1641) return;
    if (message) {
      MESINT(f);
      MESCHR(tried, 6, -1);
      static const char text[] = "Cannot read font %1% from %2%.  Using font 0 instead.";
      NONFTL(text, sizeof text - 1, -1);
    }
    state = -1;
    font = 0;
    return;
  }
  char path[128];
  int status = 0;
  font_file_of(f, path, sizeof path, status);
  if (status == 0) font_open_file(f, path, sizeof path, status);
  if (status == 0) return;
  if (message) {
    MESINT(f);
    static const char routine[] = "FNTGET";
    MESRTN(routine, sizeof routine - 1);
    static const char text[] = "Illegal font number %1%";
    NONFTL(text, sizeof text - 1, -1);
  }
  font = 0;
}

void FNTOK(const int& font, int& ok) {
  int stroke = 1;
  if (font != 0 && (font < 1 || font > 40)) font_is_stroke(font, stroke);
  ok = font == 0 || stroke == 0 || (font >= 1 && font <= 40) ? 1 : 0;
}
