// CGM interpreter element classes: the dispatch by class, the delimiters,
// metafile and picture descriptors, control, escape, external and segment
// elements, the metafile defaults replacement, and the metafile and picture
// starting states.
#include <cstring>

#include "cgm/interp/interp.h"

namespace {
using ModesFn = void (*)(void* dev, int colour, int line, int edge, int marker, int& status);     // 16
using BackgroundFn = void (*)(void* dev, const float* rgb, int& status);                          // 11
using ValuesFn = void (*)(void* dev, int id, const float* values, int n, int& status);           // 68, 69
using DashFn = void (*)(void* dev, int index, float repeat, int n, const int* dashes, int& status);  // 15
using EscapeFn = int (*)(void* dev, int id, int length, const char* text, int& status);          // 10
using MessageFn = void (*)(void* dev, int flag, const char* text, int& status);                  // 53
using AppDataFn = void (*)(void* dev, int id, int length, const char* text, int& status);        // 67
using BeginSegFn = void (*)(void* dev, int kind, int name, int& status);                         // 73
using EndSegFn = void (*)(void* dev, int& status);                                               // 74
using CopySegFn = void (*)(void* dev, int name, const float* transform, int flag, int& status);   // 75
using FilterFn = void (*)(void* dev, const int* list, int n, int setting, int& status);          // 76
using SegTranFn = void (*)(void* dev, int name, const float* transform, int& status);            // 77

constexpr int kDescriptionMax = 1023;
// These limits are applied differently: names past the 128th are read and dropped, while a name
// that cgx_read_text answers with 2 ends the list with -21.
constexpr int kFontNames = 128, kFontNameMax = 256;
constexpr int kDataMax = 2000;
constexpr int kDesignationMax = 25;

// The state constants are single bits, so a handler can test several permitted states in one call.
bool in(const CgxContext& cx, int mask) { return (cx.state & mask) != 0; }

// Descriptor values for slot 68 or 69; a slot below 0 sends nothing.
void values_to_device(CgxContext& cx, int slot, const float* v, int n, int& status) {
  if (slot < 0) return;
  if (auto fn = cgx_slot<ValuesFn>(&cx, slot)) fn(cx.device, cx.cdopid, v, n, status);
}

// Writes a value into the current state and, inside a defaults
// replacement, into the metafile defaults too.
template <typename F>
void set_desc(CgxContext& cx, F&& f) {
  // The callable runs twice inside a defaults replacement, so it must only write values already
  // read into its argument and must never read from the stream itself.
  f(cx.desc);
  if (cx.in_defaults) f(cx.desc_defaults);
}

// Same rule as set_desc, for precisions: the callable may run twice and must only write to its
// argument.
template <typename F>
void set_prec(CgxContext& cx, F&& f) {
  f(cx.prec);
  if (cx.in_defaults) f(cx.prec_defaults);
}

// Runs the nested elements one after another through the ordinary class handlers. Only classes 2,
// 3, 5 and 6 have an effect; others up to class 7 are skipped with their data. Because class 1 is
// not dispatched from here, a replacement cannot nest in another one.
void defaults_replacement(CgxContext& cx, int& status) {
  status = 0;
  for (;;) {
    // Fewer than 16 bits cannot hold another element header in this encoding, so the loop ends
    // normally with status 0.
    if (cx.encoding == 1 && cx.defaults_budget < 16) break;
    cgx_read_header(cx, status);
    if (status) break;
    if (cx.cdopcl > 7 || cx.cdopcl < 0) {
      status = -2;
      break;
    }
    // This class and id pair marks the end of the replacement and leaves status at 0. It has to be
    // tested before the switch, which would skip it like any other class 1 element.
    if (cx.cdopcl == 1 && cx.cdopid == 255) break;
    switch (cx.cdopcl) {
      case 2: cgx_picture_descriptor(cx, status); break;
      case 3: cgx_control_element(cx, status); break;
      case 5: cgx_attribute_element(cx, status); break;
      case 6: cgx_escape_element(cx, status); break;
      default: break;  // skipped with their data below
    }
    // A positive status is a count of parameters that fell short, not an error code, so it becomes
    // -35 before the severity is looked up.
    if (status > 0) status = -35;
    // Only a severity above 1 ends the replacement with its status kept. A milder error is
    // reported, and the rest of that element's data is still skipped so that the next header is
    // read from the right place.
    if (cgx_severity(&cx, status) > 1) break;
    if (status) cgx_report(&cx, status);
    cgx_skip_element(cx, status);
    if (status) break;
  }
  if (status == -2) cgx_msg(&cx, -2, cx.cdopcl);
}

// Sets up the nested reading and restores the state afterwards, also when the replacement fails.
// In encoding 1 an empty element is accepted and changes nothing.
void metafile_defaults_element(CgxContext& cx, int& status) {
  if (cx.encoding == 1) {
    if (cx.part_bits == 0 && !cx.continuation) return;
    // The budget below is taken from the current part alone, so an element that continues in
    // further parts is refused with -26.
    if (cx.continuation) {
      status = -26;
      return;
    }
    // The budget must be taken before part_bits is cleared. With 96 bits of data the budget
    // becomes 96 and part_bits 0, and the nested headers are then read as if they stood in the
    // stream by themselves.
    cx.defaults_budget = cx.part_bits;
    // The nested elements are read from the stream; the outer element's
    // data is their data.
    cx.part_bits = 0;
  }
  // The flag makes set_desc and set_prec write the defaults as well, and the state lets the
  // picture descriptor and control handlers accept their elements here. The state goes back to a
  // constant because cgx_metafile_descriptor admits this element only in that state.
  cx.in_defaults = true;
  cx.state = kCgxDefaultsReplacement;
  defaults_replacement(cx, status);
  cx.in_defaults = false;
  cx.state = kCgxMetafileDesc;
}

// Precision of integers, indexes or names: one integer (clear text gives
// a range, which this reader does not keep).
void integer_precision(CgxContext& cx, int entry, int& status) {
  // The entry is the index into the precision table, so one reader serves integers, indexes and
  // names. The table changes only after the read has succeeded.
  float v[2];
  if (cx.encoding == 3) {
    if (cgx_read_exact(cx, kCgxI, 2, v, status)) values_to_device(cx, 68, v, 2, status);
    return;
  }
  if (!cgx_read_exact(cx, kCgxI, 1, v, status)) return;
  set_prec(cx, [&](CgxPrecision& p) { p.bits[entry] = static_cast<int>(v[0]); });
  values_to_device(cx, 68, v, 1, status);
}

// REAL PRECISION (vdc false) and VDC REAL PRECISION (vdc true).
void real_precision(CgxContext& cx, bool vdc, int slot, int& status) {
  // Each encoding has its own parameter list, gathered in v so that it can be passed on to the
  // device in stream order. The last argument of the second read is the number of parameters
  // already taken from this element.
  float v[4];
  switch (cx.encoding) {
    case 1:
      if (!cgx_read_exact(cx, kCgxE, 1, v, status) || !cgx_read_exact(cx, kCgxI, 2, v + 1, status, 1)) return;
      set_prec(cx, [&](CgxPrecision& p) {
        // A first value of 0 selects floating point: 0, 9, 23 stores exponent 9 and fraction 23.
        // Any other value selects fixed point: 1, 16, 16 stores the first width, 16.
        bool floating = v[0] == 0;
        int a = static_cast<int>(v[1]), b = static_cast<int>(v[2]);
        if (vdc) {
          p.vdc_floating = floating;
          if (floating)
            p.vdc_exp = a, p.vdc_frac = b;
          else
            p.vdc_fixed = a;
        } else {
          p.real_floating = floating;
          if (floating)
            p.real_exp = a, p.real_frac = b;
          else
            p.bits[kCgxR] = a;
        }
      });
      values_to_device(cx, slot, v, 3, status);
      return;
    case 2:
      if (!cgx_read_exact(cx, kCgxI, 3, v, status) || !cgx_read_exact(cx, kCgxE, 1, v + 3, status, 3)) return;
      set_prec(cx, [&](CgxPrecision& p) {
        int* pair = vdc ? &p.vdc_max : &p.real_max;
        pair[0] = static_cast<int>(v[0]);
        pair[1] = static_cast<int>(v[1]);
        (vdc ? p.vdc_defexp : p.real_defexp) = static_cast<int>(v[2]);
        (vdc ? p.vdc_noexp : p.real_noexp) = static_cast<int>(v[3]);
      });
      values_to_device(cx, slot, v, 4, status);
      return;
    default:
      // Clear text numbers carry their own digits, so the values are only read and passed on, and
      // no precision is stored. For VDC the slot is -1 and nothing is sent either.
      if (!cgx_read_exact(cx, kCgxR, 2, v, status) || !cgx_read_exact(cx, kCgxI, 1, v + 2, status, 2)) return;
      values_to_device(cx, slot, v, 3, status);
      return;
  }
}

// Reads names until cgx_read_text answers 0, which is the normal end and leaves status as the
// caller set it.
void font_list(CgxContext& cx, int& status) {
  for (;;) {
    std::string name;
    int st = cgx_read_text(cx, kFontNameMax, name);
    if (st < 0) {
      status = st;
      return;
    }
    if (st == 0) return;
    if (st == 2) {
      status = -21;
      return;
    }
    // Reading goes on when the list is full, so the whole element is still consumed. Names are
    // appended, so a second font list element adds to the first until cgx_metafile_defaults clears
    // the list.
    if (static_cast<int>(cx.font_list.size()) < kFontNames) cx.font_list.push_back(name);
  }
}

// Reads pairs of type and designation until no further type is found. That end leaves status at 0,
// since cgx_read_params reports the number of values read.
void character_set_list(CgxContext& cx, int& status) {
  for (int k = 0;; ++k) {
    float type = 0;
    cgx_read_params(cx, kCgxE, 1, &type, status);
    if (status <= 0) return;
    std::string name;
    int st = cgx_read_text(cx, kCgxWorkBuffer, name);
    // A type without its designation leaves status at 1, the count of parameters found, unless the
    // text read gave an error of its own.
    if (st <= 0) {
      status = st < 0 ? st : 1;
      return;
    }
    if (st == 2 || name.size() > kDesignationMax) {
      status = -21;
      return;
    }
    // Only the first two sets are kept, but later pairs are still read and checked, so an overlong
    // designation there also gives -21.
    if (k < 2) {
      cx.charset_types[k] = static_cast<int>(type);
      cx.charset_names[k] = name;
    }
    // Clears the count of 1 left by reading the type, so that it is not taken for an incomplete
    // element.
    status = 0;
  }
}

// Four reals and two VDC values of a segment transformation.
bool transformation(CgxContext& cx, float t[6], int& status) {
  // The counts include the segment name that both callers read first: one name, then four reals
  // make 5, and two VDC values make 7, the count cgx_segment_element passes when it reads its
  // flag.
  return cgx_read_exact(cx, kCgxR, 4, t, status, 1) && cgx_read_exact(cx, kCgxVDC, 2, t + 4, status, 5);
}

// Opens the segment, saves what end_segment has to restore, flushes pending attributes and tells
// the device last. A failure on the way returns before the device hears of the segment.
void begin_segment(CgxContext& cx, int& status) {
  // The kind must be worked out before the state is overwritten below: 0 for a segment in the
  // metafile descriptor, 1 in the picture descriptor, 2 otherwise.
  int kind = cx.state == kCgxMetafileDesc ? 0 : cx.state == kCgxPictureDesc ? 1 : 2;
  // Saving only when no segment is open keeps a second begin from replacing the saved state with
  // the segment state itself.
  if (!cx.segment_open) {
    cx.segment_saved_state = cx.state;
    cx.segment_open = true;
    cx.state = kCgxSegmentOpen;
  }
  // In a picture body the setup that waits for the first primitive is done now, so it comes before
  // the segment. The saved state is tested because the current one already says that a segment is
  // open.
  if (cx.no_primitive_yet && (cx.segment_saved_state & kCgxPictureBody)) {
    cgx_deferred_setup(cx, status);
    if (status) return;
    cx.no_primitive_yet = false;
  }
  // The segment begins with the same transform that cgx_metafile_defaults sets, and end_segment
  // brings the former one back.
  cx.segment_saved_transform = cx.segment_transform;
  cx.segment_transform = {0, 0, 1, 1, 0, 0};
  float name = 0;
  if (!cgx_read_exact(cx, kCgxName, 1, &name, status)) return;
  // The segment starts with the attributes that are pending.
  using Flush = void (*)(CgxContext&, int&);
  const std::pair<int, Flush> groups[] = {{kCgxLineGroup, cgx_flush_line},
                                          {kCgxMarkerGroup, cgx_flush_marker},
                                          {kCgxTextGroup, cgx_flush_text},
                                          {kCgxFillGroup, cgx_flush_fill},
                                          {kCgxEdgeGroup, cgx_flush_edge}};
  for (const auto& [group, flush] : groups)
    if (cx.group_changed[group]) {
      flush(cx, status);
      if (status) return;
    }
  if (auto fn = cgx_slot<BeginSegFn>(&cx, 73)) fn(cx.device, kind, static_cast<int>(name), status);
}

void end_segment(CgxContext& cx, int& status) {
  // The state is restored only if it is still the segment state, so an end without a matching
  // begin does not bring back an old saved state.
  if (cx.segment_open && cx.state == kCgxSegmentOpen) {
    cx.state = cx.segment_saved_state;
    cx.segment_open = false;
  }
  // An empty saved transform means there is nothing to restore. Clearing it after use keeps a
  // repeated end from applying it again.
  if (!cx.segment_saved_transform.empty()) {
    cx.segment_transform = cx.segment_saved_transform;
    cx.segment_saved_transform.clear();
  }
  // The device is told even if no segment was open.
  if (auto fn = cgx_slot<EndSegFn>(&cx, 74)) fn(cx.device, status);
}

void begin_metafile(CgxContext& cx, int& status) {
  if (cx.state != kCgxBeforeMetafile) {
    status = -34;
    return;
  }
  // The state changes before the name is read, so a failed read still leaves the interpreter in
  // the metafile descriptor.
  cx.state = kCgxMetafileDesc;
  int st = cgx_read_text(cx, kDescriptionMax, cx.metafile_name);
  if (st < 0) {
    status = st;
    return;
  }
  // An empty name is no error, but the device is not told about it. Any positive result of the
  // read sends the name.
  if (st > 0)
    if (auto fn = cgx_slot<CgxNameFn>(&cx, 70)) fn(cx.device, 1, cx.metafile_name.c_str(), status);
}

// Phase 1 is sent when a picture body begins and phase 2 when the picture ends.
void notify_body(CgxContext& cx, int phase, int& status) {
  if (auto fn = cgx_slot<CgxNotifyFn>(&cx, 20)) fn(cx.device, cx.elements_read, phase, 0, 1, status);
}

// Prepares the device for the body in a fixed order: notification, specification modes, number of
// usable colours, background, colour mapping. Each step but the last returns at once on an error,
// with the state already changed.
void begin_picture_body(CgxContext& cx, int& status) {
  if (cx.state != kCgxPictureDesc) {
    status = -34;
    return;
  }
  cx.state = kCgxPictureBody;
  notify_body(cx, 1, status);
  if (status) return;
  CgxDescriptor& d = cx.desc;
  if (auto fn = cgx_slot<ModesFn>(&cx, 16)) {
    fn(cx.device, d.colour_mode, d.line_width_mode, d.edge_width_mode, d.marker_size_mode, status);
    if (status) return;
  }
  // The device colours the picture may use.
  bool all = cx.matching == 2 || (d.colour_mode == 0 && cx.matching == 0);
  // Matching 2 uses every device colour, and matching 0 does so only in colour mode 0. For
  // example, matching 0 with colour mode 1, or matching 1 with any mode, starts with a single
  // colour.
  cx.colours_in_use = all ? cx.colour_caps.colours : 1;
  // A background given for the picture becomes colour table entry 0.
  if (d.background_given) {
    if (auto fn = cgx_slot<BackgroundFn>(&cx, 11)) {
      fn(cx.device, d.background, status);
      if (status) return;
    }
    cgx_set_colour(cx, 0, 0, d.background, 2, status);
    if (status) return;
    // The device and the table now have the background, so the change mark is dropped. An error
    // above returns with the mark still set.
    d.background_changed = false;
  }
  if (!cx.workstations.empty()) {
    if (auto fn = cgx_slot<CgxMapFn>(&cx, 51)) {
      float rgb[3] = {d.background[0], d.background[1], d.background[2]};
      int answer[4] = {};
      // A count below the device's total is passed as it is, and -1 stands for the full set: with
      // 256 device colours, 1 in use gives 1 and 256 in use gives -1.
      fn(cx.device, cx.colours_in_use < cx.colour_caps.colours ? cx.colours_in_use : -1, rgb, answer, status);
    }
  }
}

void end_picture(CgxContext& cx, int& status) {
  if (cx.state != kCgxPictureBody) {
    status = -34;
    // Even when the element is out of place the state moves on, so a following picture is not
    // judged by the old state.
    cx.state = kCgxBetweenPictures;
    return;
  }
  cx.state = kCgxBetweenPictures;
  // Taken now because the flag is set again for the next picture before the final status is
  // decided.
  bool empty = cx.no_primitive_yet;
  if (empty) {
    std::fputs("Warning: Picture had no primitives.\n", stdout);
    std::fflush(stdout);
  }
  // Pictures taken one by one pause between them.
  if (!cx.all_pictures) {
    cgx_pause(cx, status);
    if (status) return;
  }
  cgx_picture_background(cx, 2, status);
  if (status) return;
  cx.no_primitive_yet = true;
  notify_body(cx, 2, status);
  // The empty picture is reported only after the closing steps have succeeded, so -41 never hides
  // an error from them and never cuts them short.
  if (status == 0 && empty) status = -41;
}
}  // namespace

