// Character identifiers of the code-set file and the glyph names a Type 1
// font's CharStrings use for them, ascending by identifier.
#include "fonts/type1/type1.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a character identifier into a position in a fixed name table, and a position into the
// glyph name kept there. Compact runs of consecutive identifiers are unpacked on first use into
// two parallel lists, which stay unchanged afterwards. A caller gets a position from
// t1_glyph_name_index and hands it to t1_glyph_name_at; positions count from 1, so that 0 can
// stand for an unknown identifier. The lookup is a binary search, so the runs must stay ascending
// and must not overlap.
struct Run {
  // The first name belongs to this identifier and each further name to the next one up: in the run
  // at 85, "exclam" is 85, "question" 86 and "quoteright" 88.
  uint16_t first;
  // Where a long list is split over several literals, the blank ending one piece keeps its last
  // name apart from the first name of the next. Without it two names would merge and the later
  // identifiers of the run would shift by one.
  const char* names;  // blank-separated; "" makes empty names up to `last`
  // Read just for a run of empty names, where no text gives the length. The other runs leave it 0
  // and end with their last name.
  uint16_t last;
};

// Runs of consecutive identifiers with their names in order.
const Run kRuns[] = {
    {1, "t o h n m l r g i p c v e z d b s y f x a w j u q k T O H N M L R G I P C V E Z D B S Y F X A W J U Q K ampersand", 0},
    {85, "exclam question quoteleft quoteright", 0},
    {93, "sfthyphen", 0},
    {96, "guillemotleft guillemotright exclamdown questiondown", 0},
    {106, "exclamdbl", 0},
    {172, "AE OE ae oe ij germandbls", 0},
    {231, "agrave aacute adieresis acircumflex atilde aring", 0},
    {238, "ccedilla egrave eacute edieresis ecircumflex dotlessi iacute igrave idieresis icircumflex ntilde oacute "
          "ograve odieresis ocircumflex oslash uacute ugrave udieresis ucircumflex otilde abreve ecaron", 0},
    // 268 is racute: the name written "ractue" matched no glyph.
    {268, "racute rcaron", 0},
    {276, "Ccedilla", 0},
    {291, "Oslash", 0},
    {298, "tcedilla tcaron", 0},
    {306, "odblacute udblacute dmacron", 0},
    {349, "IJ", 0},
    {363, "Eth Thorn eth thorn Yacute yacute Gbreve Scedilla Idot", 0},
    {375, "Aogonek Cacute Eogonek Nacute", 0},
    {380, "Sacute Zacute Zdot aogonek cacute eogonek lslash nacute", 0},
    {389, "sacute zacute zdot Lslash", 0},
    {411, "Odblacute Udblacute", 0},
    {423, "guilsinglright guilsinglleft", 0},
    {444, "quotedblleft quotedblright", 0},
    {447, "uring Uring", 0},
    {480, "prescription", 0},
    {493, "copyrightlarge", 0},
    {497, "trademarksans", 0},
    {540, "Ccaron Zcaron Scaron", 0},
    {551, "Egrave", 0},
    {558, "Odieresis", 0},
    {562, "Tcedilla Adieresis Aring Aacute Agrave Acircumflex Atilde Ocircumflex Eacute Ecircumflex Edieresis Igrave "
          "Iacute Icircumflex Idieresis Ntilde Ograve Oacute", 0},
    {581, "Otilde Uacute Ugrave Ucircumflex Udieresis", 0},
    {587, "Dcaron Lcaron Ncaron", 0},
    {591, "Tcaron", 0},
    {593, "ccaron dcaron lcaron ncaron scaron", 0},
    {599, "zcaron", 0},
    {719, "Ecaron ydieresis Ydieresis", 0},
    {733, "Abreve", 0},
    {749, "franc", 0},
    {757, "Lacute lacute Racute", 0},
    {777, "Rcaron", 0},
    {790, "quotesinglbase registersans", 0},
    {812, "space enspacereverse emspacereverse", 0},
    {839, "perthousand", 0},
    {843, "gbreve scedilla", 0},
    {1094, "quotedblbase", 0},
    {1215, "Gamma", 0},
    {1219, "Delta", 0},
    {1228, "Sigma", 0},
    {1231, "Theta", 0},
    {1234, "Phi", 0},
    {1237, "Omega", 0},
    {1240, "alpha beta delta eta", 0},
    {1246, "mu", 0},
    {1248, "pi", 0},
    {1250, "sigma", 0},
    {1254, "epsilon", 0},
    {1261, "tau", 0},
    {1267, "approxequal", 0},
    {1273, "equivalence", 0},
    {1282, "register2 copyright2", 0},
    {1286, "radical", 0},
    {1303, "opensquare", 0},
    {1307, "encirclemedium", 0},
    {1323, "greaterequal lessequal", 0},
    {1335, "intersection", 0},
    {1374, "phi", 0},
    {1404, "filledbox", 0},
    {1406, "embulletsolid encircleopen bullet", 0},
    {1451, "emboxopen1", 0},
    {1565, "period comma colon semicolon parenleft parenright bracketleft bracketright hyphen endash emdash slash", 0},
    {1591, "nsuperior one two three four five six seven eight nine zero dollar cent", 0},
    {1619, "onesuperior twosuperior threesuperior foursuperior fivesuperior sixsuperior sevensuperior eightsuperior "
           "ninesuperior zerosuperior", 0},
    {1656, "fraction", 0},
    {1673, "onehalf onequarter threequarters", 0},
    {1684, "periodcentered", 0},
    {1700, "sterling", 0},
    {1702, "percent florin plus minus plusminus equal multiply divide", 0},
    {1711, "ordfeminine ordmasculine degree dagger daggerdbl section paragraph asterisk numbersign", 0},
    {1722, "ellipsis", 0},
    {1725, "yen", 0},
    {1727, "minute second", 0},
    {1751, "thinspace enspace emspace", 0},
    {1807, "peseta", 0},
    {1825, "currency", 0},
    {1827, "backslash", 0},
    {1846, "ogonek hungarumlaut", 0},
    {1851, "cedilla acute grave dieresis circumflex tilde ring caron macron breve dotaccent", 0},
    {1873, "Ogonek Hungarumlaut", 0},
    {1878, "Cedilla Acute Grave Dieresis Circumflex Tilde Ring Caron Macron Breve Dotaccent", 0},
    {1904, "middot Catalan", 0},
    {3171, "careofscript", 0},
    {4662, "carriagereturn", 0},
    {4757, "fi fl ff ffi ffl", 0},
    {4767, "registered copyright", 0},
    {4770, "trademark slogan", 0},
    {4793, "carriagereturn1", 0},
    {7002, "triagdn", 0},
    {7004, "triagup triaglf triagrt", 0},
    {7009, "emboxsolid", 0},
    {7018, "logicalnot", 0},
    {7248, "liter at braceleft braceright enboxsolid enboxopen trademark quotesingle quotedbl visibledischyphen embox "
           "arrowtab hardspace", 0},
    {7274, "overscore underscoredbl revlogicalnot logicalnotflopped greater less asciicircum bar underscore asciitilde "
           "asciigrave", 0},
    {7286, "brokenbar apostrophen", 0},
    {7291, "Ldot", 0},
    {7295, "ldot", 0},
    {7297, "lira", 0},
    {7304, "Caron Cedilla Grave Acute Dieresis Circumflex Tilde Macron Ring grave acute dieresis circumflex tilde "
           "macron ring cedilla caron hungarumlaut Hungarumlaut", 0},
    {7345, "breve Breve Dotaccent dotaccent ogonek Ogonek", 0},
    {7378, "", 7417},
    {7418, "block dnblock upblock lfblock rtblock filledrect dkshade ltshade shade heart diamond club spade smileface "
           "invsmileface musicalnote musicalnotedbl female male compass circle emcircleopen invbullet invcircle "
           "infinity", 0},
    {7444, "integraltp integralbt arrowdown arrowup arrowleft arrowright arrowupdn arrowupdnbse arrowboth "
           "northwestarrow northeastarrow southeastarrow southwestarrow arrowdblleft arrowdblright arrowdbldown "
           "arrowdblup arrowdblboth doublearrowupdown radical isproportionalserif", 0},
    {7466, "baseofnaturallog Epsilon therefore Gamma Delta Theta Lambda Xi product Sigma Upsilon Phi Psi Omega "
           "gradient partialdiff sigma1 notequal summationbottomrule alpha beta gamma delta epsilon zeta eta theta "
           "iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon phi chi psi omega theta1 phiopenalternate "
           "pialternate approximatelyequal notidenticalwith rghtarrwoverleftarrw reversiblereaction vectorsymbol "
           "summationtoprule universal existential perpndiclarupsidedwn perpendicular union element suchthat "
           "notelement propersubset propersuperset notsubset doesnotcontain reflexsubset reflexsuperset circleplus "
           "sun circlemultiply abstractminus abstractdivide logicaland logicalor exclusiveor functionalcomposite "
           "circlelarge perpendicularleft perpendicularright integral contourintegral orthogonal emptyset Aleph Beth "
           "Gimel cblackletter iblackletter Rfraktur zblackletter bracketlefttp bracketleftbt bracelefttp "
           "braceleftmid braceleftbt contourintegcenter summationtoplftcrner centerlinedbl summatnbottmlftcrner "
           "summationlowerdiag bracketrighttp bracketrightbt bracerighttp bracerightmid bracerightbt "
           "braceverticalpiece histogram radicalcomposite summationtopright summationcenterpiece "
           "summationbottomright summationupperdiag minusplus obtuselessthan obtusegreaterthan masksymbol congruent "
           "triangleup triangleright triangledown triangleleft muchlessthan muchgreaterthan identical definedas "
           "Digamma plancksconstant lagrangian powerset weierstrass summation bracketleftdouble bracketdoublemiddle "
           "bracketrightdouble quartercircletopleft qrtrcrclbottomleft unioncompositemiddle intersection union "
           "brackleftdbltp brackleftdblebottom", 0},
    {7607, "lozenge quartrcircletopright qrtrcirclbottomright productbottom producttop brackrghtdbltop "
           "brackleftdblbottom", 0},
    {7615, "diamond suchthatrotated asterisk arrowextndrsnglhoriz arrowextndrdblehoriz revsummationcenter because "
           "house rightanglesymbol", 0},
    {7679, "apple", 0},
};

