// DTED cells made in a test.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// Fills with blanks up to n characters, and cuts a longer string to n.
inline std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Overwrites in place without changing the length, so later field offsets hold. The text must fit
// inside the record, or it would grow.
inline void put(std::string& rec, size_t at, const std::string& text) { rec.replace(at, text.size(), text); }

// A DTED cell: UHL, DSI and ACC records, then one data record per profile
// with raw 16-bit big-endian sign-and-magnitude points (0xFFFF missing).
inline std::string dted(const std::string& sw_lat, const std::string& sw_lon, const std::string& ne_lat,
                 const std::string& ne_lon, int lat_tenths, int lon_tenths, int points, int profiles,
                 const std::function<int(int, int)>& raw, bool with_data = true) {
  char buf[32];
  std::string uhl = pad("UHL1", 80);
  put(uhl, 4, sw_lon);
  put(uhl, 12, "0" + sw_lat);  // DDDMMSSH, as the longitude
  // The UHL record takes the longitude interval first and profiles before points; the DSI record
  // below has both pairs the other way round.
  std::snprintf(buf, sizeof buf, "%04d", lon_tenths);
  put(uhl, 20, buf);
  std::snprintf(buf, sizeof buf, "%04d", lat_tenths);
  put(uhl, 24, buf);
  std::snprintf(buf, sizeof buf, "%04d", profiles);
  put(uhl, 47, buf);
  std::snprintf(buf, sizeof buf, "%04d", points);
  put(uhl, 51, buf);
  std::string dsi = pad("DSIU", 648);
  put(dsi, 204, sw_lat);
  put(dsi, 211, sw_lon);
  put(dsi, 234, ne_lat);
  put(dsi, 241, ne_lon);
  std::snprintf(buf, sizeof buf, "%04d%04d%04d%04d", lat_tenths, lon_tenths, points, profiles);
  put(dsi, 273, buf);
  // The three records come to 80 + 648 + 2700 = 3428 bytes, where the data begins.
  std::string out = uhl + dsi + pad("ACC", 2700);
  if (!with_data) return out;
  for (int p = 0; p < profiles; ++p) {
    // A record is 8 leading bytes, 2 per point and 4 closing ones: 34 bytes for 11 points.
    std::string r(8, '\0');
    r[0] = static_cast<char>(0xAA);
    r[4] = static_cast<char>(p >> 8), r[5] = static_cast<char>(p & 255);
    for (int q = 0; q < points; ++q) {
      int v = raw(p, q);
      r += static_cast<char>((v >> 8) & 255);
      r += static_cast<char>(v & 255);
    }
    // The closing checksum bytes stay zero whatever the points are.
    r += std::string(4, '\0');
    out += r;
  }
  return out;
}

}  // namespace testsupport