// Builds the starting state of a metafile. The encoding must already be known, because it decides
// the colour maximum.
void cgx_metafile_defaults(CgxContext& cx) {
  cx.desc = CgxDescriptor{};
  if (cx.encoding == 2)
    for (float& m : cx.desc.colour_max) m = 63;
  cx.attr = CgxAttributes{};
  cgx_extent_defaults(cx.desc, cx.attr, CgxDescriptor{}.vdc_extent);
  // The copies are taken after the encoding's colour range and the values derived from the extent
  // are in place, so each picture that starts from them gets these too.
  cx.desc_defaults = cx.desc;
  cx.attr_defaults = cx.attr;
  int st = 0;
  cgx_colour_defaults(cx, st);  // a device that refuses the first two colours is told again per picture
  cgx_pattern_defaults(cx);
  cgx_reset_records(cx);
  cgx_reset_reading(cx);
  cx.font_list.clear();
  cx.metafile_name.clear();
  cx.description.clear();
  // Clearing stays on until escape -301 turns it off, and a clearing rectangle counts as given
  // only after escape -302 supplies four numbers.
  cx.clearing = true;
  cx.clearing_given = false;
  cx.segment_open = false;
  cx.segment_transform = {0, 0, 1, 1, 0, 0};
  cx.segment_saved_transform.clear();
  cx.in_defaults = false;
}

