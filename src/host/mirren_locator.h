// MIRREN database locator files: "<home>/mirren/<name>", a keyword file
// telling where a database lives and how to reach it.
#pragma once
#include <cstdint>

struct MirrenLocator {
  char name[17];       // first 16 characters of the database name
  char location[256];  // up to 255 characters
  char node[66];       // up to 65 characters
  uint16_t number;     // database number, 0 unset
  int32_t charset;     // 1 extended, 2 POSIX
  int32_t timeout;
};

// The locator of a database, or null when its file is missing or invalid.
// The record is kept by the library and filled anew by every call. Names
// holding "/" or ".." give null (the file must lie in the locator folder).
const MirrenLocator* mirren_db_locate(const char* name);
// The same under a given home; null home: $QORHOME, else the product home.
const MirrenLocator* mirren_db_locate_in(const char* name, const char* home);
// Index 0 to 7 of the first keyword of LOCATION, NODE, DATABASE#,
// CHARACTER-SET, TIMEOUT, EXTENDED, POSIX, USER that the word (folded to
// capitals) begins; -1 when none.
int mirren_keyword(const char* word);
