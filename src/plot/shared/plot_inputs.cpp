// Plot inputs: classifying, drawing and measuring an existing drawing.
#include "plot/shared/plot_inputs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/graphics_files.h"
#include "vkbase/chars.h"
#include "vkbase/field_forms.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/plot_files.h"
#include "vkbase/text.h"
#include "vkbase/user_break.h"

namespace {
// Draws a named drawing on the current page or measures its extent, going through one shared table
// of kernel routines that has to be filled before either job runs. Both jobs expand the name into
// a fixed buffer and classify it. They then either walk the pictures of a directory or handle a
// single file. Small guard objects undo the break catching, the open listing and the changed
// picture directory, so the early returns need no clean-up of their own.
PictureEntries pics;
}  // namespace

// The table is copied, so slots the caller fills afterwards are not seen here.
void set_picture_entries(const PictureEntries& entries) { pics = entries; }

namespace {

// Expanded names are passed on with this full length, not with a terminator, so their buffers must
// be exactly this size.
constexpr int kName = 128;

enum class Input { kPictures, kGraphics, kPlot, kOther };

// The input's kind, from its name expanded in the current directory.
Input classify(const char* expanded) {
  // The probes run in a fixed order and the first status of 0 wins, so a name that suits two kinds
  // takes the earlier one. kOther means just that the three probes failed; the file need not
  // exist.
  int highest = 0, status = 0;
  pics.PICEXI(expanded, kName, highest, status);
  if (status == 0) return Input::kPictures;
  CPEXIS(expanded, kName, status);
  if (status == 0) return Input::kGraphics;
  PTEXIS(expanded, kName, status);
  if (status == 0) return Input::kPlot;
  return Input::kOther;
}

void message_with(const char* text, const char* name, int length) {
  // The name must be handed over before the text whose %1% it fills.
  MESCHR(name, LENCHR(name, length), 0);
  NONFTL(text, static_cast<int>(std::strlen(text)), 0);
}

void cannot_open(const char* name, int length) {
  message_with("Cannot open directory/plotfile/CGM/eps %1%", name, length);
}

// The picture's extension, case-normalised (".PLT", ".GRA", ".CGM").
std::string extension_of(const char* file) {
  // Four characters hold the dot and three letters with no room for a terminator, hence the
  // explicit lengths here and in the returned string.
  char ext[4];
  EEXTSN(file, kName, ext, sizeof ext);
  CHRCAS(ext, sizeof ext);
  return std::string(ext, sizeof ext);
}

// Switches user-break catching off on every way out of a drawing.
struct BreakSection {
  BreakSection() { BRKSET(); }
  ~BreakSection() { BRKCLR(); }
  BreakSection(const BreakSection&) = delete;
  BreakSection& operator=(const BreakSection&) = delete;
};

// An open picture listing, closed on every way out; while measuring, the
// picture directory is set to it and put back afterwards.
struct PictureListing {
  int handle = -1;
  int status = 0;
  bool restore = false;
  char saved[kName];
  PictureListing(const char* dir, bool set_directory) {
    if (set_directory) {
      // The old directory has to be read before it is replaced. graext needs the change because it
      // passes listed names on as they come; graplt joins the directory to them itself.
      pics.PICNAM(saved, kName);
      pics.PICPLT(dir, kName);
      restore = true;
    }
    DOPEN(dir, kName, handle, status);
  }
  ~PictureListing() {
    // A failed DOPEN leaves status non-zero, and then there is no handle to close.
    if (status == 0) DCLOSE(handle);
    if (restore) pics.PICPLT(saved, kName);
  }
  PictureListing(const PictureListing&) = delete;
  PictureListing& operator=(const PictureListing&) = delete;
};

void draw_one(Input kind, const char* name, const float& scale, const float& x, const float& y) {
  // This status stays local: a drawing that fails does not change what graplt returns.
  int status = 0;
  const float factor = 1.0f, unused = 0.0f;
  const int nesting = 0;
  if (kind == Input::kPlot)
    pics.FDWPLT(name, kName, scale, x, y, factor, status);
  else if (kind == Input::kGraphics)
    pics.REPLAY(name, kName, scale, x, y, nesting);
  else
    pics.cgm_file_draw(name, kName, scale, x, y, unused, status);
}

}  // namespace

