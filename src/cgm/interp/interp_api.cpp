// CGM interpreter calling interface: context creation and release, the
// operations of cgx_call, status severities and texts, reports, and the
// detection of a metafile's encoding.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "cgm/interp/interp.h"

namespace {
// Runs the calling interface of a CGM interpreter through one entry point that switches on an
// operation number. Operation 0 creates the context, the later operations take it back in, and
// operation 6 frees it. Results travel as integer codes with zero for success; a code can be
// graded by severity, turned into text or reported. Functions held in numbered slots of the
// context can answer for codes this code does not know. Encoding detection is separate from the
// switch and looks at the first bytes of a file.
struct CodeText {
  int code;
  const char* text;
};
constexpr CodeText kTexts[] = {
    {0, "cgmtrn: No error.\n"},
    {-2, "Error in CGM: Invalid opcode encountered.\n"},
    {-3, "Error in CGM: Premature END METAFILE.\n"},
    {-4, "Error in CGM: Incorrect metafile version.\n"},
    {-6, "Interpreter limit exceeded: CGM records too large.\n"},
    {-7, "Error in CGM: Error reading a CGM record.\n"},
    {-8, "Interpreter limit exceeded: Color look-up table is full.\n"},
    {-9, "Error in CGM: Aspect source flag type out of range.\n"},
    {-12, "Error in CGM: No string found where required.\n"},
    {-13, "Error in CGM: Invalid character in a clear text metafile.\n"},
    {-16, "Error in CGM: Invalid enumerative name.\n"},
    {-18, "Error in CGM: ESC without ST in substitution string.\n"},
    {-19, "Error in CGM: Unknown substitution code.\n"},
    {-21, "Interpreter limit exceeded: Data buffer overflow.\n"},
    {-22, "Operator Error: End of metafile reached while seeking picture.\n"},
    {-23, "Error in CGM: Geometric degeneracy in primitive.\n"},
    {-24, "Error in CGM: Premature end of file.\n"},
    {-25, "Error in CGM: Invalid floating point operand.\n"},
    {-26, "Interpreter limit: partitioning of MDR not supported.\n"},
    {-27, "Error in CGM: illegal element in MDR.\n"},
    {-28, "Interpreter limit exceeded: Out of dynamic memory.\n"},
    {-29, "Error in CGM: Invalid VDC extent.\n"},
    {-30, "System Error: error opening CGM.\n"},
    {-31, "System Error: error closing CGM.\n"},
    {-32, "Operator Error: this encoding not supported.\n"},
    {-33, "Error in CGM: encoding not recognized.\n"},
    {-34, "Error in CGM: Element illegal in current metafile state.\n"},
    {-36, "Error in CGM: Binary string length too int for element.\n"},
    {-37, "Warning: Extra data in element beyond standard operands.\n"},
    {-38, "System error: Invalid options to cgx_sop\n"},
    {-40, "System error: Error in Graphics System\n"},
    {-42, "Warning: Floating Point Underflow\n"},
    {-43, "Warning: Metafile contains no pictures\n"},
    {-44, "Operator Error: Invalid Font File\n"},
    {-51, "Error in CGM: illegal data for element\n"},
    {-52, "Operator aborted picture\n"},
    {-53, "Error: error initializing graphics system\n"},
    {-58, "Operator aborted translator\n"},
    {-59, "Error: Unable to open font name configuration file\n"},
    {-60, "Error: Seek error\n"},
    {-63, "Syntax error in font configuration file %s at line %d\n"},
    {-64, "Unable to open font files\n"},
    {-65, "Error reading font file\n"},
    {-66, "Error in Metafile: This element not allowed in this metafile version\n"},
    {-67, "Interpretor Limitation: This element not currently supported\n"},
    {-68, "Error in CGM: cell array of a size its data does not hold\n"},
};

// Frees a context handed out through a cell.
void destroy(CgxContext* cx) { std::unique_ptr<CgxContext> owned(cx); }
}  // namespace

// Grades run from 0 for success to 4; a code that no case or range catches gets 3, so a new
// warning has to be added to the first list or it counts as an error.
int cgx_severity(const CgxContext* cx, int code) {
  if (code == 0) return 0;
  switch (code) {
    case -8: case -12: case -21: case -23: case -25: case -27: case -34: case -35:
    case -36: case -37: case -41: case -42: case -51: case -61: case -66: case -67:
      return 1;
    case -52:
      return 2;
    case -31: case -53: case -58:
      return 4;
    default:
      break;
  }
  // Codes from -2000 to -1000 belong to the device: slot 5 grades them, and without that function
  // they get 2.
  if (code <= -1000 && code >= -2000) {
    if (auto fn = cgx_slot<CgxSeverityFn>(cx, 5)) return fn(cx->device, code);
    return 2;
  }
  return 3;
}

// Tries the table first, then the slot 4 function, then a numbered generic text. Only the first
// skips the context's message area, so a pointer into that area holds only until a later call
// refills it.
const char* cgx_message_text(CgxContext* cx, int code) {
  if (code == -35 || code == -41) return "";
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  if (cx) {
    if (auto fn = cgx_slot<CgxTextFn>(cx, 4)) {
      // The function gets 512 zeroed bytes to write into, but may return another pointer; null
      // moves on to the generic text.
      cx->message_area.assign(512, '\0');
      if (const char* t = fn(cx->device, code, cx->message_area.data())) return t;
    }
  }
  // Without a context the text lives in one static string, shared by all such calls.
  static std::string generic;
  std::string& area = cx ? cx->message_area : generic;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Interpreter error: Error number %d encountered.\n", code);
  area = buf;
  return area.c_str();
}

