// Form operations of the widget toolkit on the in-memory window system:
// placement of new forms, the pending placement of SHOWFORM, focus and
// geometry queries, run-time and pull-down menus, menu buttons, the tool
// bar, button forms before their fit, and the text conversions of the
// routine-style entries.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "display/widgets/dialog_boxes.h"
#include "display/bridge/display_calls.h"
#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/form_ops.h"
#include "display/widgets/forms.h"
#include "display/mdi/mdi_frame.h"
#include "display/canvas/driver_settings.h"
#include "display/widgets/runtime_menus.h"
#include "display/widgets/toolbar.h"
#include "display/widgets/widget_bindings.h"
#include "display/widgets/widgets.h"
#include "support/capture.h"
#include "vkbase/base_queries.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

// What one WAITFORM call returns, in the order of its arguments. The defaulted comparison lets a
// test check all three numbers at once.
struct Event {
  int item, form, code;
  bool operator==(const Event&) const = default;
};
// Lets a failed comparison print the three numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Event& e) {
  return o << "(" << e.item << ", " << e.form << ", " << e.code << ")";
}
Event wait_form() {
  Event e{};
  WAITFORM(e.item, e.form, e.code);
  return e;
}

// Scripted answers of the pull-down providers: code, text, enabled.
struct Answer {
  int code;
  std::string text;
  int enabled = 1;
};
// Answers are taken from the front, one per provider call. All submenus of a bar draw on the
// single items queue, so its order must follow the order in which the menus are built.
std::deque<Answer> tops, items;
// Counts the calls of all providers, so that a test can put a bound on a builder that is never
// told to stop.
int provider_calls = 0;
// Plays the next scripted answer. With an empty queue it returns without touching the arguments,
// which is how a provider that sets nothing looks to the builder. Otherwise the text is padded
// with blanks up to size and gets no terminating zero, so the reader has to go by length.
void answer(std::deque<Answer>& from, int& code, char* text, int size, int& length, int& enabled) {
  ++provider_calls;
  if (from.empty()) return;
  Answer a = from.front();
  from.pop_front();
  code = a.code;
  length = static_cast<int>(a.text.size());
  for (int i = 0; i < size; ++i) text[i] = i < length ? a.text[i] : ' ';
  enabled = a.enabled;
}
void top(int&, int& code, char* text, int size, int& length, int& enabled) {
  answer(tops, code, text, size, length, enabled);
}
void item(int&, int& code, char* text, int size, int& length, int& enabled) {
  answer(items, code, text, size, length, enabled);
}
// A provider that never stops offering items.
void endless(int&, int& code, char* text, int, int& length, int& enabled) {
  ++provider_calls;
  // Code 0 is an ordinary item. The -4 that closes a chain never comes from here, so the builder
  // has to stop by itself.
  code = 0;
  text[0] = 'x';
  length = 1;
  enabled = 1;
}

// The buffer is larger than the 2047 characters that the longest title test expects, so a title
// that is not cut there would show up.
std::string title_of(HWND w) {
  std::vector<char> t(4096, 0);
  GetWindowText(w, t.data(), static_cast<int>(t.size()));
  return t.data();
}

// Forms, pending menu entries and provider hooks are kept outside the fixture and would leak from
// one test into the next. SetUp therefore starts from a fresh window system and empty queues, and
// TearDown takes down whatever the test left open, so tests need not close their forms.
class FormOps : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_reset();
    // Fonts decide the size of a form unit. With both variables unset the default font is used, on
    // which the expected sizes in units rely.
    unsetenv("QORTAVOFONTNAME");
    unsetenv("QORTAVOFONTSIZE");
    tops.clear();
    items.clear();
    provider_calls = 0;
  }
  void TearDown() override {
    // Undoes use_providers, whose hooks would otherwise stay in place for later tests.
    display_calls() = default_display_calls();
    menu_clear();
    FormRecord* f = nullptr;
    // Frees the head until the list is gone; list_first stops returning 1 once the last form has
    // taken the list with it. The break keeps a form that cannot be freed from holding the loop
    // forever.
    while (list_first(kFormList) == 1 && (f = static_cast<FormRecord*>(list_head(kFormList)->object)))
      if (free_form(f) != 1) break;
    RECT ignored{};
    fit_form(8, 16, 0, &ignored);
    clear_modeless_box();
    win32_reset();
  }
  // Replaces both pairs of providers, so a test gets the scripted answers whichever pair the
  // builder picks. With runaway set only the submenu provider is endless; the top level still
  // comes from the tops queue.
  static void use_providers(bool runaway = false) {
    display_calls().PDTOP1 = display_calls().PDTOP2 = top;
    display_calls().PDSUB1 = display_calls().PDSUB2 = runaway ? endless : item;
  }
  // A form made by CREATEFORM (default font: units of 2 x 2 pixels).
  static HWND make_form(int id, window_placement p = {}, window_size s = {}, int menu = 0) {
    // Starts at -1 so that a call that never sets the status fails the check. The placement and
    // size are copies, so whatever CREATEFORM writes into them does not reach the caller.
    int status = -1;
    CREATEFORM(0, 0, id, "Form", 4, p, s, menu, status);
    EXPECT_EQ(status, 0);
    HWND w = nullptr;
    get_form_window(id, &w);
    return w;
  }
  static HWND control(int form, int id) {
    HWND w = nullptr;
    get_control_window(form, static_cast<std::int16_t>(id), &w);
    return w;
  }
  static HWND w_of(int form) {
    HWND w = nullptr;
    get_form_window(form, &w);
    return w;
  }
  static RECT units_of(int form, int id) {
    RECT r{};
    get_control_rect(form, static_cast<std::int16_t>(id), &r);
    return r;
  }
};