// Puts back the defaults at the start of a picture, including anything a defaults replacement
// wrote into them.
void cgx_begin_picture_state(CgxContext& cx) {
  // Compared before the descriptor is overwritten, as the former picture's background is lost
  // after that. The mark is then set on the fresh copy, which would otherwise carry the one from
  // the defaults.
  bool changed = std::memcmp(cx.desc.background, cx.desc_defaults.background, sizeof cx.desc.background) != 0;
  cx.desc = cx.desc_defaults;
  cx.desc.background_changed = changed;
  cx.attr = cx.attr_defaults;
  // With each group marked as changed, attributes are sent again even if their values equal those
  // of the former picture.
  for (bool& g : cx.group_changed) g = true;
  cgx_colour_picture_reset(cx);
  cgx_pattern_picture_reset(cx);
  // Only the coordinate precisions go back to their defaults. Integer, real, index, name and
  // colour precisions belong to the whole metafile and stay as its descriptor set them.
  CgxPrecision& p = cx.prec;
  const CgxPrecision& d = cx.prec_defaults;
  p.bits[kCgxVDC] = d.bits[kCgxVDC];
  p.bits[kCgxPoint] = d.bits[kCgxPoint];
  p.vdc_floating = d.vdc_floating;
  p.vdc_exp = d.vdc_exp;
  p.vdc_frac = d.vdc_frac;
  p.vdc_fixed = d.vdc_fixed;
  p.vdc_noexp = d.vdc_noexp;
  p.vdc_defexp = d.vdc_defexp;
  p.vdc_max = d.vdc_max;
  p.vdc_min = d.vdc_min;
  cx.incr_unit = cx.incr_unit_defaults;
  cx.clearing_given = false;
  cx.no_primitive_yet = true;
}

