// Device selection and the requests that address the device as a whole:
// the device table, page and terminal requests, graphic groups, escapes
// and encapsulated PostScript, the stroke-font file initialiser and the
// device file name.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "mapslots/records.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "mapslots/kernel_device.h"
#include "mapslots/slot_stores.h"
#include "host/call_slot.h"
#include "host/graphics_files.h"
#include "plot/metafile/metafile.h"
#include "drawing/colour.h"
#include "mapslots/slot_calls.h"

namespace {

// The type alone does not decide the driver: 4014 goes to driver 1 as model 1 and to driver 2 as
// model 2.
struct DeviceRow {
  int type, model, driver;
};

// The order of the rows matters. NEWDEV takes the first match, so 1042 finds driver 108, and it
// falls back on the front row, which therefore has to stay the one for driver 0.
std::vector<DeviceRow> build_table() {
  std::vector<DeviceRow> t;
  auto add = [&t](int driver, int type, std::initializer_list<int> models) {
    for (int m : models) t.push_back({type, m, driver});
  };
  add(0, 0, {1, 2});
  add(1, 4006, {1});
  add(1, 4010, {1});
  add(1, 4012, {1, 2});
  add(1, 4013, {1, 2});
  add(1, 4014, {1});
  add(1, 4015, {1});
  add(1, 4051, {1});
  add(1, 4052, {1});
  add(2, 4014, {2});
  add(2, 4015, {2});
  add(2, 4016, {1, 2});
  add(2, 4054, {1});
  add(3, 4662, {1, 5});
  add(4, 4663, {1, 5, 9, 13});
  add(5, 4025, {1, 5, 9, 13});
  add(6, 4027, {1, 2});
  add(7, 4114, {1, 5});
  add(8, 4112, {1, 5});
  add(8, 4113, {1, 5});
  add(9, 4105, {1});
  add(10, 4111, {1, 2});
  add(11, 4510, {1, 5});
  for (int type : {4107, 4109, 4205, 4207, 4208, 4209}) add(12, type, {1});
  add(13, 1001, {1});
  add(14, 3179, {1});
  add(14, 3279, {1});
  add(14, 5279, {1, 5});
  add(14, 5379, {1, 2, 5, 6});
  add(15, 240, {1});
  add(16, 4125, {1, 2, 3, 4, 5, 6, 7, 8});
  for (int type : {4224, 4225, 4235, 4236, 4237, 4324, 4325, 4335, 4336, 4337}) add(16, type, {1, 2});
  add(17, 4115, {1, 2, 3, 4, 5, 6, 7, 8});
  add(18, 461, {1});
  add(100, 9999, {0, 1, 2, 3, 4, 5, 6});
  add(102, 1039, {1, 2, 5, 6});
  add(103, 8500, {1});
  add(104, 400, {1});
  add(105, 719, {1});
  add(106, 1040, {1});
  add(107, 1041, {1, 2, 3, 4, 5, 6, 7, 8});
  add(108, 1042, {1});
  add(109, 1042, {1});  // never reached by the search: MRKCPON selects 109
  return t;
}

const std::vector<DeviceRow>& device_table() {
  static const std::vector<DeviceRow> table = build_table();
  return table;
}

// Operations without operands: record, send one control operation.
void control_request(int opcode, int control) {
  PSCAP(opcode, 0, nullptr, 0, nullptr);
  int none[3] = {};
  DDCNTL(control, 0, none);
  igl_done(opcode);
}

// Graphics operation with count 0 when the device has the capability.
void capability_request(int opcode, int capability, int op) {
  PSCAP(opcode, 0, nullptr, 0, nullptr);
  // The request goes to PSCAP whether or not the device has the capability; the device operation
  // alone depends on it.
  if (capability) {
    float none[1] = {};
    DDGRPH(op, 0, none);
  }
  igl_done(opcode);
}

// The cast is needed because toupper is undefined for negative values, which a plain char can
// hold.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }
}  // namespace

int device_table_rows() { return static_cast<int>(device_table().size()); }

void NEWDEV(int& itype, const int& imodel) {
  IglCmn& g = iglcmn();
  g.model_small = imodel < 100 ? 1 : 0;
  // Model 104 is looked up as model 4, with model_small left at 0 to mark the large form.
  int model = imodel >= 100 ? imodel - 100 : imodel;
  int next = -1;
  for (const DeviceRow& row : device_table()) {
    if (row.type == itype && row.model == model) {
      next = row.driver;
      break;
    }
  }
  // A type outside the table may still have a terminal definition. If utdsys loads one, driver 101
  // serves it.
  if (next < 0) {
    int loaded = 0;
    utdsys(itype, model, loaded);
    if (loaded) next = 101;
  }
  if (next < 0) {
    igl_fail(0, 157, 21);
    itype = 0;
    model = 1;
    next = device_table().front().driver;
  }
  int none[3] = {};
  // The old device is closed before g.driver changes, because DDCNTL picks its entries by that
  // number. Done later, the close would reach the new driver.
  if (g.driver != 0) DDCNTL(15, 0, none);
  // One place is held back when dev_ext is set, so a capacity of 132 then gives a limit of 131.
  g.buf_reserve = g.dev_ext ? 1 : 0;
  g.buf_limit = g.buf_capacity - g.buf_reserve;
  g.driver = next;
  // The driver was found under the type as given; from here on the kernel and the caller see the
  // lower number. Type 4324 selects driver 16 and then becomes 4224.
  if (itype / 100 == 43) itype -= 100;
  g.device_type = itype;
  g.device_model = model;
  // The device's open already sees its own code; its resolution follows
  // from the open.
  igl_hand_down_device();
  if (next != 0) {
    DDCNTL(17, 0, none);
  } else {
    // Driver 0 takes the Terminal route, on which control operations go nowhere, so the defaults
    // are set directly instead of by an open.
    dumtrm();
  }
  // Repeated because the open can change the device: DDCNTL resets an unsupported one to type 0.
  igl_hand_down_device();
}