void cgx_report(CgxContext* cx, int code) {
  if (auto fn = cgx_slot<CgxReportFn>(cx, 78))
    fn(cx->device, code, cx->cdopcl, cx->cdopid, cx->element_offset, cx->elements_read);
}

void cgx_msg(CgxContext* cx, long number, long additional) {
  std::printf("cgx_msg...message nbr = %ld, additional info = %ld\n", number, additional);
  std::printf("       ...cdopcl=%ld cdopid=%ld cbrecn=%ld cbpont=%ld\n", static_cast<long>(cx->cdopcl),
              static_cast<long>(cx->cdopid), cx->cbrecn, cx->cbpont);
}

void cgx_version(void*, std::string& text, int& status) {
  text = "4.18";
  status = 0;
}

// On exhausted memory the result is null if the context itself could not be allocated, or a partly
// filled context if a buffer failed, so callers must test status as well as the pointer.
std::unique_ptr<CgxContext> cgx_create_context(int& status) {
  status = 0;
  std::unique_ptr<CgxContext> cx;
  try {
    cx = std::make_unique<CgxContext>();
    cx->strings.assign(kCgxWorkBuffer, 0);
    cx->points.assign(kCgxWorkBuffer, 0.0f);
    cx->description.reserve(1024);
    cx->picture_name.reserve(1024);
  } catch (const std::bad_alloc&) {
    status = kCgxOutOfMemory;
    return cx;
  }
  cx->pool_small = cgx_pool_create(16, 64, 64, status);
  // Skipped after a failure, so the status of the first pool is kept.
  if (status == 0) cx->pool_large = cgx_pool_create(64, 16, 16, status);
  cx->cgm_directory = cgx_cgm_directory();
  return cx;
}

void cgx_close_metafile(CgxContext& cx) {
  cx.font_list.clear();
  cx.font_cache.clear();
}

void cgx_call(CgxContext* cx, int op, int count, CgxCell* cells, int& status) {
  status = 0;
  // Only operation 0 works without a context; the others return with status 0 and do nothing.
  if (op != 0 && !cx) return;
  if (op != 0) cx->listing = false;
  switch (op) {
    case 0: {
      auto made = cgx_create_context(status);
      if (made) made->message_stream = count > 0 ? cells[0].p : nullptr;
      // Ownership passes to the caller through the cell, to be given back by operation 6. With
      // fewer than two cells the new context is freed at the end of this block.
      if (count > 1) cells[1].p = made.release();
      break;
    }
    case 2: {
      if (count < 4) {
        status = -35;
        break;
      }
      // A null cell here or in the next line keeps the earlier value, whereas the device is
      // replaced even by null.
      if (cells[0].p) cx->device_id = static_cast<const char*>(cells[0].p);
      if (cells[1].p) cx->table = *static_cast<const CgxTable*>(cells[1].p);
      cx->device = cells[2].p;
      // The requested number is cut to the array size and to the cells really passed: a request
      // for 3 with count 6 leaves 2. A negative result opens none.
      int n = std::min({cells[3].i, kCgxMaxWorkstations, count - 4});
      int types[kCgxMaxWorkstations] = {};
      for (int k = 0; k < n; ++k) types[k] = cells[4 + k].i;
      cgx_open_workstations(*cx, n < 0 ? 0 : n, types, status);
      if (status) cgx_report(cx, status);
      break;
    }
    case 4:
      cgx_close_metafile(*cx);
      break;
    case 6:
      // The caller's pointer dangles after this, so nothing below may touch cx.
      destroy(cx);
      break;
    case 1:
    case 3:
    case 5:
      cgx_call_metafile(*cx, op, count, cells, status);
      break;
    default:
      break;
  }
}

// Any file other than stdin is opened here and stays open on every later return, errors included,
// so the caller has to close it.
int cgx_detect_encoding(CgxContext* cx, const char* path, int& encoding, FILE*& file) {
  if (file != stdin) {
    file = std::fopen(path, "rb");
    if (!file) return kCgxOpenError;
  }
  int a = std::fgetc(file);
  int b = std::fgetc(file);
  encoding = 0;
  // Slides a two-byte window over leading white space and zero bytes, for at most 255 pairs. For a
  // newline followed by "BEGMF" the first pair is newline and B, the second B and E, which gives
  // 3.
  for (int i = 1; i < 256 && encoding == 0; ++i) {
    // Tested before the bytes are compared, since a or b may be EOF here, which isspace must not
    // be given as a character.
    if (std::feof(file) || std::ferror(file)) return kCgxReadError;
    if ((a == 'B' || a == 'b') && (b == 'E' || b == 'e'))
      encoding = 3;
    else if (a == '0' && b == ' ')
      encoding = 2;
    else if (a == 0 && b >= 0x20 && b <= 0x3F)
      encoding = 1;
    else if (a != 0 && !std::isspace(a))
      return kCgxUnknownEncoding;
    else {
      a = b;
      b = std::fgetc(file);
    }
  }
  if (encoding == 0) return kCgxUnknownEncoding;
  if (encoding == 2 && cx) {
    int st = 0;
    cgx_char_records(*cx, file, st);
    if (st) return st;
  }
  // Rewinds past the bytes consumed above so that reading starts at the beginning; input that
  // cannot seek, such as a pipe, ends in kCgxSeekError.
  if (std::fseek(file, 0, SEEK_SET) != 0) return kCgxSeekError;
  return 0;
}
