// Drawing a coverage's annotation: the records of one subclass (or of all),
// their texts optionally from the annotation attribute table, filtered by
// level and visibility, projected, and handed to the plotters; with the
// quick-map capture on, also captured into the display list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "symbols/annotation_placement.h"
#include "maplib/library/selection.h"
#include "mapslots/slot_stores.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"
#include "symbols/annotation.h"
#include "symbols/text_symbols.h"
#include "vkbase/chars.h"
#include "vkbase/dates.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkbase/user_break.h"
#include "vkfeat/annotation_services.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"

namespace {

// Used both for the row buffer and as the length given to TAVDEC, so the two stay in step.
constexpr int kRowBytes = 4096;
constexpr int kNameChars = 128;

void say(const char* text) { NONFTL(text, static_cast<int>(std::strlen(text)), -1); }
// The argument must be stored with MESCHR before the message goes out, since the text refers to it
// as %1%.
void say(const char* text, const std::string& arg) {
  MESCHR(arg.data(), static_cast<int>(arg.size()), 0);
  say(text);
}

// A blank field gives an empty string, which the callers read as "not given"; the max keeps a
// negative length from turning into a huge size_t.
std::string trimmed(const char* text, int length) {
  return std::string(text, static_cast<size_t>(std::max(LENCHR(text, length), 0)));
}

// The text of an item of a row, in 320 characters: character items as they
// are, dates in the current date format, other items as numbers.
bool item_text(const char* row, const tavitm& def, const char* date_format, char* text) {
  double value = 0;
  int st = 0;
  // Character items are decoded straight into text, while dates and numbers are taken from value
  // and formatted below.
  TAVDEC(row, kRowBytes, def, value, text, ANN_MAX_CHARS, st);
  if (st != 0) return false;
  if (def.type == TAV_CHAR) return true;
  std::memset(text, ' ', ANN_MAX_CHARS);
  if (def.type == TAV_DATE) {
    DTECHR(value, date_format, 6, text, 10, st);
    if (st == 0) return true;
    // A date that cannot be formatted falls through to CHRNUM and is shown as a plain number
    // without decimals, so partial output is blanked first.
    std::memset(text, ' ', ANN_MAX_CHARS);
  }
  CHRNUM(value, def.type == TAV_DATE ? 0 : def.decimals, text, ANN_MAX_CHARS);
  return true;
}

// Replaces only the characters and their count; the record's pieces, points and symbol stay as
// they were read. Trailing blanks are not counted in nchars.
void set_text(annrec& r, const char* text) {
  int32_t words[ANN_MAX_CHARS / 4 + 1];
  r.nchars = LENCHR(text, ANN_MAX_CHARS);
  CHRSTR(text, ANN_MAX_CHARS, words);
  std::memcpy(r.text, words, sizeof r.text);
}

// The settings of one ANNTXT call and the files of the subclass in hand. ANNTXT fills the leading
// members by position, so their order must match its initializer. levels and colour point to the
// caller's arrays and are valid only during the call.
struct Scan {
  std::string cover, item;
  const int nlevels;
  const int* levels;
  const int spline;
  const float reference;
  const int symbol, recolour;
  const int32_t* colour;
  char date_format[6];

  int file = 0, table = 0;
  bool vk_item = false, use_item = false;
  tavitm item_def{}, vk_def{};

  // Zeroing the handles makes a second call harmless; 0 stands for "not open" throughout.
  void close() {
    if (file) ANNCLS(file);
    if (table) TAVCLS(table);
    file = table = 0;
  }

  // Status 0, or the failure that ends the call.
  int subclass(const std::string& sub) {
    int st = 0;
    ANNOPN(file, cover.data(), static_cast<int>(cover.size()), sub.data(), static_cast<int>(sub.size()), 1, 1, st);
    if (st != 0) {
      file = 0;
      say("Cannot open annotation file");
      return st;
    }
    TAVOAT(table, cover.data(), static_cast<int>(cover.size()), 6, sub.data(), static_cast<int>(sub.size()), 1, st);
    // A missing table is no failure: the records keep their own texts, and a text item asked for
    // is then not looked up.
    if (st != 0) table = 0;
    // Reset because the same Scan serves one subclass after another when the call asks for "*".
    vk_item = use_item = false;
    if (table) {
      int found = 0;
      if (!item.empty()) {
        TAVEXI(table, item.data(), static_cast<int>(item.size()), item_def, found);
        if (!found) {
          say("Text item %1% not found", item);
          close();
          return -1;
        }
        use_item = true;
      } else {
        TAVEXI(table, "VK_ANNO_ITEM", 12, vk_def, found);
        if (found && vk_def.type != TAV_CHAR) {
          say("Found VK_ANNO_ITEM within TAT, but not as a character item");
          say("Defaulting to TXT text value");
          found = 0;
        }
        if (!found) {
          // With table back at 0, records() skips the lookup and draws the records' own texts.
          TAVCLS(table);
          table = 0;
        }
        vk_item = found != 0;
      }
    }
    if (VESK() != 0) {
      char path[256];
      ANAME(cover.data(), static_cast<int>(cover.size()), path, sizeof path, 0);
      std::string upper = sub;
      CHRCAS(upper.data(), static_cast<int>(upper.size()));
      display::cap_cov_start(path, LENCHR(path, sizeof path), upper.data(), static_cast<int>(upper.size()), st);
      if (st != 0) {
        say("Error in cap_cov_start");
        VESKCF(0);
        close();
        // Returning 0 skips this subclass without ending the call, so a "*" scan goes on to the
        // next one.
        return 0;
      }
    }
    records(sub);
    // Asked again after the scan, because records() calls VESKCF(0) when capturing a feature
    // fails, and cap_cov_end is meant only for a capture still on.
    const bool capture = VESK() != 0;
    close();
    if (capture) display::cap_cov_end();
    return 0;
  }

