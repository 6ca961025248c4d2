// CGM writer calling interface: every public function records its name,
// checks the state word and its arguments, calls the element's encoder and
// reports a non-zero result on the error stream given to BEGIN METAFILE.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>

#include "cgm/writer/writer_internal.h"

namespace {

// Set by cgmw_init and kept after END METAFILE, so that calls made with no metafile open can still
// report. The caller owns the stream and must keep it open as long as it makes calls here.
FILE* g_errors = nullptr;
std::vector<int> g_work1, g_work2;

// Answers even when there is no record, so state checks can run before anything reads g_cgmw.
int state_word() { return g_cgmw ? g_cgmw->state : kNoMetafile; }
// State 1 admits the metafile descriptor calls, 2 the picture descriptor, 3 the primitives, and 6
// is the metafile defaults that CGMEndMetafileDef closes. Functions that read g_cgmw without a
// null test must pass this check first.
bool in_state(std::initializer_list<int> states) {
  int s = state_word();
  for (int x : states)
    if (s == x) return true;
  return false;
}

void release_work_areas() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<int>().swap(g_work1);
  std::vector<int>().swap(g_work2);
}

// The encoding codes of BEGIN METAFILE.
bool known_encoding(int e) {
  // Keep this list in step with the mapping in CGMBeginMetafile: a code added only here is stored
  // in the record unchanged.
  switch (e) {
    case 0: case 3: case 4: case 10100: case 10120: case 10110: case 10150: case 10160: case 10170:
    case 1: case 2: case 10: case 11: case 12: case 13: case 20: case 21: case 22: case 23: case 24:
      return true;
    default: return false;
  }
}

// Zero passes through without touching the error stream.
int report(int code) { return code ? cgmw_error(code) : 0; }

}  // namespace

// Takes the routine name from g_cgmw_routine, which is why every public function sets it before
// its first check.
int cgmw_error(int code) { return cgmw_report_error(code, g_cgmw_routine, g_errors); }

