// Section tables, route searches, the arc stretches of measure ranges,
// event intervals and route visibility.
#include "maplib/library/routes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/startup_records.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkfeat/coverage.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "maplib/library/selection.h"
#include "maplib/library/text_calls.h"

// Turns a route and a measure range into arc points, merged intervals or a visibility answer,
// reading sections through numbered channels. SECOPN2 fills a channel, RTESEK places it at a
// route's first section and SECRD2 hands out that route's sections in turn. EVTPTS and EVTINT
// drive that pair, clip sections with EVTSEC and are called again until they answer 1. They keep
// their place in shared records between calls, so an unfinished scan needs EPTRST or EINRST before
// a new one. The searches need records sorted by route, and by measure within a route.
RouteWeeding& route_weeding() {
  static RouteWeeding w;
  return w;
}

// Thins the points in place when weeding is on; fewer than three points, or a result that drops
// none, leave the array and count as they were.
void WEDPTS(double* xy, int& count) {
  const RouteWeeding& w = route_weeding();
  if (!w.weeding || count < 3) return;
  const int n = std::min(count, SEC_MAXPTS);
  int kept[SEC_MAXPTS];
  int m = 0;
  REDUCE(xy, n, w.tolerance, kept, m);
  if (m >= n || m < 1) return;
  // Positions in kept count from 1. Copying forward within one array needs them ascending, so that
  // no point is overwritten before it has been moved.
  for (int k = 0; k < m; ++k) {
    const int from = kept[k] - 1;
    xy[2 * k] = xy[2 * from];
    xy[2 * k + 1] = xy[2 * from + 1];
  }
  count = m;
}