  // The text the table gives a record, into text; false for none.
  bool table_text(int rec, char* text) {
    std::vector<char> row(kRowBytes, ' ');
    int st = 0;
    // The table row is found by the record's own number, so rows and annotation records pair one
    // to one.
    TAVGET(table, rec, row.data(), st);
    if (st != 0) return false;
    if (use_item) return item_text(row.data(), item_def, date_format, text);
    // The item the row's VK_ANNO_ITEM names; a name holding "//" has the row
    // read once more, and then the record keeps its own text.
    for (int attempt = 0; attempt < 2; ++attempt) {
      char name[ANN_MAX_CHARS];
      double value = 0;
      TAVDEC(row.data(), kRowBytes, vk_def, value, name, ANN_MAX_CHARS, st);
      if (st != 0) return false;
      const std::string n = trimmed(name, ANN_MAX_CHARS);
      if (n.empty()) return false;
      if (n.find("//") != std::string::npos) {
        TAVGET(table, rec, row.data(), st);
        if (st != 0) return false;
        continue;
      }
      tavitm def{};
      int found = 0;
      TAVEXI(table, n.data(), static_cast<int>(n.size()), def, found);
      if (!found) {
        say("Text item %1% from VK_ANNO_ITEM not found. Defaulting", n);
        // Affects this record alone, which keeps its own text; the scan continues.
        return false;
      }
      return item_text(row.data(), def, date_format, text);
    }
    return false;
  }

  bool wanted_level(int level) const {
    // A count below 1 is tested first, so levels is not read when no list is given.
    return nlevels < 1 || std::find(levels, levels + nlevels, level) != levels + nlevels;
  }

  // Project the record's points and leader; false when it cannot be drawn.
  static bool project(annrec& r) {
    // Scales the text height by what PRJBOX reports for a square around the second point: height
    // 10 at (100, 200) gives the box 95, 195, 105, 205. This must come before TRNPRJ, which
    // replaces the coordinates in place.
    if (r.npts >= 2 && VALPRJ(1, 1) != -1) {
      const float half = static_cast<float>(r.height / 2);
      double box[4] = {r.xy[2] - half, r.xy[3] - half, r.xy[2] + half, r.xy[3] + half};
      double scale = 1.0;
      int st = 0;
      PRJBOX(box, scale, st);
      r.height *= st == 0 ? scale : 1.0;
    }
    int parts = 0, st = 0;
    int span[32] = {};
    TRNPRJ(r.xy, r.npts, 1, 1, parts, span, st);
    if (parts < 1 || span[1] < 1) return false;
    if (parts > 1) {
      // A line the projection cuts keeps its first piece.
      const int first = std::clamp(span[0], 1, r.npts), count = std::min(span[1], r.npts - first + 1);
      std::memmove(r.xy, r.xy + 2 * (first - 1), sizeof(double) * 2 * static_cast<size_t>(count));
      r.npts = count;
    }
    // The sign of nleader is ignored for the count and left in the record. A leader cut into
    // pieces drops the whole record, whereas a cut text line keeps its first piece.
    if (std::abs(r.nleader) >= 2) {
      int lparts = 0;
      TRNPRJ(r.leader, std::abs(r.nleader), 1, 1, lparts, nullptr, st);
      if (st != 0 || lparts != 1) return false;
    }
    return true;
  }

