// Reading netpbm headers (P4, P5, P6 as Ghostscript and other tools write
// them): the next header field, blanks and "#" comment lines skipped.
#pragma once
#include <string>

// The field starting at or after `at` (empty at the end); `at` moves past it.
std::string pnm_token(const std::string& data, size_t& at);