// Chooses by the element class in cdopcl. Whether an element is allowed in the current state is
// left to the handlers, not checked here.
void cgx_dispatch(CgxContext& cx, int& status) {
  status = 0;
  switch (cx.cdopcl) {
    case 0: cgx_delimiter_element(cx, status); break;
    case 1: cgx_metafile_descriptor(cx, status); break;
    case 2: cgx_picture_descriptor(cx, status); break;
    case 3: cgx_control_element(cx, status); break;
    case 4: cgx_primitive_element(cx, status); break;
    case 5: cgx_attribute_element(cx, status); break;
    case 6: cgx_escape_element(cx, status); break;
    case 7: cgx_external_element(cx, status); break;
    case 8: cgx_segment_element(cx, status); break;
    default: status = cgx_unsupported(cx); break;
  }
}

void cgx_delimiter_element(CgxContext& cx, int& status) {
  status = 0;
  // Until a metafile has begun, other delimiters are passed over without an error.
  if (cx.state == kCgxBeforeMetafile && cx.cdopid != 1) return;
  switch (cx.cdopid) {
    // Id 0 does nothing and is accepted only in encoding 1.
    case 0:
      if (cx.encoding != 1) status = -2;
      break;
    case 1: begin_metafile(cx, status); break;
    case 2:
      // A metafile may end without pictures or between them, but not inside one. Going back to the
      // first state lets another metafile begin afterwards.
      if (in(cx, kCgxMetafileDesc | kCgxBetweenPictures))
        cx.state = kCgxBeforeMetafile;
      else
        status = -34;
      break;
    case 3: cgx_begin_picture(cx, status); break;
    case 4: begin_picture_body(cx, status); break;
    case 5: end_picture(cx, status); break;
    case 6: begin_segment(cx, status); break;
    case 7: end_segment(cx, status); break;
    default: status = -2; break;
  }
}