// ---- placement ------------------------------------------------------------------

TEST_F(FormOps, PlacementByCodeReferenceAndAnchor) {
  make_form(3);
  make_form(4);
  // The reference rectangle for the cases that name form 4, in units: right edge 160, bottom edge
  // 80.
  set_form_rect(4, RECT{100, 40, 160, 80});
  set_form_rect(3, RECT{0, 0, 50, 30});  // 50 x 30 units
  int sw = 0, sh = 0;
  // The screen is measured in units of form 3, so the expected positions are in the same measure
  // as the rectangle that place_form returns.
  ASSERT_EQ(get_screen_units(3, &sw, &sh), 1);
  // The placement reads code, x, y, reference form, anchor and two offsets. A unit is 2 pixels, so
  // 60 and 26 pixels become 30 and 13. In the offset case x and y are already units and only the
  // offset is divided: 10 + 4 / 2 = 12 and 20 + 6 / 2 = 23.
  struct Case {
    window_placement p;
    LONG left, top;
  } cases[] = {
      {{15, 0, 0, -1, 15, 0, 0}, sw / 2 - 25, sh / 2 - 15},  // centred on the screen
      {{3, 0, 0, -1, 11, 0, 0}, 0, 0},                      // left of the screen's edge: 0
      {{8, 0, 0, -1, 15, 0, 0}, 0, 0},                      // no such code
      {{-99999, 70, 70, -1, 15, 0, 0}, 0, 0},               // unset
      {{0, 60, 26, 0, 0, 0, 0}, 30, 13},                    // pixels
      {{11, 0, 0, 4, 13, 0, 0}, 160, 40},                   // at form 4's top right
      {{2, 0, 0, 4, 11, 0, 0}, 100, 80},                    // below form 4
      {{6, 10, 20, -1, 0, 4, 6}, 12, 23},                   // offset in pixels, then x, y
      {{0, 4000, 4000, 0, 0, 0, 0}, sw - 50, sh - 30},      // held inside the screen
  };
  for (const Case& c : cases) {
    // Made anew for each case because place_form takes the record by reference and can rewrite it,
    // which would change the size seen by the next case.
    window_size s{1, 100, 60};
    RECT r = place_form(3, c.p, s);
    EXPECT_EQ(r.left, c.left) << c.p.code << "/" << c.p.anchor;
    EXPECT_EQ(r.top, c.top) << c.p.code << "/" << c.p.anchor;
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 30);
  }
}

TEST_F(FormOps, AZeroSizeIsRewrittenInUnitsAndReadAsPixelsNextTime) {
  make_form(3);
  set_form_rect(3, RECT{0, 0, 50, 30});
  window_placement p{0, 0, 0, 0, 0, 0, 0};
  window_size s{0, 0, 0};
  // The zero record asks for the form's own size, and the call writes 50 and 30 back while kind
  // stays 0. A caller that keeps the record must zero it again, since the next call takes the
  // numbers as pixels and yields 50 / 2 = 25 by 30 / 2 = 15.
  RECT r = place_form(3, p, s);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.width, 50);
  EXPECT_EQ(s.height, 30);
  r = place_form(3, p, s);  // 50 x 30 pixels now
  EXPECT_EQ(r.right - r.left, 25);
  EXPECT_EQ(r.bottom - r.top, 15);
}

