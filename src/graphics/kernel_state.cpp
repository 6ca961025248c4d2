// The kernel's state block, its inquiry function and its error word, and
// the messages of the error-message file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/file_units.h"
#include "graphics/igl.h"

// Every function here that needs state works on one static block, built on first use and handed
// out by reference, so a value set by one routine is seen by the next. A failure is packed as
// routine and code into a single integer in that block, where a later failure overwrites an
// earlier one until IERRNM clears it. VALOF reads the block by number and converts stored values
// back to the caller's units. REPORT turns a packed error into an 80-column line through a record
// file, using the error word itself to notice a failed open.
IglCmn& iglcmn() {
  static IglCmn block;
  return block;
}

namespace {
// Routines above 320 share the number range of the lower ones and are told apart by 50 added to
// the code: routine 38, code 1 gives 3801, while routine 330, code 7 gives 1057. Codes must stay
// within 1 to 49 for the word to decode unambiguously.
int encode(int routine, int code) { return routine <= 320 ? routine * 100 + code : (routine - 320) * 100 + code + 50; }

float flag(int v) { return v ? 1.0f : 0.0f; }

// Text attributes in user terms: width, height, angle and slant.
void text_in_user_terms(float& w, float& h, float& a, float& s) {
  const IglCmn& g = iglcmn();
  if (g.text_world) {
    TX2GDU(0, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant, w, h, a, s);
  } else {
    w = g.text_size[0] / g.gdu_per_unit;
    h = g.text_size[1] / g.gdu_per_unit;
    a = g.text_angle;
    s = g.text_slant;
  }
  // Both branches leave the angles in internal units, so this division serves them both.
  a /= g.angle_factor;
  s /= g.angle_factor;
}

float margin_value() {
  IglCmn& g = iglcmn();
  if (!g.text_world) return g.margin / g.gdu_per_unit;
  float x1 = 0, y1 = 0, x0 = 0, y0 = 0;
  // A unit step along the text direction and the origin are both mapped to world coordinates.
  // Their distance is the world length of one unit in that direction, and the subtraction cancels
  // any shift of the origin.
  igl_world_point(std::cos(g.text_angle), std::sin(g.text_angle), x1, y1);
  igl_world_point(0.0f, 0.0f, x0, y0);
  return std::hypot(x1 - x0, y1 - y0) * g.margin;
}
}  // namespace

void igl_world_point(const float& gx, const float& gy, float& x, float& y) {
  IglCmn& g = iglcmn();
  const int relative = g.vec_relative;
  // The relative flag is off only during the REVTRN call and is then put back, so the caller's
  // mode survives an inquiry.
  g.vec_relative = 0;
  REVTRN(gx, gy, x, y);
  g.vec_relative = relative;
}

void IGLERR(const int& routine, const int& code) { iglcmn().error_word = encode(routine, code); }

void igl_fail(int fatal, int routine, int code) {
  iglcmn().error_fatal = fatal;
  IGLERR(routine, code);
}

int IERRNM(const int& clear) {
  IglCmn& g = iglcmn();
  const int word = g.error_word;
  // The word is copied before it is cleared, so the caller still gets the old value; error_fatal
  // is left as it was.
  if (clear) g.error_word = 0;
  return word;
}

// Renames a pending error from one routine to another and keeps its code: 3801 converted from 38
// to 330 becomes 1051. An error of another routine stays untouched, and error_converted tells
// which case applied.
void ERRCNV(const int& from, const int& to) {
  IglCmn& g = iglcmn();
  int routine = g.error_word / 100, code = g.error_word % 100;
  if (code > 50) {
    code -= 50;
    routine += 320;
  }
  if (routine != from) {
    g.error_converted = 0;
    return;
  }
  g.error_word = encode(to, code);
  g.error_converted = 1;
}