void graplt(const char* name, int length, const float& scale, const float& x_offset,
            const float& y_offset, int& status) {
  char expanded[kName];
  ANAME(name, length, expanded, kName, 0);
  Input kind = classify(expanded);
  status = 0;
  if (kind != Input::kPictures) {
    BreakSection section;
    // A break that is already pending skips the drawing, and status stays 0.
    if (!QBREAK()) draw_one(kind, expanded, scale, x_offset, y_offset);
    return;
  }
  PictureListing listing(expanded, false);
  if (listing.status != 0) {
    message_with("Cannot open directory %1%.", expanded, kName);
    status = listing.status;
    return;
  }
  // Declared after the listing and so destroyed before it: break catching is off by the time the
  // directory is closed.
  BreakSection section;
  char picture[kName], file[kName], joined[kName];
  // entry carries PICENT's place in the listing from one call to the next, so it is set once,
  // outside the loop.
  int entry = 0, st = 0;
  while (!QBREAK()) {
    pics.PICENT(listing.handle, picture, kName, entry, st);
    if (st != 0) break;
    EFILE(picture, kName, file, kName);
    EJOIN(expanded, kName, file, kName, joined, kName);
    // Entries with another extension are passed over. A .CGM goes as kOther because draw_one sends
    // that kind to cgm_file_draw.
    std::string ext = extension_of(joined);
    if (ext == ".PLT")
      draw_one(Input::kPlot, joined, scale, x_offset, y_offset);
    else if (ext == ".GRA")
      draw_one(Input::kGraphics, joined, scale, x_offset, y_offset);
    else if (ext == ".CGM")
      draw_one(Input::kOther, joined, scale, x_offset, y_offset);
  }
}

void graext(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax,
            float* units, int& status) {
  // The box starts inside out so that the first picture replaces all four limits. A directory with
  // no measurable picture returns it in this state with status 0.
  xmin = ymin = 9.9e9f;
  xmax = ymax = -9.9e9f;
  units[0] = units[1] = 1.0f;
  char expanded[kName];
  ANAME(name, length, expanded, kName, 0);
  status = 0;
  switch (classify(expanded)) {
    case Input::kPictures: {
      PictureListing listing(expanded, true);
      if (listing.status != 0) {
        message_with("Cannot open directory %1%.", expanded, kName);
        status = listing.status;
        return;
      }
      char picture[kName];
      int entry = 0, st = 0;
      for (;;) {
        pics.PICENT(listing.handle, picture, kName, entry, st);
        if (st != 0) break;
        std::string ext = extension_of(picture);
        float e[4] = {};
        int failed = 0;
        if (ext == ".PLT")
          PTBNDR(picture, kName, e[0], e[1], e[2], e[3], failed);
        else if (ext == ".GRA")
          CPBNDR(picture, kName, e[0], e[1], e[2], e[3], units, failed);
        else if (ext == ".CGM")
          pics.cgm_file_extent(picture, kName, e[0], e[1], e[2], e[3], failed);
        else
          continue;
        // One picture that cannot be measured ends the whole call, and the message names the
        // input, not the picture.
        if (failed != 0) {
          cannot_open(name, length);
          status = failed;
          return;
        }
        // The result is the union of the boxes: (0, 0, 8, 6) and (1, -1, 10, 5) give (0, -1, 10,
        // 6).
        xmin = std::min(xmin, e[0]);
        ymin = std::min(ymin, e[1]);
        xmax = std::max(xmax, e[2]);
        ymax = std::max(ymax, e[3]);
      }
      return;
    }
    case Input::kGraphics:
      CPBNDR(expanded, kName, xmin, ymin, xmax, ymax, units, status);
      status = 0;
      return;
    case Input::kPlot:
      PTBNDR(expanded, kName, xmin, ymin, xmax, ymax, status);
      status = 0;
      return;
    case Input::kOther:
      break;
  }
  // The name matched no kind, so its existence is tested before it is tried as EPS and then as
  // CGM.
  pics.graphic_file_exists(expanded, kName, status);
  if (status != 0) {
    cannot_open(name, length);
    return;
  }
  std::int32_t box[4] = {};
  int found = 0;
  pics.eps_file_bbox(expanded, kName, box, found);
  // Anything but four box values means the file is not taken as EPS, and it is measured as a CGM
  // instead.
  if (found == 4) {
    xmin = static_cast<float>(box[0]);
    ymin = static_cast<float>(box[1]);
    xmax = static_cast<float>(box[2]);
    ymax = static_cast<float>(box[3]);
    units[0] = 0.0f;
    // Points per inch: a caller dividing by this turns a box 612 wide into 8.5 inches.
    units[1] = 72.0f;
    status = 0;
    return;
  }
  pics.cgm_file_extent(expanded, kName, xmin, ymin, xmax, ymax, status);
  if (status != 0) cannot_open(name, length);
}

int graext_c(const char* name, float* xmin, float* ymin, float* xmax, float* ymax, float* units) {
  int status = 0;
  // The pointers are dereferenced untested, so none may be null, and units needs room for two
  // values.
  graext(name, static_cast<int>(std::strlen(name)), *xmin, *ymin, *xmax, *ymax, units, status);
  return status;
}

int graplt_c(const char* name, float scale, float x_offset, float y_offset) {
  int status = 0;
  graplt(name, static_cast<int>(std::strlen(name)), scale, x_offset, y_offset, status);
  return status;
}

void graexi_c(const char* name, int* status) {
  pics.GRAEXI(name, static_cast<int>(std::strlen(name)), *status);
}
