// Sections, routes and events: section tables (the coverage's table ".SEC"
// plus the route system), the sections of a route, the arc stretches
// between two route measures, measure intervals and route visibility.
#pragma once
#include <cstdint>

// One section: route and arc identifiers, the route measures at its two
// ends and its two positions on the arc (percent of the arc's length).
struct secrec {
  int32_t route = 0;
  int32_t arc = 0;
  float fmeas = 0;
  float tmeas = 0;
  float fpos = 0;
  float tpos = 0;
};

constexpr int SEC_CHANNELS = 30;
constexpr int SEC_MAXPTS = 500;  // points of one piece (x, y doubles each)

// Section channels. Status 0, or -1 (the table does not open, all channels
// taken: non-fatal "Not enough SECSYS channels").
void SECOPN(int& channel, const char* cover, int clen, const char* system, int slen, const int& mode,
            int& status);
void SECOPN2(int& channel, const char* cover, int clen, const char* system, int slen, const int& mode,
             int& status);
void SECCLS(const int& channel);
void SECCLS2(const int& channel);
void SECREC(const int& channel, int& count);
// Record n: status -1 beyond the count (or a channel not open); a failed
// read is fatal "ERROR READING SECTION FILE (SECRDR2)".
void SECRDR(const int& channel, const int& record, secrec& buf, int& status);
void SECRDR2(const int& channel, const int& record, secrec& buf, int& status);
// The first section of a route: 0, -1 none (a warning), -2 a read failed.
void RTESEK(const int& channel, const int& route, int& first, int& status);
// The next section of the route last found; -1 when it belongs to another
// route or the table ends.
void SECRD(const int& channel, int& record, secrec& buf, int& status);
void SECRD2(const int& channel, int& record, secrec& buf, int& status);
// The part of one section within a wanted measure range: its positions and
// clipped measures; status -1 when they do not overlap.
void EVTSEC(const float& fmeas, const float& tmeas, const float& fpos, const float& tpos, const float& wfrom,
            const float& wto, float& pfrom, float& pto, float& mfrom, float& mto, int& status);
// The points of an arc between two positions into points (room for 500
// points); status 0, 1 no portion, -1 the arc cannot be read, -3 more than
// 500 points.
void SECPTS(const int& arcfile, const int& arc, const float& pfrom, const float& pto, double* points,
            int& count, double& length, int& status);
// The route's line between two measures, one piece of at most 500 points a
// call: status 0 a piece, 1 the end, -2 a section's points failed, or the
// route search's status. selection: a bit set of section records, or 0.
void EVTPTS(const int& channel, const int& arcfile, const int& route, const float& wfrom, const float& wto,
            const int& join, const double& tolerance, const int& selection, float& mfrom, float& mto,
            double* points, int& count, double& length, int& status);
// EVTPTS over the whole measure range.
void RTEPTS(const int& channel, const int& arcfile, const int& route, const int& join, const double& tolerance,
            const int& selection, float& mfrom, float& mto, double* points, int& count, double& length,
            int& status);
// The measure intervals of a route within a wanted range, one a call:
// status 0 an interval, 1 the end, or the route search's status.
void EVTINT(const int& channel, const int& route, const float& wfrom, const float& wto, const float& gap,
            const int& selection, float& ifrom, float& ito, int& status);
// A route's measure range (1e10, -1e10 when it has no section); status 0,
// or -2 when a read fails.
void SECEX2(const int& channel, const int& route, float& mmin, float& mmax, int& status);
// Mode 0: 1 when any part of the route's sections selected by the arc set
// (0: all) lies in the box (xmin, ymin, xmax, ymax); mode 1: 1 when all lie
// inside it. status 0, or -1 (no section, a read failed).
void RTEVIS2(const int& channel, const int& arcfile, const int& arcs, const int& route, const int& mode,
             const double* box, int& visible, int& status);
void EVTVQG(int& value);
void EPTRST();
void EINRST();

// The weeding of route and section lines that route drawing sets up.
struct RouteWeeding {
  std::int32_t weeding = 0;  // 1 while route drawing weeds its own lines
  double tolerance = 0.0;    // 0 when weeding is off
};
RouteWeeding& route_weeding();
// Weed a route or section line in place when route weeding is on (the
// count may shrink).
void WEDPTS(double* xy, int& count);
