// Projection files: reading through the definition language, writing as
// keyword lines, the projection-call hooks and their registration.
#include "projection/projection_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "projection/keywords.h"
#include "projection/language.h"
#include "projection/parameters.h"
#include "projection/prjcmn.h"
#include "vkbase/calltable.h"
#include "vkbase/chars.h"
#include "vkbase/files.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/projection_path.h"
#include "vkbase/run_outputs.h"
#include "vkbase/text.h"

namespace {
// Reads and writes projection files and passes projection calls on through a table of hooks.
// PRJGET finds the path, has the definition language parse the file, checks the units and falls
// back to an unknown projection if a step fails. PRJCRE makes the same units check, builds its
// keyword lines in memory, then writes them and the parameter lines to a staged file that replaces
// the target only when complete. The prj_hook_call routines reach whatever functions are
// registered in slots 0 to 3. Some datum lines also depend on the shared prjcmn record.
constexpr int RECORD = 80;

// The status of PRJPTH is not looked at; an empty result is the sign of failure. PRJGET treats it
// as a missing file and PRJCRE refuses to write.
std::string projection_path(const char* name, int length, int kind) {
  char path[1024];
  int st = 0;
  PRJPTH(name, length, kind, path, 1024, st);
  return f772c(path, 1024);
}

// "%1% %2%": the keyword in 13 characters, then the value.
std::string keyword_line(const char* keyword, const std::string& value, int value_width = 0) {
  // The message routines collect values in call order and MESSUB puts them into the numbered
  // places, so the keyword has to be added before the value.
  MESCHR(keyword, static_cast<int>(std::strlen(keyword)), 13);
  MESCHR(value.c_str(), static_cast<int>(value.size()), value_width);
  char out[RECORD];
  MESSUB("%1% %2%", 7, out, RECORD);
  return f772c(out, RECORD);
}

// A grid (data set kind 3) keeps a copy of its projection file as
// value.prj beside its cells, where readers of value.bil look for one. Only
// units those readers take as written get the copy (FEET, METERS, DS, DD);
// for the others (RADIANS, DM, DMS, a factor) an older copy is removed.
// Stacks, which hold no cells, get none.
void grid_projection_copy(const std::string& path, int kind, int units) {
  namespace fs = std::filesystem;
  static const std::string own = "/projection.prj";
  // The path must be longer than the suffix before compare is given a start position, otherwise
  // the subtraction would wrap around.
  if (kind != 3 || path.size() <= own.size() || path.compare(path.size() - own.size(), own.size(), own) != 0) return;
  const fs::path dir = fs::path(path).parent_path();
  const fs::path copy = dir / "value.prj";
  std::error_code ec;
  // Any older copy is removed here too, so that a reader does not find one that disagrees with the
  // new projection file.
  if (units < 1 || units > 4 || !fs::exists(dir / "value.bil", ec)) {
    fs::remove(copy, ec);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string scratch;
  // If the source cannot be read, no staged file is opened, and the null stream leads to the
  // removal of the old copy below.
  std::FILE* out = in ? output_open(copy.string(), scratch, "wb") : nullptr;
  bool whole = out != nullptr;
  if (whole) {
    const std::string bytes = text.str();
    whole = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The stream is closed before the earlier result is considered, so a short write still closes
    // it. A failed close also counts as an incomplete copy.
    whole = std::fclose(out) == 0 && whole;
  }
  if (!scratch.empty() && !whole) output_abandon(scratch);
  // An incomplete copy is never committed, because the first test ends the condition. When either
  // step fails, the old value.prj goes as well, since it may no longer match.
  if (!whole || !output_commit(scratch)) fs::remove(copy, ec);
}

// The flag is only ever cleared, never set, so a caller can look up several codes and test once
// afterwards.
std::string text_of(int code, int kind, bool& ok) {
  char t[24];
  int st = 0;
  PRJKWD(code, t, 24, kind, st);
  if (st != 0) ok = false;
  return f772c(t, 24);
}

// These are the values PRJGET returns when it has no usable file. Code 45 is the unknown
// projection, which prj_display_off counts as off, and flip 2 is the unflipped state, since PRJCRE
// writes a Flip line only for 1.
void reset_unknown(int& flip, double& xshift, double& yshift, int& quadrant, int& projection,
                   int& zone, int& units, double& units_factor, int& zunits, double& zunits_factor,
                   char* zunits_name, int zunits_name_length, int& spheroid, double* params,
                   char* format, int format_length, int& densify, double& densify_distance,
                   int& generalize, double& generalize_distance, int& datum) {
  flip = 2;
  xshift = yshift = 0.0;
  quadrant = 1;
  projection = 45;
  zone = 0;
  units = 2;
  units_factor = 0.0;
  zunits = 0;
  zunits_factor = 0.0;
  c2f77("", zunits_name, zunits_name_length);
  spheroid = 0;
  std::fill(params, params + 15, 0.0);
  c2f77("", format, format_length);
  densify = 0;
  densify_distance = 0.0;
  generalize = 0;
  generalize_distance = 0.0;
  datum = 0;
}
}  // namespace

// A missing file and a bad one both end in the unknown projection, but only the bad one is
// reported. No file gives status 0 without a message, while a failed read, parse or units check
// gives the message and status -1.
void PRJGET(const char* name, int name_length, const int& kind, int& flip, double& xshift,
            double& yshift, int& quadrant, int& projection, int& zone, int& units,
            double& units_factor, int& zunits, double& zunits_factor, char* zunits_name,
            int zunits_name_length, int& spheroid, double* params, char* format, int format_length,
            int& densify, double& densify_distance, int& generalize, double& generalize_distance,
            int& datum, int& status) {
  flip = quadrant = projection = zone = units = zunits = spheroid = 0;
  xshift = yshift = units_factor = zunits_factor = 0.0;
  densify = generalize = datum = 0;
  densify_distance = generalize_distance = 0.0;
  c2f77("", zunits_name, zunits_name_length);
  c2f77("", format, format_length);
  status = 0;

  const std::string path = projection_path(name, name_length, kind);
  // The starting value makes an empty path count as a missing file, because only 0 means that the
  // file was found.
  int exists = -1;
  if (!path.empty()) MEXIST(path.c_str(), static_cast<int>(path.size()), exists);
  if (exists == 0) {
    int st = 0;
    RDFILE(path.c_str(), static_cast<int>(path.size()), st);
    if (st == 0) {
      PRJPRS(flip, xshift, yshift, quadrant, projection, zone, units, units_factor, zunits,
             zunits_factor, zunits_name, zunits_name_length, spheroid, params, format, format_length,
             densify, densify_distance, generalize, generalize_distance, 1, datum, st);
      // This runs after each successful RDFILE, whatever the parser returned. Testing st first
      // would skip it for a file with errors.
      RDVRX();
      if (st == 0) {
        // A file can parse and still combine a projection with units that do not suit it. PRJCRE
        // applies the same check before writing.
        PRJUCK(projection, units, kind, st);
        if (st == 0) return;
      }
    }
    MESCHR(name, name_length, 0);
    nonftlC("PROJECT error for %1% defaulting to Projection UNKNOWN", 0);
    status = -1;
  }
  // Also overwrites whatever a failed parse had already stored, so the caller does not receive a
  // mixture of old and default values.
  reset_unknown(flip, xshift, yshift, quadrant, projection, zone, units, units_factor, zunits,
                zunits_factor, zunits_name, zunits_name_length, spheroid, params, format,
                format_length, densify, densify_distance, generalize, generalize_distance, datum);
}

// Status is 0 or -1. On failure an existing target keeps its content, because the new file is
// built under another name and takes over only at the commit.
void PRJCRE(const char* name, int name_length, const int& kind, const int& flip,
            const double& xshift, const double& yshift, const int& quadrant, const int& projection,
            const int& zone, const int& units, const double& units_factor, const int& zunits,
            const double& zunits_factor, const char* zunits_name, int zunits_name_length,
            const int& spheroid, const double* params, const char* format, int format_length,
            const int& densify, const double& densify_distance, const int& generalize,
            const double& generalize_distance, const int& datum, int& status) {
  status = 0;
  const std::string path = projection_path(name, name_length, kind);
  int st = 0;
  // Done before any line is built, so an unsuitable pair of projection and units ends the call
  // without touching the disk.
  PRJUCK(projection, units, kind, st);
  if (st != 0 || path.empty()) {
    status = -1;
    return;
  }
  // Every line is made before anything is written, so that a failure
  // leaves no partial file behind.
  bool ok = true;
  const std::string ptext = text_of(projection, 1, ok);
  // The spheroid and quadrant codes must be known even when their lines are left out below, since
  // the texts are looked up in advance.
  const std::string stext = text_of(spheroid, 3, ok);
  const std::string qtext = text_of(quadrant, 4, ok);
  if (!ok) {
    status = -1;
    return;
  }
  std::vector<std::string> lines;
  lines.push_back(keyword_line("Projection", ptext));
  if ((projection == 1 || projection == 2) && zone > 0) {
    // Zones from 10000 up carry a Fipszone number with 10000 added: 10405 is written as Fipszone
    // 405, while 17 is written as Zone 17. A zone of zero or less writes no line.
    if (zone >= 10000) lines.push_back(keyword_line("Fipszone", std::to_string(zone - 10000)));
    else lines.push_back(keyword_line("Zone", std::to_string(zone)));
  }
  if (spheroid != 19) {
    std::string d;
    switch (datum) {
      case -10: d = "NONE"; break;
      case 1: d = "NAD27"; break;
      case 2: d = "NAD83"; break;
      case 3: d = "HPGN"; break;
      case 4: d = "OLD_HAWAIIAN"; break;
      case 5: d = "ALASKAN_ISLANDS"; break;
      case 11: d = "NAD27   CNT"; break;
      case 12: d = "NAD83   CNT"; break;
      // The name comes from the shared record and not from an argument, so the record must still
      // hold the datum this file is meant to name.
      case -8888: d = f772c(prjcmn.datum_name, 16); break;
      case 7200: d = "WGS72"; break;
      case 8400: d = "WGS84"; break;
      // A code without a name leaves the text empty, and then no Datum line is written. Code 0,
      // which reset_unknown sets, ends here.
      default: break;
    }
    if (datum == -9999) {
      meschrC("Datum", 0);
      meschrC("USER_DEFINED", 0);
      for (int i = 0; i < 7; ++i) {
        // The values are those stored for side 2 in the shared record, in the order dx, dy, dz,
        // rx, ry, rz, ds. The first three are formatted differently from the other four.
        const std::string v = chrnum(prjcmn.datum_shift[1][i], i < 3 ? 3 : 4);
        meschrC(v.c_str(), 0);
      }
      char out[RECORD];
      MESSUB("%1% %2% %3% %4% %5% %6% %7% %8% %9%", 34, out, RECORD);
      lines.push_back(f772c(out, RECORD));
    } else if (!d.empty()) {
      meschrC("Datum", 0);
      meschrC(d.c_str(), 0);
      char out[RECORD];
      MESSUB("%1% %2%", 7, out, RECORD);
      lines.push_back(f772c(out, RECORD));
    }
  }
  std::string zvalue;
  // Codes 0 to 2 are written as keywords, 7 as the numeric factor and 9 as the caller's own name.
  // For other codes the line is still written, with an empty value.
  if (zunits >= 0 && zunits <= 2) zvalue = text_of(zunits, 5, ok);
  else if (zunits == 7) zvalue = chrnum(zunits_factor, 10);
  else if (zunits == 9) zvalue = f772c(zunits_name, std::min(zunits_name_length, 40));
  lines.push_back(keyword_line("Zunits", zvalue, 43));
  lines.push_back(keyword_line("Units", units == 7 ? chrnum(units_factor, 10) : text_of(units, 2, ok)));
  // Tested a second time because the unit texts are looked up after the first test.
  if (!ok) {
    status = -1;
    return;
  }
  // A positive first parameter means the spheroid is given by its own numbers, which go on the
  // Parameters line instead. Written as a negation, the test also sends a NaN to the Spheroid
  // line.
  if (!(params[0] > 0.0)) lines.push_back(keyword_line("Spheroid", stext));
  lines.push_back(keyword_line("Xshift", chrnum(xshift, 10)));
  lines.push_back(keyword_line("Yshift", chrnum(yshift, 10)));
  if (densify != 0) lines.push_back(keyword_line("Densify", chrnum(densify_distance, 10)));
  if (generalize != 0) lines.push_back(keyword_line("Generalize", chrnum(generalize_distance, 10)));
  // Quadrant 1 is the default and needs no line.
  if (quadrant > 1) lines.push_back(keyword_line("Quadrant", qtext));
  const std::string ftext = f772c(format, std::min(format_length, 80));
  if (!ftext.empty()) lines.push_back(keyword_line("Format", ftext));
  if (flip == 1) lines.push_back(keyword_line("Flip", "YES"));
  // This has to be the last keyword line, because PRJPRM writes the parameter values directly
  // after it.
  if (!(params[0] > 0.0)) {
    lines.push_back("Parameters");
  } else {
    const std::string a = chrnum(params[0], 10), b = chrnum(params[1], 10);
    meschrC(a.c_str(), 0);
    meschrC(b.c_str(), 0);
    char out[RECORD];
    MESSUB("Parameters %1%  %2%", 19, out, RECORD);
    lines.push_back(f772c(out, RECORD));
  }

  // Write under a staged name beside the target, which takes the target's
  // name when whole (a file it replaces is put back should the command be
  // stopped); the parameter lines come from the parameter routine's write
  // mode.
  // Written through the descriptor the staging made (never reopened with
  // truncation).
  std::string scratch;
  std::FILE* out = output_open(path, scratch, "w");
  if (!out) {
    status = -1;
    return;
  }
  int unit = -1;
  LUNGET(unit);
  // Until the unit has adopted the stream it is still closed here by hand; after that lun_close
  // does it. The unit number is given back only if one was obtained.
  if (unit < 0 || lun_adopt(unit, out, scratch) != 0) {
    std::fclose(out);
    if (unit >= 0) LUNGIV(unit);
    output_abandon(scratch);
    status = -1;
    return;
  }
  bool written = true;
  // After the first failed line nothing more is written, because the flag short-circuits the call.
  for (const std::string& l : lines) written = written && lun_write_line(unit, l) == 0;
  // PRJPRM takes the code and the parameters by reference and may change the code, so it works on
  // copies and the caller's values stay as they are.
  int code = projection;
  double copy[15];
  std::copy_n(params, 15, copy);
  if (written) {
    PRJPRM(code, copy, zone, 3, unit, st);
    written = st == 0;
  }
  // The close comes first in the expression so that it happens even after a failed write, and its
  // own failure, such as a full disk noticed on flushing, also spoils the file.
  written = lun_close(unit) == 0 && written;
  LUNGIV(unit);
  if (!written) output_abandon(scratch);
  // The commit is tried only for a complete file, so an abandoned staged file cannot replace the
  // target.
  if (!written || !output_commit(scratch)) {
    status = -1;
    return;
  }
  // Must come after the commit, because the copy is made by reading the finished file back from
  // its final path.
  grid_projection_copy(path, kind, units);
}

// Calls the read hook in slot 0. When none is registered, status is 0 and only the projection code
// is set, to unknown; the other outputs keep the caller's values.
void prj_hook_call0(const char* name, int name_length, const int& kind, int& flip, double& xshift,
                    double& yshift, int& quadrant, int& projection, int& zone, int& units,
                    double& units_factor, int& zunits, double& zunits_factor, char* zunits_name,
                    int zunits_name_length, int& spheroid, double* params, char* format,
                    int format_length, int& densify, double& densify_distance, int& generalize,
                    double& generalize_distance, int& datum, int& status) {
  status = 0;
  PrjGetFn fn = call_slot<PrjGetFn>(CallTable::Projection, 0);
  if (!fn) {
    projection = 45;
    return;
  }
  fn(name, name_length, kind, flip, xshift, yshift, quadrant, projection, zone, units, units_factor,
     zunits, zunits_factor, zunits_name, zunits_name_length, spheroid, params, format, format_length,
     densify, densify_distance, generalize, generalize_distance, datum, status);
}

// Calls the write hook in slot 1. When none is registered, nothing is written and status is still
// 0, so a caller cannot tell this from success.
void prj_hook_call1(const char* name, int name_length, const int& kind, const int& flip,
                    const double& xshift, const double& yshift, const int& quadrant,
                    const int& projection, const int& zone, const int& units,
                    const double& units_factor, const int& zunits, const double& zunits_factor,
                    const char* zunits_name, int zunits_name_length, const int& spheroid,
                    const double* params, const char* format, int format_length, const int& densify,
                    const double& densify_distance, const int& generalize,
                    const double& generalize_distance, const int& datum, int& status) {
  status = 0;
  PrjCreFn fn = call_slot<PrjCreFn>(CallTable::Projection, 1);
  if (!fn) return;
  fn(name, name_length, kind, flip, xshift, yshift, quadrant, projection, zone, units, units_factor,
     zunits, zunits_factor, zunits_name, zunits_name_length, spheroid, params, format, format_length,
     densify, densify_distance, generalize, generalize_distance, datum, status);
}

// The read hook in slot 2 for callers with C strings. The function behind it has the same type as
// in slot 0, so text passes through fixed fields of 40 and 80 characters. The caller's buffers
// need 41 and 81 characters to leave room for the terminator.
int prj_hook_call2(const char* name, int kind, int* flip, double* xshift, double* yshift,
                   int* quadrant, int* projection, int* zone, int* units, double* units_factor,
                   int* zunits, double* zunits_factor, char* zunits_name, int* spheroid,
                   double* params, char* format, int* densify, double* densify_distance,
                   int* generalize, double* generalize_distance, int* datum) {
  PrjGetFn fn = call_slot<PrjGetFn>(CallTable::Projection, 2);
  if (!fn) {
    *projection = 45;
    return 0;
  }
  // Neither field is initialised, so the hook has to fill both on every path, since they are
  // converted whatever the status. PRJGET does this by blanking them at its start.
  char zfield[40], ffield[80];
  int status = 0;
  const int n = name ? static_cast<int>(std::strlen(name)) : 0;
  fn(name ? name : "", n, kind, *flip, *xshift, *yshift, *quadrant, *projection, *zone, *units,
     *units_factor, *zunits, *zunits_factor, zfield, 40, *spheroid, params, ffield, 80, *densify,
     *densify_distance, *generalize, *generalize_distance, *datum, status);
  f772cee(zfield, 40, zunits_name, 41);
  f772cee(ffield, 80, format, 81);
  return status;
}

// The write hook in slot 3 for callers with C strings. Null name, unit name or format pointers are
// passed as empty text of length 0, and without a registered hook the result is 0.
int prj_hook_call3(const char* name, int kind, int flip, double xshift, double yshift, int quadrant,
                   int projection, int zone, int units, double units_factor, int zunits,
                   double zunits_factor, const char* zunits_name, int spheroid, double* params,
                   const char* format, int densify, double densify_distance, int generalize,
                   double generalize_distance, int datum) {
  PrjCreFn fn = call_slot<PrjCreFn>(CallTable::Projection, 3);
  if (!fn) return 0;
  int status = 0;
  const char* z = zunits_name ? zunits_name : "";
  const char* f = format ? format : "";
  fn(name ? name : "", name ? static_cast<int>(std::strlen(name)) : 0, kind, flip, xshift, yshift,
     quadrant, projection, zone, units, units_factor, zunits, zunits_factor, z,
     static_cast<int>(std::strlen(z)), spheroid, params, f, static_cast<int>(std::strlen(f)), densify,
     densify_distance, generalize, generalize_distance, datum, status);
  return status;
}
