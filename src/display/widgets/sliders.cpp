// Slider records, their labels, scroll handling and values.
#include "display/widgets/sliders.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/widgets/widgets.h"

namespace display {
namespace {

// Keeps sliders as records in a driver list and translates between their values and scroll-bar
// positions. The position is the working state: scrolling and setting change it, and the value and
// its text are computed from it on demand. A whole-number slider uses the number itself as
// position, while a real one counts steps from its low end. slider_add must come before
// slider_add_labels, which takes the label texts from the record. Rounding sends halves away from
// zero, so 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t round_half(float q) {
  return static_cast<std::int32_t>(q >= 0 ? q + 0.5f : q - 0.5f);
}

std::vector<SliderRecord*> all_sliders() { return list_objects<SliderRecord>(kSliderList); }

template <class Match>
DriverStatus find_slider(Match match, SliderRecord** record) {
  return find_list_object(kSliderList, &SliderRecord::tag, kSliderTag, match, record);
}

DriverStatus find_by_id(int form, std::int16_t bar, SliderRecord** r) {
  return find_slider([&](const SliderRecord& s) { return s.form == form && s.bar == bar; }, r);
}

// Whole-number sliders leave step at 0 in the record and so take the first branch. For a real
// slider with low 1 and step 0.5, the value 2.5 is position 3.
std::int32_t position_of(const SliderRecord& s, float v) {
  return s.step == 0 ? round_half(v) : round_half((v - s.low) / s.step);
}

// Reverse of position_of: position 3 with low 1 and step 0.5 gives 2.5 again. A value between
// steps comes back snapped, as 2.6 is also stored as position 3.
float value_of(const SliderRecord& s) {
  return s.whole ? static_cast<float>(s.position) : static_cast<float>(s.position) * s.step + s.low;
}

// Text of one end of the range: whole sliders print the integer limits, real ones the given limits
// with three decimals.
std::string text_of(const SliderRecord& s, bool high) {
  char t[64];
  if (s.whole) std::snprintf(t, sizeof t, "%d", high ? s.range_high : s.range_low);
  else std::snprintf(t, sizeof t, "%.3f", static_cast<double>(high ? s.high : s.low));
  return t;
}

void move_thumb(SliderRecord& s) { set_scroll_pos(s.window, static_cast<std::int16_t>(s.position)); }

// Creates the label with an empty rectangle and then places it in character cells of the form, as
// wide as its text has characters. The final call enters it among the fitted items under the
// slider's bar id.
DriverStatus label(int form, std::int16_t id, std::int16_t bar, const std::string& text, int type,
                   int row, int column) {
  DriverStatus st = create_control(kLabel, form, id, text.c_str(), 0, 0, 0, 0, 0);
  if (st != 1) return st;
  std::int16_t cw = 0, ch = 0;
  HWND w = nullptr;
  if ((st = get_form_units(form, nullptr, &cw, &ch)) != 1 ||
      (st = get_control_window(form, id, &w)) != 1 ||
      (st = fit_place_label(w, cw, ch, row, column, static_cast<int>(text.size()), text.c_str())) != 1)
    return st;
  return fit_add_item(w, type, id, bar);
}

}  // namespace

// Records the slider for a scroll-bar control of the form and sets up its range and thumb.
// Anything but 1 in whole makes a real slider.
DriverStatus slider_add(int form, std::int16_t bar, int whole, float low, float high, float step,
                        float value) {
  if (!list_find(kSliderList) && list_create(kSliderList) != 1) return kNoMemory;
  auto r = std::make_unique<SliderRecord>();
  r->bar = bar;
  r->form = form;
  get_control_window(form, bar, &r->window);
  r->whole = whole == 1 ? 1 : 0;
  if (r->whole) {
    r->position = round_half(value);
    r->range_low = round_half(low);
    r->range_high = round_half(high);
    r->position_step = round_half(step);
  } else {
    r->value = value;
    r->low = low;
    r->high = high;
    // The bar runs in steps from 0, not in values: low 0, high 10 and step 0.5 give a range of 0
    // to 20, and a value of 2.5 starts at position 5.
    r->step = step;
    r->range_low = 0;
    r->range_high = step == 0 ? round_half(high - low) : round_half((high - low) / step);
    r->position_step = 1;
    // Needs low and step in the record already, as position_of reads them from there.
    r->position = position_of(*r, value);
  }
  DriverStatus s = list_insert(kSliderList, 1, r.get());
  if (s != 1) return s;
  // The list has the pointer now, so ownership is given up; on a failed insert above, the
  // unique_ptr still frees the record.
  SliderRecord& k = *r.release();
  // The range is set before the thumb, whose position is counted in that range.
  set_scroll_range(k.window, static_cast<std::int16_t>(k.range_low),
                   static_cast<std::int16_t>(k.range_high));
  move_thumb(k);
  return 1;
}

