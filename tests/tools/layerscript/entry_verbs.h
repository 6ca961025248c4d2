// layerscript operations through the routine-style layer entries.
#pragma once
#include <sstream>
#include <string>

//   cache NAME FID CAPACITY TOLERANCE   the feature into the shape cache:
//                                       "type count ring_start", then the
//                                       points returned
//   points N FIRST                      further points of the cache
//   label                               the cached polygon's label point
//   close                               close the cursor of the cache
//   shade NAME FID WIDTH SEP ANGLE OFFSET LIMIT
//                                       "start X STROKES STEP", then one
//                                       "x1 x2 y" line per segment
//   layers CLASS KEYWORD                names of the matching layers ("-"
//                                       for an empty text)
// false when op is none of these; error is set for a malformed line.
bool entry_verb(const std::string& op, std::istringstream& words, std::string& error, int& rc);
// Whether a "layers" line is the class form (two words, the first "-" or
// a feature class text) rather than the listing of an engine dataset.
bool class_listing(const std::string& line);
// Close what the operations keep open.
void entry_verbs_end();