// Never reads past the limit, so the text needs no terminator within it.
size_t cgmw_bounded_length(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

// Reports a code with its text from "cgmerr.dat" in the current directory:
// a header line holding the code, the record's line count and the severity
// in its first 14 columns and its text from column 15, then continuation
// lines whose text starts at column 11. Every code is returned to the
// caller, whatever its severity.
int cgmw_report_error(int code, const char* routine, FILE* errors) {
  // Without a stream the code is still returned; only the message is dropped.
  if (!errors) return code;
  if (!routine) routine = "";
  bool found = false;
  if (FILE* f = std::fopen("cgmerr.dat", "r")) {
    char line[128];
    auto text_from = [](const char* l, size_t col) {
      // A line shorter than the text column gives an empty text, and line ends are removed because
      // the callers print their own.
      std::string t = std::strlen(l) > col ? std::string(l + col) : std::string();
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      return t;
    };
    while (!found && std::fgets(line, sizeof line, f)) {
      char head[15] = {};
      // Only the first 14 columns are copied, so digits at the start of the message text cannot be
      // read as part of the numbers. The zeroed array supplies the terminator.
      std::memcpy(head, line, std::min<size_t>(std::strlen(line), 14));
      int c = 0, lines = 0, severity = 0;
      // A line that does not start with three numbers is passed over.
      if (std::sscanf(head, "%d%d%d", &c, &lines, &severity) != 3) continue;
      // The record's line count includes the header, so a count of 3 means two continuation lines.
      int more = lines > 1 ? lines - 1 : 0;
      if (c != code) {
        // Reads past the continuation lines of other records; otherwise one that begins with
        // numbers could be mistaken for a header.
        for (int i = 0; i < more && std::fgets(line, sizeof line, f); ++i) {
        }
        continue;
      }
      found = true;
      std::fprintf(errors, "\n?? (%d / %s) %s\n", code, routine, text_from(line, 14).c_str());
      // Printed width of the code with its minus sign: 7 takes 1, 12 and -5 take 2, 502 and -10
      // take 3.
      size_t digits = code >= 100 || code <= -10 ? 3 : code >= 10 || code < 0 ? 2 : 1;
      // The 9 counts the fixed characters around code and name, so continuation text lines up
      // under the first. Code 502 in CGMText gives 7 + 9 + 3 = 19 columns.
      size_t width = cgmw_bounded_length(routine, 100) + 9 + digits;
      for (int i = 0; i < more && std::fgets(line, sizeof line, f); ++i)
        std::fprintf(errors, "%s%s\n", std::string(width, ' ').c_str(), text_from(line, 10).c_str());
    }
    std::fclose(f);
  }
  // Reached when the message file cannot be opened or has no record for this code.
  if (!found) std::fprintf(errors, "\n?? error number %d encountered in routine %s ", code, routine);
  std::fflush(errors);
  return code;
}

// ---------------------------------------------------------------------------
// Metafile level

namespace {

// Remembers the error stream, raises the buffer size to 512, reserves the two
// work areas and resets the normalisation transformations.
int cgmw_init(int buffer_size, FILE* errors) {
  // Stored first, so that a failed allocation below is already reported on the new stream.
  g_errors = errors;
  int n = std::max(buffer_size, 512);
  try {
    g_work1.assign(static_cast<size_t>(n), 0);
    g_work2.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    // The first area may have been allocated when the second fails, so both are released.
    release_work_areas();
    return 99;
  }
  cgmw_reset_norm_transforms();
  return 0;
}

// Removes an output that a failed BEGIN METAFILE created.
void abandon_output() {
  cgmw_state& s = *g_cgmw;
  // Path and flag are copied because closing and resetting take the record away. The file is
  // closed before it is removed, since some platforms refuse to delete an open file, and standard
  // output is never removed.
  bool remove = s.out && !s.out_is_stdout;
  std::string path = s.out_path;
  cgmw_close_output();
  if (remove) {
    // The error_code form does not throw, so a failed removal cannot replace the error that led
    // here.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  g_cgmw.reset();
}

}  // namespace

// Prepares the stream and work areas, checks the arguments, creates the record, opens the output
// and writes the first element. Each failure undoes what was set up for the record: before the
// output is open a reset is enough, afterwards abandon_output also removes the file.
int CGMBeginMetafile(const char* output, int encoding, int profile, const char* name, int buffer_size,
                     FILE* errors) {
  g_cgmw_routine = "CGMBeginMetafile";
  if (int rc = cgmw_init(buffer_size, errors)) return cgmw_error(rc);
  // Runs after cgmw_init, so the error for a metafile already open goes to the stream just passed.
  if (state_word() != kNoMetafile) return cgmw_error(1);
  if (!known_encoding(encoding)) return cgmw_error(92);
  // The profile argument is checked for these codes only; with the others any value is accepted.
  bool profiled = encoding == 2 || (encoding >= 10 && encoding <= 13) || (encoding >= 20 && encoding <= 24);
  if (profiled && (profile < 0 || profile > 2)) return cgmw_error(501);
  std::string out = output ? output : "";
  // Outside streams ("@name") and the empty name would discard everything.
  if (out.empty() || out[0] == '@') return cgmw_error(91);

  try {
    g_cgmw = std::make_unique<cgmw_state>();
  } catch (const std::bad_alloc&) {
    return cgmw_error(99);
  }
  cgmw_state& s = *g_cgmw;
  // Three codes are other names for 0, 3 and 4.
  if (encoding == 10100) encoding = 0;
  if (encoding == 10120) encoding = 3;
  if (encoding == 10110) encoding = 4;
  s.encoding = encoding;
  s.profile = profile;
  // Splits a combined code into a profile and a plain encoding. Code 22 becomes kAta100, level 2,
  // clear text; code 20 is level 1, binary; code 12 becomes pip 3, binary.
  if (encoding == 1 || encoding == 2) {
    s.family = encoding;
    s.encoding = kBinary;
  } else if (encoding >= 20 && encoding <= 24) {
    s.family = kAta100;
    s.ata_level = encoding == 20 ? 1 : 2;
    s.encoding = (encoding == 22 || encoding == 24) ? kClearText : kBinary;
  } else if (encoding >= 10 && encoding <= 13) {
    s.pip = encoding - 9;
    s.encoding = kBinary;
  }
  // Must be read after the mapping above, which settles the encoding in the record.
  int enc = cgmw_enc();
  if (cgmw_open_output(out.c_str(), enc == kBinary, &s.out)) {
    g_cgmw.reset();
    return cgmw_error(91);
  }
  // Initial precisions by encoding (the record's defaults are binary's).
  if (enc == kClearText) {
    s.real_prec.digits = s.vdc_real_prec.digits = 4;
  }
  // Copied after the clear-text adjustment, so the defaults start out equal to the precisions in
  // force.
  s.def_vdc_int_prec = s.vdc_int_prec;
  s.def_vdc_real_prec = s.vdc_real_prec;

  // Without a name the output path serves as the metafile name; a name beginning with '@' is
  // written as empty.
  std::string mfname = (name && *name) ? name : out;
  if (!mfname.empty() && mfname[0] == '@') mfname.clear();
  // Longest name by profile. Without one the limit is npos, which no length exceeds, and only the
  // binary limit below remains.
  size_t limit = (s.family == kMil28003 || s.family == kAta100) ? 254
                 : (s.family == kMil28003A || s.pip) ? 1024 : std::string::npos;
  int rc = 0;
  if (mfname.size() > limit) rc = 502;
  if (!rc && enc == kBinary && mfname.size() > 32764) rc = 33;
  if (!rc) rc = cgmw_begin_metafile(mfname);
  // The output exists by now, so a rejected name also has to remove it.
  if (rc) {
    abandon_output();
    return cgmw_error(rc);
  }
  return 0;
}

// Closes the output and drops the record and work areas even if the last element fails, so a new
// metafile can begin afterwards. The result is reported last, which works because reporting needs
// only the stream and the routine name.
int CGMEndMetafile() {
  g_cgmw_routine = "CGMEndMetafile";
  if (!in_state({1, 2, 3})) return cgmw_error(12);
  int rc = cgmw_end_metafile();
  cgmw_close_output();
  g_cgmw.reset();
  release_work_areas();
  return report(rc);
}

// Checks the state only; the version passed has no effect.
int CGMMetafileVersion(int) {
  g_cgmw_routine = "CGMMetafileVersion";
  if (!in_state({1})) return cgmw_error(2);
  return 0;
}

int CGMMetafileDescription(const char* text) {
  g_cgmw_routine = "CGMMetafileDescription";
  if (!in_state({1})) return cgmw_error(2);
  // A null text is written as an empty one, as with picture names, text and escape data below.
  return report(cgmw_metafile_description(text ? text : ""));
}

int CGMMetafileElementList(const char*) {
  g_cgmw_routine = "CGMMetafileElementList";
  if (!in_state({1})) return cgmw_error(2);
  return report(cgmw_metafile_element_list());
}

int CGMVdcType(int type) {
  g_cgmw_routine = "CGMVdcType";
  if (!in_state({1})) return cgmw_error(2);
  if (type != 0 && type != 1) return cgmw_error(14);
  return report(cgmw_vdc_type(type));
}

int CGMIntPrecision(const int* p) {
  g_cgmw_routine = "CGMIntPrecision";
  if (!in_state({1})) return cgmw_error(2);
  // An active profile allows 16 bits only; clear text is exempt from this and the similar tests
  // below.
  if (cgmw_profile_active() && cgmw_enc() != kClearText && p[0] != 16) return cgmw_error(500);
  return report(cgmw_int_precision(p));
}

int CGMRealPrecision(const CGMRealPrec* p) {
  g_cgmw_routine = "CGMRealPrecision";
  if (!in_state({1})) return cgmw_error(2);
  if (cgmw_profile_active() && cgmw_enc() == kBinary) {
    // Under a profile only two 32-bit forms pass: fixed with 16 and 16 bits, or floating with 9
    // and 23.
    bool fixed = p->v[0] != 0 && p->v[1] == 16 && p->v[2] == 16;
    bool floating = p->v[0] == 0 && p->v[1] == 9 && p->v[2] == 23;
    if (!fixed && !floating) return cgmw_error(500);
  }
  return report(cgmw_real_precision(p));
}

int CGMIndexPrecision(const int* p) {
  g_cgmw_routine = "CGMIndexPrecision";
  if (!in_state({1})) return cgmw_error(2);
  if (cgmw_profile_active() && cgmw_enc() != kClearText && p[0] != 16) return cgmw_error(500);
  return report(cgmw_index_precision(p));
}

int CGMColourPrecision(int p) {
  g_cgmw_routine = "CGMColourPrecision";
  if (!in_state({1})) return cgmw_error(2);
  // The precision comes by value here, while the index precision calls read it from the first
  // array element.
  if (cgmw_profile_active() && cgmw_enc() != kClearText && p != 8 && p != 16) return cgmw_error(500);
  return report(cgmw_colour_precision(p));
}

int CGMColourIndexPrecision(const int* p) {
  g_cgmw_routine = "CGMColourIndexPrecision";
  if (!in_state({1})) return cgmw_error(2);
  if (cgmw_profile_active() && cgmw_enc() != kClearText && p[0] != 8 && p[0] != 16)
    return cgmw_error(500);
  return report(cgmw_colour_index_precision(p));
}

int CGMMaxColourIndex(int largest) {
  g_cgmw_routine = "CGMMaxColourIndex";
  if (!in_state({1})) return cgmw_error(2);
  return report(cgmw_max_colour_index(largest));
}

int CGMColorValueExtent(const int* black, const int* white) {
  g_cgmw_routine = "CGMColorValueExtent";
  if (!in_state({1})) return cgmw_error(2);
  return report(cgmw_colour_value_extent(black, white));
}

int CGMBeginMetafileDef() {
  g_cgmw_routine = "CGMBeginMetafileDef";
  if (!in_state({1})) return cgmw_error(2);
  return report(cgmw_begin_mf_defaults());
}

int CGMEndMetafileDef() {
  g_cgmw_routine = "CGMEndMetafileDef";
  // Only valid between the two defaults calls, hence its own error code.
  if (!in_state({6})) return cgmw_error(53);
  return report(cgmw_end_mf_defaults());
}

// ---------------------------------------------------------------------------
// Picture descriptor and control

namespace {

// The first corner must lie strictly below and left of the second, so an empty rectangle fails.
// Real coordinates arrive as bit patterns and must be decoded first: compared as integers, the
// bits of -2.0 are greater than those of -1.0. Reads g_cgmw, so check the state before calling it.
bool rect_ok(const int32_t* r) {
  if (g_cgmw->vdc_type == 1)
    return cgm_word_real(r[0]) < cgm_word_real(r[2]) && cgm_word_real(r[1]) < cgm_word_real(r[3]);
  return r[0] < r[2] && r[1] < r[3];
}

}  // namespace

int CGMBeginPicture(const char* name) {
  g_cgmw_routine = "CGMBeginPicture";
  // State 3 is accepted as well, so the next picture can begin straight from the body of the last
  // one.
  if (!in_state({1, 3})) return cgmw_error(10);
  return report(cgmw_begin_picture(name ? name : ""));
}

int CGMBeginPictureBody() {
  g_cgmw_routine = "CGMBeginPictureBody";
  if (!in_state({2})) return cgmw_error(3);
  return report(cgmw_begin_picture_body());
}

int CGMScalingMode(int mode, double factor) {
  g_cgmw_routine = "CGMScalingMode";
  // Picture descriptor calls are also taken inside the metafile defaults, state 6, where they
  // apply to the metafile rather than one picture.
  if (!in_state({2, 6})) return cgmw_error(50);
  if (mode != 0 && mode != 1) return cgmw_error(14);
  return report(cgmw_scaling_mode(mode, factor));
}

int CGMColourSelectionMode(int mode) {
  g_cgmw_routine = "CGMColourSelectionMode";
  if (!in_state({2, 6})) return cgmw_error(50);
  if (mode != 0 && mode != 1) return cgmw_error(14);
  return report(cgmw_colour_selection_mode(mode));
}

int CGMLineWidthSpecMode(int mode) {
  g_cgmw_routine = "CGMLineWidthSpecMode";
  if (!in_state({2, 6})) return cgmw_error(50);
  if (mode != 0 && mode != 1) return cgmw_error(14);
  return report(cgmw_line_width_mode(mode));
}

int CGMVDCExtent(const int32_t* rect) {
  g_cgmw_routine = "CGMVDCExtent";
  if (!in_state({2, 6})) return cgmw_error(50);
  if (!rect_ok(rect)) return cgmw_error(16);
  return report(cgmw_vdc_extent(rect));
}

int CGMBackgroundColour(const int* rgb) {
  g_cgmw_routine = "CGMBackgroundColour";
  if (!in_state({2, 6})) return cgmw_error(50);
  // Reads three ints, whatever the colour selection mode.
  return report(cgmw_background_colour(rgb[0], rgb[1], rgb[2]));
}

int CGMVDCIntPrecision(const int* p) {
  g_cgmw_routine = "CGMVDCIntPrecision";
  if (!in_state({3, 6})) return cgmw_error(51);
  // Unlike the metafile integer precision, a profile allows 32 bits here as well as 16.
  if (cgmw_profile_active() && cgmw_enc() != kClearText && p[0] != 16 && p[0] != 32)
    return cgmw_error(500);
  return report(cgmw_vdc_int_precision(p));
}

int CGMClipRectangle(const int32_t* rect) {
  g_cgmw_routine = "CGMClipRectangle";
  if (!in_state({3, 6})) return cgmw_error(51);
  if (!rect_ok(rect)) return cgmw_error(16);
  return report(cgmw_clip_rectangle(rect));
}

int CGMClipIndicator(int flag) {
  g_cgmw_routine = "CGMClipIndicator";
  if (!in_state({3, 6})) return cgmw_error(51);
  if (flag != 0 && flag != 1) return cgmw_error(14);
  return report(cgmw_clip_indicator(flag));
}

int CGMTransparency(int flag) {
  g_cgmw_routine = "CGMTransparency";
  if (!in_state({3, 6})) return cgmw_error(51);
  if (flag != 0 && flag != 1) return cgmw_error(14);
  // A family profile accepts the value 1 only, so 0 passes the range test and is then refused with
  // 500.
  if (cgmw_family_profile() && flag != 1) return cgmw_error(500);
  return report(cgmw_transparency(flag));
}

// ---------------------------------------------------------------------------
// Primitives

namespace {

// Point-count limits of the profiles (502).
bool too_many_points(int64_t n) {
  // Family profiles stop at 1024 points and pip profiles at 32767; without a profile there is no
  // limit here.
  if (cgmw_family_profile()) return n > 1024;
  if (g_cgmw->pip) return n > 32767;
  return false;
}

// Returns the code without reporting it, so the caller reports it once under its own name. The
// state comes first because the profile limits read g_cgmw. The least count is 2 for a line, 1 for
// markers and 3 for polygons.
int points_check(int n, int least) {
  if (!in_state({3})) return 4;
  if (n < least) return 13;
  if (too_many_points(n)) return 502;
  return 0;
}

}  // namespace

int CGMPolyline(int n, const int32_t* x, const int32_t* y) {
  g_cgmw_routine = "CGMPolyline";
  if (int rc = points_check(n, 2)) return cgmw_error(rc);
  return report(cgmw_polyline(n, x, y));
}

int CGMPolymarker(int n, const int32_t* x, const int32_t* y) {
  g_cgmw_routine = "CGMPolymarker";
  if (int rc = points_check(n, 1)) return cgmw_error(rc);
  return report(cgmw_polymarker(n, x, y));
}

int CGMPolygon(int n, const int32_t* x, const int32_t* y) {
  g_cgmw_routine = "CGMPolygon";
  if (int rc = points_check(n, 3)) return cgmw_error(rc);
  return report(cgmw_polygon(n, x, y));
}

int CGMPolygonSet(int n, const int32_t* x, const int32_t* y, const int* flags) {
  g_cgmw_routine = "CGMPolygonSet";
  if (int rc = points_check(n, 3)) return cgmw_error(rc);
  // All flags are checked before the encoder is called, so a bad one leaves nothing half written.
  for (int i = 0; i < n; ++i)
    if (flags[i] < 0 || flags[i] > 3) return cgmw_error(14);
  return report(cgmw_polygon_set(n, x, y, flags));
}

int CGMText(const int32_t* x, const int32_t* y, int final_flag, const char* text) {
  g_cgmw_routine = "CGMText";
  // Tested before the state, so a bad flag gives 14 even with no metafile open.
  if (final_flag != 0 && final_flag != 1) return cgmw_error(14);
  if (!in_state({3})) return cgmw_error(4);
  std::string_view t = text ? text : "";
  // Counts bytes up to the terminator: 254 pass and 255 are refused under a profile.
  if (cgmw_profile_active() && t.size() > 254) return cgmw_error(502);
  return report(cgmw_text(x, y, final_flag, t));
}

int CGMCellArray(const int32_t* px, const int32_t* py, const int32_t* qx, const int32_t* qy,
                 const int32_t* rx, const int32_t* ry, int nx, int ny, int precision, const int* cells) {
  g_cgmw_routine = "CGMCellArray";
  if (!in_state({3})) return cgmw_error(4);
  if (nx < 1 || ny < 1) return cgmw_error(13);
  // Local precisions 1, 2 and 4 are reported and replaced by 0 (the
  // precision in force); the element is still written and 30 returned.
  int replaced = 0;
  if (precision == 1 || precision == 2 || precision == 4) {
    replaced = cgmw_error(30);
    precision = 0;
  }
  // Widened before multiplying, since 65536 by 65536 cells would overflow an int. The limit equals
  // 1024 by 1024.
  if (cgmw_profile_active() && static_cast<int64_t>(nx) * ny > 1048576) return cgmw_error(502);
  int rc = report(cgmw_cell_array(px, py, qx, qy, rx, ry, nx, ny, precision, cells));
  // A failure of the element itself takes precedence over the 30 from the replaced precision.
  return rc ? rc : replaced;
}

namespace {

// Tests the family profiles first, then the pip sets. With neither, every identifier is allowed.
// Each pip level includes the basic pair; level 2 adds the seismic list, level 3 the cr pair and
// any other level both. So -3050 passes at level 3 but not at level 2.
bool escape_allowed(int id) {
  const cgmw_state& s = *g_cgmw;
  if (s.family == kMil28003) return id >= -303 && id <= -301;
  if (s.family == kAta100) return id == -4000;
  if (s.pip == 0) return true;
  bool basic = id == 12 || id == 22;
  bool seismic = id == -3041 || id == -3040 || (id >= -3035 && id <= -3030) ||
                 (id >= -3026 && id <= -3020) || id == -3010 || (id >= -3003 && id <= -3000);
  bool cr = id == -3051 || id == -3050;
  switch (s.pip) {
    case 1: return basic;
    case 2: return basic || seismic;
    case 3: return basic || cr;
    default: return basic || seismic || cr;
  }
}

}  // namespace

int CGMEscape(int id, int nints, const int* ints, int nreals, const double* reals, const char* text) {
  g_cgmw_routine = "CGMEscape";
  // These profile tests come before the state check, so they need their own null test; with no
  // metafile the call falls through to error 4.
  if (g_cgmw && g_cgmw->family == kMil28003A) return cgmw_error(503);
  if (g_cgmw && !escape_allowed(id)) return cgmw_error(500);
  if (!in_state({3})) return cgmw_error(4);
  if (nints < 0 || nreals < 0) return cgmw_error(13);
  return report(cgmw_escape(id, nints, ints, nreals, reals, text ? text : ""));
}

// ---------------------------------------------------------------------------
// Attributes

namespace {

// The two state checks accept the same states and differ only in the code returned.
int attr_state() { return in_state({3, 6}) ? 0 : 51; }
int text_attr_state() { return in_state({3, 6}) ? 0 : 52; }
// Applies to indexed colours only; in direct mode the first int is red and is not tested here.
// Call it after the state check, as it reads g_cgmw.
bool negative_index(const int* c) { return g_cgmw->dcur.colour_mode == 0 && c[0] < 0; }

// MARKER TYPE and EDGE TYPE: 0 and 6 upward are refused, negative types only
// without a profile.
int type_check(int t) {
  // A type of -2 returns 0 without a profile and 500 with one; 7 returns 19 either way.
  if (t == 0 || t >= 6) return 19;
  if (cgmw_profile_active() && t < 0) return 500;
  return 0;
}

}  // namespace

int CGMLineType(int type) {
  g_cgmw_routine = "CGMLineType";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (type == 0) return cgmw_error(19);
  const cgmw_state& s = *g_cgmw;
  bool ok = type >= 1 && type <= 5;
  // This family also takes the private types -11301 to -11310; the profiles in the next test take
  // 1 to 5 only. Without a profile any type but 0 passes.
  if (s.family == kMil28003 && !(ok || (type < -11300 && type >= -11310))) return cgmw_error(500);
  if ((s.family == kMil28003A || s.family == kAta100 || s.pip) && !ok) return cgmw_error(500);
  return report(cgmw_line_type(type));
}

int CGMLineWidth(const int32_t* width) {
  g_cgmw_routine = "CGMLineWidth";
  if (int rc = attr_state()) return cgmw_error(rc);
  return report(cgmw_line_width(width));
}

int CGMLineColour(const int* colour) {
  g_cgmw_routine = "CGMLineColour";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (negative_index(colour)) return cgmw_error(20);
  return report(cgmw_line_colour(colour));
}

int CGMMarkerType(int type) {
  g_cgmw_routine = "CGMMarkerType";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (int rc = type_check(type)) return cgmw_error(rc);
  return report(cgmw_marker_type(type));
}

int CGMMarkerColour(const int* colour) {
  g_cgmw_routine = "CGMMarkerColour";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (negative_index(colour)) return cgmw_error(20);
  return report(cgmw_marker_colour(colour));
}

int CGMTextPrecision(int precision) {
  g_cgmw_routine = "CGMTextPrecision";
  if (int rc = text_attr_state()) return cgmw_error(rc);
  if (precision < 0 || precision > 2) return cgmw_error(14);
  return report(cgmw_text_precision(precision));
}

int CGMCharExpansionFactor(double factor) {
  g_cgmw_routine = "CGMCharExpansionFactor";
  if (int rc = text_attr_state()) return cgmw_error(rc);
  // Zero is accepted; only negative factors are refused.
  if (factor < 0) return cgmw_error(21);
  return report(cgmw_char_expansion(factor));
}

int CGMCharSpacing(double spacing) {
  g_cgmw_routine = "CGMCharSpacing";
  if (int rc = text_attr_state()) return cgmw_error(rc);
  // Spacing may have either sign, so there is no range test.
  return report(cgmw_char_spacing(spacing));
}

int CGMTextColour(const int* colour) {
  g_cgmw_routine = "CGMTextColour";
  if (int rc = text_attr_state()) return cgmw_error(rc);
  if (negative_index(colour)) return cgmw_error(20);
  return report(cgmw_text_colour(colour));
}

int CGMCharHeight(const int32_t* height) {
  g_cgmw_routine = "CGMCharHeight";
  if (int rc = text_attr_state()) return cgmw_error(rc);
  return report(cgmw_char_height(height));
}

int CGMCharOrientation(const int32_t* xup, const int32_t* yup, const int32_t* xbase, const int32_t* ybase) {
  g_cgmw_routine = "CGMCharOrientation";
  if (int rc = attr_state()) return cgmw_error(rc);
  return report(cgmw_char_orientation(xup, yup, xbase, ybase));
}

int CGMFillIntStyle(int style) {
  g_cgmw_routine = "CGMFillIntStyle";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (style < 0 || style > 4) return cgmw_error(14);
  return report(cgmw_interior_style(style));
}

int CGMFillColour(const int* colour) {
  g_cgmw_routine = "CGMFillColour";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (negative_index(colour)) return cgmw_error(20);
  return report(cgmw_fill_colour(colour));
}

int CGMHatchIndex(int index) {
  g_cgmw_routine = "CGMHatchIndex";
  if (int rc = attr_state()) return cgmw_error(rc);
  // Negative indices get past this test and are left to the profile rules below; without a profile
  // they are written.
  if (index == 0 || index > 6) return cgmw_error(18);
  const cgmw_state& s = *g_cgmw;
  bool ok = index >= 1 && index <= 6;
  // Allows the private hatches -11401 to -11418 except -11408, besides 1 to 6.
  if (s.family == kMil28003 && !(ok || (index < -11400 && index >= -11418 && index != -11408)))
    return cgmw_error(500);
  if ((s.family == kMil28003A || s.family == kAta100 || s.pip) && !ok) return cgmw_error(500);
  return report(cgmw_hatch_index(index));
}

int CGMPatternIndex(int index) {
  g_cgmw_routine = "CGMPatternIndex";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (index < 1) return cgmw_error(18);
  // The same index limits, 8 and 64, apply in CGMPatternTable; change them together.
  if (cgmw_family_profile() && index > 8) return cgmw_error(500);
  if (g_cgmw->pip && index > 64) return cgmw_error(500);
  return report(cgmw_pattern_index(index));
}

int CGMPatternTable(int index, int nx, int ny, int precision, const int* cells) {
  g_cgmw_routine = "CGMPatternTable";
  if (int rc = attr_state()) return cgmw_error(rc);
  int replaced = 0;
  // The replacement is reported before the other arguments are checked, so one call can report 30
  // and then a second error, and it returns the second.
  if (precision == 1 || precision == 2 || precision == 4) {
    replaced = cgmw_error(30);
    precision = 0;
  }
  if (index < 1) return cgmw_error(18);
  if (nx < 1 || ny < 1) return cgmw_error(13);
  // Family profiles allow 8 patterns of up to 16 by 16 cells, pip profiles 64 of up to 64 by 64.
  if (cgmw_family_profile() && (index > 8 || nx > 16 || ny > 16)) return cgmw_error(500);
  if (g_cgmw->pip && (index > 64 || nx > 64 || ny > 64)) return cgmw_error(500);
  int rc = report(cgmw_pattern_table(index, nx, ny, precision, cells));
  return rc ? rc : replaced;
}

int CGMPatternSize(const int32_t* hx, const int32_t* hy, const int32_t* wx, const int32_t* wy) {
  g_cgmw_routine = "CGMPatternSize";
  if (int rc = attr_state()) return cgmw_error(rc);
  return report(cgmw_pattern_size(hx, hy, wx, wy));
}

int CGMEdgeType(int type) {
  g_cgmw_routine = "CGMEdgeType";
  if (int rc = attr_state()) return cgmw_error(rc);
  // Shares its limits with CGMMarkerType through type_check.
  if (int rc = type_check(type)) return cgmw_error(rc);
  return report(cgmw_edge_type(type));
}

int CGMEdgeVisbility(int flag) {
  g_cgmw_routine = "CGMEdgeVisbility";
  if (int rc = attr_state()) return cgmw_error(rc);
  if (flag != 0 && flag != 1) return cgmw_error(14);
  return report(cgmw_edge_visibility(flag));
}

int CGMColourTable(int start, int count, const int* colours) {
  g_cgmw_routine = "CGMColourTable";
  if (int rc = attr_state()) return cgmw_error(rc);
  // A negative start is reported as a bad colour index, 20, and an empty table as a bad count, 13.
  if (start < 0) return cgmw_error(20);
  if (count < 1) return cgmw_error(13);
  return report(cgmw_colour_table(start, count, colours));
}
