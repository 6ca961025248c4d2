// The table of the symbol library's text routines called from the map
// libraries.
#include "maplib/library/text_calls.h"

MapTextCalls& map_text_calls() {
  static MapTextCalls table;
  return table;
}
