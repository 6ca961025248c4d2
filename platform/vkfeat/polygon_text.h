// Plain-text form of polygon files for the fixture loader and dumper:
//   PAL xmin ymin xmax ymax     a polygon of the coverage's PAL file, or of
//   arc node polygon            the region subclass named by the last
//   ...                         REGION line; one arc-list entry a line
//   END
//   REGION SUB                  the following PALs belong to subclass SUB
#pragma once
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vkfeat/polygons.h"

struct PolygonText {
  std::map<std::string, std::vector<palpoly>> files;  // "" the PAL file, else a region subclass
  std::string region;
  palpoly* open = nullptr;
  bool any = false;

  // A statement of the feature part: handled (true) or not; `error` set on
  // a malformed one.
  bool statement(const std::vector<std::string>& words, std::string& error);
  // A line inside an open PAL block.
  bool entry(const std::vector<std::string>& words, std::string& error);
  bool write(const std::string& cover, std::string& error) const;
};

// The PAL and region blocks of a coverage in the text form.
void polygons_dump(std::ostringstream& out, const std::string& cover);