  void records(const std::string& sub) {
    int selected = 0, total = 0;
    SELMEM(cover.data(), static_cast<int>(cover.size()), -6, sub.data(), static_cast<int>(sub.size()), selected,
           total);
    // None of the existing records is selected, so there is nothing to draw.
    if (selected == 0 && total != 0) return;
    // A selection that was never defined holds every number: the file's
    // record count ends the scan, as does a number that does not advance.
    int count = 0, previous = 0;
    ANNREC(file, count);
    annrec r;
    for (;;) {
      int rec = 0;
      SELNXT(rec);
      // A user break ends the loop like the end of the records does, with no failure status.
      if (rec <= previous || rec > count || QBREAK()) break;
      previous = rec;
      int st = 0;
      ANNRDR(file, rec, r, st);
      // Status -2 passes over this record only; any other failure ends the subclass, which still
      // counts as done.
      if (st == -2) continue;
      if (st != 0) break;
      // A point is two doubles, or four 32-bit words, so 3 points need the header plus 12 words.
      // The check comes before the texts and points are used.
      if (!ann_record_usable(r, ANN_HEADER_WORDS + 4 * r.npts)) continue;
      if (table) {
        char text[ANN_MAX_CHARS];
        std::memset(text, ' ', sizeof text);
        if (table_text(rec, text)) set_text(r, text);
      }
      // Kept for the whole record, so that the feature's start, its plotting and its end agree on
      // whether capture is on.
      const bool capture = VESK() != 0;
      if (capture) {
        int size = r.height > 0 ? 0 : 1;
        display::cap_feat_start(rec, size, st);
        if (st != 0) {
          say("Error in cap_feat_start");
          VESKCF(0);
          break;
        }
      }
      // shown() must run first, as it also projects the record that plot() draws. A hidden record
      // still gets its feature start and end.
      if (shown(r)) plot(r, capture);
      if (capture) {
        display::cap_feat_end(st);
        if (st != 0) {
          say("Error in cap_feat_end");
          VESKCF(0);
          break;
        }
      }
    }
  }

  // Tests visibility on the outline in unprojected coordinates. project() stands last in the
  // condition because it alters the record, and so runs only for one that passed the other tests.
  // A negative symbol in the record hides it even when the call supplies a replacement symbol.
  bool shown(annrec& r) const {
    CTXSYM(r.symbol);
    CTXALN(r.align);
    CTXIGL();
    std::vector<double> pts;
    double extent[4] = {};
    int n = 0, visible = 0;
    ANNCPL(r, 0.0, 0, n, pts, extent);
    CVIS(extent, visible);
    return visible != 0 && r.symbol >= 0 && wanted_level(r.level) && project(r);
  }

  void plot(annrec& r, bool capture) const {
    // Kept so that the units changed for drawing can be put back at the end; during capture
    // neither change is made.
    const int units = static_cast<int>(std::lround(VALMAP(5)));
    int st = 0;
    if (!capture) CUNITS(3, st);
    if (recolour != 0) {
      const int from = symbol >= 1 ? symbol : r.symbol, scratch = CTX_SCRATCH_FIRST;
      // The colour is set on a scratch copy, so the source symbol keeps its own colour for later
      // use.
      CTXCPY(from, scratch, st);
      CTXSYM(scratch);
      CTXTRU(colour);
      r.symbol = scratch;
    } else if (symbol >= 1) {
      r.symbol = symbol;
    }
    // Worked out afresh because project() may have reduced npts. The plotters get a recolour flag
    // of 0, since the colour is already in the scratch symbol.
    const int length = ANN_HEADER_WORDS + 4 * r.npts, none = 0;
    const int32_t no_colour[3] = {};
    if (spline != 0) SANPLT(1, r, length, reference, none, no_colour);
    else ANNPLT(1, r, length, none, no_colour);
    if (!capture) CUNITS(units, st);
  }
};

}  // namespace

void ANNTXT(const char* cover, int clen, const char* subclass, int slen, const char* item, int ilen,
            const int& nlevels, const int* levels, const int& spline, const float& reference, const int& symbol,
            const int& recolour, const int32_t* colour, int& status) {
  Scan s{trimmed(cover, clen), trimmed(item, ilen), nlevels, levels, spline, reference, symbol, recolour, colour, {}};
  // Six characters without a terminator, passed on with that length to DTECHR.
  MESRDF(s.date_format, 6);
  int exists = 0;
  CEXIST(s.cover.data(), static_cast<int>(s.cover.size()), exists);
  if (exists == 0) {
    say("%1% does not exist", s.cover);
    status = -2;
    return;
  }
  const std::string sub = trimmed(subclass, slen);
  // listing stays 0 for a single named subclass, which is how the loop below knows to stop after
  // one pass.
  int listing = 0, kind = 0;
  std::string current = sub;
  if (sub == "*") {
    int st = 0;
    COPEN(listing, s.cover.data(), static_cast<int>(s.cover.size()), 6, st);
    if (st != 0) {
      say("Cannot open %1% for scanning", s.cover);
      status = st;
      return;
    }
    char name[kNameChars];
    CENTRY(listing, kind, name, kNameChars, st);
    if (st != 0) {
      CCLOSE(listing);
      // A coverage without an annotation subclass to list is not an error; nothing is drawn.
      status = 0;
      return;
    }
    current = trimmed(name, kNameChars);
  }
  // Saved because shown() sets the alignment from each record it tests; the returns above come
  // before any such change.
  const int align = static_cast<int>(VALCTX(30));
  status = 0;
  for (;;) {
    // The first failing subclass stops the whole scan and gives the call its status; the listing
    // is still closed and the alignment restored below.
    const int st = s.subclass(current);
    if (st != 0) {
      status = st;
      break;
    }
    if (listing == 0) break;
    char name[kNameChars];
    int more = 0;
    CENTRY(listing, kind, name, kNameChars, more);
    // A nonzero status from CENTRY is taken as the end of the list and leaves status at 0.
    if (more != 0) break;
    current = trimmed(name, kNameChars);
  }
  if (listing) CCLOSE(listing);
  CTXALN(align);
}