// Lays out low label, bar and high label side by side within width cells. The slider must already
// be in the list.
DriverStatus slider_add_labels(int form, std::int16_t low_label, std::int16_t high_label,
                               std::int16_t bar, int row, int column, int width) {
  SliderRecord* r = nullptr;
  DriverStatus s = find_by_id(form, bar, &r);
  if (s != 1) return s;
  const std::string low = text_of(*r, false), high = text_of(*r, true);
  const int l1 = static_cast<int>(low.size()), l2 = static_cast<int>(high.size());
  // The bar gets what the labels leave, at least one cell. With width 30 and labels "0" and "100"
  // it is 26 cells; starting at column 5, the bar begins at 6 and the high label at 32.
  const int bar_width = std::max(1, width - (l1 + l2));
  if ((s = label(form, low_label, bar, low, kFitSliderLow, row, column)) != 1) return s;
  column += l1;
  std::int16_t cw = 0, ch = 0;
  if ((s = get_form_units(form, nullptr, &cw, &ch)) != 1 ||
      (s = fit_place_slider_bar(r->window, cw, ch, row, column, bar_width)) != 1 ||
      (s = fit_add_item(r->window, kFitSliderBar, bar, bar)) != 1)
    return s;
  column += bar_width;
  if ((s = label(form, high_label, bar, high, kFitSliderHigh, row, column)) != 1) return s;
  // The label ids are noted once all three parts are in place, so a slider whose layout failed is
  // not found by them.
  r->low_label = low_label;
  r->high_label = high_label;
  return 1;
}

// Applies a scroll code to the record, moves the thumb and then posts a control command to the
// bar's parent. Returns 0 for a window that is not a slider, and for codes without movement.
DriverStatus slider_scroll(HWND bar, int code, int thumb) {
  SliderRecord* r = nullptr;
  if (!bar || find_slider([bar](const SliderRecord& s) { return s.window == bar; }, &r) != 1) return 0;
  switch (code) {
    case SB_LINEUP:
    // Line and page moves are the same single step, stopped at the end of the range.
    case SB_PAGEUP: r->position = std::max(r->range_low, r->position - r->position_step); break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: r->position = std::min(r->range_high, r->position + r->position_step); break;
    case SB_THUMBPOSITION:
    // The thumb already comes in position units, so it needs no conversion.
    case SB_THUMBTRACK: r->position = thumb; break;
    case SB_TOP: r->position = r->range_low; break;
    case SB_BOTTOM: r->position = r->range_high; break;
    default: return 0;
  }
  move_thumb(*r);
  return post_control_command(GetParent(bar), r->bar, bar);
}

// Moves the slider without posting a command to the form, unlike slider_scroll.
DriverStatus slider_set_value(int form, std::int16_t bar, float value) {
  SliderRecord* r = nullptr;
  DriverStatus s = find_by_id(form, bar, &r);
  if (s != 1) return s;
  int enabled = 0;
  // A disabled slider keeps its position, and the caller still gets 1.
  if (get_control_enabled(form, bar, &enabled) != 1 || !enabled) return 1;
  r->position = position_of(*r, value);
  move_thumb(*r);
  return 1;
}

// Leaves *value untouched when the form has no such slider.
DriverStatus slider_get_value(int form, std::int16_t bar, float* value) {
  SliderRecord* r = nullptr;
  DriverStatus s = find_by_id(form, bar, &r);
  if (s == 1 && value) *value = value_of(*r);
  return s;
}

// Prints the current position of a whole slider, or the value computed from it with three
// decimals; snprintf cuts the text to the buffer. Without a usable buffer the result just tells
// whether the slider exists.
DriverStatus slider_get_text(int form, std::int16_t bar, char* buffer, int size) {
  SliderRecord* r = nullptr;
  DriverStatus s = find_by_id(form, bar, &r);
  if (s != 1 || !buffer || size <= 0) return s;
  if (r->whole) std::snprintf(buffer, static_cast<std::size_t>(size), "%d", r->position);
  else std::snprintf(buffer, static_cast<std::size_t>(size), "%.3f", static_cast<double>(value_of(*r)));
  return 1;
}

// Drops the form's records and leaves the control windows alone. The loop runs over a copied
// vector, so removing from the list does not disturb it.
DriverStatus sliders_destroy(int form) {
  for (SliderRecord* s : all_sliders())
    if (s && s->form == form) {
      list_remove_object(kSliderList, s);
      std::unique_ptr<SliderRecord> owned(s);
    }
  return 1;
}

// Matches the bar or either label by control id alone, over the sliders of all forms.
int slider_is_member(int control) {
  if (!list_find(kSliderList)) return 1;
  SliderRecord* r = nullptr;
  return find_slider([control](const SliderRecord& s) {
           return s.bar == control || s.low_label == control || s.high_label == control;
         }, &r) == 1;
}

int slider_is_low_label(int control) {
  if (!list_find(kSliderList)) return 1;
  SliderRecord* r = nullptr;
  return find_slider([control](const SliderRecord& s) { return s.low_label == control; }, &r) == 1;
}

// Unlike the two lookups above, this one also compares the form, so equal control ids in different
// forms are kept apart.
int is_slider_bar_or_high_label(int form, int control) {
  SliderRecord* r = nullptr;
  return find_slider([&](const SliderRecord& s) {
           return s.form == form && (s.bar == control || s.high_label == control);
         }, &r) == 1;
}

}  // namespace display
