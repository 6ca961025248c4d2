// Coverage arc projection: each arc densified and generalised as the sides
// ask, carried through the display projection, split at seam crossings and
// at points that cannot be projected, and written as arcs of at most 500
// points with their attribute records.
#include "projection/coverage_arcs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"
#include "vkbase/record_files.h"
#include "vkbase/text.h"

// Carries the arcs of one coverage into another through the display projection and keeps their
// attribute records in step. The order is prjcva_start and PRJAAT, then PRJCVA once per input arc,
// then PRJAAC. PRJCVA reads an arc, prepares it with the settings of side 0, projects it point by
// point and hands each finished piece to PRJCVW, which applies the settings of side 1, numbers and
// writes the arcs and has PRJAAR copy the record. The open tables, the arc counter and the current
// input record are shared state, so runs cannot overlap.
PrjAat prjaat;

namespace {

// Run-wide output arc counter.
int output_arcs = 0;
// Record number of the input arc being projected (its attribute record).
int current_input = 0;

// Per-vertex measures: percent of the arc's length from its first vertex.
std::vector<float> measures_of(const std::vector<double>& xy, int n) {
  std::vector<float> m(static_cast<size_t>(n), 0.0f);
  std::vector<double> cum(static_cast<size_t>(n), 0.0);
  for (int i = 1; i < n; ++i)
    cum[static_cast<size_t>(i)] =
        cum[static_cast<size_t>(i - 1)] +
        std::hypot(xy[static_cast<size_t>(2 * i)] - xy[static_cast<size_t>(2 * i - 2)],
                   xy[static_cast<size_t>(2 * i + 1)] - xy[static_cast<size_t>(2 * i - 1)]);
  double total = n > 0 ? cum[static_cast<size_t>(n - 1)] : 0.0;
  // An arc of zero length has no proportions, so its vertices after the first get 100. Vertices at
  // distances 0, 3 and 12 get 0, 25 and 100.
  for (int i = 1; i < n; ++i)
    m[static_cast<size_t>(i)] = total > 0.0 ? static_cast<float>(cum[static_cast<size_t>(i)] / total * 100.0) : 100.0f;
  return m;
}

// Densify at dist; false when the arc would not fit in the working limit.
bool densify(std::vector<double>& xy, std::vector<float>& m, double dist) {
  int n = static_cast<int>(xy.size() / 2), nout = 0, st = 0;
  std::vector<double> out(2 * PRJCVA_MAXPTS);
  std::vector<float> mout(PRJCVA_MAXPTS);
  ARCDEN(xy.data(), m.data(), n, dist, PRJCVA_MAXPTS, out.data(), mout.data(), nout, st);
  // xy and m are replaced only on success, which lets densify_by_segment ignore a false and still
  // find the segment's two ends in place.
  if (st != 0) return false;
  out.resize(static_cast<size_t>(2 * nout));
  mout.resize(static_cast<size_t>(nout));
  xy.swap(out);
  m.swap(mout);
  return true;
}

// Densify each segment on its own (for an arc too long to densify whole);
// a segment that alone exceeds the limit keeps its two ends.
void densify_by_segment(std::vector<double>& xy, std::vector<float>& m, double dist) {
  int n = static_cast<int>(xy.size() / 2);
  // The joined arc may hold more than 5000 points; the limit applies to each segment's own call.
  std::vector<double> out;
  std::vector<float> mout;
  for (int i = 0; i + 1 < n; ++i) {
    std::vector<double> seg(xy.begin() + 2 * i, xy.begin() + 2 * i + 4);
    std::vector<float> sm(m.begin() + i, m.begin() + i + 2);
    densify(seg, sm, dist);
    size_t skip = i == 0 ? 0 : 1;  // the segment's first point ends the previous one
    out.insert(out.end(), seg.begin() + static_cast<long>(2 * skip), seg.end());
    mout.insert(mout.end(), sm.begin() + static_cast<long>(skip), sm.end());
  }
  // A single point forms no segment, so out is empty and the point has to stay as it is.
  if (n == 1) return;
  xy.swap(out);
  m.swap(mout);
}

// Weed the points, keeping each kept point's measure.
void generalize(std::vector<double>& xy, std::vector<float>& m, double tolerance) {
  int n = static_cast<int>(xy.size() / 2);
  std::vector<double> w = xy;
  // Goes in as the number of points and comes back as the number kept at the front of w.
  int kept = n;
  DWEED(w.data(), kept, tolerance);
  // The kept points are a subsequence of the originals: match them in order.
  std::vector<float> km;
  int j = 0;
  // Coordinates are compared exactly, since weeding drops points without altering them. If A, B, C
  // became A, C, then j waits on C while B is passed over.
  for (int i = 0; i < n && j < kept; ++i)
    if (xy[static_cast<size_t>(2 * i)] == w[static_cast<size_t>(2 * j)] &&
        xy[static_cast<size_t>(2 * i + 1)] == w[static_cast<size_t>(2 * j + 1)]) {
      km.push_back(m[static_cast<size_t>(i)]);
      ++j;
    }
  w.resize(static_cast<size_t>(2 * kept));
  // A kept point that found no match gets -1, the same filler PRJCVA uses when no measures are
  // wanted.
  km.resize(static_cast<size_t>(kept), -1.0f);
  xy.swap(w);
  m.swap(km);
}

// Side s (0-based) densify, segment by segment when the arc does not fit,
// then generalise, as the side's definition asks.
void prepare(int s, std::vector<double>& xy, std::vector<float>& m) {
  // Generalising comes second so that it weeds the densified points. Side 0 runs before projection
  // and side 1 after it, so each distance and tolerance is in the units of its own side.
  if (prjcmn.IDENI[s] == 1 && !densify(xy, m, prjcmn.DENSIF[s])) densify_by_segment(xy, m, prjcmn.DENSIF[s]);
  if (prjcmn.IGENER[s] == 1) generalize(xy, m, prjcmn.GENER[s]);
}

std::string trimmed(const char* text, int length) {
  // A negative length counts as 0, and a text of blanks gives an empty string.
  std::string s(text, static_cast<size_t>(std::max(length, 0)));
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

void prjcva_start() { output_arcs = 0; }

void PRJCVA(const int& infile, const int& outfile, const int& meas1, const int& meas2, double* extent,
            int& status) {
  status = 0;
  // Cleared for each arc, so a crossing seen on the previous arc cannot split this one.
  crschk.current = crschk.previous = 0;
  // An inverted box: the first projected point replaces its four values, and an arc without such a
  // point returns it unchanged.
  extent[0] = extent[1] = 9.99e35;
  extent[2] = extent[3] = -9.99e35;
  arcrec arc;
  int rec = 0, st = 0;
  ARCRD(infile, rec, arc, st);
  if (st != 0) {
    status = -2;
    return;
  }
  // Kept for PRJAAR, which copies this record to each output arc cut from the input arc.
  current_input = rec;
  int n = arc.npts;
  std::vector<double> xy = arc.xy;
  bool want = meas1 != -1 || meas2 == 0;
  std::vector<float> m = want ? measures_of(xy, n) : std::vector<float>(static_cast<size_t>(n), -1.0f);
  prepare(0, xy, m);
  n = static_cast<int>(xy.size() / 2);

  arcrec gathered;
  // The count is 0 because the points are added one at a time in the loop below.
  NATWRT(arc, 0, xy.data(), gathered);
  std::vector<float> gm;
  // Ends the current piece and empties the buffers. A piece of fewer than two points is no arc and
  // is dropped without using up a number.
  auto flush = [&]() {
    gathered.npts = static_cast<int>(gathered.xy.size() / 2);
    if (gathered.npts >= 2) PRJCVW(outfile, meas1, meas2, gathered, output_arcs, gm);
    gathered.xy.clear();
    gathered.npts = 0;
    gm.clear();
  };
  bool failed = false;
  for (int i = 0; i < n; ++i) {
    double work[2], out[2] = {0, 0};
    PRJAFF(1, &xy[static_cast<size_t>(2 * i)], work);
    prj_transform(work, out, st);
    // Tested before the point is stored, so the first point beyond the seam opens the next piece.
    // The comparison is with the last point that projected, since previous moves only on success.
    if (st == 0 && crschk.current != crschk.previous) flush();
    if (st == 0) {
      double q[2];
      PRJAFF(2, out, q);
      gathered.xy.push_back(q[0]);
      gathered.xy.push_back(q[1]);
      gm.push_back(m[static_cast<size_t>(i)]);
      extent[0] = std::min(extent[0], q[0]);
      extent[1] = std::min(extent[1], q[1]);
      extent[2] = std::max(extent[2], q[0]);
      extent[3] = std::max(extent[3], q[1]);
      if (static_cast<int>(gm.size()) == PRJCVA_ARCPTS) flush();
      crschk.previous = crschk.current;
    } else if (st >= 1 && st <= 8) {
      // A configuration error abandons the arc: pieces already flushed stay written, the points
      // still gathered do not.
      prj_status_message(st, false);
      status = st;
      return;
    } else if (st == -1) {
      // The bad point ends the piece but not the loop, so one failed vertex inside a long arc
      // leaves a piece on either side of it and status -1.
      failed = true;
      flush();
    } else {
      status = st;
      return;
    }
  }
  flush();
  if (failed) status = -1;
}

void PRJCVW(const int& outfile, const int& meas1, const int& meas2, const arcrec& arc, int& outrec,
            const std::vector<float>& measures) {
  std::vector<double> xy(arc.xy.begin(), arc.xy.begin() + 2 * std::max(arc.npts, 0));
  std::vector<float> m = measures;
  // Missing measures are filled with -1, so that prepare finds one for each point.
  m.resize(static_cast<size_t>(arc.npts), -1.0f);
  // Works on projected points and may change their number, so n is taken afterwards.
  prepare(1, xy, m);
  int n = static_cast<int>(xy.size() / 2);
  for (int start = 0; n - start >= 2; start += PRJCVA_ARCPTS) {
    int count = std::min(PRJCVA_ARCPTS, n - start);
    ++outrec;
    arcrec out;
    NATWRT(arc, count, &xy[static_cast<size_t>(2 * start)], out);
    // The record gets the same number as the arc written below, which is what ties the two
    // together.
    PRJAAR(current_input, outrec);
    int rec = outrec, st = 0;
    ARCWT(outfile, rec, out, st);
    if (meas1 != -1) {
      // The first file: the arc's user-id and point count; the second: the
      // arc's measures, one 4-byte real a word.
      int32_t head[2] = {out.userid, out.npts};
      VWRITR(meas1, outrec, head, 2, st);
      // The bits of each real are copied, not its value converted: 50.0 goes out as the word
      // 0x42480000 and not as the integer 50.
      std::vector<int32_t> words(static_cast<size_t>(count));
      std::memcpy(words.data(), &m[static_cast<size_t>(start)], sizeof(float) * static_cast<size_t>(count));
      VWRITR(meas2, outrec, words.data(), count, st);
    }
  }
}

void PRJAAT(const char* incov, int inlen, const char* outcov, int outlen, int& status) {
  status = 0;
  // Closes tables left open by an earlier run before their handles are overwritten.
  PRJAAC();
  std::string in = trimmed(incov, inlen), out = trimmed(outcov, outlen);
  char dir[129], owner[9], prefix[33], name[33];
  tavarcC(in.c_str(), dir, owner, prefix);
  std::string in_prefix = prefix;
  tavnamC(prefix, 2, name);
  int table = 0, nrec = 0;
  if (tavopnC(name, dir, owner, 1, &table, &nrec) != 0) {
    status = -1;
    return;
  }
  // Stored at once so that PRJAAC can close this table if the output table cannot be defined.
  prjaat.in_table = table;

  int precision = 0;
  CTYPE(out.c_str(), static_cast<int>(out.size()), precision);
  int width = precision == 2 ? 8 : 4, outwidth = precision == 2 ? 18 : 12, decimals = precision == 2 ? 5 : 3;

  char odir[129], oowner[9], oprefix[33], oname[33];
  tavarcC(out.c_str(), odir, oowner, oprefix);
  tavnamC(oprefix, 2, oname);
  auto len = [](const char* s) { return static_cast<int>(std::strlen(s)); };
  int st = 0, none = 0, otable = 0;
  TAVERS(oname, len(oname), odir, len(odir), oowner, len(oowner), st);
  TAVDEF(oname, len(oname), odir, len(odir), oowner, len(oowner), none, otable, st);
  if (st != 0) {
    status = -2;
    PRJAAC();
    return;
  }
  prjaat.out_table = otable;

  // Items: LENGTH takes the output precision; every item after it moves by
  // the change of its width.
  int nitems = 0, reclen = 0;
  TAVFTI(table, nitems, reclen);
  prjaat.in_reclen = reclen;
  int delta = 0, length_start = 0;
  for (int i = 1; i <= nitems; ++i) {
    char iname[TAV_ITEMLEN + 1];
    char field[TAV_ITEMLEN];
    tavitm def;
    IRDITM(table, i, field, TAV_ITEMLEN, def, st);
    if (st != 0) continue;
    f772cee(field, TAV_ITEMLEN, iname, TAV_ITEMLEN + 1);
    if (length_start == 0 && std::strcmp(iname, "LENGTH") == 0) {
      prjaat.length_in = def;
      length_start = def.start;
      // Going from 4 to 8 bytes gives a delta of 4, so an item that began at 21 behind a LENGTH at
      // 17 is defined at 25. Once length_start is set, another item of this name is treated like
      // the rest.
      delta = width - def.width;
      def.width = width;
      def.outwidth = outwidth;
      def.decimals = decimals;
      TAVADI(otable, field, TAV_ITEMLEN, def, st);
      prjaat.length_out = def;
      continue;
    }
    if (length_start != 0 && def.start > length_start) def.start += delta;
    TAVADI(otable, field, TAV_ITEMLEN, def, st);
  }
  int onitems = 0;
  // Asked for after the last item has been added, because the record length depends on them.
  TAVFTI(otable, onitems, prjaat.out_reclen);
  TAVXTN(otable, out.c_str(), static_cast<int>(out.size()), st);
  std::string out_prefix = oprefix;
  CNITEM(otable, in_prefix.c_str(), static_cast<int>(in_prefix.size()), out_prefix.c_str(),
         static_cast<int>(out_prefix.size()), st);

  // The internal-number item: the table name less ".AAT", then "#".
  std::string tname = oname;
  // ROADS.AAT gives ROADS#. The lookup uses the output name, so it has to follow the CNITEM call
  // that receives both prefixes.
  std::string item = (tname.size() > 4 ? tname.substr(0, tname.size() - 4) : std::string()) + "#";
  int found = 0;
  TAVEXI(otable, item.c_str(), static_cast<int>(item.size()), prjaat.number, found);
  // Unlike the earlier failures, this one leaves both tables open until PRJAAC is called.
  if (!found) status = -2;
}

void PRJAAR(const int& inrec, const int& outrec) {
  // Without both tables the arcs are still written, just without attribute records.
  if (prjaat.in_table == 0 || prjaat.out_table == 0) return;
  std::vector<char> row(static_cast<size_t>(std::max(prjaat.in_reclen, 1)), ' ');
  int st = 0;
  TAVGET(prjaat.in_table, inrec, row.data(), st);
  if (st != 0) return;
  std::vector<char> out(static_cast<size_t>(std::max(prjaat.out_reclen, 1)), ' ');
  const tavitm& li = prjaat.length_in;
  const tavitm& lo = prjaat.length_out;
  // Positions count from 1, and 0 means no LENGTH item was found. Otherwise the record is copied
  // in three parts: head, re-encoded LENGTH, shifted tail. With LENGTH at 17 growing from 4 to 8
  // bytes, head is 16 and the tail moves from offset 20 to 24.
  if (li.start > 0) {
    size_t head = static_cast<size_t>(li.start - 1);
    std::copy(row.begin(), row.begin() + static_cast<long>(std::min(head, row.size())), out.begin());
    double value = 0;
    char text[32];
    // The value is carried over from the input record in its new width; it is not measured on the
    // projected arc.
    TAVDEC(row.data(), prjaat.in_reclen, li, value, text, 32, st);
    TAVENC(out.data(), prjaat.out_reclen, lo, value, text, 32, st);
    size_t from = head + static_cast<size_t>(li.width), to = head + static_cast<size_t>(lo.width);
    for (size_t i = from, j = to; i < row.size() && j < out.size(); ++i, ++j) out[j] = row[i];
  } else {
    std::copy(row.begin(), row.begin() + static_cast<long>(std::min(row.size(), out.size())), out.begin());
  }
  // Written last, over whatever the copied input record held in that place.
  TAVENC(out.data(), prjaat.out_reclen, prjaat.number, static_cast<double>(outrec), "", 0, st);
  TAVPUT(prjaat.out_table, outrec, out.data(), st);
}

void PRJAAC() {
  if (prjaat.in_table != 0) TAVCLS(prjaat.in_table);
  if (prjaat.out_table != 0) TAVCLS(prjaat.out_table);
  // Zero handles turn PRJAAR into a no-op and make a second close harmless.
  prjaat = PrjAat{};
}
