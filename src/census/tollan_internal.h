// Pieces shared by the two parts of tollan's worker.
#pragma once
#include <cstdint>
#include <string>

#include "census/census_internal.h"

namespace census {

// Open a template table ("TIGERP.DEF") of the product's template folder;
// a template that cannot be opened ends the run at the error level.
void open_template(const char* defname, int& table);
// Define table prefix + "." + suffix of a coverage from a template, open
// for writing, with its "TIGER" item names changed to the prefix when
// `rename`; the TAVDEF status (table 0 on failure).
int define_table(const CoverTables& ct, const char* suffix, const char* defname, bool rename, int& table);
// Write row rec: optionally the 4-byte integer id, then the first `chars`
// characters of the line, blank-padded to the record length; 0 or nonzero.
int write_row(int table, int rec, int32_t id, bool with_id, const std::string& line, int chars);
// The non-fatal message of a coverage file that could not be written,
// followed by the system's reason; the run's coverages go at its end.
void write_failed(const char* message);

}  // namespace census

// The landmark part of TGRPNT (names as TGRPNT has them); 0, -1 when the
// part ended early, or kLandmarkStopped when an unreadable coordinate
// stopped the run.
constexpr int kLandmarkStopped = -2;
int landmark_part(const char* names, int length);