// The unpacked runs: ids[i] and names[i] describe the same character, so the two lists must grow
// together. The same name may occur under several identifiers, as "Gamma" does, which does no harm
// because the search goes by identifier.
struct Table {
  std::vector<uint16_t> ids;
  std::vector<std::string> names;
  Table() {
    for (const Run& run : kRuns) {
      uint16_t id = run.first;
      if (!*run.names) {
        // The range includes `last`, so 7378 to 7417 gives 40 entries. `last` has to stay below
        // 65535: the 16-bit id would wrap to 0 after it and the loop would not end.
        for (; id <= run.last; ++id) {
          ids.push_back(id);
          // An empty name still fills a position. The identifier is therefore found by the search,
          // and its name comes back as "" and not as null.
          names.emplace_back();
        }
        continue;
      }
      for (const char* p = run.names; *p;) {
        const char* e = std::strchr(p, ' ');
        // The last name of a run has no blank after it and reaches to the terminating zero.
        if (!e) e = p + std::strlen(p);
        ids.push_back(id++);
        names.emplace_back(p, e);
        // Steps over exactly one blank. Two blanks in a row would make an empty name that uses up
        // an identifier and moves the rest of the run; at the terminating zero p stays put and the
        // loop ends.
        p = *e ? e + 1 : e;
      }
    }
  }
};

