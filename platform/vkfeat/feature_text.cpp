// Loader and dumper of the polygon statements of the fixture text.
#include "vkfeat/feature_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "vkfeat/feature_names.h"

namespace {

// Accepts the word when from_chars uses it up to its last character and the result is finite, so
// "1.5x", "inf" and "nan" are refused.
bool number(const std::string& s, double& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool integer(const std::string& s, int32_t& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// to_chars without a precision gives the fewest digits that read back as the same double, so a
// dump followed by a load keeps coordinates exact. The longest such text is 24 characters, which
// fits the buffer.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string region_path(const std::string& cover, const std::string& sub) {
  char name[512];
  fnameC(cover.c_str(), sub.c_str(), name, sizeof name, 90);
  return name;
}

// The optional settings of an annotation, one line each inside its block:
//   PIECES s1 s2 ...   first point of each text piece (sets the piece count)
//   CODES c1 c2 ...    position code of each piece
//   LEADER n x y ...   leader count (negative: no arrowhead) and its points
//   OFFSETS across along
//   GAP g              character gap
//   ALIGN a            multi-line alignment
// True when the line is one of them (error set when it is malformed).
bool ann_setting(annrec& a, const std::vector<std::string>& w, std::string& error) {
  const std::string& k = w[0];
  if (k == "PIECES" || k == "CODES") {
    // The limit of 21 is the key word plus 20 values. The returns here use the comma operator: the
    // message is assigned to error first, and true is what the function returns, meaning the line
    // was recognised though malformed.
    if (w.size() < 2 || w.size() > 21) return error = k + " needs 1 to 20 values", true;
    int16_t* to = k == "PIECES" ? a.piece_start : a.piece_code;
    for (size_t i = 1; i < w.size(); ++i) {
      int32_t v = 0;
      // The arrays hold 16-bit values, so the range is checked before the narrowing cast below.
      if (!integer(w[i], v) || v < -32768 || v > 32767) return error = "bad " + k + " value", true;
      to[i - 1] = static_cast<int16_t>(v);
    }
    // CODES leaves the piece count alone, so the two lines may come in either order.
    if (k == "PIECES") a.npieces = static_cast<int32_t>(w.size() - 1);
    return true;
  }
  if (k == "LEADER") {
    int32_t n = 0;
    // The word count must match the size of n: "LEADER -2 x1 y1 x2 y2" has 2 + 2 * 2 = 6 words.
    // The limit of 5 points keeps the index i - 2 below within 0 to 9.
    if (w.size() < 2 || !integer(w[1], n) || std::abs(n) > 5 || w.size() != 2 + 2 * static_cast<size_t>(std::abs(n)))
      return error = "LEADER needs a count of at most 5 and its points", true;
    for (size_t i = 2; i < w.size(); ++i)
      if (!number(w[i], a.leader[i - 2])) return error = "bad LEADER point", true;
    // The sign is stored with the count, since it carries the arrowhead choice; readers take
    // std::abs for the number of points.
    a.nleader = n;
    return true;
  }
  if (k == "OFFSETS") {
    if (w.size() != 3 || !number(w[1], a.offset_across) || !number(w[2], a.offset_along))
      return error = "OFFSETS needs across along", true;
    return true;
  }
  if (k == "GAP") {
    double g = 0;
    if (w.size() != 2 || !number(w[1], g)) return error = "GAP needs a value", true;
    a.gap = static_cast<float>(g);
    return true;
  }
  if (k == "ALIGN") {
    if (w.size() != 2 || !integer(w[1], a.align)) return error = "ALIGN needs a value", true;
    return true;
  }
  // Not a setting, so entry goes on to read the line as a point.
  return false;
}

void dump_settings(std::ostringstream& out, const annrec& a) {
  const auto list = [&](const char* key, const int16_t* v, int n) {
    out << key;
    for (int i = 0; i < n; ++i) out << ' ' << v[i];
    out << "\n";
  };
  // The count comes from a record read from disk, so it is held to the 20 places of the array
  // before it bounds a loop.
  const int np = std::clamp(a.npieces, 0, 20);
  if (np > 0) list("PIECES", a.piece_start, np);
  int nc = 20;
  while (nc > 0 && a.piece_code[nc - 1] == 0) --nc;
  // Trailing zero codes are dropped, but not below the piece count: with three pieces and codes 5
  // 0 0, nc is 1 and the line is "CODES 5 0 0". When the codes are zero throughout, the line is
  // left out.
  if (nc > 0) list("CODES", a.piece_code, std::max(nc, np));
  const int nl = std::abs(a.nleader);
  // A count beyond 5 in size would run past the leader points and could not be loaded again, so
  // such a leader is not written.
  if (a.nleader != 0 && nl <= 5) {
    out << "LEADER " << a.nleader;
    for (int i = 0; i < 2 * nl; ++i) out << ' ' << shortest(a.leader[i]);
    out << "\n";
  }
  if (a.offset_across != 0 || a.offset_along != 0)
    out << "OFFSETS " << shortest(a.offset_across) << ' ' << shortest(a.offset_along) << "\n";
  if (a.gap != 0) out << "GAP " << shortest(a.gap) << "\n";
  if (a.align != 1) out << "ALIGN " << a.align << "\n";
}

void dump_file(std::ostringstream& out, const std::vector<palpoly>& pals) {
  for (const auto& p : pals) {
    out << "PAL " << shortest(p.box[0]) << ' ' << shortest(p.box[1]) << ' ' << shortest(p.box[2]) << ' '
        << shortest(p.box[3]) << "\n";
    // Entries lie flat, three numbers to an arc-list entry; the bound i + 2 leaves out an
    // incomplete group at the end.
    for (size_t i = 0; i + 2 < p.entries.size(); i += 3)
      out << p.entries[i] << ' ' << p.entries[i + 1] << ' ' << p.entries[i + 2] << "\n";
    out << "END\n";
  }
}

}  // namespace

// Returns true for a word it knows even when the line is malformed, so the caller must look at
// error as well. ANN and PAL also open a block, and the lines after them go to entry until END.
bool FeatureText::statement(const std::vector<std::string>& w, std::string& error) {
  if (w[0] == "ANN") {
    annrec a;
    double h = 0.0;
    if (w.size() < 5 || !integer(w[2], a.level) || !integer(w[3], a.symbol) || !number(w[4], h))
      return error = "ANN needs subclass level symbol height text", true;
    a.height = h;
    std::string text;
    for (size_t i = 5; i < w.size(); ++i) text += (i > 5 ? " " : "") + w[i];
    if (text.size() > 320) return error = "ANN text over 320 characters", true;
    // The count is taken before the text is padded with blanks to 320, so it is the real length.
    a.nchars = static_cast<int32_t>(text.size());
    text.resize(320, ' ');
    std::memcpy(a.text, text.data(), 320);
    auto& list = annotation[w[1]];
    // Ids follow the order within the subclass, starting at 1.
    a.id = static_cast<int32_t>(list.size()) + 1;
    list.push_back(a);
    // The pointer refers into the vector and would dangle after another push_back. That cannot
    // happen while the caller sends lines to entry as long as is_open() holds, because a new ANN
    // is then reached after END has cleared it.
    open_ann = &list.back();
    any = true;
    return true;
  }
  if (w[0] == "LNK") {
    lnkrec l;
    if (w.size() != 7 || !integer(w[1], l.id) || !integer(w[2], l.type) || !number(w[3], l.from[0]) ||
        !number(w[4], l.from[1]) || !number(w[5], l.to[0]) || !number(w[6], l.to[1]))
      return error = "LNK needs id type x1 y1 x2 y2", true;
    links.push_back(l);
    any = true;
    return true;
  }
  if (w[0] == "REGION") {
    if (w.size() != 2) return error = "REGION needs a subclass", true;
    region = w[1];
    // Indexing creates an empty list, so write makes a polygon file for a region that has no PAL
    // lines.
    files[region];
    any = true;
    return true;
  }
  if (w[0] != "PAL") return false;
  palpoly p;
  if (w.size() != 5) return error = "PAL needs xmin ymin xmax ymax", true;
  for (int i = 0; i < 4; ++i)
    if (!number(w[static_cast<size_t>(i) + 1], p.box[i])) return error = "bad PAL number", true;
  // Until the first REGION line, region is empty and polygons go to the coverage's own PAL file.
  // Afterwards they go to the last region named, and no statement leads back.
  auto& list = files[region];
  list.push_back(p);
  open = &list.back();
  any = true;
  return true;
}

// Here false means failure, unlike in statement, where false means the word is not known. Call it
// while a block is open: the last part uses open without a test.
bool FeatureText::entry(const std::vector<std::string>& w, std::string& error) {
  if (w.size() == 1 && w[0] == "END") {
    open = nullptr;
    open_ann = nullptr;
    return true;
  }
  // A recognised setting ends the line here, and the result is true if it left no message; error
  // must therefore be empty on entry.
  if (open_ann && !w.empty() && ann_setting(*open_ann, w, error)) return error.empty();
  if (open_ann) {
    double x, y;
    if (w.size() != 2 || !number(w[0], x) || !number(w[1], y)) return error = "expected x y or END", false;
    // Checked before the store, so the point index stays below ANN_MAX_POINTS.
    if (open_ann->npts >= ANN_MAX_POINTS) return error = "more than 500 annotation points", false;
    open_ann->xy[2 * open_ann->npts] = x;
    open_ann->xy[2 * open_ann->npts + 1] = y;
    ++open_ann->npts;
    return true;
  }
  int32_t v[3];
  if (w.size() != 3) return error = "expected arc node polygon or END", false;
  for (int i = 0; i < 3; ++i)
    if (!integer(w[static_cast<size_t>(i)], v[i])) return error = "bad PAL entry", false;
  open->entries.insert(open->entries.end(), v, v + 3);
  return true;
}

// Writes annotation, then links, then polygons, and stops at the first failure; files written
// before it stay in place.
bool FeatureText::write(const std::string& cover, std::string& error) const {
  for (const auto& [sub, anns] : annotation) {
    std::vector<std::vector<int32_t>> recs;
    for (const auto& a : anns) recs.push_back(vkfeat_detail::ann_words(a));
    if (!vkfeat_detail::word_records_write(vkfeat_detail::ann_path(cover, sub), 6, recs)) {
      error = "cannot write the annotation of subclass " + sub;
      return false;
    }
  }
  // Without links no link file is made, whereas a region with no polygons still gets its file
  // below.
  if (!links.empty()) {
    std::vector<std::vector<int32_t>> recs;
    for (const auto& l : links) recs.push_back(vkfeat_detail::lnk_words(l));
    if (!vkfeat_detail::word_records_write((std::filesystem::path(cover) / "lnk").string(), 7, recs)) {
      error = "cannot write the link file";
      return false;
    }
  }
  for (const auto& [sub, pals] : files) {
    std::string path = sub.empty() ? (std::filesystem::path(cover) / "pal").string() : region_path(cover, sub);
    if (!vkfeat_detail::pals_write(path, pals)) {
      error = "cannot write the polygon file " + path;
      return false;
    }
  }
  return true;
}

void features_dump(std::ostringstream& out, const std::string& cover) {
  namespace fs = std::filesystem;
  std::vector<palpoly> pals;
  std::error_code ec;
  // The PAL file is dumped ahead of the regions because the loader assigns each PAL to the latest
  // REGION line; after one, these polygons would land in that region.
  if (fs::exists(fs::path(cover) / "pal", ec) && vkfeat_detail::pals_read((fs::path(cover) / "pal").string(), pals))
    dump_file(out, pals);
  std::vector<std::string> subs;
  for (const auto& e : fs::directory_iterator(cover, ec)) {
    std::string leaf = e.path().filename().string();
    // The length test skips a bare "pal.", which has no subclass name.
    if (leaf.rfind("pal.", 0) == 0 && leaf.size() > 4) subs.push_back(leaf.substr(4));
  }
  // Directory order is unspecified, so sorting keeps the dump the same from run to run.
  std::sort(subs.begin(), subs.end());
  for (const auto& s : subs) {
    out << "REGION " << s << "\n";
    if (vkfeat_detail::pals_read(region_path(cover, s), pals)) dump_file(out, pals);
  }
  std::vector<std::string> anns;
  for (const auto& e : fs::directory_iterator(cover, ec)) {
    std::string leaf = e.path().filename().string();
    if (leaf.rfind("ann.", 0) == 0 && leaf.size() > 4) anns.push_back(leaf.substr(4));
  }
  std::sort(anns.begin(), anns.end());
  for (const auto& s : anns) {
    int file = annopnC(cover.c_str(), s.c_str(), 1, 1);
    if (file <= 0) continue;
    auto a = std::make_unique<annrec>();
    // Records are numbered from 1, and the first read with a nonzero result ends the loop. The one
    // buffer is reused for each record.
    for (int r = 1; annrdrC(file, r, a.get()) == 0; ++r) {
      // The stored text need not end in a zero, so its length comes from nchars, held to the 320
      // bytes of the field.
      std::string text(reinterpret_cast<const char*>(a->text), static_cast<size_t>(std::clamp(a->nchars, 0, 320)));
      out << "ANN " << s << ' ' << a->level << ' ' << a->symbol << ' ' << shortest(a->height) << ' ' << text << "\n";
      dump_settings(out, *a);
      for (int i = 0; i < a->npts; ++i) out << shortest(a->xy[2 * i]) << ' ' << shortest(a->xy[2 * i + 1]) << "\n";
      out << "END\n";
    }
    annclsC(file);
  }
  int lf = lnkopnC(cover.c_str(), 1, 1);
  if (lf > 0) {
    lnkrec l;
    for (int r = 1; lnkrdrC(lf, r, &l) == 0; ++r)
      out << "LNK " << l.id << ' ' << l.type << ' ' << shortest(l.from[0]) << ' ' << shortest(l.from[1]) << ' '
          << shortest(l.to[0]) << ' ' << shortest(l.to[1]) << "\n";
    lnkclsC(lf);
  }
}