float VALOF(const int& kind) {
  IglCmn& g = iglcmn();
  float w = 0, h = 0, a = 0, s = 0, x = 0, y = 0;
  switch (kind) {
    case 1: return static_cast<float>(g.device_type);
    case 2: return static_cast<float>(g.device_model);
    case 3: return static_cast<float>(g.line_colour[0]);
    case 4: return static_cast<float>(g.dash_pattern[0]);
    case 5: return static_cast<float>(g.null_colour[0]);
    case 6: return 100.0f / (g.dev_resolution * g.gdu_per_unit);
    case 7: return static_cast<float>(g.text_icursor);
    case 8: return static_cast<float>(g.text_fcursor);
    case 9: return static_cast<float>(g.text_colour[0]);
    case 10: return static_cast<float>(g.text_font);
    case 11: return static_cast<float>(g.text_quality[0]);
    case 12: return static_cast<float>(g.dev_dashes);
    case 13: return flag(g.model_mode);
    case 14: return flag(g.vec_relative);
    case 15: return flag(g.clip_on);
    case 16: return flag(g.skip_next);
    case 17: return flag(g.erase_mode);
    case 18: return g.gdu_per_unit;
    case 19: return g.angle_factor;
    case 20: return g.pivot[0];
    case 21: return g.pivot[1];
    // Window, viewport and edge values come out with each pair swapped: the odd index first, then
    // the even one.
    case 22: return g.window[1];
    case 23: return g.window[0];
    case 24: return g.window[3];
    case 25: return g.window[2];
    case 26: return g.viewport[1] / g.gdu_per_unit;
    case 27: return g.viewport[0] / g.gdu_per_unit;
    case 28: return g.viewport[3] / g.gdu_per_unit;
    case 29: return g.viewport[2] / g.gdu_per_unit;
    case 30: return g.edge[1] / g.gdu_per_unit;
    case 31: return g.edge[0] / g.gdu_per_unit;
    case 32: return g.edge[3] / g.gdu_per_unit;
    case 33: return g.edge[2] / g.gdu_per_unit;
    // Inverts grain = 0.2 * (1 + 2v) squared: a grain of 0.2 gives 0 and 1.8 gives 1.
    case 34: return (std::sqrt(g.grain / 0.2f) - 1.0f) / 2.0f;
    case 35:
    case 36:
    case 37:
    case 38:
      text_in_user_terms(w, h, a, s);
      return kind == 35 ? a : kind == 36 ? s : kind == 37 ? w : h;
    case 39: return static_cast<float>(g.text_spacing - 1);
    case 40: return static_cast<float>(g.text_justify);
    case 41: return static_cast<float>(g.text_escape);
    case 42: return static_cast<float>(g.marker_font);
    case 43: return static_cast<float>(g.marker_colour[0]);
    case 44: return static_cast<float>(g.pen_type);
    case 45: return flag(g.text_world);
    case 46: return g.char_gap + 1.0f;
    case 47: return g.line_gap + 1.0f;
    case 48:
    case 49:
      igl_world_point(g.margin_point[0], g.margin_point[1], x, y);
      return kind == 48 ? x : y;
    case 50: return margin_value();
    case 51: return g.pen_type2;
    case 54: return static_cast<float>(g.fill_mode);
    case 55: return flag(g.fill_flag);
    case 56: return flag(g.dev_panels);
    case 115: return flag(g.dev_polylines);
    case 116: return g.pen_size[0];
    case 117: return g.pen_size[1];
    case 118: return static_cast<float>(g.dev_polyparts);
    case 119: return g.pen_cap;
    case 120: return g.pen_join;
    case 121: return flag(g.capture_on);
    default: break;
  }
  // Numbers outside 1 to 121 report code 1; the unassigned ones inside, 52, 53 and 57 to 114,
  // report code 11. Either way the result is 0, so only the error word tells it from a real zero.
  igl_fail(1, 38, kind < 1 || kind > 121 ? 1 : 11);
  return 0.0f;
}

void VALOFS(const int& kind, float& value) { value = VALOF(kind); }

namespace {
constexpr int kTextColumns = 80;
// Serves both as the size passed when opening the file and as the upper bound for a list's record
// number.
constexpr int kErrorRecords = 3000;
constexpr int kWords = 20;

// Put a text into columns from `first` (1-based) on.
void put(char* line, int first, const char* text) {
  for (size_t i = 0; text[i] && first - 1 + static_cast<int>(i) < kTextColumns; ++i)
    line[first - 1 + static_cast<int>(i)] = text[i];
}

// A word of the error file: a real holding a whole number.
int whole(int32_t word) {
  float f = 0;
  std::memcpy(&f, &word, 4);
  // The negated test also catches NaN, and it must precede the cast, which is undefined for values
  // an int cannot hold.
  if (!(f > -2.0e9f && f < 2.0e9f)) return -1;
  return static_cast<int>(f);
}

// Read words from..from+count-1 (1-based, counted from word 1 of record
// `rec`) into out; false when a record cannot be read.
bool read_words(int unit, int rec, int from, int count, int* out) {
  int32_t buf[kWords];
  // Record numbers start at 1, so 0 forces the first read; after that a record is read again only
  // when the position crosses into another one.
  int loaded = 0;
  for (int k = 0; k < count; ++k) {
    const int at = from + k;
    const int r = rec + (at - 1) / kWords;
    if (r != loaded) {
      if (UIORDR(unit, r, buf) != r) return false;
      loaded = r;
    }
    out[k] = whole(buf[(at - 1) % kWords]);
  }
  return true;
}

// Look the message of routine r, raw code c up; false when the file does
// not list it.
bool lookup(int unit, int r, int c, char* line) {
  int list = 0;
  // The file starts with a directory of one word per routine, 20 to a record, holding the record
  // number of its list: routine 38 is word 18 of record 2.
  if (!read_words(unit, (r - 1) / kWords + 1, (r - 1) % kWords + 1, 1, &list)) return false;
  if (list < 1 || list > kErrorRecords) return false;
  int head[40];
  if (!read_words(unit, list, 1, 1, head)) return false;
  // At most 39 entries fit the two records of a list.
  const int n = head[0];
  if (n < 1 || n > 39) return false;
  if (!read_words(unit, list, 2, n, head + 1)) return false;
  for (int k = 1; k <= n; ++k) {
    const int entry = head[k];
    // An entry packs position * 5000 + code * 50 + length. For example, 205062 means position 41,
    // code 1, 12 words; position 41 is the first word of the second record after the list's own.
    if (entry < 0 || (entry % 5000) / 50 != c) continue;
    const int position = entry / 5000;
    int length = entry % 50;
    // The message stops at column 80: 36 words of two characters.
    length = std::min(length, (kTextColumns - 8) / 2);
    if (position < 1) return false;
    int words[36];
    if (!read_words(unit, list, position, length, words)) return false;
    for (int i = 1; i <= length; ++i) {
      // Each word holds two 7-bit characters as first * 128 + second, so 8386 is "AB". Unreadable
      // words arrive as -1 and become blanks, as do zero characters.
      const int pair = words[i - 1] < 0 ? 0 : words[i - 1];
      const int first = (pair / 128) % 128, second = pair % 128;
      line[2 * i + 6] = first ? static_cast<char>(first) : ' ';
      line[2 * i + 7] = second ? static_cast<char>(second) : ' ';
    }
    return true;
  }
  return false;
}
}  // namespace

