// The progress box, the choice box and the button form. The two boxes are
// modeless dialogs 1000 and 1100 of the resource library, registered as
// the one modeless box of the widget loop; only one can be open at a time.
#include "display/widgets/dialog_boxes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/bridge/list_buttons.h"
#include "display/widgets/widget_fonts.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "vkbase/base_queries.h"
#include "vkbase/translation.h"

namespace display {
namespace {

// Runs two modeless dialogs and builds a form of push buttons, handing the user's answers back as
// form events. Choice strings, button texts and titles are gathered first by the ADD entries, then
// used up when the box or form is opened. The open boxes, their fonts and the line count live in
// one shared record, which the dialog procedures and the operations both read. Ending a box clears
// its handle and its registration before the event is posted, so the waiting side finds no box
// open.
constexpr int kProgressTemplate = 1000, kChoiceTemplate = 1100;
// Besides naming a button, kQuit is the event code that Quit posts, and wait_continue compares
// against it.
constexpr int kProgressList = 1001, kPause = 1002, kContinue = 1003, kQuit = 1004;
constexpr int kChoiceList = 1101, kOk = 1102, kCancel = 1103;
constexpr int kJapaneseCodeSet = 22;
constexpr DWORD kDefaultCharset = 1;
// The face of the Japanese code set, in Shift-JIS: full-width M and S, a
// blank and the four katakana of "Gothic".
constexpr char kGothicFace[] =
    "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

// A null window means that box is closed. Each font is created in WM_INITDIALOG, must outlive the
// controls' use of it, and is deleted when its box ends.
struct Boxes {
  HWND progress = nullptr;
  std::int16_t lines = 0;
  HWND choice = nullptr;
  int owner = 0;
  HFONT progress_font = nullptr, choice_font = nullptr;
};

Boxes& boxes() {
  static Boxes b;
  return b;
}

bool japanese() { return ceucchk() == kJapaneseCodeSet; }

HFONT create_box_font() {
  if (japanese())
    return CreateFont(12, 0, 0, 0, 0, 0, 0, 0, kDefaultCharset, 0, 0, 0, 0, kGothicFace);
  return CreateFont(8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Courier");
}

// Takes the handle by reference and nulls it, so a second call for the same box does nothing.
void delete_box_font(HFONT& font) {
  if (font) delete_font(&font);
  font = nullptr;
}

// The buffer has room for a translation much longer than the source: "&Quit" with 5 bytes gets 5 *
// 4 + 256 = 276. It is zero-filled, and its size goes along as the limit.
std::string translated(const char* text) {
  i18ndomC(3);
  std::vector<char> out(std::strlen(text) * 4 + 256, 0);
  i18nsubC(text, out.data(), static_cast<int>(out.size()));
  return out.data();
}

// The box font on the list (and on the buttons in the Japanese code set)
// and the button texts through the host's translation; false without a
// font.
bool init_box(HWND box, HFONT& font, int list, std::initializer_list<std::pair<int, const char*>> buttons) {
  // The font parameter refers to a field of the shared record, so the handle stays reachable for
  // deletion after this returns.
  font = create_box_font();
  if (!font) return false;
  set_item_font(box, &font, static_cast<std::int16_t>(list));
  for (auto [id, text] : buttons) {
    if (japanese()) set_item_font(box, &font, static_cast<std::int16_t>(id));
    set_dialog_item_text(box, id, translated(text).c_str());
  }
  return true;
}

// The system menu's "Always On Top" item, checked, and the box on top.
BOOL add_topmost_item(HWND box) {
  if (HMENU sys = GetSystemMenu(box, FALSE)) {
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    // The item starts out checked to agree with the topmost order set just below;
    // on_box_syscommand reads that mark as the current state.
    AppendMenu(sys, MF_STRING | MF_CHECKED, kTopmostCommand, "Always On &Top");
  }
  return set_window_topmost(box, 1);
}

// WM_SYSCOMMAND of a box: "Always On Top" toggles its check mark and the
// topmost order; other commands are left to the dialog default.
INT_PTR on_box_syscommand(HWND box, WPARAM wp) {
  if ((wp & 0xFFFF) != kTopmostCommand) return 0;
  HMENU sys = GetSystemMenu(box, FALSE);
  // The check mark is the only record of the topmost state, so the mark and the window order have
  // to change together.
  bool on = GetMenuState(sys, kTopmostCommand, MF_BYCOMMAND) & MF_CHECKED;
  CheckMenuItem(sys, kTopmostCommand, MF_BYCOMMAND | (on ? MF_UNCHECKED : MF_CHECKED));
  set_window_topmost(box, on ? 0 : 1);
  return 1;
}

void buttons_state(HWND box, BOOL cont, BOOL pause) {
  enable_dialog_item(box, kContinue, cont);
  enable_dialog_item(box, kPause, pause);
}

// Waits for the next form event; -2 for Quit, else 1.
DriverStatus wait_continue() {
  // Continue posts code 0, which gives 1 here; Quit posts 1004, which gives -2.
  std::int16_t code = 0;
  wait_for_form_event(nullptr, nullptr, &code);
  return code == kQuit ? -2 : 1;
}

// ---- stored strings -----------------------------------------------------------

DriverStatus store_string(int list, std::int16_t mark, const char* text) {
  // The record belongs to the unique_ptr until it is moved into the list call. A null text is
  // stored as an empty string, and a failed allocation returns kNoMemory without touching the
  // list.
  std::unique_ptr<StoredString> s(new (std::nothrow) StoredString);
  if (!s) return kNoMemory;
  s->text = text ? text : "";
  s->mark = mark;
  return list_append_owned(list, std::move(s));
}

std::vector<StoredString*> stored(int list) { return list_objects<StoredString>(list); }

void free_stored(int list) {
  // The loop runs over a vector of pointers, not the list itself, so unlinking does not disturb
  // it. Each record leaves the list before it is deleted, so the list holds no dangling pointer.
  for (StoredString* s : stored(list)) {
    list_remove_object(list, s);
    std::unique_ptr<StoredString> owner(s);
  }
}

// The longest stored button text; 0 when a record is damaged.
DriverStatus measure_button_texts(int* longest) {
  *longest = 0;
  // Lengths are in bytes: "Yes" and "Cancel" give 6. An empty list gives 0 for the length but
  // still returns 1.
  for (const StoredString* s : stored(kButtonTextList)) {
    if (!s || s->mark != kButtonTextMark) return 0;
    *longest = std::max(*longest, static_cast<int>(s->text.size()));
  }
  return 1;
}

// ---- choice box -----------------------------------------------------------------

void end_choice(int result, int item) {
  // Shared end of the choice box for OK, double click, Cancel and close. The handle is copied
  // first because the field is cleared before the event goes out.
  Boxes& b = boxes();
  HWND box = b.choice;
  delete_box_font(b.choice_font);
  end_dialog(box, static_cast<std::int16_t>(result));
  b.choice = nullptr;
  clear_modeless_box();
  // Posted last, so whoever receives the event can open another box at once.
  post_form_event(b.owner, item, 0);
}

void on_choice_ok(HWND box) {
  // The list counts from 0 and the event from 1: the first string is reported as 1, the third as
  // 3. With nothing selected, OK reports -99, the same as Cancel.
  int s = get_list_selection(box, kChoiceList);
  end_choice(kOk, s >= 0 ? s + 1 : -99);
}

void on_choice_cancel() { end_choice(kCancel, -99); }

}  // namespace

HWND progress_box_window() { return boxes().progress; }
HWND choice_box_window() { return boxes().choice; }

// ---- progress box ---------------------------------------------------------------

DriverStatus open_progress_box() {
  Boxes& b = boxes();
  b.lines = 0;
  // WM_INITDIALOG arrives while this call is still running, before b.progress is set. That is why
  // the dialog procedure works on its own window argument there.
  HWND box = create_dialog(nullptr, kProgressTemplate, ProgressDlgProc);
  if (!box) return 0;
  DriverStatus s = set_modeless_box(box);
  if (s != 1) return s;
  BOOL top = add_topmost_item(box);
  b.progress = box;
  if (!top) return 0;
  ShowWindow(box, SW_SHOW);
  return 1;
}

// Returns 1 for messages handled here and 0 to leave them to the dialog manager. Continue and
// Pause swap their enabled states, so just one of them can be pressed while lines are being added.
INT_PTR ProgressDlgProc(HWND box, UINT message, WPARAM wp, LPARAM) {
  Boxes& b = boxes();
  switch (message) {
    case WM_INITDIALOG:
      if (init_box(box, b.progress_font, kProgressList,
                   {{kContinue, "&Continue"}, {kPause, "&Pause"}, {kQuit, "&Quit"}})) {
        buttons_state(box, FALSE, FALSE);
        enable_dialog_item(box, kQuit, TRUE);
      }
      return 1;
    // Closing the window goes through the Quit branch, so the font, the registration and the event
    // are dealt with in one place.
    case WM_CLOSE: SendMessage(box, WM_COMMAND, kQuit, 0); return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kContinue:
          buttons_state(box, FALSE, TRUE);
          // This event releases a wait, either the one in wait_continue or the one in the Pause
          // branch below.
          post_form_event(0, 0, 0);
          return 1;
        case kPause:
          buttons_state(box, TRUE, FALSE);
          // Pause waits inside the message handler, which holds up the code that adds lines. The
          // event's values are dropped; after a Quit, the next add_progress_line finds no box and
          // returns -2.
          wait_for_form_event(nullptr, nullptr, nullptr);
          return 1;
        case kQuit:
          delete_box_font(b.progress_font);
          end_dialog(box, kQuit);
          clear_modeless_box();
          b.progress = nullptr;
          post_form_event(0, 0, kQuit);
          return 1;
        default: return 0;
      }
    case WM_SYSCOMMAND: return on_box_syscommand(box, wp);
    default: return 0;
  }
}

DriverStatus add_progress_line(const char* text) {
  Boxes& b = boxes();
  HWND box = b.progress;
  if (!box) return -2;
  add_list_string(box, kProgressList, text ? text : "");
  // Only the line that ends the first page waits.
  if (b.lines <= kProgressPageLines) ++b.lines;
  // The count stops at 37, one past the page size, so the 36th line matches here and the 37th and
  // later ones do not.
  if (b.lines == kProgressPageLines) {
    buttons_state(box, TRUE, FALSE);
    return wait_continue();
  }
  MSG m{};
  // Handles at most one waiting message per added line, so clicks on Pause or Quit get through
  // while the caller is busy in its own loop.
  if (PeekMessage(&m, box, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 1;
}

DriverStatus pause_progress() {
  HWND box = boxes().progress;
  if (!box) return 0;
  buttons_state(box, FALSE, FALSE);
  return wait_continue();
}

// ---- choice box ------------------------------------------------------------------

DriverStatus open_choice_box(int owner, const char* title, POINT point) {
  Boxes& b = boxes();
  HWND box = create_dialog(nullptr, kChoiceTemplate, OkCancelDlgProc);
  if (!box) return 0;
  DriverStatus s = set_modeless_box(box);
  if (s != 1) return s;
  add_topmost_item(box);
  b.choice = box;
  b.owner = owner;
  // One positive coordinate is enough to use the point: (0, 40) puts the box at the left edge,
  // while (0, 0) centers it.
  if (point.x > 0 || point.y > 0) {
    RECT r{};
    GetWindowRect(box, &r);
    // The size comes from the window's present rectangle, so only the position changes.
    MoveWindow(box, point.x, point.y, r.right - r.left, r.bottom - r.top, TRUE);
  } else {
    center_window(box);
  }
  if (title) set_window_text(box, title);
  ShowWindow(box, SW_SHOW);
  for (const StoredString* c : stored(kChoiceStringList))
    if (c) add_list_string(box, kChoiceList, c->text.c_str());
  // The strings have been copied into the list control by now; freeing them lets the next choice
  // box start with an empty list.
  free_stored(kChoiceStringList);
  return 1;
}

void cancel_choice_box() {
  // Without an open box nothing happens and no event is posted.
  if (boxes().choice) on_choice_cancel();
}

INT_PTR OkCancelDlgProc(HWND box, UINT message, WPARAM wp, LPARAM) {
  Boxes& b = boxes();
  switch (message) {
    case WM_INITDIALOG:
      if (init_box(box, b.choice_font, kChoiceList, {{kOk, "&OK"}, {kCancel, "&Cancel"}})) {
        focus_dialog_item(box, kChoiceList);
        set_list_selection(box, kChoiceList, 0);
      }
      // Returning 0 tells the dialog manager to keep the focus that was set above instead of
      // giving it to the first control.
      return 0;
    case WM_CLOSE: SendMessage(box, WM_COMMAND, kCancel, 0); return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kChoiceList:
          // A double click counts as OK; other notifications from the list, such as a change of
          // selection, are left alone.
          if (HIWORD(wp) != LBN_DBLCLK) return 0;
          on_choice_ok(box);
          return 1;
        case kOk: on_choice_ok(box); return 1;
        case kCancel: on_choice_cancel(); return 1;
        default: return 0;
      }
    case WM_SYSCOMMAND: return on_box_syscommand(box, wp);
    default: return 0;
  }
}

// ---- button form ------------------------------------------------------------------

DriverStatus build_button_form(int form, int orientation, const char* title) {
  std::int16_t cw = 0, ch = 0;
  // Character width and height of the form, the units in which the grid functions place controls.
  DriverStatus s = get_form_units(form, nullptr, &cw, &ch);
  if (s != 1) return s;
  int longest = 0;
  if ((s = measure_button_texts(&longest)) != 1) return s;
  int row = 1, column = 1;
  HWND w = nullptr;
  if (title && title[0]) {
    const auto length = static_cast<int>(std::strlen(title));
    // The label is created with an empty rectangle and placed afterwards, since fit_place_label
    // needs the window to measure the text in its font. It is its own group head, with 1000 as
    // both ids.
    if ((s = create_control(kLabel, form, 1000, title, 0, 0, 0, 0, 0)) != 1 ||
        (s = get_control_window(form, 1000, &w)) != 1 ||
        (s = fit_place_label(w, cw, ch, row, column, length, title)) != 1 ||
        (s = fit_add_item(w, kFitLabel, 1000, 1000)) != 1)
      return s;
    ++row;
  }
  std::int16_t id = 0;
  for (const StoredString* t : stored(kButtonTextList)) {
    ++id;
    // With a title, row is already 2, so stacked buttons start in row 3 and row 2 stays empty.
    // Otherwise the buttons share a row and step by the longest text: with 6 bytes they start at
    // columns 1, 7 and 13.
    if (orientation == 1) ++row;
    else if (id > 1) column += longest;
    RECT cell{};
    // Each cell is as wide as the longest text, which gives the buttons one common size. Their ids
    // run from 1 in the order the texts were added.
    if ((s = text_cell_rect(form, column, row, longest, 1, &cell)) != 1 ||
        (s = create_control(kPushButton, form, id, t->text.c_str(), 0, cell.left, cell.top,
                            cell.right, cell.bottom)) != 1 ||
        (s = get_control_window(form, id, &w)) != 1 ||
        (s = fit_add_item(w, kFitButton, id, id)) != 1)
      return s;
  }
  free_stored(kButtonTextList);
  return 1;
}

// ---- entries --------------------------------------------------------------------------

void OPENPROGRESS() { open_progress_box(); }

void ADDPROGRESSLINE(const int&, const char* text, int& status) {
  DriverStatus s = add_progress_line(text);
  // Success becomes 0 for the caller; -2 passes through when the box is gone or Quit was pressed.
  status = s == 1 ? 0 : s;
}

void PAUSEPROGRESS() { pause_progress(); }

void ADDCHOICE(const char* text, const int& flag, const int&) {
  // A negative flag marks the text as the title for the next OPENCHOICE rather than as a list
  // entry, so it must be sent before the box is opened.
  if (flag < 0) set_title_buffer(text);
  else store_string(kChoiceStringList, kChoiceStringMark, text);
}

void OPENCHOICE(const int& x, const int& y, const int& owner, int& status) {
  const std::string title = take_title_buffer();
  status = open_choice_box(owner, title.c_str(), POINT{x, y}) == 1 ? 0 : -1;
  // The owner form gets the focus whether or not the box could be opened.
  focus_form(owner);
}

void WAITCODE(int& code, int& form) {
  // The wait writes a 16-bit code, so it goes into a local of that size and is widened afterwards.
  std::int16_t c = 0;
  wait_for_form_event(&form, nullptr, &c);
  code = c;
}

void CLOSECHOICE() { cancel_choice_box(); }

void ADDFORMBUTTON(const char* text, const int& flag, const int&) {
  if (flag < 0) set_title_buffer(text);
  else store_string(kButtonTextList, kButtonTextMark, text);
}

void OPENBUTTONFORM(const int& orientation, const int& form, const char* title, const int& length,
                    const int& mode, window_placement& placement, window_size& size, int& status) {
  // Modes 0 and 1 overwrite the caller's placement with code 12 or 13; with other modes it is used
  // as passed in.
  if (mode == 0 || mode == 1) {
    const int anchor = mode == 0 ? 12 : 13;
    placement.code = anchor;
    placement.reference = -1;
    placement.anchor = anchor;
  }
  CREATEFORM(0, 0, form, title, length, placement, size, 0, status);
  if (status != 0) return;
  // The title argument went to CREATEFORM; the text of the label inside the form comes from the
  // title buffer, filled by ADDFORMBUTTON with a negative flag.
  const std::string text = take_title_buffer();
  build_button_form(form, orientation, text.c_str());
  SHOWFORM();
  focus_form(form);
}

}  // namespace display
