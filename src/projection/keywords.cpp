// Keyword tables of the projection definition and the units check.
#include "projection/keywords.h"

#include <cstdlib>

#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
// Projection codes 0 to 55; nullptr where a code has no text.
const char* const projection_texts[56] = {
    "GEOGRAPHIC", "UTM", "STATEPLANE", "ALBERS", "LAMBERT", "MERCATOR", "POLAR", "POLYCONIC",
    "EQUIDISTANT", "TRANSVERSE", "STEREOGRAPHIC", "LAMBERT_AZIMUTHAL", "AZIMUTHAL", "GNOMONIC",
    "ORTHOGRAPHIC", "PERSPECTIVE", "SINUSOIDAL", "EQUIRECTANGULAR", "MILLER", "OLD___GRINTEN",
    nullptr, nullptr, "OLD___OBLIQUE_MERCA", "CHAMBERLIN", "BIPOLAR_OBLIQUE",
    "TWO_POINT_EQUIDIST", "ECKERT4", nullptr, "MOLLWEIDE", "ROBINSON", "CYLINDRICAL", "ECKERT6",
    "STEREOGRAPHIC", "CRASTER_PARABOLIC", "OLD___HAMMER-AITOFF", "GALL_STEREOGRAPHIC",
    "OLD___SIMPLE_CONIC", "FLAT_POLAR_QUARTIC", "UNIVERSAL_POLAR", "SPACE_OBLIQUE_MERCA", "TIMES",
    "BONNE", "NEWZEALAND_GRID", "GREATBRITAIN_GRID", "ALASKA_GRID", "UNKNOWN", "CASSINI", "RSO",
    "ALASKA_E", "GEOCENTRIC", "LOCAL", "GRINTEN", "HAMMER-AITOFF", "OBLIQUE_MERCATOR",
    "SIMPLE_CONIC", "EQUIDISTANT_CONIC"};

// The index is the units code, in the same order as the word list of the UNITS keyword. Code 7, a
// plain number of units per meter, has no entry, so looking it up gives nullptr.
const char* const units_texts[7] = {"RADIANS", "FEET", "METERS", "DS", "DD", "DM", "DMS"};

// Spheroid codes 0 to 38; 28 to 35 have no text.
const char* const spheroid_texts[39] = {
    "CLARKE1866", "CLARKE1880", "BESSEL", "INTERNATIONAL1967", "INTERNATIONAL1909", "WGS1972",
    "EVEREST", "WGS1966", "GRS1980", "AIRY", "MODIFIEDEVEREST", "MODAIRY", "WALBECK",
    "SOUTHEASTASIA", "AUSTRALIANNATIONAL", "KRASOVSKY", "HOUGH", "MERCURY1960", "MERCURY1968",
    "SPHERE", "SPHERE=VOLUME", "SPHERE=RADIUS", "FISCHER1960", "FISCHER1968", "HELMERT1906",
    "MODIFIEDFISCHER1960", "SOUTHAMERICAN1969", "WGS84", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, "EVEREST1956", "EVEREST1969", "EVEREST_SS"};

// Quadrants count from 1; slot 0 only fills the gap so that the code can serve as the index.
const char* const quadrant_texts[5] = {nullptr, "NE", "SE", "SW", "NW"};
}  // namespace

// The sign is dropped because the SPHEROID keyword stores negative codes: 3027 is kept as -7 and
// still finds WGS1966. Each case checks its range before indexing. The result points to static
// text, or is nullptr when the code or kind has none, so callers must test it.
const char* prjkwd_text(int code, int kind) {
  const int c = std::abs(code);
  switch (kind) {
    case 1: return c <= 55 ? projection_texts[c] : nullptr;
    case 2: return c <= 6 ? units_texts[c] : nullptr;
    case 3: return c <= 38 ? spheroid_texts[c] : nullptr;
    case 4: return c >= 1 && c <= 4 ? quadrant_texts[c] : nullptr;
    case 5: return c == 0 ? "NO" : c == 1 ? "FEET" : c == 2 ? "METERS" : c == 9 ? "UNKNOWN" : nullptr;
    // Code 10 also answers for -10, the value that DATUM NONE stores.
    case 6: return c == 1 ? "NAD27" : c == 2 ? "NAD83" : c == 3 ? "HPGN" : c == 10 ? "NONE" : nullptr;
    case 7: return c == 1 ? "YES" : c == 2 ? "NO" : nullptr;
    default: return nullptr;
  }
}

void PRJKWD(const int& code, char* text, int length, const int& kind, int& status) {
  const char* t = prjkwd_text(code, kind);
  if (t) {
    cee2f77(t, text, length);
    status = 0;
    return;
  }
  // Set before the switch, so that only z-units code 7 has to turn it back to 0.
  status = -1;
  switch (kind) {
    case 4: cee2f77("BAD QUAD", text, length); break;
    case 5:
      if (std::abs(code) == 7) status = 0;  // the caller writes the factor
      else cee2f77("BAD Z-UNITS", text, length);
      break;
    case 6: cee2f77("BAD DATUM", text, length); break;
    case 7: cee2f77("BAD FLIP", text, length); break;
    default: break;  // kinds 1 to 3 and unknown kinds leave the text
  }
}

void PRJUCK(const int& projection, const int& units, const int&, int& status) {
  status = 0;
  // Projection 45 (UNKNOWN) passes with any units. The return comes before the range check, so an
  // out-of-range units code is not fatal here.
  if (projection == 45) return;
  if (units < 0 || units > 7) fatalC("Invalid units option (PRJGET)", 0);
  const bool geographic = projection == 0;
  bool fits = false;
  // Codes 1, 2 and 7 are lengths and need a projected system; 0 and 3 to 6 are angles and need
  // GEOGRAPHIC. UTM with units 4 (DD) leaves fits false and ends in -1, while UTM with units 2
  // passes.
  if (units == 0) fits = geographic;
  else if (units == 1 || units == 2 || units == 7) fits = !geographic;
  else fits = geographic;
  if (!fits) {
    nonftlC("Invalid UNITS-PROJECTION combination", 0);
    status = -1;
  }
}