void REPORT(const int& err, char* text, int length) {
  IglCmn& g = iglcmn();
  const int saved = g.error_word;
  char line[kTextColumns];
  std::memset(line, ' ', sizeof line);
  if (err <= 0) {
    put(line, 9, "CAN'T FIND THIS ERROR");
  } else {
    // Cleared so that a nonzero value after UIOOPN can only come from the work done here.
    g.error_word = 0;
    int unit = 0;
    for (int n = 1; n <= 8 && !unit; ++n) {
      int state[12];
      UIOINQ(n, state);
      static const int name[6] = {'I', 'G', 'L', 'E', 'R', 'R'};
      // A unit that already has the file open is reused, and it stays open afterwards because
      // `opened` remains false.
      if (state[0] != 0 && std::equal(name, name + 6, state + 2)) unit = n;
    }
    bool opened = false;
    if (!unit) {
      for (int n = 1; n <= 8 && !unit; ++n)
        if (!uiocmn().fu_open[n]) unit = n;
      if (!unit) {
        // With all eight units busy, the routine returns without filling `text` and without
        // restoring the saved word, so the caller finds this new error instead.
        igl_fail(1, 161, 21);
        return;
      }
      static const char name[] = "IGLERR";
      UIOOPN(unit, name, 6, 6, kErrorRecords, kWords);
      opened = g.error_word == 0;
    }
    if (!opened && g.error_word != 0) {
      put(line, 9, "CAN'T OPEN THE ERROR FILE");
    } else {
      const int r = err / 100, c = err % 100;
      // Undoes the packing: 1057 gives routine 330, code 7. The lookup below still takes the raw
      // pair, 10 and 57, because the file is indexed that way.
      const int routine = c >= 50 ? r + 320 : r, code = c >= 50 ? c - 50 : c;
      bool found = false;
      // Codes 48 and 49 get their text built here, with no file lookup.
      if (r <= 320 && (code == 48 || code == 49)) {
        char num[16];
        std::snprintf(num, sizeof num, "%4d", routine);
        put(line, 9, "ROUTINE #");
        put(line, 18, num);
        put(line, 22, code == 48 ? " NOT SYSGENED  " : " DOES NOT EXIST");
        found = true;
      } else if (r <= 320) {
        found = lookup(unit, r, c, line);
      }
      if (opened) UIOCLS(unit, 0);
      if (!found) {
        std::memset(line + 8, ' ', kTextColumns - 8);
        put(line, 9, "CAN'T FIND THIS ERROR");
      }
    }
  }
  // Columns 1-5: the number right-justified, leading blanks as zeros.
  char num[16];
  std::snprintf(num, sizeof num, "%5d", err);
  // A number wider than five columns would be cut to a misleading one, so it is shown as
  // asterisks.
  if (std::strlen(num) > 5) std::strcpy(num, "*****");
  for (int i = 0; i < 5 && num[i] == ' '; ++i) num[i] = '0';
  std::memcpy(line, num, 5);
  // Exactly `length` characters are written, blank beyond column 80, with no terminator.
  for (int i = 0; i < length; ++i) text[i] = i < kTextColumns ? line[i] : ' ';
  // Producing a message must not disturb the pending error, so whatever the file calls left in the
  // word is discarded.
  g.error_word = saved;
}
