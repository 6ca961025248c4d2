// Helpers of the CGM writer tests: writing a metafile into a scratch
// directory and splitting a binary metafile into its elements.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cgm/writer/cgm_writer.h"
#include "support/test_support.h"

namespace cgmtest {

// One binary element: class, id, whether the long form was used, the length
// words of its partitions (with the continuation flag) and all parameters.
struct Element {
  int cls = 0, id = 0;
  bool long_form = false;
  std::vector<int> words;  // raw long-form length words
  std::vector<uint8_t> params;
  size_t offset = 0;  // of the header in the file
};

// Splits a binary metafile up to END METAFILE; fails the test on a header
// that runs past the data.
inline std::vector<Element> parse(const std::vector<uint8_t>& b) {
  std::vector<Element> out;
  size_t at = 0;
  auto word = [&](size_t i) { return (b[i] << 8) | b[i + 1]; };
  while (at + 2 <= b.size()) {
    Element e;
    e.offset = at;
    int h = word(at);
    at += 2;
    e.cls = h >> 12;
    e.id = (h >> 5) & 127;
    int len = h & 31;
    if (len == 31) {
      e.long_form = true;
      for (;;) {
        if (at + 2 > b.size()) {
          ADD_FAILURE() << "length word past the end";
          return out;
        }
        int w = word(at);
        at += 2;
        e.words.push_back(w);
        size_t n = static_cast<size_t>(w & 0x7FFF);
        if (at + n > b.size()) {
          ADD_FAILURE() << "partition past the end";
          return out;
        }
        e.params.insert(e.params.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        if (!(w & 0x8000)) break;
      }
    } else {
      if (at + static_cast<size_t>(len) > b.size()) {
        ADD_FAILURE() << "parameters past the end";
        return out;
      }
      e.params.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + len);
      at += static_cast<size_t>(len);
    }
    if (at % 2) ++at;
    out.push_back(e);
    if (e.cls == 0 && e.id == 2) break;
  }
  return out;
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Writes one metafile with the given encoding code into a scratch file and
// returns its contents; `body` runs between BEGIN and END METAFILE.
inline std::string write_metafile(int encoding, const std::function<void()>& body, int profile = 0,
                                  const char* name = "t") {
  testsupport::TempDir dir("cgmw");
  std::string path = (dir / "out.cgm").string();
  EXPECT_EQ(CGMBeginMetafile(path.c_str(), encoding, profile, name, 0, stderr), 0);
  body();
  EXPECT_EQ(CGMEndMetafile(), 0);
  return testsupport::read_file(path);
}

// Elements of a binary metafile written as above.
inline std::vector<Element> binary_elements(const std::function<void()>& body, int encoding = 0, int profile = 0) {
  return parse(bytes_of(write_metafile(encoding, body, profile)));
}

// The first element of a class and id after `from`, or null.
inline const Element* find(const std::vector<Element>& es, int cls, int id, size_t from = 0) {
  for (size_t i = from; i < es.size(); ++i)
    if (es[i].cls == cls && es[i].id == id) return &es[i];
  return nullptr;
}

inline int count(const std::vector<Element>& es, int cls, int id) {
  int n = 0;
  for (const auto& e : es) n += e.cls == cls && e.id == id;
  return n;
}

// A picture with the given name, opened to its body.
inline void open_body(const char* name = "p") {
  ASSERT_EQ(CGMBeginPicture(name), 0);
  ASSERT_EQ(CGMBeginPictureBody(), 0);
}

inline int be16(const std::vector<uint8_t>& p, size_t i) { return static_cast<int16_t>((p[i] << 8) | p[i + 1]); }

}  // namespace cgmtest
