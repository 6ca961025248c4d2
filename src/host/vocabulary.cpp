// Vocabulary 1 (the projection-definition language), vocabulary 2 (empty),
// the current-vocabulary switch and the prefix lookup.
#include "host/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "vkbase/text.h"

namespace {
// Builds the keyword tables and resolves typed words to codes in whichever vocabulary is current.
// The list below is padded, sorted and copied into a Vocabulary on first use; FNDVOC then finds
// the first possible match by binary search and walks forward over the neighbours sharing the
// prefix. Sorting, padding and comparison must agree on character order, or the search misses
// words. LNTVOC switches the current number, which FNDVOC and NVW read at each call.
struct Word {
  const char* text;
  int32_t code;
};

// Vocabulary 1, by code; longer keywords are stored cut to 16 characters.
const Word vocabulary1_words[] = {
    {"QUIT", 1}, {"UNITS", 200}, {"SHOW", 413}, {"PROJECTION", 715}, {"END", 8001},
    {"*", 2003}, {"FILE", 2003}, {"FEET", 2005}, {"METERS", 2006}, {"FLIP", 2065},
    {"SWITCH", 2065}, {"NONE", 2901},
    {"XSHIFT", 3003}, {"YSHIFT", 3004}, {"QUADRANT", 3005}, {"ZUNITS", 3006}, {"ZONE", 3007},
    {"DATUM", 3008}, {"PARAMETERS", 3009}, {"INPUT", 3010}, {"OUTPUT", 3011},
    {"FIPSZONE", 3012}, {"FORMAT", 3013}, {"SPHEROID", 3014}, {"DENSIFY", 3015},
    {"GENERALIZE", 3016}, {"NAD27", 3019},
    {"CLARKE1866", 3020}, {"CLARKE1880", 3021}, {"BESSEL", 3022}, {"INT1967", 3023},
    {"INTERNATIONAL196", 3023}, {"HAYFORD", 3024}, {"HAYFORD1909", 3024}, {"INT1909", 3024},
    {"INT1924", 3024}, {"INTERNATIONAL190", 3024}, {"WGS1972", 3025}, {"WGS72", 3025},
    {"EVEREST", 3026}, {"WGS1966", 3027}, {"WGS66", 3027}, {"GRS1980", 3028}, {"GRS80", 3028},
    {"NAD83", 3028}, {"AIRY", 3029}, {"MODEVEREST", 3030}, {"MODIFIEDEVEREST", 3030},
    {"MODAIRY", 3031}, {"MODIFIEDAIRY", 3031}, {"WALBECK", 3032}, {"SEASIA", 3033},
    {"SOUTHEASTASIA", 3033}, {"AUSTRALIAN", 3034}, {"AUSTRALIANNATION", 3034},
    {"KRASOVSKY", 3035}, {"KRASSOVSKY", 3035}, {"HOUGH", 3036}, {"MERCURY1960", 3037},
    {"MERCURY60", 3037}, {"MERCURY1968", 3038}, {"MERCURY68", 3038}, {"SPHERE", 3039},
    {"SPHERE=VOLUME", 3040}, {"SPHERE=RADIUS", 3041}, {"FISCHER1960", 3042},
    {"FISCHER1968", 3043}, {"HELMERT1906", 3044}, {"MODFISCHER1960", 3045},
    {"MODIFIEDFISCHER1", 3045}, {"SAMERICAN1969", 3046}, {"SOUTHAMERICAN196", 3046},
    {"WGS84", 3047},
    {"HPGN", 3048}, {"USER_DEFINED", 3049}, {"CNT", 3050}, {"NADCON", 3051}, {"SEVEN", 3052},
    {"THREE", 3053}, {"OLD_HAWAIIAN", 3054}, {"ALASKAN_ISLANDS", 3055}, {"OLD_ISLAND", 3055},
    {"EVEREST1956", 3056}, {"EVEREST1969", 3057}, {"EVEREST_SS", 3058},
    {"YES", 3100}, {"NO", 3101},
    {"NE", 3110}, {"SE", 3111}, {"SW", 3112}, {"NW", 3113}, {"NORTHPOLE", 3114},
    {"SOUTHPOLE", 3115}, {"EQUATORIAL", 3116},
    {"RADIANS", 3160}, {"DS", 3163}, {"DD", 3164}, {"DM", 3165}, {"DMS", 3166},
    {"GEOGRAPHIC", 3220}, {"UTM", 3221}, {"STATEPLANE", 3222}, {"ALBERS", 3223},
    {"LAMBERT", 3224}, {"MERCATOR", 3225}, {"POLAR", 3226}, {"POLYCONIC", 3227},
    {"OLD___EQUIDISTAN", 3228}, {"TRANSVERSE", 3229}, {"LAMBERT_AZIMUTHA", 3231},
    {"AZIMUTHAL", 3232}, {"GNOMONIC", 3233}, {"ORTHOGRAPHIC", 3234}, {"PERSPECTIVE", 3235},
    {"SINUSOIDAL", 3236}, {"EQUIRECTANGULAR", 3237}, {"MILLER", 3238},
    {"OLD___GRINTEN", 3239}, {"OLD___HOTINE", 3242}, {"OLD___OBLIQUE", 3242},
    {"OLD___OBLIQUE_ME", 3242}, {"CHAMBERLIN", 3243}, {"BIPOLAR", 3244},
    {"BIPOLAR_OBLIQUE", 3244}, {"TWO_POINT_EQUIDI", 3245}, {"ECKERT4", 3246},
    {"ECKERTIV", 3246}, {"MOLLWEIDE", 3248}, {"ROBINSON", 3249}, {"CYLINDRICAL", 3250},
    {"ECKERT6", 3251}, {"ECKERTVI", 3251}, {"STEREOGRAPHIC", 3252},
    {"CRASTER_PARABOLI", 3253}, {"OLD___HAMMER-AIT", 3254}, {"GALLS_STEREOGRAP", 3255},
    {"GALL_STEREOGRAPH", 3255}, {"OLD___SIMPLE_CON", 3256}, {"FLAT_POLAR_QUART", 3257},
    {"UNIVERSAL_POLAR", 3258}, {"UPS", 3258}, {"UPSTEREOGRAPHIC", 3258},
    {"SPACE_OBLIQUE_ME", 3259}, {"TIMES", 3260}, {"BONNE", 3261}, {"NEWZEALAND_GRID", 3262},
    {"GREATBRITAIN_GRI", 3263}, {"ALASKAN_GRID", 3264}, {"ALASKA_GRID", 3264},
    {"UNKNOWN", 3265}, {"CASSINI", 3266}, {"RSO", 3267}, {"ALASKA_E", 3268},
    {"GEOCENTRIC", 3269}, {"LOCAL", 3270}, {"GRINTEN", 3271}, {"HAMMER-AITOFF", 3272},
    {"HOTINE", 3273}, {"OBLIQUE", 3273}, {"OBLIQUE_MERCATOR", 3273}, {"SIMPLE_CONIC", 3274},
    {"EQUIDISTANT", 3275}, {"EQUIDISTANT_CONI", 3275},
};

// Build vocabulary 1 sorted in ascending character-code order.
std::unique_ptr<Vocabulary> make_vocabulary1() {
  auto v = std::make_unique<Vocabulary>();
  std::vector<std::pair<std::string, int32_t>> words;
  for (const Word& w : vocabulary1_words) {
    std::string t(w.text);
    // Pads short keywords with blanks and cuts long ones, so each fills exactly the 16 characters
    // copied below.
    t.resize(VOC_WORD, ' ');
    words.emplace_back(t, w.code);
  }
  // Pairs sort by text first. A blank sorts below letters, digits and underscore, so LAMBERT lands
  // before LAMBERT_AZIMUTHA; FNDVOC relies on the shorter word coming first.
  std::sort(words.begin(), words.end());
  // The list has to stay within VOC_MAX entries, the size of the arrays filled here.
  v->main_count = static_cast<int32_t>(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    std::memcpy(v->main_words[i], words[i].first.data(), VOC_WORD);
    v->main_codes[i] = words[i].second;
  }
  v->second_count = 0;
  return v;
}

std::unique_ptr<Vocabulary> make_empty() {
  auto v = std::make_unique<Vocabulary>();
  v->main_count = 0;
  v->second_count = 0;
  return v;
}

int current_vocabulary = 1;
// Zero means nothing is saved.
int saved_vocabulary = 0;

bool acceptable(int32_t code, int all_words) {
  // With all_words 0, UNITS (200) and END (8001) pass while FILE (2003) does not.
  return all_words != 0 || code < 1000 || (code >= 8000 && code <= 8999);
}

// Compare the word's n characters with the first n of a keyword (folded).
int compare_prefix(const char* word, int n, const char* keyword) {
  for (int i = 0; i < n; ++i) {
    unsigned char k = static_cast<unsigned char>(keyword[i]);
    // Only the keyword is folded, so the word must arrive in upper case to match. Bytes are
    // compared unsigned, the same order std::sort used on the strings.
    if (k >= 'a' && k <= 'z') k = static_cast<unsigned char>(k - 'a' + 'A');
    const unsigned char w = static_cast<unsigned char>(word[i]);
    if (w != k) return w < k ? -1 : 1;
  }
  return 0;
}

// First entry (0-based) whose first n characters are not below the word;
// -1 for an empty list.
int lower_bound(const char (*words)[VOC_WORD], int count, const char* word, int n) {
  if (count <= 0) return -1;
  // Positions run from 1 to count and the result is shifted back to 0-based. high never passes
  // count, so a word above every entry still yields the last one: among A, C, E both "D" and "F"
  // return index 2. The caller must therefore compare the entry again.
  int low = 1, high = count;
  while (low != high) {
    const int middle = low + (high - low) / 2;
    if (compare_prefix(word, n, words[middle - 1]) <= 0) high = middle;
    else low = middle + 1;
  }
  return low - 1;
}
}  // namespace