namespace {
constexpr int kSecWords = 6;

void say(const char* text, int level) {
  int n = static_cast<int>(std::strlen(text));
  if (level == MES_WARN) WARN(text, n, 0);
  else if (level == MES_NONFATAL) NONFTL(text, n, 0);
  else FATAL(text, n, 0);
}

// Channels count from 1, and a table number of 0 marks a free slot; both a bad number and a free
// slot give null.
SecChannel* open_channel(int channel) {
  if (channel < 1 || channel > SEC_CHANNELS) return nullptr;
  SecChannel& c = secenv().channel[channel - 1];
  return c.table > 0 ? &c : nullptr;
}

// Record n of a channel: 0, -1 beyond the table or a channel not open, -2 a
// failed read. The channel's current record becomes n.
int read_section(int channel, int n, secrec& buf) {
  SecChannel* c = open_channel(channel);
  if (!c || n < 1 || n > c->record_count) return -1;
  // Sized for the longer of the table's record and the six words used here, so that a wide record
  // fits and row[5] exists in any case.
  std::vector<int32_t> row(static_cast<size_t>(std::max(c->record_length, kSecWords)), 0);
  int status = 0;
  TAVGET(c->table, n, reinterpret_cast<char*>(row.data()), status);
  if (status != 0) return -2;
  buf.route = row[0];
  buf.arc = row[1];
  // The last four words hold float bits, so they are copied as bytes and not converted as
  // integers.
  std::memcpy(&buf.fmeas, &row[2], 4);
  std::memcpy(&buf.tmeas, &row[3], 4);
  std::memcpy(&buf.fpos, &row[4], 4);
  std::memcpy(&buf.tpos, &row[5], 4);
  c->current = n;
  return 0;
}

// A record holding the route (the search's hit), or 0 none; -2 read failure.
int find_route(int channel, int route, int& hit) {
  SecChannel* c = open_channel(channel);
  hit = 0;
  if (!c) return -1;
  secrec s;
  if (route == 1) c->current = 1;
  // The record read last is tried first, which spares the search when the same route is asked for
  // again. Every read moves the current record, so the bisection below leaves it at its last
  // probe.
  if (c->current >= 1 && c->current <= c->record_count) {
    int st = read_section(channel, c->current, s);
    if (st != 0) return -2;
    if (s.route == route) hit = c->current;
  }
  int lo = 1, hi = c->record_count;
  // Bisection over ascending route numbers. It may land on any of the route's records, which is
  // why first_of_route steps back from the hit.
  while (!hit && lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (read_section(channel, mid, s) != 0) return -2;
    if (s.route == route) hit = mid;
    else if (s.route < route) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

// First record of the route, stepping back from the hit; 0 none, -2 failure.
int first_of_route(int channel, int route, int& first) {
  int hit = 0;
  first = 0;
  if (int st = find_route(channel, route, hit); st != 0) return st == -1 ? -1 : -2;
  if (!hit) return 0;
  secrec s;
  first = hit;
  while (first > 1) {
    if (read_section(channel, first - 1, s) != 0) return -2;
    if (s.route != route) break;
    --first;
  }
  return 0;
}

// A section lying wholly above the wanted range ends a walk along the route
// (sections are in measure order); a section measured downwards counts by
// its lower measure, not by its from-measure.
bool beyond(const secrec& s, float wfrom, float wto) {
  // For a section from 30 to 20 and a range of 0 to 25 this tests 20 > 25, so the walk goes on;
  // the from-measure 30 would have ended it too early.
  return std::min(s.fmeas, s.tmeas) > std::max(wfrom, wto);
}

// Set 0 means no selection: everything passes and BITGET is not asked.
bool selected(int set, int n) { return set == 0 || BITGET(set, n) == 1; }

// Points of an arc between two positions, any number of them (x, y pairs).
int section_points(int arcfile, int arc, float pfrom, float pto, std::vector<double>& xy, double& length) {
  xy.clear();
  length = 0;
  arcrec a;
  int status = 0;
  ARCRDR(arcfile, arc, a, status);
  if (status != 0) return -1;
  int n = a.npts;
  WEDPTS(a.xy.data(), n);
  // An arc of two equal points has no length to divide by position, so both points are returned as
  // they are, with length 0.
  if (n == 2 && a.xy[0] == a.xy[2] && a.xy[1] == a.xy[3]) {
    xy.assign(a.xy.begin(), a.xy.begin() + 4);
    return 0;
  }
  // Room for two points more than the arc has, the same limit that is passed to APORTN.
  std::vector<double> out(2 * (static_cast<size_t>(n) + 2));
  double work[4] = {0, 0, 0, 0};
  int nout = 0;
  APORTN(a.xy.data(), n, pfrom, pto, n + 2, out.data(), nout, length, work, status);
  if (status != 0) return status;
  // A single point of no length becomes three points, with the out point between the two from
  // work. Three points with length 0 is the mark by which hold and EVTPTS know a point event.
  if (nout == 1 && length == 0) {
    xy = {work[0], work[1], out[0], out[1], work[2], work[3]};
    return 0;
  }
  xy.assign(out.begin(), out.begin() + 2 * nout);
  return 0;
}

// The section held by the point scan between calls.
struct HeldSection {
  std::vector<double> xy;
  std::vector<double> along;  // length from the first point to each point
  double length = 0;
  float mfrom = 0, mto = 0;
};
// One held section serves the whole program, so only one point scan can be under way at a time,
// whatever its channel.
HeldSection held;

void hold(std::vector<double>&& xy, double length, float mfrom, float mto) {
  held.xy = std::move(xy);
  held.length = length;
  held.mfrom = mfrom;
  held.mto = mto;
  size_t n = held.xy.size() / 2;
  held.along.assign(n, 0.0);
  // The lengths along a point event stay 0, so its outer points add nothing to the length and
  // measure_at answers mto.
  bool point_event = n == 3 && length == 0;  // counts no length
  for (size_t i = 1; i < n && !point_event; ++i)
    held.along[i] = held.along[i - 1] + std::hypot(held.xy[2 * i] - held.xy[2 * i - 2],
                                                   held.xy[2 * i + 1] - held.xy[2 * i - 1]);
}

float measure_at(size_t index) {
  // Interpolates by length: with measures 10 to 20 and a total length of 100, a point 25 along
  // gets 12.5. Without length there is nothing to divide by, and mto is the answer.
  double total = held.along.empty() ? 0 : held.along.back();
  if (!(total > 0)) return held.mto;
  return static_cast<float>(held.mfrom + (held.mto - held.mfrom) * (held.along[index] / total));
}
}  // namespace

void SECOPN2(int& channel, const char* cover, int clen, const char* system, int slen, const int& mode,
             int& status) {
  // Set to failure first, so each early return below leaves channel 0 and status -1.
  channel = 0;
  status = -1;
  int slot = 0;
  for (int c = 1; c <= SEC_CHANNELS && !slot; ++c)
    if (secenv().channel[c - 1].table == 0) slot = c;
  if (!slot) {
    say("Not enough SECSYS channels", MES_NONFATAL);
    return;
  }
  int table = 0, st = 0;
  TAVOAT(table, cover, clen, 7, system, slen, mode, st);
  if (st != 0) return;
  int words = TAVINF(table, 2);
  // A record shorter than six words cannot hold a section, so the table is closed again and the
  // slot stays free.
  if (words < kSecWords) {
    TAVCLS(table);
    return;
  }
  // The scan fields start at 0, so SECRD2 answers -1 until RTESEK has found a route.
  secenv().channel[slot - 1] = SecChannel{table, TAVINF(table, 6), words, 0, 0, 0};
  channel = slot;
  status = 0;
}

void SECOPN(int& channel, const char* cover, int clen, const char* system, int slen, const int& mode,
            int& status) {
  SECOPN2(channel, cover, clen, system, slen, mode, status);
}

// Zeroing the entry is what frees the slot for SECOPN2; a channel that is not open is left alone.
void SECCLS2(const int& channel) {
  if (SecChannel* c = open_channel(channel)) {
    TAVCLS(c->table);
    *c = SecChannel{0, 0, 0, 0, 0, 0};
  }
}
void SECCLS(const int& channel) { SECCLS2(channel); }

void SECREC(const int& channel, int& count) {
  const SecChannel* c = open_channel(channel);
  count = c ? c->record_count : 0;
}

// Reading a record directly also moves the channel's current record, so a call between two SECRD2
// calls changes where that walk continues. Only a failed read raises the message; a record out of
// range just gives -1.
void SECRDR2(const int& channel, const int& record, secrec& buf, int& status) {
  status = read_section(channel, record, buf);
  if (status == -2) say("ERROR READING SECTION FILE (SECRDR2)", MES_FATAL);
}
void SECRDR(const int& channel, const int& record, secrec& buf, int& status) {
  SECRDR2(channel, record, buf, status);
}

void RTESEK(const int& channel, const int& route, int& first, int& status) {
  status = first_of_route(channel, route, first);
  if (status == 0 && first == 0) {
    // Hands over the number that replaces %1% in the text, so it has to come before the message.
    MESINT(route);
    say("Unable to find sections for route %1%", MES_WARN);
    status = -1;
  }
  if (status != 0) return;
  // first_of_route may leave the current record one before the route, so it is set to the first
  // section here.
  SecChannel& c = secenv().channel[channel - 1];
  c.current = first;
  c.found = 1;  // the first section is the next one read
  c.route = route;
}

void SECRD2(const int& channel, int& record, secrec& buf, int& status) {
  SecChannel* c = open_channel(channel);
  status = -1;
  if (!c || !c->found) return;
  // found is 1 just after RTESEK, when the current record itself is still to be read, and 2 once a
  // section has been handed out.
  int next = c->found == 1 ? c->current : c->current + 1;
  int st = read_section(channel, next, buf);
  // The end of the route and the end of the table both give -1. By then buf and the current record
  // may already belong to the next route, so start again with RTESEK.
  if (st != 0 || buf.route != c->route) {
    status = st == -2 ? -2 : -1;
    return;
  }
  c->found = 2;
  record = next;
  status = 0;
}
void SECRD(const int& channel, int& record, secrec& buf, int& status) { SECRD2(channel, record, buf, status); }

void EVTSEC(const float& fmeas, const float& tmeas, const float& fpos, const float& tpos, const float& wfrom,
            const float& wto, float& pfrom, float& pto, float& mfrom, float& mto, int& status) {
  float low = std::min(fmeas, tmeas), high = std::max(fmeas, tmeas);
  float wlow = std::min(wfrom, wto), whigh = std::max(wfrom, wto);
  // A range must overlap the section by more than a touch: 20 to 30 misses a section of 10 to 20.
  // A single measure of 20 does hit it, since the ends count there.
  bool range = wlow < high && whigh > low && wlow != whigh;
  bool single = wlow == whigh && wlow >= low && wlow <= high;
  if (!range && !single) {
    status = -1;
    return;
  }
  float clow = std::max(wlow, low), chigh = std::min(whigh, high);
  mfrom = clow;
  mto = chigh;
  if (low == high) {
    pfrom = fpos;
    pto = tpos;
  } else {
    // For measures 20 down to 10 on positions 0 to 100, a range of 12 to 15 gives positions 80 and
    // 50. The swap makes them 50 to 80, running the way fpos to tpos does, while mfrom and mto
    // stay 12 and 15.
    bool decreasing = tmeas < fmeas;
    auto position = [&](float m) {
      float f = (m - low) / (high - low);
      if (decreasing) f = 1.0f - f;
      return fpos + (tpos - fpos) * f;
    };
    pfrom = position(clow);
    pto = position(chigh);
    if (decreasing) std::swap(pfrom, pto);
  }
  status = 0;
}

void SECPTS(const int& arcfile, const int& arc, const float& pfrom, const float& pto, double* points,
            int& count, double& length, int& status) {
  std::vector<double> xy;
  count = 0;
  status = section_points(arcfile, arc, pfrom, pto, xy, length);
  if (status != 0) return;
  // The caller's array is taken to hold SEC_MAXPTS points; a longer result is refused whole with
  // -3 and count 0, not cut short.
  if (xy.size() / 2 > static_cast<size_t>(SEC_MAXPTS)) {
    length = 0;
    status = -3;
    return;
  }
  std::copy(xy.begin(), xy.end(), points);
  count = static_cast<int>(xy.size() / 2);
}

// Gives one piece of the route per call: status 0 with points, 1 at the end, negative on failure.
// State 0 starts a scan, 1 and 4 read the next section, 2 begins with a held section not yet used,
// 3 resumes one that was cut, and 5 only reports the end. Keep the channel and range the same
// between calls, and do not run EVTINT on that channel meanwhile, as both move its current record.
void EVTPTS(const int& channel, const int& arcfile, const int& route, const float& wfrom, const float& wto,
            const int& join, const double& tolerance, const int& selection, float& mfrom, float& mto,
            double* points, int& count, double& length, int& status) {
  EptCmn& e = eptcmn();
  if (e.state == 5) {
    status = 1;
    e.state = 0;
    return;
  }
  if (e.state == 0) {
    int first = 0;
    RTESEK(channel, route, first, status);
    if (status != 0) return;
  }
  count = 0;
  length = 0;
  mfrom = 1e9f;
  bool have = e.state == 2 || e.state == 3;
  bool whole = false;
  if (e.state == 2) e.position = 1;
  for (;;) {
    float from_here = held.mfrom;
    // A resumed piece begins at the measure where the last one was cut.
    if (e.state == 3 && have) from_here = static_cast<float>(e.saved[0]);
    if (!have) {
      int rec = 0;
      secrec s;
      SECRD(channel, rec, s, status);
      if (status != 0 || beyond(s, wfrom, wto)) break;
      float pf = 0, pt = 0, mf = 0, mt = 0;
      int st = 0;
      if (!selected(selection, rec)) continue;
      EVTSEC(s.fmeas, s.tmeas, s.fpos, s.tpos, wfrom, wto, pf, pt, mf, mt, st);
      if (st != 0) continue;
      std::vector<double> xy;
      double len = 0;
      st = section_points(arcfile, s.arc, pf, pt, xy, len);
      if (st == 1) continue;
      if (st != 0) {
        status = -2;
        e.state = 0;
        return;
      }
      // For a section whose positions run backwards, the outer points of a point event change
      // places.
      if (xy.size() == 6 && len == 0 && s.tpos < s.fpos) {
        std::swap(xy[0], xy[4]);
        std::swap(xy[1], xy[5]);
      }
      hold(std::move(xy), len, mf, mt);
      from_here = mf;
      e.position = 1;
      // When x or y differs by more than the tolerance from the last point given out, the piece
      // ends here. The new section stays held, and state 2 makes the next call begin with it.
      if (count > 0 && (std::fabs(held.xy[0] - points[2 * count - 2]) > tolerance ||
                        std::fabs(held.xy[1] - points[2 * count - 1]) > tolerance)) {
        e.state = 2;
        status = 0;
        return;
      }
      if (join && count > 0) {
        e.position = 2;  // the first point repeats the last one
        whole = true;
      }
    }
    have = false;
    size_t n = held.xy.size() / 2;
    size_t pos = static_cast<size_t>(e.position);  // first point to take, from 1
    size_t space = static_cast<size_t>(SEC_MAXPTS - count);
    // Takes what is left of the section or what still fits, whichever is less; with 10 points and
    // position 4 that is 7 if there is room.
    size_t take = pos <= n ? std::min(n - pos + 1, space) : 0;
    std::copy(held.xy.begin() + 2 * static_cast<std::ptrdiff_t>(pos - 1),
              held.xy.begin() + 2 * static_cast<std::ptrdiff_t>(pos - 1 + take), points + 2 * count);
    count += static_cast<int>(take);
    mfrom = std::min(mfrom, from_here);
    size_t last = pos - 1 + take;  // last point taken, from 1
    bool cut = last < n;
    // A section joined on counts its whole length; a resumed one from the
    // point the last piece ended at.
    double start_along = n && !whole ? held.along[std::min(pos, n) - 1] : 0;
    whole = false;
    if (n) length += held.along[cut ? last - 1 : n - 1] - start_along;
    mto = cut ? measure_at(last - 1) : held.mto;
    if (count >= SEC_MAXPTS) {
      e.saved[0] = mto;
      e.saved[1] = held.mto;
      // The position is that of the last point taken, so the next piece repeats it and the two
      // pieces meet.
      e.position = static_cast<int>(last);
      e.state = cut ? 3 : 4;
      status = 0;
      return;
    }
    e.state = 1;
    if (!join) {
      status = count >= 2 ? 0 : 1;
      if (status == 1) e.state = 0;
      return;
    }
  }
  if (status == -2) {
    e.state = 0;
    return;
  }
  // A joined scan has given out its last piece here, so state 5 makes the next call answer 1
  // without reading. Without points the end is reported at once.
  if (count >= 2) {
    status = 0;
    e.state = join ? 5 : 0;
  } else {
    status = 1;
    e.state = 0;
  }
}

// Uses a range wide enough to take in whole sections. The scan state is that of EVTPTS, so EPTRST
// resets this one too.
void RTEPTS(const int& channel, const int& arcfile, const int& route, const int& join, const double& tolerance,
            const int& selection, float& mfrom, float& mto, double* points, int& count, double& length,
            int& status) {
  EVTPTS(channel, arcfile, route, -1e35f, 1e35f, join, tolerance, selection, mfrom, mto, points, count, length,
         status);
}

// Merges sections into measure intervals and gives one per call, then status 1. The interval being
// built stays in the shared record between calls.
void EVTINT(const int& channel, const int& route, const float& wfrom, const float& wto, const float& gap,
            const int& selection, float& ifrom, float& ito, int& status) {
  EinCmn& e = eincmn();
  if (e.state == 4) {
    status = 1;
    e.state = 0;
    return;
  }
  if (e.state == 0) {
    int first = 0;
    RTESEK(channel, route, first, status);
    if (status != 0) return;
    // From above to marks an empty interval, and these extremes let the first section set both
    // ends.
    e.from = 1e35;
    e.to = -1e35;
  }
  for (;;) {
    int rec = 0;
    secrec s;
    SECRD(channel, rec, s, status);
    if (status == -2) {
      e.state = 0;
      return;
    }
    if (status != 0 || beyond(s, wfrom, wto)) break;
    float pf = 0, pt = 0, mf = 0, mt = 0;
    int st = 0;
    if (!selected(selection, rec)) continue;
    EVTSEC(s.fmeas, s.tmeas, s.fpos, s.tpos, wfrom, wto, pf, pt, mf, mt, st);
    if (st != 0) continue;
    // With gap 5, sections 0 to 10 and 14 to 20 merge, as 14 is not above 15. A section from 30 is
    // above 25, so 0 to 20 is returned and the new section opens the next interval.
    if (e.from <= e.to && mf > e.to + gap) {
      ifrom = static_cast<float>(e.from);
      ito = static_cast<float>(e.to);
      e.from = mf;
      e.to = mt;
      e.state = 2;
      status = 0;
      return;
    }
    e.from = std::min<double>(e.from, mf);
    e.to = std::max<double>(e.to, mt);
    e.state = 1;
  }
  if (e.from <= e.to) {
    ifrom = static_cast<float>(e.from);
    ito = static_cast<float>(e.to);
    // The last interval goes out now, and state 4 lets the next call report the end.
    e.state = 4;
    status = 0;
  } else {
    e.state = 0;
    status = 1;
  }
}

void SECEX2(const int& channel, const int& route, float& mmin, float& mmax, int& status) {
  mmin = 1e10f;
  mmax = -1e10f;
  int first = 0;
  status = first_of_route(channel, route, first);
  // Unlike RTESEK, a route without sections gives no message and status 0; mmin then stays above
  // mmax, which marks the empty result.
  if (status != 0 || first == 0) return;
  secrec s;
  for (int n = first; read_section(channel, n, s) == 0 && s.route == route; ++n) {
    mmin = std::min(mmin, s.fmeas);
    mmax = std::max(mmax, s.tmeas);
  }
}

namespace {
// Answer of one section: 1 visible (mode 0) or wholly inside (mode 1).
int section_visible(int arcfile, int arcs, const secrec& s, int mode, const double* box, int& status) {
  // A section on an unselected arc answers 0. In mode 0 the scan passes over it, but in mode 1 it
  // settles the route as not wholly inside.
  if (!selected(arcs, s.arc)) return 0;
  std::vector<double> xy;
  arcrec a;
  ARCRDR(arcfile, s.arc, a, status);
  if (status != 0) return 0;
  // Positions 100 apart cover the whole arc, so its points are used directly, without cutting or
  // weeding.
  if (std::fabs(s.tpos - s.fpos) == 100.0f) {
    xy = a.xy;
  } else {
    double len = 0;
    int st = section_points(arcfile, s.arc, s.fpos, s.tpos, xy, len);
    if (st < 0) {
      status = -1;
      return 0;
    }
  }
  int n = static_cast<int>(xy.size() / 2);
  if (n == 0) return 0;
  double pbox[4];
  BOXFND(xy.data(), n, pbox);
  int relation = 0;
  BOXCMP(box, pbox, relation);
  if (relation == 0) return 1;
  if (relation == 2 || mode == 1) return 0;
  // The boxes may overlap while the line itself passes outside, so each segment is tested until
  // one meets the box.
  for (int i = 0; i + 1 < n; ++i) {
    int meets = 0;
    SEGBOX(&xy[2 * static_cast<size_t>(i)], &xy[2 * static_cast<size_t>(i) + 2], box, meets);
    if (meets) return 1;
  }
  return 0;
}
}  // namespace

void RTEVIS2(const int& channel, const int& arcfile, const int& arcs, const int& route, const int& mode,
             const double* box, int& visible, int& status) {
  visible = 0;
  int hit = 0;
  status = find_route(channel, route, hit);
  if (status != 0 || !hit) {
    status = -1;
    return;
  }
  // Mode 0 stops at the first visible section, mode 1 at the first one not wholly inside. If no
  // section stops the scan, the last answer holds for the route.
  const int go_on = mode == 0 ? 0 : 1;  // the answer that lets the scan go on
  enum Step { NEXT, OTHER_ROUTE, DONE, FAILED };
  auto test = [&](int n) {
    secrec s;
    int st = read_section(channel, n, s);
    if (st == -2) return FAILED;
    if (st != 0 || s.route != route) return OTHER_ROUTE;
    int answer = section_visible(arcfile, arcs, s, mode, box, st);
    if (st != 0) return FAILED;
    visible = answer;
    return answer == go_on ? NEXT : DONE;
  };
  Step step = test(hit);
  // The search may hit the middle of the route, so the scan goes back from there and then forward.
  // Reaching another route on the way back leaves step at NEXT, which lets the forward loop run.
  for (int n = hit - 1; step == NEXT && n >= 1; --n) {
    Step back = test(n);
    if (back == OTHER_ROUTE) break;
    step = back;
  }
  for (int n = hit + 1; step == NEXT; ++n) {
    step = test(n);
    if (step == OTHER_ROUTE) break;
  }
  if (step == FAILED) {
    status = -1;
    return;
  }
  // The scan moved the current record; putting it back on the hit lets find_route succeed at once
  // for the same route.
  SecChannel& c = secenv().channel[channel - 1];
  c.current = hit;
  c.route = route;
  status = 0;
}

void EVTVQG(int& value) { value = evtenv().event_switch; }

// Call this when a point scan is dropped before it has answered 1; otherwise the next EVTPTS goes
// on with the old route. The held section need not be cleared, since state 0 reads a new one
// before using it.
void EPTRST() {
  EptCmn& e = eptcmn();
  e.state = 0;
  e.position = 1;
  e.saved[0] = -1e35;
  e.saved[1] = 1e35;
}

// The interval ends need no reset here, because EVTINT sets them itself when it starts from state
// 0.
void EINRST() { eincmn().state = 0; }
