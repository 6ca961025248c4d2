// Feature capture entries by their own names (cap_start, cap_feat_end ...):
// texts are passed with their lengths as the routine layer passes them.
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/traversal.h"
#include "display_script.h"
#include "mapcomp/canvases.h"

namespace display_script {
namespace {

using namespace display;

// The empty result, for entries that have neither an output argument nor a value to show.
std::vector<Value> none() { return {}; }
std::vector<Value> ok(long long v) { return {num(v)}; }
// Narrows a script number to the int that the capture entries work with. Callers mostly store it
// in a named local because many entries take their arguments by address or reference.
int i32(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }
// The length counts bytes without a terminator, so "roads" gives 5. It is passed next to data(),
// and the callee has to rely on it rather than search for a zero byte.
int length(const std::string& s) { return static_cast<int>(s.size()); }

// Builds one nested value, so a list of any length takes a single place in the result. The kind is
// set by hand because the items alone do not mark the value as an array.
Value array(const std::vector<long long>& items) {
  Value v;
  v.kind = Value::Array;
  for (long long i : items) v.items.push_back(num(i));
  return v;
}

// The entries share the state behind capture_state(), so a script's calls build on one another.
// Outputs are preset to -7 before a call; a -7 in the result therefore suggests that the entry
// returned without writing that argument, which a preset of 0 could hide. Texts, codes and flags
// are copied to locals first, as the entries want addresses or references.
const Commands commands({
    {"cap_start", [](const Args& a) {
       int factor = i32(a, 0);
       std::vector<long long> e = a.nums(1);
       // Checked before the four values are indexed to fill the extent.
       if (e.size() != 4) a.fail("the extent is [xmin, ymin, xmax, ymax]");
       double extent[4] = {static_cast<double>(e[0]), static_cast<double>(e[1]),
                           static_cast<double>(e[2]), static_cast<double>(e[3])};
       // The call hands nothing back directly. Width and height are read from the shared state on
       // the next line, so they must be read after it.
       cap_start(factor, extent);
       return std::vector<Value>{num(capture_state().width), num(capture_state().height)};
     }},
    {"cap_clist_init", [](const Args& a) {
       // The strings are kept in locals because data() is valid only while they live. The script
       // order is cover, class, code, sub, which is why the second text is argument 3.
       const std::string cover = a.text(0), sub = a.text(3);
       // Both outputs get the preset, so the script can tell whether the id, the status or neither
       // was written.
       int cls = i32(a, 1), code = i32(a, 2), id = -7, status = -7;
       cap_clist_init(cover.data(), length(cover), cls, code, sub.data(), length(sub), id, status);
       return std::vector<Value>{num(id), num(status)};
     }},
    {"cap_clist_drop", [](const Args&) { cap_clist_drop(); return none(); }},
    {"cap_cov_start", [](const Args& a) {
       const std::string cover = a.text(0), sub = a.text(1);
       int status = -7;
       cap_cov_start(cover.data(), length(cover), sub.data(), length(sub), status);
       return ok(status);
     }},
    {"cap_cov_resume", [](const Args& a) {
       // Here the code stands between the two texts, so the second text is argument 2, unlike
       // cap_cov_start, which has no code.
       const std::string cover = a.text(0), sub = a.text(2);
       int code = i32(a, 1), status = -7;
       cap_cov_resume(cover.data(), length(cover), code, sub.data(), length(sub), status);
       return ok(status);
     }},
    {"cap_cov_exists", [](const Args& a) {
       // Takes the same arguments as cap_cov_resume; the answer comes back through status.
       const std::string cover = a.text(0), sub = a.text(2);
       int code = i32(a, 1), status = -7;
       cap_cov_exists(cover.data(), length(cover), code, sub.data(), length(sub), status);
       return ok(status);
     }},
    {"cap_cov_end", [](const Args&) { cap_cov_end(); return none(); }},
    {"cap_feat_start", [](const Args& a) {
       int recno = i32(a, 0), mode = i32(a, 1), status = -7;
       cap_feat_start(recno, mode, status);
       return ok(status);
     }},
    {"cap_feat_end", [](const Args&) {
       int status = -7;
       cap_feat_end(status);
       return ok(status);
     }},
    {"cap_free_all", [](const Args&) { cap_free_all(); return none(); }},
    {"cap_get_extent", [](const Args&) {
       // Filled by the call and printed as reals through script::number, whereas the width and
       // height of cap_start are printed as integers.
       double e[4];
       cap_get_extent(e);
       return std::vector<Value>{script::number(e[0]), script::number(e[1]), script::number(e[2]),
                                 script::number(e[3])};
     }},
    {"cap_write", [](const Args& a) {
       const std::string name = a.text(0);
       cap_write(name.data(), length(name));
       return none();
     }},
    {"cap_read", [](const Args& a) {
       const std::string name = a.text(0);
       // Here the factor is an output, in contrast to cap_start, where the script supplies it.
       int factor = -7, status = -7;
       cap_read(name.data(), length(name), factor, status);
       return std::vector<Value>{num(factor), num(status)};
     }},
    // ---- traversal
    {"InitTraverseFeatures", [](const Args& a) {
       // display window, [xmin, ymin, xmax, ymax] (reals), clear flag
       int n = i32(a, 0), ignored = 0, clear = i32(a, 2);
       std::vector<double> e;
       for (long long v : a.nums(1)) e.push_back(static_cast<double>(v));
       // The size has to be right before the addresses of e[0] to e[3] are taken below.
       if (e.size() != 4) a.fail("the extent is [xmin, ymin, xmax, ymax]");
       // Every argument goes by address, so even the plain inputs need variables. The value in
       // ignored just fills the position between ymax and the clear flag.
       InitTraverseFeatures(&n, &e[0], &e[1], &e[2], &e[3], &ignored, &clear);
       return none();
     }},
    {"ResetDisplayWindows", [](const Args&) { ResetDisplayWindows(); return none(); }},
    {"InvalidateDisplayWindows", [](const Args&) { InvalidateDisplayWindows(); return none(); }},
    {"ListCoverEntries", [](const Args&) {
       char text[512];
       // The buffer follows the Fortran convention for character arguments: fixed length, padded
       // with blanks, no terminator. Filling it first means that positions the routine leaves
       // alone read as blanks.
       std::memset(text, ' ', sizeof text);
       f77_ListCoverEntries(text, sizeof text);
       // The size is given explicitly because there may be no zero byte to stop at. The value
       // holds all 512 characters, trailing blanks included.
       return std::vector<Value>{script::text(std::string(text, sizeof text))};
     }},
    {"ListActiveCoverEntries", [](const Args&) {
       char text[512];
       std::memset(text, ' ', sizeof text);
       f77_ListActiveCoverEntries(text, sizeof text);
       return std::vector<Value>{script::text(std::string(text, sizeof text))};
     }},
    {"ReportCoverEntries", [](const Args&) { ReportCoverEntries(); return none(); }},
    {"ReportActiveCoverEntries", [](const Args&) { ReportActiveCoverEntries(); return none(); }},
    {"SetAllCoverEntriesActive", [](const Args& a) {
       int flag = i32(a, 0);
       SetAllCoverEntriesActive(&flag);
       return none();
     }},
    {"SetCoverEntryActive", [](const Args& a) {
       // The id and flag are inputs passed by address; status alone is reported, so the flag is
       // not read back here.
       int id = i32(a, 0), flag = i32(a, 1), status = -7;
       SetCoverEntryActive(&id, &flag, &status);
       return ok(status);
     }},
    {"FindCoverEntry", [](const Args& a) {
       int id = i32(a, 0), status = -7;
       FindCoverEntry(&id, &status);
       return ok(status);
     }},
    {"SetCaptureFlag", [](const Args& a) {
       int t = i32(a, 0);
       SetCaptureFlag(&t);
       return none();
     }},
    {"GetCaptureFlag", [](const Args&) {
       // The preset lets the script tell a flag that was really returned, including 0, from one
       // that was not written.
       int t = -7;
       GetCaptureFlag(&t);
       return ok(t);
     }},
    {"SelectAllCaptured", [](const Args&) { SelectAllCaptured(); return none(); }},
    {"SyncAllSelections", [](const Args&) { SyncAllSelections(); return none(); }},
    {"SelectAllOfCover", [](const Args& a) {
       int code = i32(a, 2);
       // These entries take terminated strings without lengths. The c_str() pointers are used
       // within this one statement, so the strings need not be kept in locals.
       SelectAllOfCover(a.text(0).c_str(), a.text(1).c_str(), &code);
       return none();
     }},
    {"SyncCoverSelection", [](const Args& a) {
       int code = i32(a, 2);
       SyncCoverSelection(a.text(0).c_str(), a.text(1).c_str(), &code);
       return none();
     }},
    {"DrawSingleFeature", [](const Args& a) {
       int code = i32(a, 2), recno = i32(a, 3);
       DrawSingleFeature(a.text(0).c_str(), a.text(1).c_str(), &code, &recno);
       return none();
     }},
    {"display.captured_feature", [](const Args& a) {
       // cover list entry id, record number: its box and command block
       for (const auto& e : capture_state().covers) {
         // Covers are searched in list order by id, not by position.
         if (e->id != i32(a, 0)) continue;
         // A cover can hold several entries, each with its own index by record number. They are
         // tried in turn and the first hit is returned, so a record number present in two lists
         // shows the earlier one.
         for (const auto& ce : e->entries)
           if (gri_feature_entry* f = AVLfind(ce->list->index.get(), i32(a, 1))) {
             // Copied into long long because array() takes that type; the order of the command
             // words is kept.
             std::vector<long long> words(f->commands.begin(), f->commands.end());
             // The box is printed with y before x: x from 1 to 3 and y from 2 to 4 gives [2, 1, 4,
             // 3].
             return std::vector<Value>{array({f->box.ymin, f->box.xmin, f->box.ymax, f->box.xmax}),
                                       num(f->longest), array(words)};
           }
       }
       // A miss gives this one value instead of three, whether the id is unknown or the record
       // number is not in that cover.
       return ok(-1);
     }},
});

}  // namespace
}  // namespace display_script
