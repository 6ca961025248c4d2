// Plain-text form of coverages and tables, so that fixtures can be written
// by hand and data sets inspected: a loader that builds a coverage (or a
// set of tables) from the text, and a dumper that writes the same text back.
//
// The text, one statement a line ("#" starts a comment line):
//   COVERAGE [DOUBLE|SINGLE]          the target is a new coverage
//   ARC userid fnode tnode lpoly rpoly
//   x y                               one vertex a line ...
//   END                               ... up to END
//   LAB userid polyid x y [x1 y1 x2 y2]
//                                     a label point, optionally its box
//   TIC id x y                        a tic
//   BND xmin ymin xmax ymax           the boundary
//   PAL, REGION, ANN, LNK             polygons, annotation and links
//                                     (see vkfeat/feature_text.h)
//   TABLE name                        a table; a name beginning with "."
//                                     is the coverage's prefix + name
//   RECLEN n                          (optional) record length
//   EXTENSION text                    (optional)
//   ITEM name width outwidth type decimals [start]
//                                     start defaults to the byte after the
//                                     previous item
//   ROW v1|v2|...                     one value per item, in item order:
//                                     character items as their text
//                                     (trailing blanks may be left out),
//                                     integer, number and date items as
//                                     their digits, binary and float items
//                                     as numbers; "\|", "\\" and "\xHH"
//                                     escape characters in a value
// Without COVERAGE the target is a TAVO directory (made when missing) that
// receives the tables. Coordinates and float values are written back in
// the shortest form that reads back exactly, so a dump of a loaded fixture
// reproduces a fixture written in that form.
#pragma once
#include <string>

// Build `target` from the text; 0, or -1 with a message naming the line.
int feat_load_text(const std::string& text, const std::string& target, std::string& error);
int feat_load_file(const std::string& textfile, const std::string& target, std::string& error);
// The text of a coverage with its tables, of a TAVO directory's tables or
// of one table directory; status 0, or -1 when target is none of these.
std::string feat_dump(const std::string& target, int& status);
