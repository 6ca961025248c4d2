// Plain-text form of polygon, annotation and link files for the fixture
// loader and dumper:
//   PAL xmin ymin xmax ymax     a polygon of the coverage's PAL file, or of
//   arc node polygon            the region subclass named by the last
//   ...                         REGION line; one arc-list entry a line
//   END
//   REGION SUB                  the following PALs belong to subclass SUB
//   ANN SUB level symbol height text ...
//   x y                         an annotation of subclass SUB (its text the
//   ...                         rest of the line, words joined by one blank)
//   END                         with its points, and optionally PIECES,
//                               CODES, LEADER, OFFSETS, GAP and ALIGN lines
//                               (see feature_text.cpp)
//   LNK id type x1 y1 x2 y2     a link
#pragma once
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vkfeat/annotation_links.h"
#include "vkfeat/polygons.h"

struct FeatureText {
  std::map<std::string, std::vector<palpoly>> files;  // "" the PAL file, else a region subclass
  std::string region;
  std::map<std::string, std::vector<annrec>> annotation;  // by subclass
  std::vector<lnkrec> links;
  palpoly* open = nullptr;
  annrec* open_ann = nullptr;
  bool any = false;
  bool is_open() const { return open || open_ann; }

  // A statement of the feature part: handled (true) or not; `error` set on
  // a malformed one.
  bool statement(const std::vector<std::string>& words, std::string& error);
  // A line inside an open PAL or ANN block.
  bool entry(const std::vector<std::string>& words, std::string& error);
  bool write(const std::string& cover, std::string& error) const;
};

// The PAL, region, annotation and link statements of a coverage.
void features_dump(std::ostringstream& out, const std::string& cover);
