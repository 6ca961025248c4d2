// Widgets of forms by numeric type, their values, radio groups, generated
// ids and the scroll-bar wrappers.
#include "display/widgets/widgets.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/bridge/display_calls.h"
#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/bridge/list_buttons.h"
#include "display/bridge/display_map_wrappers.h"
#include "display/mdi/mdi_frame.h"
#include "display/widgets/picture_buttons.h"
#include "display/canvas/scroll_canvas.h"
#include "display/widgets/sliders.h"
#include "display/widgets/form_ops.h"
#include "display/widgets/widget_bindings.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "vkbase/base_queries.h"
#include "vkbase/settings.h"
#include "vkbase/translation.h"
#include "vkbase/word_list.h"

namespace display {
namespace {

constexpr const char* kScrollbarSource = "graphics/win32/xlib/scrollbar";
constexpr int kWordSize = 1024;

// Starts one below the first id handed out, 601. The single counter serves all forms.
std::int16_t& counter() {
  static std::int16_t n = 600;
  return n;
}

// Entry n of the host's word list, trimmed.
std::string word(int n) {
  // One byte more than the host is asked to fill, so the buffer ends in a zero.
  std::vector<char> buffer(kWordSize + 1, 0);
  shwrdrC(buffer.data(), n, kWordSize);
  std::string s(buffer.data(), kWordSize);
  // For an entry of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The text after the host's message translation.
std::string translated(const char* text) {
  if (!text) return {};
  i18ndomC(3);
  // Leaves room for a translation longer than the text: 10 characters get 1064 bytes. The result
  // is taken up to its first zero byte.
  std::vector<char> out(std::strlen(text) * 4 + 1024, 0);
  i18nsubC(text, out.data(), static_cast<int>(out.size()));
  return out.data();
}

bool multibyte_width_on() {
  // Tests only the first two letters, in either case. The second is read only after the first
  // matched, so an empty value is not read past its terminator.
  const char* v = KEVO_getenv("VK_MULTIBYTEWIDTH");
  return v && std::tolower(static_cast<unsigned char>(v[0])) == 'o' &&
         std::tolower(static_cast<unsigned char>(v[1])) == 'n';
}

// Every record of list 6 in order; status 94 when one has a bad mark.
DriverStatus records(std::vector<GeneratedId*>* out) {
  // Stops at the first bad record and returns the mark's own value, 94, as the status. The callers
  // below give up then and do not use the records gathered so far.
  for (GeneratedId* g : list_objects<GeneratedId>(kGeneratedIdList)) {
    if (!g || g->mark != kGeneratedIdMark) return kGeneratedIdMark;
    out->push_back(g);
  }
  return 1;
}

DriverStatus units_and_window(int form, std::int16_t id, std::int16_t* cw, std::int16_t* ch,
                              HWND* w) {
  // The units come from the form's font, not the control's, so the widgets of a form share one
  // grid of rows and columns.
  HFONT font = nullptr;
  DriverStatus s = get_form_units(form, &font, cw, ch);
  if (s != 1) return s;
  return get_control_window(form, id, w);
}

DriverStatus canvas_number_of(int form, std::int16_t id, int* number) {
  HWND fw = nullptr;
  DriverStatus s = get_form_window(form, &fw);
  if (s != 1) return s;
  return scroll_canvas_number(fw, id, number);
}

// The common create sequence of the plain widget types.
DriverStatus create_plain(int type, int form, std::int16_t id, const std::string& text, int limit,
                          int width, float b, int column, int row) {
  // One row per plain type. Types 8 and 12 carry no caption because their text names a picture
  // that is loaded further down; type 13 does not use its text at all.
  static constexpr struct {
    int type, kind;
    DWORD style;
    int fit;
    bool has_text;
  } kinds[] = {{1, kEdit, 0, kFitEdit, true},          {2, kLabel, 0, kFitLabel, true},
               {3, kLabel, 0, kFitLabel, true},        {4, kPushButton, 0, kFitButton, true},
               {5, kEdit, ES_PASSWORD, kFitEdit, true}, {8, kOwnerDraw, 0, kFitPicture, false},
               {10, kListBox, WS_HSCROLL, kFitListBox, true}, {12, kOwnerDraw, 0, kFitIcon, false},
               {13, kCheckBox, 0, kFitCheckBox, false}};
  // The search has no end test, so the type must be in the table. The case list in CREATEWIDGET
  // admits just these types; a new one has to be added in both places and in the placing switch
  // below.
  const auto* k = std::begin(kinds);
  while (k->type != type) ++k;
  // Created with an empty rectangle; the fit_place functions position the control once its window
  // and the form's units are known.
  DriverStatus s = create_control(k->kind, form, id, k->has_text ? text.c_str() : nullptr, k->style,
                                  0, 0, 0, 0);
  if (s != 1) return s;
  if (type == 10 && (s = list_set_extent(form, id, 1000)) != 1) return s;
  if ((type == 1 || type == 5) && (s = set_edit_limit(form, id, limit)) != 1) return s;
  std::int16_t cw = 0, ch = 0;
  HWND w = nullptr;
  if ((s = units_and_window(form, id, &cw, &ch, &w)) != 1) return s;
  // Doubles the field width for multibyte text, for type 1 only; the password field, type 5, keeps
  // the width it was given.
  if (type == 1 && ceucchk() > 0 && multibyte_width_on()) width *= 2;
  // The fraction is dropped: 4.7 means 4 rows. Only the pictures and the list box use it.
  const int rows = static_cast<int>(b);
  switch (type) {
    case 1:
    case 5: s = fit_place_edit(w, cw, ch, row, column, width); break;
    case 2:
    case 3: s = fit_place_label(w, cw, ch, row, column, width, text.c_str()); break;
    case 4: s = fit_place_button(w, cw, ch, row, column, width, text.c_str()); break;
    case 8:
    case 12: s = fit_place_picture(w, cw, ch, row, column, width, rows); break;
    case 10: s = fit_place_list(w, cw, ch, row, column, width, rows); break;
    case 13: s = fit_place_check_box(w, cw, ch, row, column); break;
  }
  if (s != 1) return s;
  if (type == 8 && (s = picture_button_load_xbm(form, id, text.c_str())) != 1) return s;
  // The last two arguments are the control's id and the id of the widget it belongs to. They are
  // equal here, but differ for the further buttons of a radio group.
  if ((s = fit_add_item(w, k->fit, id, id)) != 1) return s;
  // The icon is made to the rectangle of the placed window, so this must follow the placing step.
  if (type == 12) {
    RECT r{};
    get_child_window_rect(w, &r);
    return icon_control_create_xbm(form, id, text.c_str(), r);
  }
  return 1;
}

DriverStatus create_slider(int form, std::int16_t id, int integer, float low, float high,
                           float step, int column, int row, int width) {
  DriverStatus s = create_control(kHorizontalBar, form, id, nullptr, 0, 0, 0, 0, 0);
  if (s != 1) return s;
  // The last argument is the starting value, so a new slider stands at its low end.
  if ((s = slider_add(form, id, integer, low, high, step, low)) != 1) return s;
  std::int16_t low_id = 0, high_id = 0;
  // The two labels are controls of their own and need ids the caller never chose. They are
  // recorded under the slider as index 2 for the low end and 3 for the high end, which lets
  // ENABLEWIDGET reach them.
  if ((s = new_generated_id(form, id, 2, &low_id)) != 1) return s;
  if ((s = new_generated_id(form, id, 3, &high_id)) != 1) return s;
  return slider_add_labels(form, low_id, high_id, id, row, column, width);
}

DriverStatus create_symbol_widget(int type, int form, std::int16_t id, const std::string& list,
                                  int kind, int limit, int width, int column, int row) {
  create_control(type == 20 ? kSymbolList : kSymbolBox, form, id, nullptr, 0, 0, 0, 0, 0);
  int number = 0;
  // Finds the canvas by the form's window and the widget id, so it must come after the control is
  // created.
  DriverStatus s = canvas_number_of(form, id, &number);
  if (s != 1) return s;
  symopnC(kind, list.c_str(), type == 20 ? 1 : 2, 2, number);
  std::int16_t cw = 0, ch = 0;
  HWND w = nullptr;
  if ((s = units_and_window(form, id, &cw, &ch, &w)) != 1) return s;
  s = type == 20 ? fit_place_symbol_list(w, cw, ch, row, column, width, limit)
                 : fit_place_symbol_box(w, cw, ch, row, column, width);
  if (s != 1) return s;
  fit_scroll_canvas_drawing(w);
  return fit_add_item(w, type == 20 ? kFitSymbolList : kFitSymbolBox, id, id);
}

// Selects the list item equal to the text; 0 when none is.
DriverStatus select_exact(int form, std::int16_t id, const std::string& text) {
  HWND w = nullptr;
  if (get_control_window(form, id, &w) != 1) return 0;
  // LB_GETCOUNT answers -1 on failure; the loop then does not run and the result is 0.
  const int count = static_cast<int>(SendMessage(w, LB_GETCOUNT, 0, 0));
  // Compares the items one by one because the match must include case, which LB_FINDSTRINGEXACT
  // ignores. Of several equal items the first is selected.
  for (int i = 0; i < count; ++i) {
    const int n = static_cast<int>(SendMessage(w, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    // A negative length is the list box's error answer. A valid one leaves out the terminator,
    // hence the extra byte below.
    if (n < 0) continue;
    std::vector<char> item(static_cast<std::size_t>(n) + 1, 0);
    SendMessage(w, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (text == item.data()) return list_set_selection(form, id, static_cast<std::int16_t>(i));
  }
  return 0;
}

// Copies at most `size` characters of a text value and its terminator.
void put_text(char* buffer, int size, const char* text) {
  // `size` does not count the terminator: with a size of 10 the buffer must have 11 bytes.
  if (!buffer || size <= 0) return;
  std::snprintf(buffer, static_cast<std::size_t>(size) + 1, "%s", text);
}

}  // namespace

std::int16_t next_generated_id() {
  std::int16_t& n = counter();
  // Ids run from 601 to 31999 and then start again at 601, which keeps them positive in 16 bits.
  n = n >= 31999 ? 601 : static_cast<std::int16_t>(n + 1);
  return n;
}

DriverStatus new_generated_id(int form, std::int16_t owner, int index, std::int16_t* id) {
  // The list is made on first use. A failure here or at the insertion gives kNoMemory and leaves
  // `id` untouched.
  if (!list_find(kGeneratedIdList) && list_create(kGeneratedIdList) != 1) return kNoMemory;
  auto g = std::make_unique<GeneratedId>();
  g->form = form;
  g->owner = owner;
  g->index = static_cast<std::int16_t>(index);
  g->id = next_generated_id();
  if (list_insert(kGeneratedIdList, 1, g.get()) != 1) return kNoMemory;
  if (id) *id = g->id;
  // From here the list holds the only pointer to the record, and free_generated_ids deletes it.
  // Until the insertion succeeded, the unique_ptr would have freed it on the early return.
  g.release();
  return 1;
}

DriverStatus find_generated_id(int form, std::int16_t owner, int index, std::int16_t* id) {
  std::vector<GeneratedId*> all;
  DriverStatus s = records(&all);
  if (s != 1) return s;
  // The index is the part's number within its widget: radio buttons from 2 up, since button 1 has
  // the widget's own id, and 2 and 3 for the labels of a slider.
  for (GeneratedId* g : all)
    if (g->form == form && g->owner == owner && g->index == index) {
      if (id) *id = g->id;
      return 1;
    }
  return 0;
}

DriverStatus find_generated_owner(int form, int id, int* owner) {
  // Cleared before the search, so a caller that ignores the status sees owner 0 when nothing
  // matches.
  if (owner) *owner = 0;
  std::vector<GeneratedId*> all;
  DriverStatus s = records(&all);
  if (s != 1) return s;
  for (GeneratedId* g : all)
    if (g->form == form && g->id == id) {
      if (owner) *owner = g->owner;
      return 1;
    }
  return 0;
}

DriverStatus get_generated_range(int form, std::int16_t owner, std::int16_t* first,
                                 std::int16_t* last) {
  std::vector<GeneratedId*> all;
  DriverStatus s = records(&all);
  if (s != 1) return s;
  bool found = false;
  // Relies on the records of one owner standing together in the list: the first other record after
  // the run ends the search. Records with ids 601, 602 and 603 give first 601 and last 603, and
  // callers then step through the numbers between.
  for (GeneratedId* g : all) {
    if (g->form == form && g->owner == owner) {
      if (!found && first) *first = g->id;
      if (last) *last = g->id;
      found = true;
    } else if (found) {
      break;
    }
  }
  return found ? 1 : 0;
}

DriverStatus free_generated_ids(int form) {
  for (GeneratedId* g : list_objects<GeneratedId>(kGeneratedIdList))
    if (g && g->form == form) {
      // Taken off the list before it is deleted, so the list does not keep a pointer to freed
      // memory.
      list_remove_object(kGeneratedIdList, g);
      std::unique_ptr<GeneratedId> owned(g);
    }
  return 1;
}

DriverStatus create_radio_group(int form, std::int16_t id, int count, int row, int column) {
  HFONT font = nullptr;
  std::int16_t cw = 0, ch = 0;
  DriverStatus s = get_form_units(form, &font, &cw, &ch);
  if (s != 1) return s;
  std::string caption = word(1);
  HWND w = nullptr;
  // The first button has the widget's own id and WS_GROUP. The others are created without that
  // style, so Windows counts them in the same group until the next control that has it.
  if ((s = create_control(kRadioButton, form, id, caption.c_str(), WS_GROUP, 0, 0, 0, 0)) != 1 ||
      (s = get_control_window(form, id, &w)) != 1 ||
      (s = fit_place_radio(w, cw, ch, row, column, static_cast<int>(caption.size()),
                           caption.c_str())) != 1 ||
      (s = fit_add_item(w, kFitRadio, id, id)) != 1)
    return s;
  for (int n = 2; n <= count; ++n) {
    // Must run before the caption is replaced, as it needs the length of the previous one: after
    // "Yes" at column 10 the next button stands at 10 + 3 + 3 = 16.
    column += static_cast<int>(caption.size()) + 3;
    caption = word(n);
    std::int16_t g = 0;
    if ((s = new_generated_id(form, id, n, &g)) != 1 ||
        (s = create_control(kRadioButton, form, g, caption.c_str(), 0, 0, 0, 0, 0)) != 1 ||
        (s = get_control_window(form, g, &w)) != 1 ||
        (s = fit_place_radio(w, cw, ch, row, column, static_cast<int>(caption.size()),
                             caption.c_str())) != 1 ||
        (s = fit_add_item(w, kFitRadio, g, id)) != 1)
      return s;
  }
  // Comes after the last caption is read from the word list, in the same order as in
  // fill_list_widget.
  call_shwfre();
  return 1;
}

DriverStatus set_radio_group(int form, std::int16_t id, int n) {
  std::int16_t target = id;
  DriverStatus s = 1;
  // Looks the target up before any button is changed, so an unknown n leaves the group as it was.
  if (n != 1 && (s = find_generated_id(form, id, n, &target)) != 1) return s;
  // Setting a check by message does not clear the others, so the whole group is cleared first. A
  // group of one button has no generated ids and skips the loop.
  set_control_check(form, id, BST_UNCHECKED);
  std::int16_t first = 0, last = -1;
  if (get_generated_range(form, id, &first, &last) == 1)
    for (int g = first; g <= last; ++g) set_control_check(form, static_cast<std::int16_t>(g), BST_UNCHECKED);
  return set_control_check(form, target, BST_CHECKED);
}

int get_radio_group(int form, std::int16_t id) {
  UINT state = 0;
  // The first button has no generated record, so it is tested by itself and answers 1. The others
  // answer with their recorded index, and 0 means that none is checked.
  if (get_control_check(form, id, &state) == 1 && state == BST_CHECKED) return 1;
  std::vector<GeneratedId*> all;
  if (records(&all) != 1) return 0;
  for (GeneratedId* g : all)
    if (g->form == form && g->owner == id && get_control_check(form, g->id, &state) == 1 &&
        state == BST_CHECKED)
      return g->index;
  return 0;
}

DriverStatus fill_list_widget(int form, std::int16_t id, int count) {
  DriverStatus s = list_clear(form, id);
  // A count of 0 or less leaves an empty list and returns the status of the clearing.
  if (s != 1 || count <= 0) return s;
  for (int n = 1; n <= count; ++n)
    if ((s = list_add_text(form, id, word(n).c_str())) != 1) return s;
  call_shwfre();
  return list_set_selection(form, id, 0);
}

DriverStatus get_widget_value_code(int form, std::int16_t id, int* code) {
  int kind = 0;
  // Most kinds are their own code; only the symbol controls are mapped, to the type numbers 20 and
  // 30 used at creation. Status lines and scroll canvases are tried only when no control has the
  // id.
  if (get_control_kind(form, id, &kind) == 1) {
    *code = kind == kSymbolList ? 20 : kind == kSymbolBox ? 30 : kind;
    return 1;
  }
  const int line = status_line_control_id(form);  // -1 without a status line
  // Without the test for -1, an id of -1 would match a form that has no status line.
  if (line != -1 && line == id) {
    *code = 11;
    return 1;
  }
  HWND fw = nullptr;
  if (get_form_window(form, &fw) == 1 && scroll_canvas_exists(fw, id) == 1) {
    *code = 20;
    return 1;
  }
  return 0;
}

DriverStatus set_scroll_range(HWND control, std::int16_t minimum, std::int16_t maximum) {
  if (!SetScrollRange(control, SB_CTL, minimum, maximum, TRUE)) {
    report_api_error(kScrollbarSource, 22, "SetScrollRange", GetLastError());
    return 0;
  }
  return 1;
}

DriverStatus set_scroll_pos(HWND control, std::int16_t position) {
  // SetScrollPos returns the previous position, where 0 is an ordinary value, so the result is not
  // taken as a failure.
  SetScrollPos(control, SB_CTL, position, TRUE);
  return 1;
}

DriverStatus enable_scroll_arrows(HWND control, int flag) {
  // Only a flag of exactly 1 enables the arrows; another value disables both.
  post_message(control, SBM_ENABLE_ARROWS, flag == 1 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH, 0);
  return 1;
}

void CREATEWIDGET(const int& form, const char* text, const int&, const char*, const int&,
                  const int& limit, const int& width, const float& a, const float& b,
                  const float& c, const int& column, const int& row, const int& type,
                  const int& option, const int& id, int& status) {
  // Control ids have 16 bits, so a larger id is cut. Ids from 601 up can meet the generated ones
  // of the same form, so callers do best to stay below.
  const std::int16_t wid = static_cast<std::int16_t>(id);
  const std::string t = translated(text);
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 8: case 10: case 12: case 13:
      // The list is filled only once the control exists. Its items come from the host's word list,
      // `a` of them with the fraction dropped, and not from the text.
      if (create_plain(type, form, wid, t, limit, width, b, column, row) == 1 && type == 10)
        fill_list_widget(form, wid, static_cast<int>(a));
      break;
    case 6: create_slider(form, wid, option, a, b, c, column, row, width); break;
    case 7: create_radio_group(form, wid, static_cast<int>(a), row, column); break;
    // Accepted without creating anything, so it does not give the status 10 of an unknown type.
    case 9: break;
    case 15: create_status_line(form, wid, nullptr, -1, t.c_str()); break;
    case 20:
    case 30: create_symbol_widget(type, form, wid, t, option, limit, width, column, row); break;
    default: status = 10;
  }
}

void SETWIDGETVALUE(const char* text, const int& number, const int& id, const int& form,
                    int& status) {
  const std::int16_t wid = static_cast<std::int16_t>(id);
  int code = 0;
  if (get_widget_value_code(form, wid, &code) != 1) {
    // Icon controls may be unknown to the lookup above, so the form is asked before the id is
    // refused. The code 5 then leads to the image case below, where the text names the new image.
    if (!form_has_icon_control(form, wid)) {
      status = 10;
      return;
    }
    code = 5;
  }
  const std::string t = translated(text);
  int canvas = 0;
  switch (code) {
    case kCheckBox: set_control_check(form, wid, number ? BST_CHECKED : BST_UNCHECKED); break;
    case kRadioButton: set_radio_group(form, wid, number); break;
    case 5: icon_control_set_image(form, wid, t.c_str()); break;
    case kLabel:
    case kEdit: set_control_text(form, wid, t.c_str()); break;
    case kListBox:
      // Only the list box reports its result: 0 when an item equals the translated text, -1 when
      // none does. Other kinds leave `status` alone unless they cannot take a value.
      status = 0;
      if (select_exact(form, wid, t) != 1) status = -1;
      break;
    case kHorizontalBar: {
      float value = 0;
      // Reads the caller's text, not the translated one, so a translation cannot alter the number.
      // Text that does not start with a number leaves the slider where it is.
      if (text && std::sscanf(text, "%f", &value) == 1) slider_set_value(form, wid, value);
      break;
    }
    case 11: set_status_text(form, t.c_str()); break;
    case 20:
    case 30:
      if (text && canvas_number_of(form, wid, &canvas) == 1) {
        // The text is a symbol number in digits; other text counts as 0.
        const int n = std::atoi(t.c_str());
        int selected = 0;
        if (code == 20) call_symbox(canvas, n, &selected);
        else call_symsel(canvas, n, &selected);
      }
      break;
    default: status = 10; return;
  }
  dispatch_pending_messages();
}

void GETWIDGETVALUE(char* buffer, int& length, const int& id, const int& form, int& status,
                    const int& buffer_length) {
  const std::int16_t wid = static_cast<std::int16_t>(id);
  int code = 0;
  if (get_widget_value_code(form, wid, &code) != 1) {
    status = 10;
    return;
  }
  // A zero-filled work buffer with room for the terminator. A getter that writes nothing thus
  // yields an empty text, and a negative capacity counts as 0.
  std::vector<char> value(static_cast<std::size_t>(buffer_length > 0 ? buffer_length : 0) + 1, 0);
  const int size = static_cast<int>(value.size());
  UINT state = 0;
  switch (code) {
    case kCheckBox:
      get_control_check(form, wid, &state);
      // Check boxes and radio groups return their value in `length` and do not touch the buffer.
      length = state == BST_CHECKED ? 1 : 0;
      status = 0;
      return;
    case kRadioButton:
      length = get_radio_group(form, wid);
      status = 0;
      return;
    case kLabel:
    case kEdit: get_control_text(form, wid, value.data(), size); break;
    case kListBox: list_get_caret_text(form, wid, value.data(), size); break;
    case kHorizontalBar: slider_get_text(form, wid, value.data(), size); break;
    case 20: {
      HWND fw = nullptr;
      get_form_window(form, &fw);
      // This getter is given the capacity without the terminator, while the ones above take the
      // full size.
      scroll_canvas_selection_text(fw, wid, value.data(), size - 1);
      break;
    }
    // Kinds without a text to read end here, among them the symbol box (30) and the status line
    // (11), although both can be set.
    default: status = 10; return;
  }
  put_text(buffer, buffer_length, value.data());
  // Measured after the copy, so it is the length the caller received: "abcdefgh" with a capacity
  // of 5 gives "abcde" and 5.
  length = buffer ? static_cast<int>(std::strlen(buffer)) : 0;
  status = 0;
}

void FILLLISTWIDGET(const int& form, const int& id, const char*, const int&, const int& count,
                    int& status) {
  int code = 0;
  // A missing widget gives 10 and a widget of another kind -1. On the last path the status is 0
  // whatever the filling returned.
  if (get_widget_value_code(form, static_cast<std::int16_t>(id), &code) != 1) status = 10;
  else if (code != kListBox) status = -1;
  else {
    fill_list_widget(form, static_cast<std::int16_t>(id), count);
    status = 0;
  }
}

void SETSYMBOLLIST(const int& form, const char* list, const int&, const int& kind,
                   const int& value, const int& type, const int& id, int& status) {
  if (type != 20 && type != 30) {
    status = 10;
    return;
  }
  int canvas = 0;
  // The third argument is 1 for the list and 2 for the box, the same as when the widget was
  // created. Without a canvas of that id nothing happens and `status` keeps its value.
  if (canvas_number_of(form, static_cast<std::int16_t>(id), &canvas) == 1)
    symchsC(kind, list, type == 20 ? 1 : 2, value, canvas);
}

void GETLISTINDEX(int& index, const int& id, const int& form, int& status) {
  int code = 0;
  if (get_widget_value_code(form, static_cast<std::int16_t>(id), &code) != 1) status = -3;
  else if (code != kListBox) status = -1;
  else if (list_get_selection(form, static_cast<std::int16_t>(id), &index) != 1) status = -2;
  else status = 0;
}

void SETLISTINDEX(int& index, const int& id, const int& form, int& status) {
  int code = 0;
  // Turns the caller's count from 1 into the list box's count from 0, before any test, so the
  // variable is lowered on failure too. An index of 0 becomes -1 and gives status -2.
  --index;
  if (get_widget_value_code(form, static_cast<std::int16_t>(id), &code) != 1) status = -3;
  else if (code != kListBox) status = -1;
  else if (index < 0 || list_set_selection(form, static_cast<std::int16_t>(id),
                                           static_cast<std::int16_t>(index)) != 1)
    status = -2;
  else status = 0;
}

void ENABLEWIDGET(const int& form, const int& id, const int& flag) {
  const std::int16_t wid = static_cast<std::int16_t>(id);
  std::int16_t first = 0, last = -1;
  // Reaches the parts the caller has no ids for, the further radio buttons or the slider's labels,
  // so that the widget changes as a whole. Widgets without such parts go straight to the call
  // below.
  if (get_generated_range(form, wid, &first, &last) == 1)
    for (int g = first; g <= last; ++g) enable_control(form, static_cast<std::int16_t>(g), flag);
  enable_control(form, wid, flag);
}

}  // namespace display
