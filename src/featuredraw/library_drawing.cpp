// Layer drawing tile by tile: each routine walks the layer scan inside the
// canvas loop and runs the coverage routine on every tile. Also the
// library layers' item listing through feature-id scans, and grouped
// drawing (GBYDRW): a layer's selection widened to whole groups of its
// group-by rule, drawn, and the selection put back as it was; without a
// rule, the selection coverage's table is listed instead.
#include "featuredraw/library_drawing.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "capture/capture.h"
#include "featuredraw/feature_drawing.h"
#include "featuredraw/item_value_channels.h"
#include "mapcomp/canvases.h"
#include "mapslots/slot_stores.h"
#include "featuredraw/route_drawing.h"
#include "graphics/igl.h"
#include "host/say.h"
#include "maplib/scans/group_by.h"
#include "maplib/library/group_rules.h"
#include "maplib/scans/layer_keys.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/session_selection.h"
#include "maplib/library/sorted_lists.h"
#include "maplib/scans/layer_scan_entries.h"
#include "maplib/core/libraries.h"
#include "maplib/library/selection.h"
#include "plot/shared/plot_file.h"
#include "symbols/annotation.h"
#include "symbols/pen.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/user_break.h"
#include "vkfeat/annotation_services.h"
#include "vkfeat/drawing_services.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "vkbase/record_files.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"