Vocabulary* vocabulary(int number) {
  // Both tables are built at the first call and live until the program ends; callers get a pointer
  // they must not delete.
  static std::unique_ptr<Vocabulary> v1 = make_vocabulary1();
  static std::unique_ptr<Vocabulary> v2 = make_empty();
  if (number == 1) return v1.get();
  if (number == 2) return v2.get();
  return nullptr;
}

void FNDVOC(const char* word, int length, const int& all_words, int& code, int& status) {
  code = 0;
  status = -1;
  const Vocabulary* v = vocabulary(current_vocabulary);
  if (!v) return;
  // Words are cut like the stored keywords, so INTERNATIONAL1909 is compared as INTERNATIONAL190
  // and still matches.
  const int n = std::min(LENCHR(word, length), VOC_WORD);
  if (n == 0) return;
  bool ambiguous = false;
  bool have_candidate = false;
  int32_t candidate = 0;
  int i = lower_bound(v->main_words, v->main_count, word, n);
  if (i >= 0) {
    for (; i < v->main_count && compare_prefix(word, n, v->main_words[i]) == 0; ++i) {
      // Skipped entries do not count towards ambiguity: "UNI" gives UNITS (200) with all_words 0,
      // but with all words UNIVERSAL_POLAR matches as well and the result is -2.
      if (!acceptable(v->main_codes[i], all_words)) continue;
      if (!have_candidate) {
        // The exact test is needed only for the first accepted entry, since a full match sorts
        // ahead of longer words. LAMBERT thus returns 3224 at once, although LAMBERT_AZIMUTHA
        // shares the prefix.
        if (LENCHR(v->main_words[i], VOC_WORD) == n) {
          code = v->main_codes[i];
          status = 0;
          return;
        }
        have_candidate = true;
        candidate = v->main_codes[i];
      } else {
        // Entries are counted, not codes: "KRAS" is ambiguous although KRASOVSKY and KRASSOVSKY
        // both carry 3035.
        ambiguous = true;
        break;
      }
    }
  }
  // This list is searched even after an ambiguous or partial main match, because an exact word
  // here takes precedence over both. With an empty list lower_bound gives -1 and the step is
  // skipped.
  int j = lower_bound(v->second_words, v->second_count, word, n);
  if (j >= 0) {
    for (; j < v->second_count && compare_prefix(word, n, v->second_words[j]) == 0; ++j) {
      if (!acceptable(v->second_codes[j], all_words)) continue;
      if (LENCHR(v->second_words[j], VOC_WORD) == n) {
        code = v->second_codes[j];
        status = 0;
        return;
      }
    }
  }
  // Code stays 0 when the word is ambiguous.
  if (ambiguous) {
    status = -2;
  } else if (have_candidate) {
    code = candidate;
    status = 0;
  }
}

void LNTVOC(const int& selector) {
  if (selector >= 0) {
    current_vocabulary = selector;
  } else if (selector < -1) {
    // There is one saved slot, so a second save before a restore overwrites the first. From
    // vocabulary 1, selector -2 saves 1 and selects 2; selector -1 then returns to 1 and empties
    // the slot.
    saved_vocabulary = current_vocabulary;
    current_vocabulary = -selector;
  } else {
    // A restore with nothing saved falls back to vocabulary 1.
    current_vocabulary = saved_vocabulary != 0 ? saved_vocabulary : 1;
    saved_vocabulary = 0;
  }
}

int VOCCUR() { return current_vocabulary; }

int NVW() {
  const Vocabulary* v = vocabulary(current_vocabulary);
  // A selected number without a table, such as 0, counts as no entries.
  return v ? v->main_count : 0;
}
