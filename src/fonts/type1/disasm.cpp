// A charstring as text: one operator a line, after its operands, the way
// Type 1 listings write them.
#include <string>

#include "fonts/type1/type1.h"

namespace {

// Turns a Type 1 charstring into a text listing. t1_disassemble decrypts the item and walks its
// bytes: numbers gather in a pending operand string, and an operator byte writes them out with its
// name on one line. The two name tables cover one-byte operators and those following the escape
// byte 12; a null from either makes the listing show the numeric code instead.
const char* op_name(int v) {
  switch (v) {
    case 1: return "hstem";
    case 3: return "vstem";
    case 4: return "vmoveto";
    case 5: return "rlineto";
    case 6: return "hlineto";
    case 7: return "vlineto";
    case 8: return "rrcurveto";
    case 9: return "closepath";
    case 10: return "callsubr";
    case 11: return "return";
    case 13: return "hsbw";
    case 14: return "endchar";
    case 21: return "rmoveto";
    case 22: return "hmoveto";
    case 30: return "vhcurveto";
    case 31: return "hvcurveto";
    default: return nullptr;
  }
}

const char* escape_name(int v) {
  switch (v) {
    case 0: return "dotsection";
    case 1: return "vstem3";
    case 2: return "hstem3";
    case 6: return "seac";
    case 7: return "sbw";
    case 12: return "div";
    case 16: return "callothersubr";
    case 17: return "pop";
    case 33: return "setcurrentpoint";
    default: return nullptr;
  }
}

}  // namespace

std::string t1_disassemble(T1Item& item, int len_iv) {
  t1_decrypt_item(item);
  std::string out, operands;
  // Writes a line and empties the operands, so each operator shows just the numbers since the one
  // before.
  auto line = [&](const std::string& op) {
    out += '\t';
    out += operands;
    out += operands.empty() ? "" : " ";
    out += op;
    out += '\n';
    operands.clear();
  };
  // The first len_iv bytes are the lead-in of the encryption and hold no code; a negative len_iv
  // means there are none.
  for (int32_t pos = len_iv < 0 ? 0 : len_iv; pos < item.length;) {
    const uint8_t v = item.data[pos++];
    if (v >= 32) {
      int32_t value = 0;
      if (v <= 246) {
        value = v - 139;
      } else if (v <= 254) {
        // A number cut off by the end of the data stops the walk; operands already read are still
        // listed.
        if (pos >= item.length) break;
        const int w = item.data[pos++];
        // 247 with 0 gives 108 and 250 with 255 gives 1131; 251 and 254 mirror them as -108 and
        // -1131.
        value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
      } else {
        if (pos + 4 > item.length) break;
        // Assembled unsigned, so a high first byte yields a negative value without shifting into
        // the sign bit.
        value = static_cast<int32_t>(static_cast<uint32_t>(item.data[pos]) << 24 |
                                     static_cast<uint32_t>(item.data[pos + 1]) << 16 |
                                     static_cast<uint32_t>(item.data[pos + 2]) << 8 | item.data[pos + 3]);
        pos += 4;
      }
      if (!operands.empty()) operands += ' ';
      operands += std::to_string(value);
      continue;
    }
    if (v == 12) {
      if (pos >= item.length) break;
      const int e = item.data[pos++];
      const char* n = escape_name(e);
      line(n ? n : "UNKNOWN_12_" + std::to_string(e));
      continue;
    }
    const char* n = op_name(v);
    line(n ? n : "UNKNOWN_" + std::to_string(v));
  }
  // Numbers with no operator after them get a line of their own.
  if (!operands.empty()) out += '\t' + operands + '\n';
  return out;
}