namespace {

// Draws one feature class of a layer by handing its tiles, one at a time, to a coverage routine,
// and also lists, selects and redraws such layers by group. In the drawing routines the canvas
// loop is the outer loop and the tile scan the inner one, so the scan is started anew for a canvas
// and must be ended before the next. A non-zero tile status normally cuts the scan short and
// travels back through the lambdas to the caller's status. Route drawing runs one more scan
// beforehand to prepare the drawing system. Grouped drawing sits on top of these routines: it sets
// the selection state aside, widens the selection, calls the layer routines and puts the state
// back.
constexpr int kTileField = 128;  // tile names as the scan hands them out

// Turns a fixed-length text field into a string: cut at the first zero byte, then stripped of
// trailing blanks. Leading blanks stay. A null pointer or a length of 0 or less gives an empty
// string, so "ROADS   " with length 8 becomes "ROADS".
std::string field(const char* text, int length) {
  std::string s = text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
  if (const size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int len(const std::string& s) { return static_cast<int>(s.size()); }

// Break handling and batch drawing for the whole of a drawing.
struct DrawingScope {
  // Break handling is armed before batch drawing starts, and the destructor undoes the two in the
  // opposite order. Because the destructor does it, the early returns in route_lines need no
  // clean-up of their own for these two.
  DrawingScope() {
    BRKSET();
    BATDRW(1);
  }
  ~DrawingScope() {
    BATDRW(0);
    BRKCLR();
  }
  // A copy would switch batch drawing and break handling off a second time, while the first scope
  // is still drawing.
  DrawingScope(const DrawingScope&) = delete;
  DrawingScope& operator=(const DrawingScope&) = delete;
};

// `pass` once for every canvas of the canvas loop. A pass answering false
// ends the loop early (closed with code 0).
template <class Pass>
void canvas_loop(Pass&& pass) {
  // The answer in more has two meanings. After code 1, 0 means that the pass is to run on this
  // canvas, and any other value skips it; after code 2, 0 means that no canvas is left. A skipped
  // canvas still goes through code 2, which is what moves the loop on.
  for (int more = 0;;) {
    CANLOP(1, more);
    if (more == 0 && !pass()) {
      CANLOP(0, more);
      return;
    }
    CANLOP(2, more);
    if (more == 0) return;
  }
}

// Scan the layer and run `per_tile` on each tile until it answers a status
// other than 0 (or one `keep` accepts); the scan is limited to the map's
// tiles when asked. The last status is returned, or the scan's own when it
// does not start.
template <class Tile, class Keep>
int walk_tiles(const std::string& layer, int cls, const std::string& subclass, bool map_only, Tile&& per_tile,
               Keep&& keep) {
  // A scan that does not start returns here without LSLEND; once it has started, both ways out of
  // the loop below reach LSLEND. A layer that hands out no tiles gives status 0.
  int started = 0;
  LSLLCK();
  LSLSTA(layer.data(), len(layer), cls, subclass.data(), len(subclass), started);
  if (started != 0) return started;
  if (map_only) LSLMAP();
  int status = 0;
  for (;;) {
    char tile[kTileField];
    int more = 0;
    LSLNXT(tile, kTileField, more);
    // The end answer is tested before the name is used, since the buffer is not initialised and
    // need not hold a tile at that point.
    if (more != 0) break;
    status = per_tile(field(tile, kTileField));
    // A status that keep accepts lets the scan go on, but it stays in status until the next tile
    // overwrites it.
    if (status != 0 && !keep(status)) break;
  }
  LSLEND();
  return status;
}
template <class Tile>
int walk_tiles(const std::string& layer, int cls, const std::string& subclass, bool map_only, Tile&& per_tile) {
  // With a keep that accepts nothing, the first non-zero tile status ends the scan.
  return walk_tiles(layer, cls, subclass, map_only, per_tile, [](int) { return false; });
}

// The tile drawing of points, arcs, polygons and nodes.
template <class Tile>
void draw_tiles(const char* layer, int llen, int cls, Tile&& per_tile, int& status) {
  // The pass answers true whatever the tiles gave, so a failing tile ends the scan of its own
  // canvas only and the remaining canvases are still visited.
  const std::string name = field(layer, llen);
  DrawingScope scope;
  status = 0;
  canvas_loop([&] {
    status = walk_tiles(name, cls, "", true, per_tile);
    return true;
  });
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a signed char above 127 would produce.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Route (class 8) or section (class 7) drawing of a route system.
void route_lines(int cls, const char* layer, int llen, const char* system, int slen, const char* symitem,
                 int silen, const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable,
                 int otlen, int& status) {
  // Works in two rounds. The first scan passes the tiles to SWSYS, and SWINIT then completes the
  // set-up; only after that does the canvas loop draw. The order matters in map mode, where SWSYS
  // gathers the smallest tolerance over the tiles and the drawing of the very first tile already
  // uses it.
  const std::string name = field(layer, llen);
  const std::string sys = field(system, slen);
  DrawingScope scope;
  // Used on failures before the canvas loop has begun: it ends the drawing system and closes the
  // canvas loop with code 0. In map mode SWEND changes nothing if SWINIT has not been reached.
  auto abandon = [] {
    SWEND();
    int more = 0;
    CANLOP(0, more);
  };
  status = 0;
  SWRSET(status);
  if (status != 0) {
    say(NONFTL, "Error initializing drawing system");
    abandon();
    return;
  }
  status = walk_tiles(name, cls, sys, true, [&](const std::string& tile) {
    int st = 0;
    SWSYS(tile.data(), len(tile), sys.data(), len(sys), st);
    return st;
  });
  // One tile without the route system is enough to give up, so nothing is drawn for a layer when
  // SWSYS rejects any tile it is given.
  if (status != 0) {
    abandon();
    return;
  }
  SWINIT(status);
  if (status != 0) {
    say(NONFTL, "Error initializing drawing system");
    abandon();
    return;
  }
  // With recolour 0 the colour is not read by the coverage routines, which still require the
  // argument.
  const int recolour = 0;
  const int32_t colour[3] = {0, 0, 0};
  canvas_loop([&] {
    status = walk_tiles(name, cls, sys, false, [&](const std::string& tile) {
      int st = 0;
      if (cls == 8)
        CDWRLN(tile.data(), len(tile), sys.data(), len(sys), symitem, silen, symtable, stlen, offitem, oilen,
               offtable, otlen, recolour, colour, st);
      else
        CDWSLN(tile.data(), len(tile), sys.data(), len(sys), symitem, silen, symtable, stlen, offitem, oilen,
               offtable, otlen, recolour, colour, st);
      return st;
    });
    ERRMSG(status);
    return true;
  });
  SWEND();
}

// Start the annotation scan of a layer: one subclass, or with "*" every
// annotation subclass of the layer's template coverage. 0 when started.
int start_annotation_scan(const std::string& layer, const std::string& full, const std::string& subclass) {
  // The result has three kinds of value that the caller tells apart: 0 for a running scan that the
  // caller must end, 1 when "*" found no annotation subclass, and otherwise the status of the step
  // that failed. On a non-zero result the caller does not call LSLEND.
  int started = 0;
  if (subclass != "*") {
    LSLLCK();
    LSLSTA(layer.data(), len(layer), 6, subclass.data(), len(subclass), started);
    return started;
  }
  int listing = 0, status = 0;
  COPEN(listing, full.data(), len(full), 6, status);
  if (status != 0) {
    MESCHR(full.data(), len(full), 0);
    say(NONFTL, "Cannot open %1% for scanning");
    return status;
  }
  started = 1;  // nothing listed: no scan
  bool first = true;
  for (;;) {
    int cls = 0;
    // The buffer is one byte longer than the length passed on, and zero-filled, so a 64-character
    // name still ends in a zero byte.
    char entry[65] = {};
    CENTRY(listing, cls, entry, 64, status);
    if (status != 0) break;
    const std::string sub = field(entry, 64);
    // The first subclass starts the scan and the later ones are added to it. With subclasses A, B
    // and C, LSLSTA runs for A and LSLSTA_ADD for B and C. A failure to start ends the listing at
    // once, as there is no scan to add to.
    if (first) {
      LSLLCK();
      LSLSTA(layer.data(), len(layer), 6, sub.data(), len(sub), started);
      first = false;
      if (started != 0) break;
    } else {
      int added = 0;
      LSLSTA_ADD(layer.data(), len(layer), 6, sub.data(), len(sub), added);
      // Only a negative answer is a failure. The scan is already running by then, so it has to be
      // ended here, because the caller sees a non-zero result and leaves it alone.
      if (added < 0) {
        LSLEND();
        started = added;
        break;
      }
    }
  }
  CCLOSE(listing);
  return started;
}

// Open the capture list of a layer's annotation; false (capture switched
// off) when it cannot be opened.
bool open_capture_list(const std::string& layer, const std::string& subclass, int& id) {
  int cls = 6, code = 6, status = 0;
  // The capture list knows the whole of the annotation as "ALL" rather than "*", and other
  // subclass names are handed over in upper case.
  const std::string sub = subclass == "*" ? std::string("ALL") : upper(subclass);
  display::cap_clist_init(layer.data(), len(layer), cls, code, sub.data(), len(sub), id, status);
  if (status == 0) return true;
  say(NONFTL, "Error in cap_clist_init");
  VESKCF(0);
  return false;
}

}  // namespace

// The tile status is returned from the lambda, not written to the caller's status directly;
// walk_tiles needs it to decide whether to go on. The arc, polygon and node routines below follow
// the same pattern and differ in class number and coverage routine.
void LDWPNT(const char* layer, int llen, const int& mode, int& status) {
  draw_tiles(layer, llen, 1, [&](const std::string& tile) {
    int st = 0;
    FDWPNT(tile.data(), len(tile), mode, st);
    return st;
  }, status);
}

void LDWARC(const char* layer, int llen, const int& mode, int& status) {
  draw_tiles(layer, llen, 2, [&](const std::string& tile) {
    int st = 0;
    FDWARC(tile.data(), len(tile), mode, st);
    return st;
  }, status);
}

void LDWPOL(const char* layer, int llen, int& status) {
  draw_tiles(layer, llen, 3, [&](const std::string& tile) {
    int st = 0;
    FDWPOL(tile.data(), len(tile), st);
    return st;
  }, status);
}

void LDWNOD(const char* layer, int llen, const int& mode, const char* item, int ilen, int& status) {
  draw_tiles(layer, llen, 4, [&](const std::string& tile) {
    int st = 0;
    FDWNOD(tile.data(), len(tile), mode, item, ilen, st);
    return st;
  }, status);
}

void LDWREG(const char* layer, int llen, const char* subclass, int slen, int& status) {
  // Does not use draw_tiles, because it needs the subclass in the scan, the layer's kind for the
  // messages, and a scan that survives status -6.
  const std::string name = field(layer, llen);
  const std::string sub = field(subclass, slen);
  DrawingScope scope;
  status = 0;
  canvas_loop([&] {
    int kind = 0;
    LIBKIND(name.data(), len(name), kind);
    // A negative kind skips the drawing on this canvas but lets the canvas loop carry on.
    if (kind < 0) return true;
    status = walk_tiles(name, 11, sub, true, [&](const std::string& tile) {
      int st = 0;
      FDWREG(tile.data(), len(tile), sub.data(), len(sub), st);
      // The messages appear only for kind 0; for other kinds a tile answering -6 is passed over
      // silently. The lambda given as keep lets the scan continue in both cases.
      if (st == -6 && kind == 0) {
        MESCHR(sub.data(), len(sub), 0);
        say(INFORM, "Region subclass %1% does not exist");
        say(INFORM, "within the specified cover");
        say(NONFTL, "or has incomplete topology.");
      }
      return st;
    }, [](int st) { return st == -6; });
    return true;
  });
}

void LDWRLN(const char* layer, int llen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            int& status) {
  route_lines(8, layer, llen, system, slen, symitem, silen, symtable, stlen, offitem, oilen, offtable, otlen, status);
}

void LDWSLN(const char* layer, int llen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            int& status) {
  route_lines(7, layer, llen, system, slen, symitem, silen, symtable, stlen, offitem, oilen, offtable, otlen, status);
}

void ANNEXI(const char* cover, int clen, const char* subclass, int slen, int& exists) {
  // Compares in upper case, so "Names" finds "NAMES", while "*" is satisfied by the first entry of
  // class 6. A cover that cannot be opened counts as having no annotation, and no message is
  // given.
  exists = 0;
  const std::string sub = upper(field(subclass, slen));
  int listing = 0, status = 0;
  COPEN(listing, cover, clen, 6, status);
  if (status != 0) return;
  for (;;) {
    int cls = 0;
    char entry[65] = {};
    CENTRY(listing, cls, entry, 64, status);
    if (status != 0) break;
    if (sub == "*" || upper(field(entry, 64)) == sub) {
      exists = 1;
      break;
    }
  }
  CCLOSE(listing);
}

void LANTXT(const char* layer, int llen, const char* subclass, int slen, const char* item, int ilen,
            const int& nlevels, const int* levels, const int& spline, const float& reference, int& status) {
  const std::string name = field(layer, llen);
  const std::string sub = field(subclass, slen);
  // Remembered for the whole routine because open_capture_list can switch capture off in between.
  // BRKCLR at the end must follow the same decision as BRKSET here, or the pair would come apart.
  const bool capturing = VESK() != 0;
  if (!capturing) BRKSET();
  const int symbol = 0, recolour = 0;
  const int32_t colour[3] = {0, 0, 0};
  auto draw = [&](const std::string& cover) {
    int st = 0;
    ANNTXT(cover.data(), len(cover), sub.data(), len(sub), item, ilen, nlevels, levels, spline, reference, symbol,
           recolour, colour, st);
    return st;
  };
  status = 0;
  canvas_loop([&] {
    char path[257] = {};
    int named = 0;
    LIBNAM(name.data(), len(name), path, 256, named);
    // LIBNAM answering 0 means a library layer, whose returned path serves as the coverage to list
    // subclasses from. Any other answer leaves the given name to be used as a coverage itself.
    const std::string full = named == 0 ? field(path, 256) : name;
    const int started = start_annotation_scan(name, full, sub);
    // A negative result becomes the status. A positive one means there is nothing to draw, so
    // status keeps its value; both end the canvas loop.
    if (started != 0) {
      if (started < 0) status = started;
      return false;
    }
    const bool capture = VESK() != 0;
    int id = 0;
    // The annotation scan is already running here, so it must be ended before giving up on the
    // capture list.
    if (capture && !open_capture_list(name, sub, id)) {
      LSLEND();
      return false;
    }
    if (named == 0) {
      LSLMAP();
      for (;;) {
        char tile[kTileField];
        int more = 0;
        LSLNXT(tile, kTileField, more);
        if (more != 0) break;
        const std::string t = field(tile, kTileField);
        int exists = 0;
        ANNEXI(t.data(), len(t), sub.data(), len(sub), exists);
        // A tile may lack the subclass although the layer has it; such a tile is skipped before
        // ANNTXT can turn its absence into a status that stops the scan.
        if (exists == 0) continue;
        status = draw(t);
        if (status != 0) break;
      }
    } else {
      // A plain coverage is drawn directly and takes no tile from the scan, which was started all
      // the same and is ended below.
      status = draw(name);
    }
    LSLEND();
    // Without capture the remaining canvases follow. With capture the loop ends after this one
    // pass, so the annotation enters a single capture list once; the list is dropped if drawing
    // failed, otherwise its number is reported.
    if (!capture) return true;
    if (status != 0) {
      display::cap_clist_drop();
      return false;
    }
    MESINT(id);
    say(INFORM, "Element %1%");
    return false;
  });
  if (!capturing) BRKCLR();
}

void LLISTI(const char* layer, int llen, const int& cls, const char* subclass, int slen, const char* items, int ilen,
            const int& width, const int& numbered, const int& first, const int& last, int& status) {
  BRKSET();
  int listing = 0;
  ILISTI(layer, llen, cls, subclass, slen, items, ilen, width, numbered, first, last, 0, listing, status);
  // The paged output is closed only if ILISTI got as far as starting it, which it reports by
  // setting listing to 1.
  if (listing != 0) P23END();
  BRKCLR();
}

void LEQSEL(const char* layer, int llen, const int& cls, const char* subclass, int slen, const int& mode,
            const char* expression, int elen, int& status) {
  // Starts the scan, gives it the expression, then updates or counts the selection tile by tile.
  // Totals for the layer are taken by LSLCNT after the scan has ended, and GBYSEL then works on
  // the result for classes other than 0.
  int selected = 0, total = 0;
  LSLSTA(layer, llen, cls, subclass, slen, status);
  if (status == 0) {
    LSLEQS(expression, elen, cls, subclass, slen, mode, status);
    if (status != 0) {
      LSLEND();
      return;
    }
    char tile[kTileField];
    for (;;) {
      int more = 0;
      LSLNXT(tile, kTileField, more);
      if (more != 0) break;
      // LSLQSL decides for the tile just handed out whether the expression is to be run on it. If
      // not, mode 2 still runs a selection with a blank expression, and the other modes leave the
      // tile's selection alone and only ask SELMEM for its counts.
      if (LSLQSL() != 0)
        SELSEL(tile, kTileField, cls, subclass, slen, mode, expression, elen, selected, total, status);
      else if (mode == 2)
        SELSEL(tile, kTileField, cls, subclass, slen, mode, " ", 1, selected, total, status);
      else
        SELMEM(tile, kTileField, cls, subclass, slen, selected, total);
      if (status != 0) {
        MESCHR(tile, kTileField, 0);
        say(NONFTL, "Error selecting against coverage %1% - tile scan terminated.");
        LSLEND();
        return;
      }
    }
    LSLEND();
    LSLCNT(layer, llen, cls, subclass, slen, selected, total, status);
    if (status == 0 && cls != 0) GBYSEL(layer, llen, cls, subclass, slen, mode, selected, total, status);
  }
  // Reached for a scan that did not start and for failures of LSLCNT or GBYSEL: a status of -2
  // becomes -7. The returns above bypass this, which is why expression and tile failures keep
  // their own status.
  if (status != 0)
    status -= 5;
  else
    SELMSG(layer, llen, cls, subclass, slen, selected, total);
}

namespace {

// The feature-id scan item listing runs over library layers.
int fid_channel = 0;
void fid_start(const char* layer, int llen, int cls, const char* subclass, int slen, int kind, int mode,
               int& status) {
  LSLFIDSTA(layer, llen, cls, subclass, slen, kind, mode, fid_channel, status);
}
void fid_next(int& fid, int& newtile, char* tile, int tlen, int& code) {
  // LSLFIDNXT also delivers a key, which the FidScan interface has no place for, so it is dropped
  // here.
  int key = 0;
  LSLFIDNXT(fid_channel, fid, key, newtile, tile, tlen, code);
}
void fid_end() {
  LSLFIDEND(fid_channel);
  fid_channel = 0;
}

}  // namespace

// Must have run before a library layer is listed: ILISTI has no scan of its own and fails with a
// message while the slot is empty.
void library_drawing_register() { ilisti_register(FidScan{fid_start, fid_next, fid_end}); }

// Grouped drawing and listing.
namespace {

constexpr int TEXT = 128;  // characters of a rule's texts

// Draw the selected features of one class of a layer with the layer
// routine of the class; annotation without a subclass draws every subclass.
void draw_class(const std::string& layer, int cls, const std::string& sub) {
  // The blank items and tables passed below mean "none": route drawing then opens no symbol or
  // offset channel and draws with symbol 1000 and offset 0. The status of the layer routine ends
  // here and is not handed to the caller.
  const int mode = 0;
  const int32_t none = 0;
  int status = 0;
  switch (cls) {
    case 1: LDWPNT(layer.data(), len(layer), mode, status); break;
    case 2: LDWARC(layer.data(), len(layer), mode, status); break;
    case 3: LDWPOL(layer.data(), len(layer), status); break;
    case 4: LDWNOD(layer.data(), len(layer), mode, " ", 1, status); break;
    case 6: {
      // An empty subclass becomes "*". The level count is 0, so the null level list goes with it.
      const std::string s = sub.empty() ? std::string("*") : sub;
      const float reference = 0;
      LANTXT(layer.data(), len(layer), s.data(), len(s), " ", 1, none, nullptr, none, reference, status);
      break;
    }
    case 7:
      LDWSLN(layer.data(), len(layer), sub.data(), len(sub), " ", 1, " ", 1, " ", 1, " ", 1, status);
      break;
    case 8:
      LDWRLN(layer.data(), len(layer), sub.data(), len(sub), " ", 1, " ", 1, " ", 1, " ", 1, status);
      break;
    case 11: LDWREG(layer.data(), len(layer), sub.data(), len(sub), status); break;
    default: break;
  }
}

// The selection file in use is set aside and a copy of it worked on;
// restore() brings the original back and removes the copy.
struct SwappedSelection {
  std::string original, copy;
  bool ok = false;
  // Swapping in a blank name returns the name of the file in use. With none in use there is
  // nothing to copy, and ok is still set. Otherwise the copy is swapped in, and a failure of the
  // copy or the swap puts the original back at once, leaving ok false.
  SwappedSelection() {
    char old[256], scratch[256];
    int st = 0;
    SELSWP(" ", 1, old, 256, st);
    if (st != 0) return;
    original = f772c(old, 256);
    if (!original.empty()) {
      SCRNAM(scratch, 256);
      copy = f772c(scratch, 256);
      std::error_code ec;
      // The form with an error code does not throw for file errors. Without options it also fails
      // if the target exists, so SCRNAM must supply a name that is not yet a file.
      std::filesystem::copy_file(original, copy, ec);
      if (!ec) SELSWP(copy.c_str(), len(copy), old, 256, st);
      if (ec || st != 0) {
        restore();
        return;
      }
    }
    ok = true;
  }
  void restore() {
    char used[256];
    int st = 0;
    // Swapping the original back returns the name that was in use until now, and that is the file
    // to delete. The comparison with the original keeps the user's own selection file from being
    // deleted when the copy was never swapped in.
    std::string back = original.empty() ? std::string(" ") : original;
    SELSWP(back.c_str(), len(back), used, 256, st);
    std::string scratch = f772c(used, 256);
    if (!scratch.empty() && scratch != original) VDELET(scratch.c_str(), len(scratch), st);
  }
};

// The selection channel of a library layer under one state word, set aside
// in a copy and put back: the layer sets live outside the selection file.
constexpr int SAVED_STATE = -777777;
struct SavedChannel {
  std::string key, sub;
  int cls = 0, state = 0, saved = -1;
  SavedChannel(const std::string& name, int c, const std::string& subclass, int st)
      : sub(lsl_lower(subclass)), cls(c), state(st) {
    // The key comes from the table lookup or, failing that, from the parsed name as
    // database.library.layer in lower case. A name giving neither leaves key empty, and both the
    // constructor and restore then do nothing; that is the case for a layer without a library
    // channel.
    key = lsl_table_key(name.c_str());
    if (key.empty()) {
      int slot = 0;
      char db[33], lb[33], ly[33];
      if (libprsC(name.c_str(), &slot, db, lb, ly, 0) == 0 && db[0])
        key = lsl_lower(std::string(db) + "." + lb + "." + ly);
    }
    if (key.empty()) return;
    int ch = S_LSL_Find(key.c_str(), cls, sub.c_str(), state);
    int old = S_LSL_Find(key.c_str(), cls, sub.c_str(), SAVED_STATE);
    if (old >= 0) S_LSL_Destroy(old);
    if (ch >= 0) {
      S_LSL_Clone(ch, SAVED_STATE);
      saved = S_LSL_Find(key.c_str(), cls, sub.c_str(), SAVED_STATE);
    }
  }
  void restore() {
    if (key.empty()) return;
    int ch = S_LSL_Find(key.c_str(), cls, sub.c_str(), state);
    // The working channel is destroyed even if nothing was saved, so a state that had no channel
    // before ends without one again. It has to go before the clone takes its place under the same
    // state.
    if (ch >= 0) S_LSL_Destroy(ch);
    if (saved >= 0) {
      S_LSL_Clone(saved, state);
      S_LSL_Destroy(saved);
    }
  }
};

}  // namespace

void GBYDRW(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* cover,
            int clen, const char* items, int ilen, const int& width, const int& numbered, const int&,
            int& status) {
  // Looks up the group-by rule first, as that settles which of two separate jobs is done. With a
  // rule the routine changes the selection, draws and lists, and from the first change onwards
  // every return goes through restore.
  std::string n = f772c(name, nlen), sub = f772c(subclass, slen), cov = f772c(cover, clen);
  int number = 0, c = cls, st = 0;
  char nf[256], sf[TEXT], it[TEXT];
  c2f77(n, nf, 256);
  c2f77(sub, sf, TEXT);
  GBYLKP(number, nf, 256, c, sf, TEXT, it, TEXT, st);
  if (st != 0) {
    // No rule: nothing is drawn; the selection coverage's table is listed,
    // its records in the order of its sorted draw list when it has one (the
    // sorted-list mode is set while the table is open), else in record
    // order.
    int table = 0;
    TAVOAT(table, cov.c_str(), len(cov), cls, sub.c_str(), len(sub), 1, st);
    if (st != 0) {
      say(NONFTL, "Error opening feature attribute table");
      status = -4;
      return;
    }
    int keys = 0, found = 0;
    brssek(cov.c_str(), len(cov), cls, sub.c_str(), len(sub), keys, found, st);
    // The sorted order is used only when brssek succeeded and found a list. BRSLST(0) after the
    // table is closed resets the mode in either case.
    if (st == 0 && found) BRSLST(1);
    TAVHDR(table, items, ilen, width, numbered, st);
    if (st == 0) {
      BRKSET();
      P23INI();
      const int records = TAVINF(table, 6);
      // BRSNXT moves rec on from 0 and gives 0 or less at the end. An answer of 1 from TAVDSP
      // stops the listing early, and the paged output is still closed below.
      for (int rec = 0;;) {
        BRSNXT(1, records, rec, 0);
        if (rec <= 0 || TAVDSP(table, rec, items, ilen, width, numbered) == 1) break;
      }
      P23END();
      BRKCLR();
    }
    TAVCLS(table);
    BRSLST(0);
    status = 0;
    return;
  }
  std::string item = f772c(it, TEXT);

  SELGAG(1);
  SwappedSelection swapped;
  int v4 = 0, v13 = 0;
  char text[8];
  VALSEL2(4, v4, text, 8);
  VALSEL2(13, v13, text, 8);
  std::vector<SavedChannel> channels;
  channels.emplace_back(n, cls, sub, v4);
  if (v13 != v4) channels.emplace_back(n, cls, sub, v13);
  // Puts back the selection state word first, then the library channels, then the selection file.
  // If swapped.ok is false the file is left alone here, because the constructor has already undone
  // what it did.
  auto restore = [&] {
    SELSTA(v4);
    for (SavedChannel& c : channels) c.restore();
    if (swapped.ok) swapped.restore();
    SELGAG(0);
  };
  if (!swapped.ok) {
    restore();
    status = -1;
    return;
  }
  // The expression is blank in both selecting branches of LEQSEL in mode 2, so the tiles handed
  // out go through SELSEL with a blank expression whatever LSLQSL says. This works on the copied
  // selection file, hence after the swap.
  LEQSEL(n.data(), len(n), cls, sub.data(), len(sub), 2, " ", 1, st);
  SELSTA(v13);

  std::string full;
  status = gby_rule_name(n, full);
  if (status < 0) {
    restore();
    return;
  }
  int selected = 0, total = 0;
  gby_select_groups(n, cls, sub, cov, 1, item, selected, total, st);

  PLTSUS(1);
  REMOVE();
  // The first pass draws after REMOVE and so erases; APPEAR then switches back to normal drawing,
  // and the second pass draws the same features again. Both passes must see the same selection, so
  // nothing may change it in between.
  for (int pass = 0; pass < 2; ++pass) {
    draw_class(n, cls, sub);
    APPEAR();
  }
  PLTSUS(0);
  // The listing relies on the widened selection and therefore has to come before restore.
  LLISTI(n.data(), len(n), cls, sub.data(), len(sub), items, ilen, width, numbered, 0, 0, st);
  restore();
  status = 0;
}
