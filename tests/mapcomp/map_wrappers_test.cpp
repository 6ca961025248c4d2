// The library-style wrappers of the map composition, canvas and page
// routines: each leaves the records as its routine does when called with the
// values converted as the wrapper's conversion gives (single precision, a
// flag of 0 or 1, the lowest bit of an answer), and returns what the
// routine reports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mapcomp/fixture.h"
#include "mapcomp/map_wrappers.h"
#include "plot/shared/plot_file.h"

namespace {

// Everything the wrappers can change, read back through the records'
// accessors and the map record's own clipping flag.
std::vector<double> state() {
  // The items are always pushed in the same order, so two snapshots can be compared position by
  // position.
  std::vector<double> s;
  // 21 is the last item VALPGE knows; asking for 22 is a fatal error that would end the test
  // program.
  for (int k = 1; k <= 21; ++k) s.push_back(VALPGE(k));
  for (int k = 1; k <= 42; ++k) s.push_back(VALMAP(k));
  for (int k = 1; k <= 6; ++k) s.push_back(VALCAN(k));
  s.push_back(mapcmn().cur().clip);
  return s;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  // The sizes are compared first so that memcmp cannot read past the shorter vector. Comparing
  // bytes is stricter than ==: 0.0 and -0.0 count as different, and a value that lost precision on
  // the way is noticed.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Builds on the common fixture so that its set-up can be run again inside one test, before each
// call that is measured.
class MapWrappers : public MapCompTest {
 protected:
  // The records after `call` from the fixture's fresh state, with what it
  // returned.
  std::pair<std::vector<double>, double> after(const std::function<double()>& call) {
    // The framework has run SetUp only once for the whole test. Without this repeat, settings left
    // by one case would be carried into the next, and the wrapper and the routine would start from
    // different records.
    SetUp();
    // The call has to come before the snapshot: written directly into the braces below, state()
    // would be evaluated first and would show the records before the change.
    const double result = call();
    return {state(), result};
  }
};

// Runs each wrapper and the routine behind it from the same fresh state and requires identical
// records and answers. A new wrapper is covered by adding a row with both calls.
TEST_F(MapWrappers, EachPassesItsValuesConvertedAndReturnsTheRoutinesAnswer) {
  struct Case {
    const char* name;
    // Both return a double so that one table can hold every kind of answer; a call without an
    // answer returns 0.0.
    std::function<double()> wrapper, routine;
  };
  // Gives routines that report through a reference the same shape as wrappers that return the
  // status. It starts at -99, so a routine that never sets its status does not pass for one that
  // reports 0.
  auto status_of = [](auto routine) {
    int status = -99;
    routine(status);
    return static_cast<double>(status);
  };
  const double box[4] = {0.25, 0.5, 3.75, 2.5};
  // The values are chosen so that a wrong conversion shows. Near 1e6 single precision moves in
  // steps of 0.0625, so 1e6 + 0.3 would change if mapextC narrowed it, and 0.1 differs between
  // single and double. Rows that test a reset first set something else, such as clipping on or a 3
  // by 2 page, so that there is a change to undo.
  const Case cases[] = {
      {"maplmtC narrows to the nearest single", [] { maplmtC(0.1, 0.2, 7.3, 5.9); return 0.0; },
       [] { MAPLMT(0.1f, 0.2f, 7.3f, 5.9f); return 0.0; }},
      {"mapextC keeps doubles", [] { mapextC(0.1, 0.2, 1e6 + 0.3, 2e6 + 0.7); return 0.0; },
       [] { MAPEXT(0.1, 0.2, 1e6 + 0.3, 2e6 + 0.7); return 0.0; }},
      {"mapposC narrows the page point only",
       [] { mapposC(1, 1e6 + 0.1, 2e6 + 0.3, 1, 0.1, 0.7); return 0.0; },
       [] { MAPPOS(1, 1e6 + 0.1, 2e6 + 0.3, 1, 0.1f, 0.7f); return 0.0; }},
      {"mapsclC", [] { mapsclC(24000.5); return 0.0; }, [] { MAPSCL(24000.5); return 0.0; }},
      {"mapshtC", [] { mapshtC(1, 0.125, -0.5); return 0.0; }, [] { MAPSHT(1, 0.125, -0.5); return 0.0; }},
      {"mapclpC passes 1 for any nonzero flag", [] { mapclpC(5); return 0.0; },
       [] { MAPCLP(1); return 0.0; }},
      {"mapclpC passes 0", [] { mapclpC(1); mapclpC(0); return 0.0; },
       [] { MAPCLP(1); MAPCLP(0); return 0.0; }},
      {"mapsetC returns the status",
       [] { mapextC(0, 0, 10, 8); return double(mapsetC()); },
       [&] { MAPEXT(0, 0, 10, 8); return status_of([](int& s) { MAPSET(s); }); }},
      {"mapcpyC", [] { mapcpyC(); return 0.0; }, [] { MAPCPY(); return 0.0; }},
      {"pgesizC narrows", [] { pgesizC(7.1, 5.3); return 0.0; }, [] { PGESIZ(7.1f, 5.3f); return 0.0; }},
      {"pgeextC narrows", [] { pgeextC(0.1, 0.3, 6.7, 4.9); return 0.0; },
       [] { PGEEXT(0.1f, 0.3f, 6.7f, 4.9f); return 0.0; }},
      {"pgechkC writes the status through its pointer",
       [] { pgesizC(-1, 5); int s = -99; pgechkC(&s); return double(s); },
       [&] { PGESIZ(-1.0f, 5.0f); return status_of([](int& s) { PGECHK(s); }); }},
      {"pgecpyC", [] { pgecpyC(); return 0.0; }, [] { PGECPY(); return 0.0; }},
      {"pgeiniC", [] { pgesizC(3, 2); pgeiniC(); return 0.0; }, [] { PGESIZ(3.0f, 2.0f); PGEINI(); return 0.0; }},
      {"valpgeC gives the single-precision item", [] { pgesizC(7.1, 5.3); return double(valpgeC(2)); },
       [] {
         // The size is set through the routine with values already narrowed, so the item read back
         // is 7.1 in single precision on both sides.
         PGESIZ(7.1f, 5.3f);
         float v = 0;
         VALPGS(2, v);
         return double(v);
       }},
      {"cankurC returns the status of a slot not open", [] { return double(cankurC(7)); },
       [&] { return status_of([](int& s) { CANKUR(7, s); }); }},
      {"candrwC", [] { candrwC(0); return 0.0; }, [] { CANDRW(0); return 0.0; }},
      {"cunitsC returns the status", [] { return double(cunitsC(2)); },
       [&] { return status_of([](int& s) { CUNITS(2, s); }); }},
      {"cvisC gives the lowest bit of the answer", [&] { return double(cvisC(const_cast<double*>(box))); },
       [&] {
         // Masking the routine's answer repeats what the wrapper does, so only the lowest bit is
         // compared.
         int v = -99;
         CVIS(box, v);
         return double(v & 1);
       }},
  };
  for (const Case& c : cases) {
    // Each run begins with its own SetUp, so the order of the two does not matter.
    const auto by_wrapper = after(c.wrapper);
    const auto by_routine = after(c.routine);
    // The case name is the only clue to which row failed, since all rows share these two checks.
    EXPECT_TRUE(same(by_wrapper.first, by_routine.first)) << c.name << ": the records differ";
    EXPECT_EQ(by_wrapper.second, by_routine.second) << c.name;
  }
}

// The table above only shows that wrapper and routine agree; here the stored values are checked
// against fixed numbers, so an error common to both would also be noticed.
TEST_F(MapWrappers, NarrowingAndFlagsReachTheRecords) {
  maplmtC(0.1, 0, 1, 1);
  // 0.1f widened to double is about 0.1000000015, so the exact comparison would fail if the limit
  // had been kept as the double 0.1.
  EXPECT_EQ(VALMAP(17), static_cast<double>(0.1f)) << "the single-precision value nearest 0.1";
  mapclpC(5);
  EXPECT_EQ(mapcmn().cur().clip, 1);
  pgesizC(7.1, 5.3);
  EXPECT_EQ(valpgeC(2), 7.1f);
}

}  // namespace