void igl_hand_down_device() { set_kernel_device(iglcmn().device_type, VALOF(6)); }

void NEWPAG() {
  PSCAP(40, 0, nullptr, 0, nullptr);
  int none[3] = {};
  DDCNTL(1, 0, none);
  CLRNUL();
  if (VALCAN(2) <= 1) {
    int status = 0;
    slot_calls().OVPRST(1, "      ", 6, status);
    RGLEND();
  }
  igl_done(40);
}

void HOME() { control_request(43, 16); }
void BELL() { control_request(41, 3); }
void HDCOPY() { control_request(42, 2); }

void SETGIN(const int& n) {
  // A negative mode is refused before it is recorded, whereas BAUDRT records its rate first and
  // checks it afterwards.
  if (n < 0) return igl_fail(1, 48, 1);
  const int32_t word = n;
  PSCAP(48, 1, &word, 0, nullptr);
  iglcmn().gin_mode = n;
  igl_done(48);
}

void BAUDRT(const int& rate) {
  const int32_t word = rate;
  PSCAP(154, 1, &word, 0, nullptr);
  if (rate < 0) {
    igl_fail(1, 154, 1);
  } else {
    // Kept in tenths with the remainder dropped: 9600 is stored as 960, the value UIOINI starts
    // with.
    iglcmn().baud_rate = rate / 10;
  }
  igl_done(154);
}

void GRPBEG() { capability_request(912, iglcmn().dev_groups, 40); }
void GRPEND() { capability_request(913, iglcmn().dev_groups, 41); }
void EPSEND() { capability_request(928, iglcmn().dev_eps, 51); }

void PASSGN(const int& a, const int& b) {
  const int32_t words[2] = {a, b};
  PSCAP(345, 2, words, 0, nullptr);
  igl_done(345);
}

void DEVESC(const int& n, const char* text, int length) {
  // Texts longer than the escape record takes are cut.
  const int len = std::clamp(length, 0, IGL_ESCAPE_CHARS);
  // The escape number comes first, then one character code in each word: number 5 with the text AB
  // gives 5, 65, 66 and a count of 3.
  std::array<int32_t, IGL_ESCAPE_CHARS + 1> words{};
  words[0] = n;
  if (len > 0) CHRTIA(len, text, len, words.data() + 1);
  PSCAP(924, len + 1, words.data(), 0, nullptr);
  UPDESC(n, text, len);
  igl_done(924);
}

void EPSSTR(const float& x, const float& y, const float& scale, const float* box) {
  IglCmn& g = iglcmn();
  const float reals[7] = {x, y, scale, box[0], box[1], box[2], box[3]};
  PSCAP(926, 0, nullptr, 7, reals);
  if (g.dev_eps) {
    // Seven operands: the transformed position, the scale multiplied by VALPGE(1), and two
    // opposite corners of the box, each transformed.
    float out[7];
    TRAN2(x, y, out[0], out[1]);
    out[2] = scale * VALPGE(1);
    TRAN2(box[0], box[1], out[3], out[4]);
    TRAN2(box[2], box[3], out[5], out[6]);
    DDGRPH(49, 7, out);
  } else {
    int32_t saved[3];
    // LINCLR overwrites the line colour in the kernel, so the caller's colour is saved here and
    // set again after the drawing.
    std::copy(g.line_colour, g.line_colour + 3, saved);
    int32_t pen1[3] = {};
    int status = 0;
    HDWCLR(1, pen1, status);
    LINCLR(pen1);
    SKIP();
    // A placeholder for a device that cannot take the picture. The first five points close the
    // rectangle; the last three draw one diagonal, run back along an edge and draw the other
    // diagonal.
    const float corners[8][2] = {{box[0], box[1]}, {box[0], box[3]}, {box[2], box[3]}, {box[2], box[1]},
                                 {box[0], box[1]}, {box[2], box[3]}, {box[0], box[3]}, {box[2], box[1]}};
    for (const auto& c : corners) DRAW(c[0], c[1]);
    LINCLR(saved);
  }
  igl_done(926);
}