// The counter is shared with other tests, so its starting value is unknown. One round has (500 -
// 50) / 25 + 1 = 19 values, and 40 calls therefore pass the wrap wherever they begin.
TEST_F(FormOps, CascadeRunsFrom50To500InStepsOf25) {
  std::vector<int> v;
  for (int i = 0; i < 40; ++i) v.push_back(next_form_cascade());
  bool wrapped = false;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i - 1] == 500) {
      EXPECT_EQ(v[i], 50);
      wrapped = true;
    } else {
      EXPECT_EQ(v[i], v[i - 1] + 25);
    }
    EXPECT_GE(v[i], 50);
    EXPECT_LE(v[i], 500);
  }
  EXPECT_TRUE(wrapped);
}

TEST_F(FormOps, ShowFormFitsCentresAndConsumesThePendingPlacement) {
  HWND w = make_form(3, {15, 0, 0, -1, 15, 0, 0}, {0, 0, 0});
  int status = 0;
  CREATEWIDGET(3, "Name", 4, "", 0, 10, 10, 0, 0, 0, 1, 1, 1, 0, 5, status);
  ASSERT_EQ(status, 0);
  // Takes no form number: the centring given to CREATEFORM has waited until now, because the final
  // size is known only after the fit around the widget.
  SHOWFORM();
  EXPECT_TRUE(IsWindowVisible(w));
  int x = 0, y = 0, width = 0, height = 0;
  GETFORMRECT(3, x, y, width, height);
  // The tolerance of 2 pixels allows for positions in whole units of 2 pixels and for the halving
  // of odd sizes.
  EXPECT_NEAR(x + width / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
  EXPECT_NEAR(y + height / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 2);
  EXPECT_LT(width, 200) << "fitted around one edit field";

  // The 7 is a marker: for an unknown form x and y become -99999 but the size arguments are not
  // written, so callers must test the position and not the size.
  width = height = 7;
  GETFORMRECT(99, x, y, width, height);
  EXPECT_EQ(x, -99999);
  EXPECT_EQ(y, -99999);
  EXPECT_EQ(width, 7) << "left as it was";
  // Form number -1 stands for the whole screen.
  GETFORMRECT(-1, x, y, width, height);
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  int h = 0, wd = 0;
  GETFORMSIZE(99, x, y, h, wd, status);
  EXPECT_EQ(status, -1);
}

TEST_F(FormOps, FocusGoesOnlyToEditAndListWidgets) {
  HWND w = make_form(3);
  int status = 0;
  CREATEWIDGET(3, "Name", 4, "", 0, 10, 10, 0, 0, 0, 1, 1, 1, 0, 5, status);
  CREATEWIDGET(3, "OK", 2, "", 0, 0, 4, 0, 0, 0, 1, 2, 2, 0, 6, status);
  SHOWFORM();
  SetActiveWindow(w);
  // Puts the focus on the form's own window, so that a call that does nothing can be told from one
  // that moves the focus.
  SetFocus(w);
  SETWIDGETFOCUS(5, 3, 0);
  EXPECT_EQ(GetFocus(), w) << "mode 0 does nothing";
  SETWIDGETFOCUS(6, 3, 1);
  EXPECT_EQ(GetFocus(), w) << "a push button is not focused";
  // A mode other than 0 is enough, even a negative one, provided the widget can take the focus.
  SETWIDGETFOCUS(5, 3, -2);
  EXPECT_EQ(GetFocus(), control(3, 5));
  int widget = -1;
  GETFOCUSWIDGET(3, widget);
  EXPECT_EQ(widget, 5);
}

// While a timed message waits, the message form seen from another window.
RECT seen_message{}, seen_label{};
bool message_seen = false;
// Runs inside the wait of SHOWMESSAGE, the only time at which the message form exists. It stores
// the rectangles for the test to check after the form has been closed.
LRESULT observer(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    HWND f = win32_find_window("DialogClass", "Message");
    // The flag becomes true only if the form exists, is visible and both rectangles were read, so
    // the test asserts it before using them.
    message_seen = f && IsWindowVisible(f) && GetWindowRect(f, &seen_message) &&
                   GetWindowRect(win32_find_child(f, kMessageLabel), &seen_label);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

TEST_F(FormOps, TimedMessagesEndOnTheWindowSystemsClock) {
  WNDCLASS wc{};
  wc.lpfnWndProc = observer;
  wc.lpszClassName = "Observer";
  RegisterClass(&wc);
  HWND obs = CreateWindow("Observer", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Must be posted before SHOWMESSAGE, which returns only when its time is up; the waiting loop
  // then delivers it to the observer.
  PostMessage(obs, WM_USER, 0, 0);
  const DWORD start = GetTickCount();
  SHOWMESSAGE("Saved", 2, 1);
  // The exact comparison holds because the clock belongs to the in-memory window system and moves
  // on with the wait, not with real time.
  EXPECT_EQ(GetTickCount() - start, 2000u);
  ASSERT_TRUE(message_seen);
  // The form's corner is where the label's would be, centred, less 2.
  const int lw = seen_label.right - seen_label.left, lh = seen_label.bottom - seen_label.top;
  EXPECT_EQ(seen_message.left, (GetSystemMetrics(SM_CXSCREEN) - lw) / 2 - 2);
  EXPECT_EQ(seen_message.top, (GetSystemMetrics(SM_CYSCREEN) - lh) / 2 - 2);
  // The label must be wider than 4 pixels for each of the five characters of "Saved".
  EXPECT_GT(lw, 5 * 4) << "the label holds the text";
  EXPECT_EQ(win32_find_window("DialogClass", "Message"), nullptr) << "closed afterwards";

  Capture c;
  SHOWMESSAGE("Through the host", 3, 0);
  EXPECT_TRUE(c.has("Through the host")) << c.all();
  // The text sent through the host takes its time as well: 2000 + 3000 = 5000 since the start.
  EXPECT_EQ(GetTickCount() - start, 5000u);

  make_form(kMessageForm);
  SHOWMESSAGE("Not on a caller's form", 1, 1);
  // The clock has not moved, so with its form number taken the call returns at once instead of
  // waiting its second.
  EXPECT_EQ(GetTickCount() - start, 5000u);
  EXPECT_NE(w_of(kMessageForm), nullptr) << "the caller's form 2500 stays";
}

// ---- pull-down menus ------------------------------------------------------------------

TEST_F(FormOps, PulldownIdsCountItemsChainEndsAndNestedMenus) {
  // The submenu answers form one stream: 0 is an item, -3 a separator, -2 opens a nested menu and
  // -4 closes the innermost open chain. The first -4 ends A, the second ends the nested menu and
  // the third ends B.
  use_providers();
  tops = {{0, "A"}, {0, "B", 0}};
  items = {{0, "a1"}, {0, "a2"}, {-4, ""},
           {0, "b1"}, {-3, "ignored"}, {-2, "sub"}, {0, "s1"}, {-4, ""}, {0, "b2"}, {-4, ""}};
  HMENU bar = nullptr;
  ASSERT_EQ(build_pulldown_menu(0, &bar, 0), 1);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  HMENU a = GetSubMenu(bar, 0), b = GetSubMenu(bar, 1);
  // Ids are 3000 plus the running number of the answer over the whole bar, and separators, nested
  // menus and chain ends use up numbers too. That gives a1 1, a2 2, the end of A 3, b1 4 and so on
  // up to b2 with 9.
  EXPECT_EQ(GetMenuItemID(a, 0), 3001u);
  EXPECT_EQ(GetMenuItemID(a, 1), 3002u);
  EXPECT_EQ(GetMenuItemID(b, 0), 3004u);
  EXPECT_NE(GetMenuState(b, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u) << "a separator takes 3005";
  EXPECT_EQ(GetMenuItemID(GetSubMenu(b, 2), 0), 3007u) << "the nested menu takes 3006";
  EXPECT_EQ(GetMenuItemID(b, 3), 3009u) << "its chain's end takes 3008";
  EXPECT_NE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED, 0u) << "B came disabled";

  // The item argument is that running number without the 3000. A nested menu has no command id of
  // its own, so number 6 has to be found by its position in B.
  EXPECT_EQ(enable_pulldown_item(bar, 4, 0), 1);
  EXPECT_NE(GetMenuState(b, 0, MF_BYPOSITION) & MF_GRAYED, 0u) << "b1 greyed";
  EXPECT_EQ(enable_pulldown_item(bar, 6, 0), 1);
  EXPECT_NE(GetMenuState(b, 2, MF_BYPOSITION) & MF_GRAYED, 0u) << "the nested menu by position";
  EXPECT_EQ(enable_pulldown_item(bar, 4, 1), 1);
  EXPECT_EQ(GetMenuState(b, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  EXPECT_EQ(enable_pulldown_item(bar, 3, 0), 0) << "a chain's end is no item";
  EXPECT_EQ(enable_pulldown_top(bar, 1, 1), 1);
  // Top entries count from 0, so with two of them 2 is out of range.
  EXPECT_EQ(enable_pulldown_top(bar, 2, 1), 0);
  // The bar was never attached to a window, so no window destroys it and the test has to.
  DestroyMenu(bar);
}

TEST_F(FormOps, ProvidersThatSetNothingGiveAnEmptyMenuAndRunawaysFail) {
  HMENU bar = nullptr;
  ASSERT_EQ(build_pulldown_menu(0, &bar, 1), 1) << "the host's empty providers";
  EXPECT_EQ(GetMenuItemCount(bar), 0);
  DestroyMenu(bar);

  use_providers(true);
  tops = {{0, "A"}};
  // The failed build also sets bar to null, which leaves the caller nothing to destroy.
  EXPECT_EQ(build_pulldown_menu(0, &bar, 0), 0);
  EXPECT_EQ(bar, nullptr);
  EXPECT_LT(provider_calls, 30000);
}

TEST_F(FormOps, AFormWithAPulldownBarRoutesItsItems) {
  use_providers();
  tops = {{0, "File"}};
  items = {{0, "Open"}, {0, "Save"}, {-4, ""}};
  HWND w = make_form(3, {}, {}, 1);
  ASSERT_NE(GetMenu(w), nullptr) << "menu flag and status reach CREATEFORM in their places";
  EXPECT_EQ(GetMenuItemID(GetSubMenu(GetMenu(w), 0), 1), 3002u);
  // Sends the command of "Save". The form reports it as 3002 - 3000 = 2, the running number of the
  // item.
  win32_input_menu(w, 3002);
  EXPECT_EQ(wait_form(), (Event{2, 3, 0}));
}

// ---- run-time menus ----------------------------------------------------------------------

TEST_F(FormOps, RunTimeMenuBarWithPlainCommandsAndItems) {
  // The last two arguments are the item count and the first number, which counts from 1 here,
  // while ADDPOPUPMENU and the menu's own range count from 0. A first number of 0 thus becomes -1
  // and marks an entry without a submenu.
  ADDMENUITEMS("File", 0, 4, 2, 1);  // items 0 and 1
  ADDPOPUPMENU("Open", 0, 4);
  ADDPOPUPMENU("Save", 1, 4);
  // The only submenu range so far is 0 to 1, so item 7 belongs to no menu and is refused.
  EXPECT_EQ(menu_add_item(7, "Nowhere", 0, nullptr, nullptr, 1, 0, -1), 0);
  ADDMENUITEMS("Help", 0, 4, 1, 0);  // first number -1: a plain command
  window_placement p{0, 10, 10, 0, 0, 0, 0};
  window_size s{0, 0, 0};
  int status = -1;
  CREATEMENUFORM(1, 11, "Menus", 5, p, s, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(s.kind, 0);
  EXPECT_GT(s.width, 0) << "the size record is rewritten";
  HWND w = nullptr;
  get_form_window(11, &w);
  HMENU bar = GetMenu(w);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 2);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 1), 2u) << "command id = item number + 1";
  // A plain command has no item number, so its id comes from its place in the bar: 25000 + 2 for
  // the second entry. The event reports it as -2, which keeps it apart from the positive item
  // numbers.
  EXPECT_EQ(GetMenuItemID(bar, 1), 25002u);
  RECT last{}, window{};
  GetMenuItemRect(w, bar, 1, &last);
  GetWindowRect(w, &window);
  EXPECT_EQ(window.right, last.right + GetSystemMetrics(SM_CXFRAME) + 20) << "the bar on one line";

  win32_input_menu(w, 25002);
  EXPECT_EQ(wait_form(), (Event{-2, 11, 1001}));
  // The 2 is the command id of "Save", item number 1. ENABLEFORMMENU below instead takes the
  // position of a top entry, counted from 0.
  CHECKFORMMENU(11, 2, 1);
  EXPECT_NE(GetMenuState(bar, 2, MF_BYCOMMAND) & MF_CHECKED, 0u);
  ENABLEFORMMENU(11, 0, 0);
  EXPECT_NE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  HMENU again = nullptr;
  // A build uses up the entries that were added, so a second bar needs its own ADDMENUITEMS calls.
  ASSERT_EQ(menu_build_bar(0, &again), 1);
  EXPECT_EQ(GetMenuItemCount(again), 0) << "building cleared the entries";
  DestroyMenu(again);
  EXPECT_EQ(menu_build_bar(1, &again), 0) << "no pop-up form";
}

TEST_F(FormOps, MenuButtonsStandInAColumnAndPopUpTheirMenus) {
  // Runs 1, 11, 21, which gives the menus separate item ranges starting at 0, 10 and 20.
  int first = 1;
  for (const char* title : {"File", "Edit", "View"}) {
    ADDMENUITEMS(title, 0, 4, 2, first);
    ADDPOPUPMENU("one", first - 1, 3);
    first += 10;
  }
  window_placement p{0, 0, 0, 0, 0, 0, 0};
  window_size s{0, 0, 0};
  int status = -1;
  CREATEMENUFORM(2, 12, "Buttons", 7, p, s, status);
  ASSERT_EQ(status, 0);
  RECT r[3];
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(control(12, 20000 + k), nullptr) << k;
    r[k] = units_of(12, 20000 + k);
  }
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(r[k].bottom - r[k].top, r[0].bottom - r[0].top);
    // Buttons are stacked with a gap of 4 units, each placed from the bottom of the one above.
    EXPECT_EQ(r[k].top, r[k - 1].bottom + 4);
    EXPECT_EQ(r[k].left, r[0].left);
  }
  // The answer has to be set before the click, because the pop-up is tracked while the click is
  // handled. Item 10, the first of "Edit", has command 10 + 1 = 11, and button 20001 is the second
  // one.
  win32_answer_popup(11);
  win32_input_click(control(12, 20001), 2, 2, 0);
  EXPECT_EQ(wait_form(), (Event{11, 12, 1001}));
  EXPECT_EQ(menu_button_popup(control(12, 20001)), 1);
  EXPECT_EQ(menu_button_popup(w_of(12)), 0) << "not a menu button";
}

TEST_F(FormOps, ListIdsSkipListsInUseAndWrapTo1000) {
  // The function only proposes an id and makes no list. Creating a list under the next id forces
  // the following call to step over it.
  std::int16_t first = new_list_id();
  ASSERT_EQ(list_create(first + 1), 1);
  EXPECT_EQ(new_list_id(), first + 2);
  std::int16_t id = first;
  // The ids from 1000 to 31999 make 31000 values, so 40000 tries are more than one full round and
  // the loop ends even if 31999 is never offered.
  int guard = 0;
  while (id != 31999 && ++guard < 40000) id = new_list_id();
  ASSERT_EQ(id, 31999);
  EXPECT_EQ(new_list_id(), 1000);
  list_delete(first + 1);
}

// ---- tool bar ------------------------------------------------------------------------------

TEST_F(FormOps, OneToolBarAsWideAsTheForm) {
  HWND w = make_form(3);
  std::int16_t id = 0;
  EXPECT_EQ(toolbar_get_id(3, &id), 0);
  // Without a tool bar the id is set to -1 as well, so an old value in the variable cannot pass
  // for a bar.
  EXPECT_EQ(id, -1);
  ASSERT_EQ(toolbar_create(3, 77, 24), 1);
  EXPECT_EQ(toolbar_create(3, 78, 30), 0);
  ASSERT_EQ(toolbar_get_id(3, &id), 1);
  EXPECT_EQ(id, 77) << "the first stays";
  HWND bar = nullptr;
  ASSERT_EQ(toolbar_get_window(3, &bar), 1);
  RECT frame{};
  GetWindowRect(w, &frame);
  RECT client{};
  GetClientRect(w, &client);
  // MoveWindow takes the outer width. Adding what the frame takes up makes the client area exactly
  // 400 pixels wide, the width that the bar has to follow.
  const int extra = (frame.right - frame.left) - client.right;
  MoveWindow(w, frame.left, frame.top, 400 + extra, 300, TRUE);
  GetClientRect(w, &client);
  ASSERT_EQ(client.right, 400);
  RECT t{};
  GetClientRect(bar, &t);
  EXPECT_EQ(t.right, 400);
  EXPECT_EQ(t.bottom, 24);
  EXPECT_EQ(toolbar_check(3, 0), 0);
  EXPECT_EQ(toolbar_check(3, 1), 1);
  EXPECT_EQ(toolbar_destroy(3), 1);
  EXPECT_EQ(toolbar_get_id(3, &id), 0);
}

// ---- button forms --------------------------------------------------------------------------

TEST_F(FormOps, ButtonFormCellsBeforeTheFit) {
  for (int orientation : {1, 0}) {
    SCOPED_TRACE(orientation);
    // Gives forms 21 and 20, since the form of the first pass is still open during the second.
    const int form = 20 + orientation;
    make_form(form);
    // The buttons belong to no form yet; build_button_form below collects them.
    for (const char* t : {"Roads", "Rivers", "Lakes"}) ADDFORMBUTTON(t, 0, 5);
    ASSERT_EQ(build_button_form(form, orientation, "Layers"), 1);
    RECT label = units_of(form, 1000);
    RECT row1{};
    text_cell_rect(form, 1, 1, 6, 1, &row1);
    EXPECT_LT(label.top, row1.bottom) << "the title in row 1";
    for (int k = 0; k < 3; ++k) {
      RECT want{};
      // Cells are given as column, row, width and height, and are 6 wide like the longest label,
      // "Rivers". In a column the buttons stand in rows 3, 4 and 5; side by side they share row 2
      // and start at columns 1, 7 and 13.
      if (orientation == 1) text_cell_rect(form, 1, 3 + k, 6, 1, &want);
      else text_cell_rect(form, 1 + 6 * k, 2, 6, 1, &want);
      // Control ids count from 1, and the title label has 1000.
      RECT got = units_of(form, k + 1);
      EXPECT_EQ(got.left, want.left) << k;
      EXPECT_EQ(got.top, want.top) << k;
      EXPECT_EQ(got.right, want.right) << k;
    }
    RECT ignored{};
    fit_form(8, 16, 0, &ignored);
  }
}

// ---- routine-style entries ------------------------------------------------------------------

TEST_F(FormOps, BoundTextsAreCutToTheirLengthsAndTheBuffer) {
  const std::string eighty(80, 'e');
  // The b is character 2047 and the c character 2048, so the cut at 2047 must keep the b and drop
  // the c; a cut one place off would show.
  const std::string long_title = std::string(2046, 'a') + "bc" + std::string(952, 'z');
  // The title takes the smallest of the declared size, the length and 2047 characters, and a
  // length of 0 or less gives an empty one. So 5 and 3 give "Tit", while 80 and 100 stop at 80 and
  // do not read past the caller's text.
  struct Case {
    std::string text;
    int declared, length;
    std::string want;
  } cases[] = {
      {"Title", 5, 0, ""},
      {"Title", 5, -4, ""},
      {"Title  ", 7, 7, "Title  "},  // trailing blanks inside the length stay
      {"Title", 5, 3, "Tit"},
      {eighty, 80, 100, eighty},
      {long_title, 3000, 3000, long_title.substr(0, 2047)},
  };
  // Each case needs a new number because the earlier forms stay open until TearDown.
  int id = 30;
  for (const Case& c : cases) {
    window_placement p{};
    window_size s{};
    int status = -1;
    f77_CREATEFORM(0, 0, id, c.text.data(), c.declared, c.length, p, s, status, 0);
    ASSERT_EQ(status, 0);
    HWND w = nullptr;
    get_form_window(id, &w);
    EXPECT_EQ(title_of(w), c.want) << c.declared << " " << c.length;
    ++id;
  }
}

TEST_F(FormOps, ReturnedTextsKeepTheRestOfTheCallersField) {
  make_form(3);
  int status = 0;
  CREATEWIDGET(3, "", 0, "", 0, 10, 10, 0, 0, 0, 1, 1, 1, 0, 5, status);
  set_control_text(3, 5, "abc");
  std::string field(10, ' ');
  // Goes in as the room in the field and comes back as the number of characters stored, here 3.
  int length = 10;
  f77_GETWIDGETVALUE(field.data(), 10, length, 5, 3, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(field, "abc       ");

  // A long value into a field declared longer than the buffer: 1024
  // characters come back and nothing is written past the buffer.
  set_control_text(3, 5, std::string(3000, 'x').c_str());
  // Filled with dots and not blanks, so that padding after the 1024 characters would be noticed as
  // well as an overrun.
  std::string big(5000, '.');
  length = 5000;
  f77_GETWIDGETVALUE(big.data(), 5000, length, 5, 3, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(big.substr(0, 1024), std::string(1024, 'x'));
  EXPECT_EQ(big.substr(1024), std::string(5000 - 1024, '.'));
}

}  // namespace

namespace {

// ---- boxes ----------------------------------------------------------------------------------

TEST_F(FormOps, BoxFontsAndTheJapaneseCodeSet) {
  OPENPROGRESS();
  HWND box = progress_box_window();
  ASSERT_NE(box, nullptr);
  // The template's font stays on the buttons.
  EXPECT_NE(SendDlgItemMessage(box, 1001, WM_GETFONT, 0, 0),
            SendDlgItemMessage(box, 1004, WM_GETFONT, 0, 0))
      << "the box font on the list";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, 1003))) << "Continue greyed";
  SendMessage(box, WM_CLOSE, 0, 0);
  EXPECT_EQ(progress_box_window(), nullptr);

  // The stand-in has no face of that code set: the boxes keep the default font.
  set_ceucchk(22);
  // The code set must be changed before the box opens, as this box is the one whose fonts are
  // compared below.
  OPENPROGRESS();
  box = progress_box_window();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(SendDlgItemMessage(box, 1001, WM_GETFONT, 0, 0),
            SendDlgItemMessage(box, 1004, WM_GETFONT, 0, 0));
  int status = -1;
  ADDPROGRESSLINE(4, "line", status);
  EXPECT_EQ(status, 0);
  SendMessage(box, WM_CLOSE, 0, 0);
  // Set back to 0 because the value is global and would reach the boxes of later tests.
  set_ceucchk(0);
  ADDPROGRESSLINE(4, "line", status);
  // With the box closed there is nothing to add to, and the status is -2 instead of 0.
  EXPECT_EQ(status, -2);
}

}  // namespace