void cgx_metafile_descriptor(CgxContext& cx, int& status) {
  status = 0;
  if (cx.state != kCgxMetafileDesc) {
    status = -34;
    return;
  }
  float v[6];
  switch (cx.cdopid) {
    case 1:
      if (!cgx_read_exact(cx, kCgxI, 1, v, status)) return;
      // Versions 0 to 3 are accepted. Version 4 gives -4 and is remembered in refused_version,
      // while -1 or 150 gives -4 without being remembered.
      if (v[0] < 0 || v[0] > 3) {
        if (v[0] > 3 && v[0] < 100) cx.refused_version = static_cast<int>(v[0]);
        status = -4;
        return;
      }
      cx.version = static_cast<int>(v[0]);
      values_to_device(cx, 68, v, 1, status);
      return;
    case 2: {
      int st = cgx_read_text(cx, kDescriptionMax, cx.description);
      if (st < 0) status = st;
      return;
    }
    case 3: {
      if (!cgx_read_exact(cx, kCgxE, 1, v, status)) return;
      // Only 1 selects real coordinates; any other value counts as integer. The type also changes
      // the default extent, to 0 to 1 or 0 to 32767, so the values derived from it are rebuilt for
      // the current state and the defaults alike.
      int type = v[0] == 1 ? 1 : 0;
      const float real_extent[4] = {0, 0, 1, 1}, int_extent[4] = {0, 0, 32767, 32767};
      cx.desc.vdc_type = cx.desc_defaults.vdc_type = type;
      cgx_extent_defaults(cx.desc, cx.attr, type ? real_extent : int_extent);
      cgx_extent_defaults(cx.desc_defaults, cx.attr_defaults, type ? real_extent : int_extent);
      values_to_device(cx, 68, v, 1, status);
      return;
    }
    case 4: integer_precision(cx, kCgxI, status); return;
    case 5: real_precision(cx, false, 68, status); return;
    case 6: integer_precision(cx, kCgxIX, status); return;
    case 7:
    case 8: {
      if (!cgx_read_exact(cx, kCgxI, 1, v, status)) return;
      int entry = cx.cdopid == 7 ? kCgxCD : kCgxCI;
      set_prec(cx, [&](CgxPrecision& p) { p.bits[entry] = static_cast<int>(v[0]); });
      // This handler runs only outside a defaults replacement, where set_prec leaves the defaults
      // alone, so they are updated explicitly.
      cx.prec_defaults.bits[entry] = cx.prec.bits[entry];
      values_to_device(cx, 68, v, 1, status);
      return;
    }
    case 9:
      if (!cgx_read_exact(cx, kCgxCI, 1, v, status)) return;
      cx.desc.max_colour_index = cx.desc_defaults.max_colour_index = static_cast<int>(v[0]);
      values_to_device(cx, 68, v, 1, status);
      return;
    case 10:
      if (!cgx_read_exact(cx, kCgxCD, 6, v, status)) return;
      // Each minimum must lie strictly below its maximum. The negated test also refuses values
      // that are not numbers, and nothing is stored until the three components have passed.
      for (int k = 0; k < 3; ++k)
        if (!(v[k] < v[k + 3])) {
          status = -51;
          return;
        }
      for (CgxDescriptor* d : {&cx.desc, &cx.desc_defaults})
        for (int k = 0; k < 3; ++k) d->colour_min[k] = v[k], d->colour_max[k] = v[k + 3];
      values_to_device(cx, 68, v, 6, status);
      return;
    case 11: cgx_element_list(cx, status); return;
    case 12: metafile_defaults_element(cx, status); return;
    case 13: font_list(cx, status); return;
    case 14: character_set_list(cx, status); return;
    case 15:
      if (!cgx_read_exact(cx, kCgxE, 1, v, status)) return;
      cx.char_coding = static_cast<int>(v[0]);
      values_to_device(cx, 68, v, 1, status);
      return;
    case 16: integer_precision(cx, kCgxName, status); return;
    case 18: return;
    default: status = -2; return;
  }
}