void EPSDAT(const int& n, const int32_t* words) {
  IglCmn& g = iglcmn();
  // A negative count becomes 0: the request is still recorded, but no device operation follows.
  const int count = std::clamp(n, 0, IGL_RECORD_WORDS);
  PSCAP(927, count, words, 0, nullptr);
  if (g.dev_eps && count > 0) {
    std::vector<int32_t> data(words, words + count);
    DDGRPH(50, count, data.data());
  }
  igl_done(927);
}

namespace {
TableSlotOf<ImageReplay> image_replay{"image replay", "IMGRPL"};
}  // namespace

void IMGREP(const int& ichan) {
  const int type = static_cast<int>(VALOF(1));
  int channel = 0;
  CPCHN(channel);
  int mode = 0;
  // For type 9999 the channel from CPCHN decides: a positive one gives mode 3, otherwise 1. A type
  // outside these four keeps mode 0.
  if (type == 108) mode = 5;
  else if (type == 1041) mode = 4;
  else if (type == 9999) mode = channel > 0 ? 3 : 1;
  else if (type == 1040) mode = 2;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  int status = 0;
  if (image_replay) image_replay(mode, ichan, identity, iglcmn().erase_mode, status);
}

void igl_set_image_replay(ImageReplay replay) { image_replay = replay; }

void INIFIL(const char* name, int length, const int& nrec, const int& nwords) {
  IglCmn& g = iglcmn();
  // The recorded name is upper-cased; the file opens under the name as given.
  int32_t words[8];
  for (int i = 0; i < 6; ++i) words[i] = i < length ? upper(name[i]) : ' ';
  words[6] = nrec;
  words[7] = nwords;
  PSCAP(176, 8, words, 0, nullptr);
  // The destructor runs on each return below, so igl_done also closes the request when no unit is
  // free or a write fails.
  struct Done {
    ~Done() { igl_done(176); }
  } done;
  UioCmn& u = uiocmn();
  int unit = 0;
  for (int i = 1; i <= UIO_UNITS && unit == 0; ++i)
    if (!u.fu_open[i]) unit = i;
  if (unit == 0) return igl_fail(1, 176, 21);
  // Cleared so that the tests below see an error from this request and not one left from earlier.
  g.error_word = 0;
  constexpr int kRecord = 20;
  const int namelen = std::clamp(length, 0, 6);
  int used = namelen;
  while (used > 0 && name[used - 1] == ' ') --used;
  UIOOPN(unit, name, used, 5, nrec, kRecord);
  if (g.error_word != 0) return;
  // Words 1 and 2 hold this total, the last word holds -9999 and the rest are zero. With nwords 30
  // the total is 34, which takes two records, and the end mark is the fourteenth word of the
  // second.
  const int total = nwords + 4;
  std::array<float, kRecord> rec{};
  int32_t raw[kRecord];
  for (int first = 1, r = 1; first <= total; first += kRecord, ++r) {
    rec.fill(0.0f);
    for (int k = 0; k < kRecord; ++k) {
      const int w = first + k;
      if (w == 1 || w == 2) rec[static_cast<size_t>(k)] = static_cast<float>(total);
      else if (w == total) rec[static_cast<size_t>(k)] = -9999.0f;
    }
    // The bytes of the reals are copied as they are, because UIOWDR takes integer words; a
    // conversion would change the bit patterns in the file.
    std::memcpy(raw, rec.data(), sizeof raw);
    UIOWDR(unit, r, raw);
    if (g.error_word != 0) return;
  }
}

void CHGFIL(const int& n, const char* name, int length) {
  IglCmn& g = iglcmn();
  const int len = std::max(length, 0);
  int32_t words[7];
  words[0] = n;
  // The name is recorded as given, before it is checked and upper-cased.
  for (int i = 0; i < 6; ++i) words[i + 1] = i < len ? name[i] : ' ';
  PSCAP(608, 7, words, 0, nullptr);
  // Never more characters than NAME holds, never more than six.
  const int take = n == -1 ? std::min(len, 6) : std::clamp(n, 0, std::min(len, 6));
  int chars[6];
  for (int i = 0; i < 6; ++i) chars[i] = i < take ? upper(name[i]) : ' ';
  int last = 5;
  while (last >= 0 && chars[last] == ' ') --last;
  // Only trailing blanks are tolerated, since every character up to the last non-blank must be a
  // letter or digit. The name plot1 becomes PLOT1, while "plt 1" fails at its inner blank and
  // leaves the stored name alone.
  bool ok = last >= 0 && chars[0] >= 'A' && chars[0] <= 'Z';
  for (int i = 1; ok && i <= last; ++i)
    ok = (chars[i] >= 'A' && chars[i] <= 'Z') || (chars[i] >= '0' && chars[i] <= '9');
  if (!ok) {
    igl_fail(1, 608, 11);
  } else {
    std::copy(chars, chars + 6, g.device_file);
  }
  igl_done(608);
}

bool igl_device_draws_widths() {
  const int type = iglcmn().device_type;
  return type == 9999 || type == 1041;
}