const Table& table() {
  // Built by the first call, whichever function makes it, and kept until the program ends. Since
  // it is const, name pointers handed out from it remain valid.
  static const Table t;
  return t;
}

}  // namespace

// Counts the empty names too, so it is also the highest position t1_glyph_name_at accepts.
int t1_glyph_id_count() { return static_cast<int>(table().ids.size()); }

// Binary search over the ascending identifiers. The first run fills positions 1 to 53, so
// identifier 85 gives position 54, while 54, which lies in the gap between the runs, gives 0.
int t1_glyph_name_index(uint16_t id) {
  const auto& ids = table().ids;
  // Signed on purpose: for an identifier below the first one, `high` runs down to -1, which ends
  // the loop.
  int low = 0, high = static_cast<int>(ids.size()) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    // The list counts from 0 and the result from 1, which leaves 0 free for "not found".
    if (ids[static_cast<size_t>(mid)] == id) return mid + 1;
    if (ids[static_cast<size_t>(mid)] < id) low = mid + 1;
    else high = mid - 1;
  }
  return 0;
}

// The counterpart of t1_glyph_name_index. The text belongs to the table and must not be freed.
const char* t1_glyph_name_at(int position) {
  const auto& names = table().names;
  // Position 0, the answer for an unknown identifier, ends up here, so a caller may pass the
  // search result on unchecked and test for null alone.
  if (position < 1 || position > static_cast<int>(names.size())) return nullptr;
  return names[static_cast<size_t>(position - 1)].c_str();
}