// Cases 1 and 6 leave the switch with break and share the device call at the end; the others
// return on their own.
void cgx_picture_descriptor(CgxContext& cx, int& status) {
  status = 0;
  if (!in(cx, kCgxDefaultsReplacement | kCgxPictureDesc | kCgxSegmentOpen)) {
    status = -34;
    return;
  }
  float v[4];
  switch (cx.cdopid) {
    case 1: {
      if (!cgx_read_exact(cx, kCgxE, 1, v, status)) return;
      cgx_read_params(cx, kCgxFloat, 1, v + 1, status);
      bool metric = v[0] == 1;
      // The factor matters only in metric mode, so in the other mode a missing one is replaced by
      // 1 and counted as read.
      if (status == -25 && !metric) {
        v[1] = 1;
        status = 1;
      }
      if (status != 1) {
        // The mode was read even though the factor was not, so the count reported is 1, not 0.
        if (status == 0) status = 1;  // the mode without its factor
        return;
      }
      status = 0;
      // The negated comparison refuses zero, negative factors and values that are not numbers.
      if (metric && !(v[1] > 0)) {
        status = -51;
        return;
      }
      set_desc(cx, [&](CgxDescriptor& d) {
        d.scaling_mode = metric ? 1 : 0;
        d.metric_factor = v[1];
      });
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      if (!cgx_read_exact(cx, kCgxE, 1, v, status)) return;
      int m = static_cast<int>(v[0]);
      set_desc(cx, [&](CgxDescriptor& d) {
        // The table is indexed by the element id itself, and the two null entries stand for ids 0
        // and 1, which never get here. Id 3, for example, reaches line_width_mode.
        int* field[] = {nullptr, nullptr, &d.colour_mode, &d.line_width_mode, &d.marker_size_mode,
                        &d.edge_width_mode};
        *field[cx.cdopid] = m;
      });
      values_to_device(cx, 69, v, 1, status);
      return;
    }
    case 6:
      cx.point_list_start = true;
      if (!cgx_read_exact(cx, kCgxPoint, 4, v, status)) return;
      // An extent without width or height is refused: 0, 0, 100, 0 gives -29. Reversed corners are
      // allowed.
      if (v[0] == v[2] || v[1] == v[3]) {
        status = -29;
        return;
      }
      std::memcpy(cx.desc.vdc_extent, v, sizeof cx.desc.vdc_extent);
      if (cx.in_defaults) cgx_extent_defaults(cx.desc_defaults, cx.attr_defaults, v);
      break;
    case 7:
      if (!cgx_direct_colour(cx, v, status)) return;
      set_desc(cx, [&](CgxDescriptor& d) {
        std::memcpy(d.background, v, sizeof d.background);
        d.background_given = d.background_changed = true;
      });
      values_to_device(cx, 69, v, 3, status);
      return;
    case 17: {
      float head[2];
      if (!cgx_read_exact(cx, kCgxIX, 1, head, status)) {
        if (status >= 0) status = -35;
        return;
      }
      // The length of the dash pattern is given in the same terms as line widths: a plain real in
      // mode 1, otherwise a VDC value.
      if (!cgx_read_exact(cx, cx.desc.line_width_mode == 1 ? kCgxR : kCgxVDC, 1, head + 1, status)) {
        if (status >= 0) status = -35;
        return;
      }
      int index = static_cast<int>(head[0]);
      std::vector<int> dashes;
      for (;;) {
        // Long lists go to the device in pieces as large as the points buffer. The first piece
        // carries the real index and later ones index 0. A list that exactly fills the buffer is
        // followed by a call with no dashes, since only a short piece ends the loop.
        cgx_read_params(cx, kCgxI, static_cast<int>(cx.points.size()), cx.points.data(), status);
        if (status < 0) return;
        int n = status;
        status = 0;
        dashes.assign(cx.points.begin(), cx.points.begin() + n);
        if (auto fn = cgx_slot<DashFn>(&cx, 15)) fn(cx.device, index, head[1], n, dashes.data(), status);
        if (status || n < static_cast<int>(cx.points.size())) return;
        index = 0;
      }
    }
    default: status = -2; return;
  }
  values_to_device(cx, 69, v, cx.cdopid == 6 ? 4 : 2, status);
}

