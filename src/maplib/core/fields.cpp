/*
 * Converts between length-counted text fields and strings, and folds strings to upper case; the
 * field conversions accept null pointers.
 */
#include "maplib/core/fields.h"

#include <cctype>
#include <cstring>

#include "vkbase/text.h"

namespace maplib {

std::string field(const char* text, int length) {
  if (!text || length <= 0) return {};
  return f772c(text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
}

void put(const std::string& s, char* out, int length) {
  if (out && length > 0) c2f77(s, out, length);
}

std::string upper(std::string s) {
  // The cast keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace maplib
