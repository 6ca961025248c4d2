// Test driver for the route, event, item-channel and locator services.
//   hostsvc route COVER SYSTEM ROUTE FROM TO [--join] [--tol T]
//       "piece MFROM MTO COUNT LENGTH" and "x y" lines for every piece
//   hostsvc intervals COVER SYSTEM ROUTE FROM TO GAP
//       "interval FROM TO" for every interval
//   hostsvc visible COVER SYSTEM ROUTE MODE XMIN YMIN XMAX YMAX
//       "visible V"
//   hostsvc item NAME CLASS ITEM REC... [--lookup TABLE ITEM]
//       "type T", then "REC VALUE STATUS TEXT" for every record
//   hostsvc mirren NAME
//       name, location, node, number, charset and timeout lines, or "none"
// Exit status 0 on success, 1 on failure or when nothing was found, 2 for a
// command line it cannot take.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/item_channels.h"
#include "host/mirren_locator.h"
#include "maplib/library/routes.h"
#include "host/startup_records.h"
#include "support/tool_usage.h"
#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"

namespace {
const char kUsage[] =
    "usage: hostsvc route COVER SYSTEM ROUTE FROM TO [--join] [--tol T]\n"
    "       hostsvc intervals COVER SYSTEM ROUTE FROM TO GAP\n"
    "       hostsvc visible COVER SYSTEM ROUTE MODE XMIN YMIN XMAX YMAX\n"
    "       hostsvc item NAME CLASS ITEM REC... [--lookup TABLE ITEM]\n"
    "       hostsvc mirren NAME\n";

[[noreturn]] void usage(const std::string& problem = "") { tool_usage::bad_line("hostsvc", problem, kUsage); }

int fail(const std::string& why) {
  std::fprintf(stderr, "hostsvc: %s\n", why.c_str());
  return 1;
}

bool number(const char* text, double& v) {
  char* end = nullptr;
  v = std::strtod(text, &end);
  return end != text && *end == '\0';
}

int len(const std::string& s) { return static_cast<int>(s.size()); }

// The arc file and section channel of a coverage's route system.
struct RouteSystem {
  int arcs = 0;
  int channel = 0;
  ~RouteSystem() {
    if (channel) SECCLS(channel);
    if (arcs) ARCCLS(arcs);
  }
  bool open(const std::string& cover, const std::string& system) {
    int st = 0;
    ARCOPN(arcs, cover.data(), len(cover), 1, 1, st);
    if (st != 0) return false;
    SECOPN(channel, cover.data(), len(cover), system.data(), len(system), 1, st);
    return st == 0;
  }
};

int route(int argc, char** argv) {
  double from = 0, to = 0, tol = 0, r = 0;
  bool join = false;
  if (argc < 7 || !number(argv[4], r) || !number(argv[5], from) || !number(argv[6], to)) usage();
  for (int i = 7; i < argc; ++i) {
    if (std::strcmp(argv[i], "--join") == 0) join = true;
    else if (std::strcmp(argv[i], "--tol") == 0 && i + 1 < argc && number(argv[i + 1], tol)) ++i;
    else usage(std::string("unknown option ") + argv[i]);
  }
  RouteSystem rs;
  if (!rs.open(argv[2], argv[3])) return fail("cannot open the route system");
  EPTRST();
  std::vector<double> pts(2 * SEC_MAXPTS);
  for (;;) {
    float mf = 0, mt = 0;
    int count = 0, status = 0;
    double length = 0;
    EVTPTS(rs.channel, rs.arcs, static_cast<int>(r), static_cast<float>(from), static_cast<float>(to), join ? 1 : 0,
           tol, 0, mf, mt, pts.data(), count, length, status);
    if (status == 1) return 0;
    if (status != 0) return fail("route points failed (status " + std::to_string(status) + ")");
    std::printf("piece %g %g %d %.10g\n", mf, mt, count, length);
    for (int i = 0; i < count; ++i) std::printf("%.10g %.10g\n", pts[2 * i], pts[2 * i + 1]);
  }
}

int intervals(int argc, char** argv) {
  double from = 0, to = 0, gap = 0, r = 0;
  if (argc != 8 || !number(argv[4], r) || !number(argv[5], from) || !number(argv[6], to) || !number(argv[7], gap))
    usage();
  RouteSystem rs;
  if (!rs.open(argv[2], argv[3])) return fail("cannot open the route system");
  EINRST();
  for (;;) {
    float a = 0, b = 0;
    int status = 0;
    EVTINT(rs.channel, static_cast<int>(r), static_cast<float>(from), static_cast<float>(to),
           static_cast<float>(gap), 0, a, b, status);
    if (status == 1) return 0;
    if (status != 0) return fail("intervals failed (status " + std::to_string(status) + ")");
    std::printf("interval %g %g\n", a, b);
  }
}

int visible(int argc, char** argv) {
  double r = 0, mode = 0, box[4];
  bool ok = argc == 10 && number(argv[4], r) && number(argv[5], mode);
  for (int i = 0; ok && i < 4; ++i) ok = number(argv[6 + i], box[i]);
  if (!ok) usage();
  RouteSystem rs;
  if (!rs.open(argv[2], argv[3])) return fail("cannot open the route system");
  int v = 0, status = 0;
  RTEVIS2(rs.channel, rs.arcs, 0, static_cast<int>(r), static_cast<int>(mode), box, v, status);
  if (status != 0) return fail("visibility failed (status " + std::to_string(status) + ")");
  std::printf("visible %d\n", v);
  return 0;
}

int item(int argc, char** argv) {
  double cls = 0;
  if (argc < 5 || !number(argv[3], cls)) usage();
  std::string lookup, lookup_item;
  std::vector<int> records;
  for (int i = 5; i < argc; ++i) {
    double r = 0;
    if (std::strcmp(argv[i], "--lookup") == 0 && i + 2 < argc) {
      lookup = argv[i + 1];
      lookup_item = argv[i + 2];
      i += 2;
    } else if (number(argv[i], r)) {
      records.push_back(static_cast<int>(r));
    } else {
      usage(std::string("bad record ") + argv[i]);
    }
  }
  GETINT();
  int channel = getopnC(argv[2], static_cast<int>(cls), argv[4], lookup.c_str(), lookup_item.c_str());
  if (channel < 0) return fail("cannot open the item (status " + std::to_string(channel) + ")");
  int type = GETINF(channel, lookup.empty() ? 3 : 8);
  std::printf("type %d\n", type);
  int worst = 0;
  for (int r : records) {
    double v = 0;
    int status = 0;
    if (type > 2) status = getvalC(channel, r, &v);
    char text[129];
    int st = getstrC(channel, r, text);
    if (status == 0) status = st;
    if (status != 0) worst = status;
    std::printf("%d %.10g %d %s\n", r, v, status, text);
  }
  GETCLS(channel);
  return worst == 0 ? 0 : 1;
}

int mirren(int argc, char** argv) {
  if (argc != 3) usage();
  const MirrenLocator* m = mirren_db_locate(argv[2]);
  if (!m) {
    std::printf("none\n");
    return 1;
  }
  std::printf("name %s\nlocation %s\nnode %s\nnumber %u\ncharset %d\ntimeout %d\n", m->name, m->location, m->node,
              static_cast<unsigned>(m->number), m->charset, m->timeout);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  SECBD();
  EPTBD();
  EINBD();
  EVTBD();
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "route") return route(argc, argv);
  if (verb == "intervals") return intervals(argc, argv);
  if (verb == "visible") return visible(argc, argv);
  if (verb == "item") return item(argc, argv);
  if (verb == "mirren") return mirren(argc, argv);
  usage();
}