void cgx_control_element(CgxContext& cx, int& status) {
  status = 0;
  if (!in(cx, kCgxDefaultsReplacement | kCgxPictureBody | kCgxSegmentOpen)) {
    status = -34;
    return;
  }
  float v[4];
  switch (cx.cdopid) {
    case 1: {
      if (cx.encoding == 3) {
        cgx_read_exact(cx, kCgxI, 2, v, status);
        return;
      }
      if (!cgx_read_exact(cx, kCgxI, 1, v, status)) return;
      // Single coordinates and points are kept at the same precision, so both entries change
      // together.
      set_prec(cx, [&](CgxPrecision& p) { p.bits[kCgxVDC] = p.bits[kCgxPoint] = static_cast<int>(v[0]); });
      return;
    }
    case 2: real_precision(cx, true, -1, status); return;
    case 3:
      // The form of the auxiliary colour follows the colour mode in force: a direct colour in mode
      // 1, otherwise a table index.
      if (cx.desc.colour_mode == 1) {
        if (!cgx_direct_colour(cx, v, status)) return;
        set_desc(cx, [&](CgxDescriptor& d) { std::memcpy(d.aux_colour, v, sizeof d.aux_colour); });
      } else {
        if (!cgx_read_exact(cx, kCgxCI, 1, v, status)) return;
        set_desc(cx, [&](CgxDescriptor& d) { d.aux_index = static_cast<int>(v[0]); });
      }
      return;
    case 4:
      if (!cgx_read_exact(cx, kCgxE, 1, v, status)) return;
      set_desc(cx, [&](CgxDescriptor& d) { d.transparency = v[0] == 1; });
      return;
    case 5:
      cx.point_list_start = true;
      if (!cgx_read_exact(cx, kCgxPoint, 4, v, status)) return;
      set_desc(cx, [&](CgxDescriptor& d) {
        std::memcpy(d.clip, v, sizeof d.clip);
        d.clip_given = true;
      });
      // Before the first primitive the rectangle is only stored, and the device is not touched.
      if (!cx.no_primitive_yet) cgx_clip_setup(cx, status);
      return;
    case 6:
      if (!cgx_read_exact(cx, kCgxE, 1, v, status)) return;
      set_desc(cx, [&](CgxDescriptor& d) { d.clip_indicator = v[0] == 1; });
      // In a segment or a defaults replacement the indicator is only stored.
      if (cx.state == kCgxPictureBody) cgx_clip_setup(cx, status);
      return;
    default: status = -2; return;
  }
}