namespace {

TEST_F(FormOps, UnderTheMdiFrameAMenuFormPutsItsBarOnTheFrame) {
  setenv("QORMDIAPP", "on", 1);
  // A change of the environment has no effect until the settings are read again. The same call
  // after unsetenv at the end keeps later tests out of MDI mode.
  read_driver_settings();
  ASSERT_EQ(create_mdi_frame(), 1);
  ASSERT_NE(get_mdi_frame(), nullptr);
  // Kept so that the end of the test can tell whether closing the form gives the frame its own
  // menu back.
  HMENU standard = GetMenu(get_mdi_frame());
  ADDMENUITEMS("File", 0, 4, 2, 1);
  ADDPOPUPMENU("Open", 0, 4);
  ADDMENUITEMS("Help", 0, 4, 1, 0);
  window_placement p{0, 0, 0, 0, 0, 0, 0};
  window_size s{0, 0, 0};
  int status = -1;
  CREATEMENUFORM(1, 11, "Menus", 5, p, s, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(get_menu_owner(), 11);
  HMENU bar = GetMenu(get_mdi_frame());
  ASSERT_NE(bar, standard);
  EXPECT_EQ(GetMenuItemID(bar, 1), 25002u);
  EXPECT_EQ(w_of(kMeasureForm), nullptr) << "the scratch form is gone";
  RECT r{};
  ASSERT_EQ(get_form_rect(11, &r), 1);
  // Two items of 48 pixels, the frame and 20 pixels: about 60 units.
  EXPECT_GT(r.right - r.left, 48) << "measured with the bar on one line";
  EXPECT_LT(r.right - r.left, 70);
  // The form number still addresses the menu, although the bar now hangs on the frame.
  ENABLEFORMMENU(11, 0, 0);
  EXPECT_NE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  CLOSEFORM(11);
  EXPECT_EQ(GetMenu(get_mdi_frame()), standard) << "the frame's own menu is back";
  close_mdi_frame();
  unsetenv("QORMDIAPP");
  read_driver_settings();
}

}  // namespace

namespace {

// The menu-bar fitting relies on bars wrapping in narrow windows.
TEST_F(FormOps, ANarrowFormWrapsItsMenuBar) {
  HWND w = make_form(3);
  HMENU bar = CreateMenu();
  // All three items share command id 1, so they can be told apart only by position, which is how
  // GetMenuItemRect addresses them.
  for (const char* t : {"File", "Edit", "Help"}) AppendMenu(bar, MF_STRING, 1, t);
  ASSERT_TRUE(SetMenu(w, bar));
  const int cy = GetSystemMetrics(SM_CYMENU);
  RECT wide{}, narrow{}, item{};
  MoveWindow(w, 0, 0, 400, 200, TRUE);
  GetClientRect(w, &wide);
  MoveWindow(w, 0, 0, 60, 200, TRUE);
  GetClientRect(w, &narrow);
  // In 60 pixels each item gets a line of its own. Two more lines of height cy are taken from the
  // client area, as the outer height stays 200.
  EXPECT_EQ(wide.bottom - narrow.bottom, 2 * cy) << "three lines instead of one";
  ASSERT_TRUE(GetMenuItemRect(w, bar, 2, &item));
  RECT first{};
  GetMenuItemRect(w, bar, 0, &first);
  // The third item stands two lines below the first and starts at the same left edge.
  EXPECT_EQ(item.top, first.top + 2 * cy);
  EXPECT_EQ(item.left, first.left);
}

}  // namespace
