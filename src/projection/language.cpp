// The projection-definition language PRJPRS and the side copy PRJINI.
#include "projection/language.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/lintrp.h"
#include "host/token_parse.h"
#include "host/vocabulary.h"
#include "projection/affine.h"
#include "projection/angles.h"
#include "projection/keywords.h"
#include "projection/parameters.h"
#include "projection/prjcmn.h"
#include "vkbase/chars.h"
#include "vkbase/macro.h"
#include "vkbase/messages.h"
#include "vkbase/settings.h"
#include "vkbase/text.h"

namespace {
// Keyword codes of vocabulary 1 used here.
enum : int {
  // Some codes are used in arithmetic and must stay in sequence: K_YES and K_NO give the flip
  // value, and K_NE to K_NW give the quadrant. K_NAD83 and K_HPGN also appear in spheroid_axes, so
  // those words are valid after both DATUM and SPHEROID.
  K_QUIT = 1, K_UNITS = 200, K_SHOW = 413, K_PROJECTION = 715, K_FILE = 2003, K_FEET = 2005,
  K_METERS = 2006, K_FLIP = 2065, K_NONE = 2901, K_XSHIFT = 3003, K_YSHIFT = 3004,
  K_QUADRANT = 3005, K_ZUNITS = 3006, K_ZONE = 3007, K_DATUM = 3008, K_PARAMETERS = 3009,
  K_FIPSZONE = 3012, K_FORMAT = 3013, K_SPHEROID = 3014, K_DENSIFY = 3015, K_GENERALIZE = 3016,
  K_NAD27 = 3019, K_NAD83 = 3028, K_HPGN = 3048, K_USER_DEFINED = 3049, K_CNT = 3050,
  K_NADCON = 3051, K_SEVEN = 3052, K_THREE = 3053, K_OLD_HAWAIIAN = 3054, K_ALASKAN = 3055,
  K_YES = 3100, K_NO = 3101, K_NE = 3110, K_NW = 3113, K_RADIANS = 3160, K_DS = 3163,
  K_DD = 3164, K_DM = 3165, K_DMS = 3166
};

// Axes of the spheroids chosen by keyword (codes 3020 to 3058).
struct SpheroidAxes {
  // 3020 minus this keyword is the spheroid code that do_spheroid stores, so renumbering an entry
  // changes the stored code as well.
  int keyword;
  // Semi-major axis and flattening; the semi-minor axis is derived as (1 - f) * a, so f = 0
  // describes a sphere.
  double a, f;
};
const SpheroidAxes spheroid_axes[] = {
    {3020, 6378206.4, 0.0033900753040885176},  {3021, 6378249.145, 0.003407561378699334},
    {3022, 6377397.155, 0.003342773308289737}, {3023, 6378157.5, 0.003352896192983755},
    {3024, 6378388.0, 0.003367003367003367},   {3025, 6378135.0, 0.003352779454167505},
    {3026, 6377276.345, 0.003324449296662885}, {3027, 6378145.0, 0.003352891869237217},
    {3028, 6378137.0, 0.003352810681182319},   {3029, 6377563.396, 0.0033408506414970775},
    {3030, 6377304.063, 0.003324449296662885}, {3031, 6377340.189, 0.0033408506414970775},
    {3032, 6376896.0, 0.003302728053372086},   {3033, 6378155.0, 0.003352329869259135},
    {3034, 6378160.0, 0.003352891869237217},   {3035, 6378245.0, 0.003352329869259135},
    {3036, 6378270.0, 0.003367003367003367},   {3037, 6378166.0, 0.003352329869259135},
    {3038, 6378150.0, 0.003352329869259135},   {3039, 6370997.2, 0.0},
    {3040, 6370997.2, 0.0},                    {3041, 6370997.2, 0.0},
    {3042, 6378166.0, 0.003352891869237217},   {3043, 6378150.0, 0.003352891869237217},
    {3044, 6378200.0, 0.003352329869259135},   {3045, 6378155.0, 0.003352329869259135},
    {3046, 6378160.0, 0.003352891869237217},   {3047, 6378137.0, 0.0033528106647474805},
    {3048, 6378137.0, 0.0033528106647474805},  {3054, 6378206.4, 0.0033900753040885176},
    {3055, 6378206.4, 0.0033900753040885176},  {3056, 6377301.243, 0.0033244570330550763},
    {3057, 6377295.664, 0.0033244570330550763}, {3058, 6377298.556, 0.0033244570330550763},
};

// Spheroid recognition after a datum-file match, in this order.
struct KnownSpheroid {
  // Both values must match a datum record under DBLEQL before the code is taken. The codes are
  // positive here, while do_spheroid stores negative ones.
  double a, f;
  int code;
};
const KnownSpheroid known_spheroids[] = {
    {6378206.4, 0.0033900753040885176, 0},  {6378249.145, 0.003407561378699334, 1},
    {6377397.155, 0.003342773182174806, 2}, {6378388.0, 0.003367003367003367, 4},
    {6378135.0, 0.003352779454167505, 5},   {6377276.345, 0.003324449296662885, 6},
    {6378137.0, 0.003352810681182319, 8},   {6377563.396, 0.0033408506414970775, 9},
    {6377304.063, 0.003324449296662885, 10}, {6377340.189, 0.0033408506414970775, 11},
    {6378245.0, 0.003352329869259135, 15},  {6378270.0, 0.003367003367003367, 16},
    {6378200.0, 0.003352329869259135, 24},  {6378155.0, 0.003352329869259135, 25},
    {6378160.0, 0.003352891869237217, 26},  {6378137.0, 0.0033528106647474805, 27},
    {6377301.243, 0.003324449332279563, 36}, {6377295.664, 0.003324449332279563, 37},
    {6377298.556, 0.003324449332279563, 38},
};

const std::vector<const char*> U1 = {"<NO | YES>"};
const std::vector<const char*> U2 = {"<distance>"};
const std::vector<const char*> U3 = {"<NE | SE | SW | NW>"};
const std::vector<const char*> U4 = {
    "< UNKNOWN | ALASKA_E | ALASKA_GRID | ALBERS |", "  AZIMUTHAL | BIPOLAR_OBLIQUE | BONNE | CASSINI |",
    "  CHAMBERLIN | CRASTER_PARABOLIC | CYLINDRICAL |", "  ECKERT4 | ECKERT6 | EQUIDISTANT |",
    "  EQUIRECTANGULAR | FLAT_POLAR_QUARTIC |", "  GALL_STEREOGRAPHIC | GEOCENTRIC | GEOGRAPHIC |",
    "  GNOMONIC | GREATBRITAIN_GRID | GRINTEN |", "  HAMMER-AITOFF | LAMBERT | LAMBERT_AZIMUTH |",
    "  LOCAL | MERCATOR | MILLER | MOLLWEIDE |", "  NEWZEALAND_GRID | OBLIQUE_MERCATOR |",
    "  ORTHOGRAPHIC | PERSPECTIVE | POLAR |", "  POLYCONIC | ROBINSON | RSO | SIMPLE_CONIC |",
    "  SINUSOIDAL | SPACE_OBLIQUE_MERCATOR |", "  STATEPLANE | STEREOGRAPHIC | TIMES |",
    "  TRANSVERSE | TWO_POINT_EQUIDISTANT |", "  UNIVERSAL_POLAR_STEREOGRAPHIC | UTM >"};
const std::vector<const char*> U5 = {"<NO | distance>"};
const std::vector<const char*> U6 = {"<zone number>"};
const std::vector<const char*> U7 = {"<zone_number>"};
const std::vector<const char*> U8 = {"<DD | RADIANS | FEET | METERS | DS | DM |", " DMS | Units_per_meter >"};
const std::vector<const char*> U9 = {"< NO | METERS | FEET | Units_per_meter | Other >"};
const std::vector<const char*> U10 = {
    "< AIRY | AUSTRALIAN | BESSEL | CLARKE1866 |", "  CLARKE1880 | EVEREST | EVEREST1956 | EVEREST1969 |",
    "  EVEREST_SS | FISCHER1960 | FISCHER1968 | GRS80 |", "  HAYFORD | HAYFORD1909 | HELMERT1906 | HOUGH |",
    "  INT1909 | INT1924 | INT1967 | KRASOVSKY |", "  MERCURY1960 | MERCURY1968 | MODAIRY | MODEVEREST |",
    "  MODIFIEDFISCHER1960 | NAD83 | SEASIA | SPHERE |", "  SOUTHAMERICAN1969 | WALBECK | WGS66 | WGS72 |",
    "  WGS84 >"};
const std::vector<const char*> U12 = {"<PROJECTION | UNITS | SPHEROID | ZONE | FIPSZONE |",
                                      " XSHIFT | YSHIFT | DATUM | QUADRANT | FORMAT |",
                                      " PARAMETERS | DENSIFY | GENERALIZE | FLIP | ZUNITS >"};
const std::vector<const char*> U13 = {"{semi-major axis} {semi-minor axis}"};
const std::vector<const char*> U_FORMAT = {"<format>"};

// The first line goes out through USAGE with the keyword set by MESCMD, and further lines through
// USAGEC as its continuation.
void usage(const char* keyword, const std::vector<const char*>& lines) {
  MESCMD(keyword, static_cast<int>(std::strlen(keyword)));
  for (size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(std::strlen(lines[i]));
    if (i == 0) USAGE(lines[i], n);
    else USAGEC(lines[i], n);
  }
}

void notice(const char* text) { informC(text, 0); }

// Reads the shared scanner buffer, so the text must be fetched before another token is scanned.
// The lower bound of 0 keeps a negative length from becoming a huge size_t.
std::string token_text() { return std::string(prscmn.text, static_cast<size_t>(std::max(prscmn.length, 0))); }

bool is_number(int code) { return code == TOKEN_INTEGER || code == TOKEN_REAL; }

// One datum record of the parameter file.
struct DatumRecord {
  std::string name;
  double a = 0, inverse_flattening = 0;
  // Order dx dy dz rx ry rz ds: three translations, then the four values that the THREE method
  // sets to zero.
  double shift[7] = {};
};

// Commas, tabs and carriage returns become blanks, so comma-separated and blank-separated records
// read alike. A line needs a name and nine numbers; fewer fields or a bad number return false,
// which the caller cannot tell from the end of the file, so its search stops there.
bool read_datum_record(std::istream& in, DatumRecord& r) {
  std::string line;
  if (!std::getline(in, line)) return false;
  for (char& c : line)
    if (c == ',' || c == '\t' || c == '\r') c = ' ';
  std::istringstream fields(line);
  std::string v[10];
  for (auto& f : v)
    if (!(fields >> f)) return false;
  // Cut to 16 characters, the same length to which do_datum cuts the typed name, so that long
  // names still compare equal.
  r.name = v[0].substr(0, 16);
  // Targets in field order: field 1 is the semi-major axis, field 2 the inverse flattening, fields
  // 3 to 9 the shifts.
  double* out[9] = {&r.a, &r.inverse_flattening, &r.shift[0], &r.shift[1], &r.shift[2],
                    &r.shift[3], &r.shift[4], &r.shift[5], &r.shift[6]};
  for (int i = 0; i < 9; ++i) {
    int st = 0;
    DECSTR(v[i + 1].c_str(), static_cast<int>(v[i + 1].size()), *out[i], st);
    if (st != 0) return false;
  }
  return true;
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The definition being read, with the state of one PRJPRS run.
struct Definition {
  // The reference members are bound to the arguments of PRJPRS, so an accepted keyword changes the
  // caller's variables at once. Nothing is rolled back when the run later ends with status -1.
  int& flip;
  double& xshift;
  double& yshift;
  int& quadrant;
  int& projection;
  int& zone;
  int& units;
  double& units_factor;
  int& zunits;
  double& zunits_factor;
  char* zunits_name;
  int zunits_name_length;
  int& spheroid;
  double* params;
  char* format;
  int format_length;
  int& densify;
  double& densify_distance;
  int& generalize;
  double& generalize_distance;
  int& datum;
  int cmd = 0;  // command side index (0 or 1) for datum values
  // No projection code is -1, so the first PROJECTION line of a run counts as a change and clears
  // the parameters.
  int last_projection = -1;

  // Defaults of a new definition: projection 45 (UNKNOWN), units 2 (METERS), quadrant 1 (NE) and
  // flip 2 (NO). params[2] starts at 1 instead of 0, as it does after a change of projection.
  void reset() {
    xshift = yshift = 0.0;
    projection = 45;
    spheroid = 0;
    datum = 0;
    densify = generalize = 0;
    densify_distance = generalize_distance = 0.0;
    zone = 0;
    units = 2;
    zunits = 0;
    units_factor = zunits_factor = 0.0;
    std::fill(params, params + 15, 0.0);
    params[2] = 1.0;
    c2f77("", format, format_length);
    c2f77("", zunits_name, zunits_name_length);
    quadrant = 1;
    flip = 2;
  }

  // Passes the current state to PRJINI, which fills the slot of this side in prjcmn. The shifts,
  // flip and quadrant go along because PRJINI builds the affine terms from them.
  void init_side(int side) {
    int st = 0;
    PRJINI(flip, xshift, yshift, quadrant, projection, zone, units, units_factor, zunits, zunits_factor,
           zunits_name, zunits_name_length, spheroid, params, densify, densify_distance, generalize,
           generalize_distance, side, datum, st);
  }

  // NO, or a distance not below 0 (DENSIFY and GENERALIZE).
  bool distance_option(int& flag, double& distance, const char* negative, const char* other) {
    int code = 0, st = 0;
    // PRSCOD looks at the next token without taking it, so PRSDBL can still read the same token as
    // a number further down; a word must be taken with PRSCLK.
    PRSCOD(1, code, st);
    if (st != 0) return false;
    if (code == K_NO) {
      PRSCLK();
      flag = 0;
      distance = 0.0;
      return true;
    }
    const std::string t = token_text();
    // Text that begins like a number but was not scanned as one also counts as numeric here. It is
    // refused below with the message about the distance, whereas an unknown word gets the one
    // about the option.
    const bool numeric = is_number(code) || (code == 0 && !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.' || t[0] == '-'));
    if (!numeric && code != TOKEN_EOL) {
      PRSCLK();
      notice(other);
      return false;
    }
    double v = 0;
    if (code == TOKEN_EOL || code == 0) {
      PRSCLK();
      notice(negative);
      return false;
    }
    PRSDBL(1, v, st);
    // Zero is accepted as a distance and still sets the flag to 1; only NO sets it to 0.
    if (st != 0 || v < 0.0) {
      notice(negative);
      return false;
    }
    flag = 1;
    distance = v;
    return true;
  }

  bool do_spheroid() {
    int k = 0, st = 0;
    PRSTOK(1, k, st);
    const SpheroidAxes* ax = nullptr;
    // Keywords 3049 to 3053 lie inside the spheroid range but are datum and method words, so they
    // are left out.
    if (st == 0 && k >= 3020 && k <= 3058 && !(k >= 3049 && k <= 3053))
      for (const SpheroidAxes& s : spheroid_axes)
        if (s.keyword == k) ax = &s;
    if (!ax) {
      notice("incorrect SPHEROID option");
      usage("SPHEROID", U10);
      return false;
    }
    // Keeps the two axes for this command side, the semi-major one first; do_parameters later
    // tests the first to see whether axes were given.
    prjcmn.datum_spheroid[cmd][0] = ax->a;
    prjcmn.datum_spheroid[cmd][1] = (1.0 - ax->f) * ax->a;
    // Stored codes are zero or negative: 3020 gives 0 and 3028 gives -8. The checks below compare
    // the absolute value.
    const int s = 3020 - k;
    const int as = std::abs(s);
    const char* need = nullptr;
    // Datum 11 and 12 are NAD27 and NAD83 with the CNT method. With NAD83 set, keyword 3047 gives
    // code 27 instead of 8 and is refused even though its axes are nearly the same. The tests see
    // only a datum or projection that was set before this line.
    if ((datum == 1 || datum == 11) && as != 0) need = "CLARKE1866 spheroid is required for NAD27 datum";
    else if ((datum == 2 || datum == 12) && as != 8) need = "GRS1980 spheroid is required for NAD83 datum";
    else if (projection == 43 && as != 9) need = "AIRY spheroid is required for GREATBRITAIN_GRID";
    else if (projection == 42 && as != 4) need = "INT1909 spheroid is required for NEWZEALAND_GRID";
    if (need) {
      nonftlC(need, 0);
      return false;
    }
    spheroid = s;
    // Drops axes held in the first two parameters, so that the keyword just given decides the
    // spheroid.
    params[0] = params[1] = 0.0;
    return true;
  }

  // Returns 1 success, 0 failure with usage, -1 failure without usage.
  int do_datum() {
    int code = 0, st = 0;
    PRSCOD(1, code, st);
    if (st != 0 || code == TOKEN_EOL) return 0;
    if (code == K_NONE) {
      PRSCLK();
      // Negative, but prjkwd_text looks up the absolute value and finds NONE under 10.
      datum = -10;
      return 1;
    }
    // Each named datum brings its own spheroid: 0 is CLARKE1866, and -8 is the code that SPHEROID
    // would store for keyword 3028.
    struct Named {
      int keyword, datum, spheroid;
    } named[] = {{K_NAD27, 1, 0}, {K_NAD83, 2, -8}, {K_HPGN, 3, -8}, {K_OLD_HAWAIIAN, 4, 0}, {K_ALASKAN, 5, 0}};
    for (const Named& n : named) {
      if (code != n.keyword) continue;
      PRSCLK();
      datum = n.datum;
      spheroid = n.spheroid;
      // Only NAD27 and NAD83 take a method. CNT adds 10, so NAD83 CNT becomes 12; NADCON or
      // nothing keeps the plain code; another word fails with usage.
      if (n.datum == 1 || n.datum == 2) {
        int m = 0;
        PRSCOD(1, m, st);
        if (st != 0) return 0;
        if (m == K_CNT) {
          PRSCLK();
          datum += 10;
        } else if (m == K_NADCON) {
          PRSCLK();
        } else if (m != TOKEN_EOL) {
          PRSCLK();
          return 0;
        }
      }
      return 1;
    }
    if (code == K_USER_DEFINED) {
      PRSCLK();
      // Starts at zero, so a definition with three shifts has no rotation and no scale change.
      double v[7] = {};
      for (int i = 0; i < 3; ++i) {
        int c = 0;
        PRSCOD(1, c, st);
        if (st != 0 || !is_number(c)) {
          notice("Invalid DATUM syntax.");
          return 0;
        }
        PRSDBL(1, v[i], st);
      }
      int c = 0;
      PRSCOD(1, c, st);
      // The last four values come together or not at all: once something follows dz, all of rx,
      // ry, rz and ds must be numbers.
      if (st == 0 && c != TOKEN_EOL) {
        for (int i = 3; i < 7; ++i) {
          PRSCOD(1, c, st);
          if (st != 0 || !is_number(c)) {
            notice("Incorrect DATUM syntax.");
            return 0;
          }
          PRSDBL(1, v[i], st);
        }
      }
      std::copy_n(v, 7, prjcmn.datum_shift[cmd]);
      // Marks a user-defined datum. It carries no axes itself, so do_parameters refuses to finish
      // until a spheroid has been given.
      datum = -9999;
      return 1;
    }
    // A datum name from the datum parameter file.
    PRSCLK();
    // Saved before the method is scanned, because token_text reads the shared buffer. Upper case
    // on both sides makes the search ignore case.
    const std::string name = upper(token_text().substr(0, 16));
    bool three = false;
    int m = 0;
    PRSCOD(1, m, st);
    // The method is optional; without one the record's seven values are used, the same as with
    // SEVEN.
    if (st == 0 && m != TOKEN_EOL) {
      PRSCLK();
      if (m == K_THREE) three = true;
      else if (m != K_SEVEN) {
        notice("Invalid <method>.");
        return 0;
      }
    }
    // Blanked before the search, so a name that is not found does not leave the previous datum's
    // name behind.
    std::memset(prjcmn.datum_name, ' ', sizeof prjcmn.datum_name);
    const std::string path = product_file("datums.par");
    std::ifstream in(path);
    if (!in) {
      meschrC(path.c_str(), 0);
      notice("Cannot open file %1%.");
      // The typed line was well formed, so -1 keeps PRJPRS from printing the DATUM usage after the
      // file message.
      return -1;
    }
    DatumRecord r;
    for (int i = 0; i < 9999 && read_datum_record(in, r); ++i) {
      if (upper(r.name) != name) continue;
      c2f77(name, prjcmn.datum_name, 16);
      // An inverse flattening of 0 stands for a sphere and must not be divided by. A value of 300
      // gives f = 0.00333 and a semi-minor axis of about 0.99667 times the major one.
      const double f = r.inverse_flattening == 0.0 ? 0.0 : 1.0 / r.inverse_flattening;
      if (three) std::fill(r.shift + 3, r.shift + 7, 0.0);
      prjcmn.datum_spheroid[cmd][0] = r.a;
      prjcmn.datum_spheroid[cmd][1] = (1.0 - f) * r.a;
      std::copy_n(r.shift, 7, prjcmn.datum_shift[cmd]);
      datum = -8888;
      for (const KnownSpheroid& k : known_spheroids) {
        // The first match wins, so the table order matters. When nothing matches, the spheroid
        // keeps its earlier code, while the axes stored above still come from the record.
        if (DBLEQL(r.a, k.a) && DBLEQL(f, k.f)) {
          spheroid = k.code;
          break;
        }
      }
      // Must follow the loop. Axes of 6378160 with flattening 0.003352891869237217 are recognised
      // there as code 26, and these three names replace it with 14, which has the same axes in
      // spheroid_axes.
      if (name == "AUA" || name == "AUG" || name == "ANO") spheroid = 14;
      return 1;
    }
    notice("Invalid <name>.");
    return 0;
  }

  bool do_show() {
    char word[32];
    int len = 0, st = 0;
    PRSSTR(1, word, 32, 32, len, st);
    if (st != 0) {
      usage("SHOW", U12);
      return false;
    }
    // The word is read as plain text and then interpreted separately, because PRJSHOW needs its
    // text while PARAMETERS is recognised by its code.
    DINSET(word, 32);
    int code = 0, tl = 0, iv = 0;
    double rv = 0;
    char t[32];
    DINTRP(code, t, 32, tl, iv, rv);
    if (code == K_PARAMETERS) {
      // A positive first parameter means that explicit axes are held, and they are printed with
      // three decimals.
      if (params[0] > 0.0) {
        const std::string a = chrnum(params[0], 3), b = chrnum(params[1], 3);
        meschrC(a.c_str(), 0);
        meschrC(b.c_str(), 0);
        notice("Parameters  %1% %2%");
      } else {
        notice("Parameters");
      }
      // PRJPRM gets copies of the parameters and the projection code, so listing them cannot alter
      // the definition.
      double copy[15];
      std::copy_n(params, 15, copy);
      int p = projection;
      PRJPRM(p, copy, zone, 2, 0, st);
      VRXPRM("Project", 7);
      return true;
    }
    char text[128];
    PRJSHOW(text, 128, word, 32, st);
    if (st != 0) {
      usage("SHOW", U12);
      return false;
    }
    const std::string shown = f772c(text, 32);
    meschrC(shown.empty() ? " " : shown.c_str(), 0);
    notice("%1%");
    return true;
  }

  // PARAMETERS: returns 1 when the definition is complete, 0 on failure.
  int do_parameters(const char* saved_prompt) {
    int code = 0, st = 0;
    // The axes are optional: with nothing after PARAMETERS, those from SPHEROID or DATUM stay in
    // force.
    PRSCOD(1, code, st);
    if (st == 0 && code != TOKEN_EOL) {
      double a = 0, b = 0;
      PRSDBL(1, a, st);
      // The second axis is read only after a positive first one; a zero or negative first value
      // goes straight to the usage text.
      if (st == 0 && a > 0.0) PRSDBL(1, b, st);
      if (st != 0 || !(a > 0.0)) {
        usage("PARAMETERS", U13);
        return 0;
      }
      params[0] = a;
      params[1] = b;
      prjcmn.datum_spheroid[cmd][0] = a;
      prjcmn.datum_spheroid[cmd][1] = b;
    }
    // PRJPRS clears these axes when it starts, so they must come from the same run, through
    // SPHEROID or the numbers on this line.
    if (datum == -9999 && prjcmn.datum_spheroid[cmd][0] == 0.0) {
      notice("Spheroid parameters must be specified for the USER_DEFINED datum.");
      usage("PARAMETERS", U13);
      return 0;
    }
    // Checked before PRJPRM, so the projection parameters are not read for units that do not fit.
    PRJUCK(projection, units, 0, st);
    if (st != 0) return 0;
    PRJPRM(projection, params, zone, 1, 0, st);
    std::string prompt(saved_prompt, 32);
    // Starts at 1, so the first character keeps its case: a saved PROJECT becomes Project.
    for (size_t i = 1; i < prompt.size(); ++i)
      prompt[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(prompt[i])));
    VRXPRM(prompt.c_str(), 32);
    // Tested only after VRXPRM, so the prompt is put back even when PRJPRM has failed.
    if (st != 0) return 0;
    // These projections are switched to code 19 (SPHERE) when the spheroid code lies within -19 to
    // 19: -8 becomes 19, while -21 or 27 stays as it is.
    if (projection >= 21 && projection <= 37 && projection != 32 && spheroid >= -19 && spheroid <= 19)
      spheroid = 19;
    // These two grids have a fixed spheroid, set again here in case another keyword changed it
    // after PROJECTION.
    if (projection == 43) spheroid = 9;
    if (projection == 42) spheroid = 4;
    return 1;
  }
};
}  // namespace

// Reads one keyword per line, lets Definition check and store it, and sends the state to PRJINI
// after each accepted line. Mode 1 stops at the first bad line; other modes report it and read on.
// Mode 2 starts from the caller's values, the others from the defaults. Only a successful
// PARAMETERS line ends with status 0.
void PRJPRS(int& flip, double& xshift, double& yshift, int& quadrant, int& projection, int& zone,
            int& units, double& units_factor, int& zunits, double& zunits_factor, char* zunits_name,
            int zunits_name_length, int& spheroid, double* params, char* format, int format_length,
            int& densify, double& densify_distance, int& generalize, double& generalize_distance,
            const int& mode, int& datum, int& status) {
  LNTVOC(-2);
  bool second_vocabulary = true;
  // When the second vocabulary has no words, the first one is used, and the flag records whether
  // the switch must be undone at the end.
  if (NVW() == 0) {
    LNTVOC(-1);
    second_vocabulary = false;
  }
  char saved_prompt[32];
  VRXGPR(saved_prompt, 32);

  Definition d{flip, xshift, yshift, quadrant, projection, zone, units, units_factor, zunits,
               zunits_factor, zunits_name, zunits_name_length, spheroid, params, format,
               format_length, densify, densify_distance, generalize, generalize_distance, datum};
  d.cmd = PRJ_GET_CMD1() == 1 ? 0 : 1;
  // Zero means that no axes have been given in this run; do_parameters depends on this for a
  // user-defined datum.
  prjcmn.datum_spheroid[d.cmd][0] = prjcmn.datum_spheroid[d.cmd][1] = 0.0;
  int line = 0;
  status = 0;
  // Zero counts as not set. This matters only in mode 2, as reset assigns these values itself.
  if (flip == 0) flip = 2;
  if (units == 0) units = 2;
  if (quadrant == 0) quadrant = 1;
  if (mode != 2) d.reset();
  // FLIP is read here as the side last initialised. PRJINI writes the same side back, so the
  // choice holds for the whole run.
  const int side = prjcmn.FLIP == 2 ? 2 : 1;
  const bool file_mode = mode == 1;

  // Starts true so that the side is initialised once before the first line is read. After that it
  // happens only for accepted lines.
  bool accepted = true;
  while (true) {
    if (accepted) d.init_side(side);
    accepted = false;
    int code = 0, st = 0;
    PRSTOK(0, code, st);
    ++line;
    if (st != 0) {
      status = -1;
      // Status -10001 ends the run in every mode; other read errors end it only in mode 1.
      if (file_mode || st == -10001) break;
      continue;
    }
    // An empty line changes neither the status nor the side, but it has been counted in the line
    // number.
    if (code == TOKEN_EOL) continue;
    // Codes above 8000 are folded back to the plain keyword: 8715 is handled as 715, K_PROJECTION.
    if (code > 8000) code -= 8000;
    if (code == K_FILE) {
      accepted = true;
      continue;
    }
    // Quitting gives status -1 even after valid lines, and the values they set remain in the
    // caller's variables.
    if (code == K_QUIT) {
      status = -1;
      break;
    }
    bool ok = false;
    bool done = false;
    switch (code) {
      case K_FLIP: {
        int v = 0;
        PRSTOK(1, v, st);
        if (st == 0 && (v == K_YES || v == K_NO)) {
          // YES gives 1 and NO gives 2, the codes that prjkwd_text uses for kind 7.
          flip = v - K_YES + 1;
          ok = true;
        } else {
          notice("Incorrect FLIP option");
          usage("FLIP", U1);
        }
        break;
      }
      case K_XSHIFT: case K_YSHIFT: {
        double v = 0;
        PRSDBL(1, v, st);
        if (st == 0) {
          (code == K_XSHIFT ? xshift : yshift) = v;
          ok = true;
        } else {
          usage(code == K_XSHIFT ? "XSHIFT" : "YSHIFT", U2);
        }
        break;
      }
      case K_QUADRANT: {
        int v = 0;
        PRSTOK(1, v, st);
        if (st == 0 && v >= K_NE && v <= K_NW) {
          // 3110 to 3113 become 1 to 4 in the order NE, SE, SW, NW, matching quadrant_texts.
          quadrant = v - K_NE + 1;
          ok = true;
        } else {
          notice("Incorrect QUADRANT option");
          usage("QUADRANT", U3);
        }
        break;
      }
      case K_PROJECTION: {
        int v = 0;
        PRSTOK(1, v, st);
        if (st == 0 && v >= 3220 && v <= 3275) {
          // 3220 to 3275 become 0 to 55, the index range of projection_texts; 3221 is UTM, code 1.
          projection = v - 3220;
          // STATEPLANE without a datum is taken as NAD27; a datum given earlier is kept.
          if (projection == 2 && datum == 0) datum = 1;
          // Naming the same projection twice in a run keeps the parameters; a different one clears
          // them, since their meaning depends on the projection.
          if (projection != d.last_projection) {
            std::fill(params, params + 15, 0.0);
            params[2] = 1.0;
          }
          d.last_projection = projection;
          if (projection == 43) spheroid = 9;
          if (projection == 42) spheroid = 4;
          ok = true;
        } else {
          notice("Incorrect PROJECTION option");
          usage("PROJECTION", U4);
        }
        break;
      }
      case K_DENSIFY:
        ok = d.distance_option(densify, densify_distance, "DENSIFY units must NOT be less then 0.0",
                               "INcorrect DENSIFY option");
        if (!ok) usage("DENSIFY", U5);
        break;
      case K_GENERALIZE:
        ok = d.distance_option(generalize, generalize_distance, "GENERALIZE units must NOT be less then 0.0",
                               "Incorrect GENERALIZE option");
        if (!ok) usage("GENERALIZE", U5);
        break;
      case K_ZONE: case K_FIPSZONE: {
        int v = 0;
        PRSINT(1, v, st);
        if (st == 0) {
          // The offset keeps the two zone numberings apart in one variable: FIPSZONE 406 is stored
          // as 10406, ZONE 406 as 406.
          zone = code == K_FIPSZONE ? v + 10000 : v;
          ok = true;
        } else {
          usage(code == K_ZONE ? "ZONE" : "FIPSZONE", code == K_ZONE ? U6 : U7);
        }
        break;
      }
      case K_UNITS: {
        int c = 0;
        PRSCOD(1, c, st);
        // The position in this list becomes the units code, so the order must match units_texts.
        const int words[] = {K_RADIANS, K_FEET, K_METERS, K_DS, K_DD, K_DM, K_DMS};
        if (st == 0) {
          for (int i = 0; i < 7; ++i)
            if (c == words[i]) {
              PRSCLK();
              units = i;
              ok = true;
            }
          // A positive number means units per meter and is stored as code 7 with its factor; zero
          // or a negative number is refused.
          if (!ok && is_number(c)) {
            double v = 0;
            PRSDBL(1, v, st);
            if (st == 0 && v > 0.0) {
              units = 7;
              units_factor = v;
              ok = true;
            }
          } else if (!ok) {
            PRSCLK();
          }
        }
        if (!ok) {
          notice("Incorrect UNITS option");
          usage("UNITS", U8);
        }
        break;
      }
      case K_ZUNITS: {
        int c = 0;
        PRSCOD(1, c, st);
        if (st == 0 && c != TOKEN_EOL) {
          // NO, FEET and METERS give codes 0, 1 and 2. A positive number gives 7 with its factor,
          // and other text gives 9 with the text kept as the unit's name.
          if (c == K_NO || c == K_FEET || c == K_METERS) {
            PRSCLK();
            zunits = c == K_NO ? 0 : c == K_FEET ? 1 : 2;
            ok = true;
          } else if (is_number(c)) {
            double v = 0;
            PRSDBL(1, v, st);
            if (st == 0 && v > 0.0) {
              zunits = 7;
              zunits_factor = v;
              ok = true;
            } else {
              notice("Incorrect ZUNITS option");
            }
          } else {
            int len = 0;
            PRSSTR(1, zunits_name, zunits_name_length, zunits_name_length, len, st);
            if (st == 0) {
              zunits = 9;
              ok = true;
            }
          }
        }
        if (!ok) usage("ZUNITS", U9);
        break;
      }
      case K_SPHEROID:
        ok = d.do_spheroid();
        break;
      case K_DATUM: {
        const int r = d.do_datum();
        ok = r == 1;
        // Only result 0 prints the two usage forms; for -1 do_datum has already reported that the
        // datum file could not be opened.
        if (r == 0) {
          usage("DATUM", {"<name> {method}"});
          usage("DATUM", {"USER_DEFINED <dx dy dz> {rx ry rz ds}"});
        }
        break;
      }
      case K_FORMAT: {
        int len = 0;
        PRSSTR(1, format, format_length, format_length, len, st);
        ok = st == 0;
        if (!ok) usage("FORMAT", U_FORMAT);
        break;
      }
      case K_SHOW:
        ok = d.do_show();
        break;
      case K_PARAMETERS:
        ok = d.do_parameters(saved_prompt) == 1;
        // PARAMETERS is the one keyword that completes a definition, so it has to come last.
        done = ok;
        break;
      default:
        // Fills %1% in the message below. The case leaves ok false, so the line is treated as an
        // error after the switch.
        mesintC(line);
        notice("PROJECT ERROR : Line %1% - Unrecognized keyword");
        break;
    }
    if (done) {
      // do_parameters may have changed the parameters and the spheroid since the last PRJINI call,
      // so the side is filled again before leaving. Status 0 then clears errors from earlier lines
      // that were typed again.
      d.init_side(side);
      status = 0;
      break;
    }
    if (ok) {
      accepted = true;
      continue;
    }
    status = -1;
    if (file_mode) break;
  }
  // The loop is left only by break, so each way out reaches this line; a return inside it would
  // leave the second vocabulary active.
  if (second_vocabulary) LNTVOC(-1);
}

// Copies the definition into slot side - 1 of prjcmn and derives what the caller does not supply:
// a default zone, the forward affine terms and their inverse. The caller's own variables other
// than status are not changed.
void PRJINI(const int& flip, const double& xshift, const double& yshift, const int& quadrant,
            const int& projection, const int& zone, const int& units, const double& units_factor,
            const int& zunits, const double& zunits_factor, const char* zunits_name,
            int zunits_name_length, const int& spheroid, const double* params, const int& densify,
            const double& densify_distance, const int& generalize, const double& generalize_distance,
            const int& side, const int& datum, int& status) {
  if (side != 1 && side != 2) {
    mesrtnC("PRJINI");
    fatalC("Bad IOPT code. Must be 1 OR 2.", 0);
  }
  const int s = side - 1;
  // Holds the side here, not the flip option; PRJPRS reads it back to choose its side.
  prjcmn.FLIP = side;
  prjcmn.DIRTY[side] = 0;
  prjcmn.IDAT[s] = datum;
  prjcmn.QUADRANT[s] = quadrant;
  prjcmn.SYS[s] = projection;
  prjcmn.SPHERE[s] = spheroid;
  int z = zone;
  // UTM and STATEPLANE keep a zone of 0. For the others it becomes 61 when geographic, else 61 on
  // side 1 and 62 on side 2.
  if (z == 0 && projection != 1 && projection != 2) z = projection == 0 ? 61 : 60 + side;
  prjcmn.ZONE[s] = z;
  prjcmn.IUNIT[s] = units;
  prjcmn.RUNIT[s] = units_factor;
  prjcmn.IZUNIT[s] = zunits;
  prjcmn.RZUNIT[s] = zunits_factor;
  c2f77(f772c(zunits_name, zunits_name_length), prjcmn.CZUNIT[s], 40);
  prjcmn.IDENI[s] = densify;
  prjcmn.DENSIF[s] = densify_distance;
  prjcmn.IGENER[s] = generalize;
  prjcmn.GENER[s] = generalize_distance;
  std::copy_n(params, 15, prjcmn.PPARM[s]);

  // Forward terms, row by row: c11 c12 c13 c21 c22 c23.
  double c[6];
  // Flip 1 exchanges the axes: the first row picks y and the second picks x. The shifts are added
  // after the exchange.
  if (flip == 1) {
    c[0] = 0; c[1] = 1; c[3] = 1; c[4] = 0;
  } else {
    c[0] = 1; c[1] = 0; c[3] = 0; c[4] = 1;
  }
  c[2] = xshift;
  c[5] = yshift;
  // The whole row is negated, its shift included. Quadrant 2 with a yshift of 100 and no flip
  // turns y into -y - 100.
  if (quadrant == 3 || quadrant == 4)
    for (int i = 0; i < 3; ++i) c[i] = -c[i];
  if (quadrant == 2 || quadrant == 3)
    for (int i = 3; i < 6; ++i) c[i] = -c[i];
  // Units 5 (DM) are stored as 3 (DS), and the scale goes into all six terms, shifts included: on
  // side 1 a value of 1.5 becomes 90. This must precede the inversion so that the reverse terms
  // carry it too. The caller's units stay 5.
  if (prjcmn.IUNIT[s] == 5) {
    prjcmn.IUNIT[s] = 3;
    const double factor = side == 1 ? 60.0 : 0.01666666;
    for (double& v : c) v *= factor;
  }
  // Elements 0 and 1 hold the forward terms of the two sides, elements 2 and 3 the reverse terms.
  std::copy_n(c, 6, prjcmn.affine[s]);
  // AFFINV works on the column order a11 a21 a12 a22 a13 a23.
  const double m[6] = {c[0], c[3], c[1], c[4], c[2], c[5]};
  double inv[6];
  int st = 0;
  AFFINV(m, inv, st);
  if (st != 0) {
    notice("No Reverse project");
  } else {
    // Puts the inverse back into row order, the opposite of the reordering done for m.
    const double rows[6] = {inv[0], inv[2], inv[4], inv[1], inv[3], inv[5]};
    std::copy_n(rows, 6, prjcmn.affine[s + 2]);
  }
  status = 0;
}

// Stores a definition in the first slot as given, without the default zone, unit change or affine
// terms of PRJINI. It does keep the shifts and the format text, which PRJINI does not store.
void PRJSTO(const int& flip, const double& xshift, const double& yshift, const int& quadrant,
            const int& projection, const int& zone, const int& units, const double& units_factor,
            const int& zunits, const double& zunits_factor, const char* zunits_name,
            int zunits_name_length, const int& spheroid, const double* params, const char* format,
            int format_length, const int& densify, const double& densify_distance,
            const int& generalize, const double& generalize_distance, const int& datum, int& status) {
  prjcmn.IDAT[0] = datum;
  prjcmn.QUADRANT[0] = quadrant;
  prjcmn.SYS[0] = projection;
  prjcmn.SPHERE[0] = spheroid;
  prjcmn.ZONE[0] = zone;
  prjcmn.IUNIT[0] = units;
  prjcmn.RUNIT[0] = units_factor;
  prjcmn.IZUNIT[0] = zunits;
  prjcmn.RZUNIT[0] = zunits_factor;
  c2f77(f772c(zunits_name, zunits_name_length), prjcmn.CZUNIT[0], 40);
  prjcmn.IDENI[0] = densify;
  prjcmn.DENSIF[0] = densify_distance;
  prjcmn.IGENER[0] = generalize;
  prjcmn.GENER[0] = generalize_distance;
  std::copy_n(params, 15, prjcmn.PPARM[0]);
  prjcmn.XSHIFT[0] = xshift;
  prjcmn.YSHIFT[0] = yshift;
  c2f77(f772c(format, format_length), prjcmn.FORMAT[0], 80);
  // Receives the flip option here, while PRJINI puts the side in the same field.
  prjcmn.FLIP = flip;
  status = 0;
}

// The side reported here decides which set of datum values PRJPRS fills: 1 selects index 0,
// another value index 1.
void PRJGSD(int& side) { side = PRJ_GET_CMD1(); }
void PRJSSD(const int& side) { PRJ_SET_CMD1(side); }