void cgx_escape_element(CgxContext& cx, int& status) {
  status = 0;
  float v[2];
  if (cx.cdopid == 3) {
    if (!cgx_read_exact(cx, kCgxE, 1, v, status) || !cgx_read_exact(cx, kCgxI, 1, v + 1, status, 1)) return;
    cx.incr_unit = static_cast<int>(v[1]);
    if (cx.in_defaults) cx.incr_unit_defaults = cx.incr_unit;
    return;
  }
  cgx_read_params(cx, kCgxI, 1, v, status);
  // An escape without an identifier is not an error here: status 0 is returned and nothing is
  // done.
  if (status <= 0) return;
  status = 0;
  int whole = 0;
  int st = cgx_read_text(cx, kDataMax, cx.escape_data, &whole);
  if (st < 0) {
    status = st;
    return;
  }
  if (st == 0) {
    status = -12;
    return;
  }
  // Escape data that does not fit is refused as a whole, since a cut record could be misread.
  if (st == 2 || whole > kDataMax) {
    status = -21;
    return;
  }
  int id = static_cast<int>(v[0]);
  if (auto fn = cgx_slot<EscapeFn>(&cx, 10)) {
    int r = fn(cx.device, id, static_cast<int>(cx.escape_data.size()), cx.escape_data.c_str(), status);
    // A device answer of 0 means the escape is dealt with. Any other answer with status 0 lets the
    // built-in escapes below have their turn.
    if (r == 0 || status) return;
  }
  if (id == -301) {
    cx.clearing = false;
  } else if (id == -302) {
    float r[4] = {};
    int n = 0;
    const char* p = cx.escape_data.c_str();
    while (n < 4) {
      while (*p == ' ' || *p == ',') ++p;
      char* end = nullptr;
      float x = std::strtof(p, &end);
      if (end == p) break;
      r[n++] = x;
      p = end;
    }
    // Only the numbers found are copied, and four are needed for the rectangle to count. Data of
    // "0, 0, 1 0.5" gives a full rectangle, while "0.1, 0.2" changes just the first two entries.
    std::memcpy(cx.clearing_rect, r, sizeof(float) * static_cast<size_t>(n));
    if (n == 4) cx.clearing_given = true;
  }
}

void cgx_external_element(CgxContext& cx, int& status) {
  status = 0;
  float v[1];
  if (cx.cdopid != 1 && cx.cdopid != 2) {
    status = -2;
    return;
  }
  bool message = cx.cdopid == 1;
  if (!cgx_read_exact(cx, message ? kCgxE : kCgxI, 1, v, status)) return;
  std::string text;
  int whole = 0;
  status = cgx_read_text(cx, kDataMax - 1, text, &whole);
  if (status < 0) return;
  if (status == 0) {
    status = -12;
    return;
  }
  // Unlike escape data, a text answered with 2 is accepted here, so the positive result is simply
  // cleared.
  status = 0;
  int flag = static_cast<int>(v[0]);
  if (!message) {
    if (auto fn = cgx_slot<AppDataFn>(&cx, 67))
      fn(cx.device, flag, std::min(whole, kDataMax), text.c_str(), status);
    return;
  }
  if (auto fn = cgx_slot<MessageFn>(&cx, 53)) {
    fn(cx.device, flag, text.c_str(), status);
    return;
  }
  std::fprintf(stderr, "CGM Message: %s\n", text.c_str());
  if (flag) std::fputs("Action Required. Hit Return to Continue.", stderr);
  // Waits for a line only if the first workstation is of category 1. End of input also ends the
  // wait.
  if (flag && !cx.workstations.empty() && cx.workstations[0].category == 1) {
    char line[81];
    if (!std::fgets(line, sizeof line, stdin)) line[0] = '\0';
  }
}

void cgx_segment_element(CgxContext& cx, int& status) {
  status = 0;
  float name = 0, t[6];
  switch (cx.cdopid) {
    case 1: {
      float flag = 0;
      if (!cgx_read_exact(cx, kCgxName, 1, &name, status) || !transformation(cx, t, status) ||
          !cgx_read_exact(cx, kCgxE, 1, &flag, status, 7))
        return;
      if (auto fn = cgx_slot<CopySegFn>(&cx, 75)) fn(cx.device, static_cast<int>(name), t, static_cast<int>(flag), status);
      return;
    }
    case 2: {
      float list[100];
      cgx_read_params(cx, kCgxE, 100, list, status);
      if (status < 0) return;
      // The last value is the setting and those before it form the list, so at least two are
      // needed. Values 4, 7, 1 give the list 4, 7 with n 2 and setting 1.
      if (status < 2) {
        status = -35;
        return;
      }
      int n = status - 1;
      status = 0;
      int ints[100];
      for (int k = 0; k < n; ++k) ints[k] = static_cast<int>(list[k]);
      if (auto fn = cgx_slot<FilterFn>(&cx, 76)) fn(cx.device, ints, n, static_cast<int>(list[n]), status);
      return;
    }
    case 3:
    case 5:
    case 6:
    // These ids are accepted without reading their data and without telling the device.
    case 7: return;
    case 4:
      if (!cgx_read_exact(cx, kCgxName, 1, &name, status) || !transformation(cx, t, status)) return;
      if (auto fn = cgx_slot<SegTranFn>(&cx, 77)) fn(cx.device, static_cast<int>(name), t, status);
      return;
    default: status = -2; return;
  }
}
