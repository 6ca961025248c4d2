// Forms of the widget toolkit on the in-memory window system: the form
// event and its routing, the widget modal loop and the IAC hooks, centring,
// enabling, controls and their keys, the fit pass, widget fonts and units,
// the bitmap readers, and the list-box wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/canvas/input_loop.h"
#include "display/bridge/list_buttons.h"
#include "display/widgets/widget_fonts.h"
#include "support/test_support.h"
#include "vkbase/iac_port.h"
#include "win32/win32_testing.h"

using namespace display;
using namespace testsupport;

namespace {

// The helpers control and rect_of look controls up in the form with this id, so a test that uses
// them must have created it with form() first.
constexpr int kForm = 7;

// What one wait returned, widened to int so that a whole event can be written as a literal. The
// defaulted comparison covers the three fields, and the stream operator below lets GoogleTest
// print both events when they differ.
struct Event {
  int form;
  int item;
  int code;
  bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Event& e) {
  return o << "(" << e.form << ", " << e.item << ", " << e.code << ")";
}

// Runs one wait. The outputs start at -1, so an expected event of zeros proves that the wait wrote
// them and did not just return.
Event wait_event() {
  int form = -1;
  std::int16_t item = -1, code = -1;
  wait_for_form_event(&form, &item, &code);
  return Event{form, item, code};
}

// The handlers are plain function pointers and cannot capture anything, so they count in globals.
// A test that uses them sets both to zero first.
int polls = 0, replies = 0;
// Reports a message on every poll. The result 1 is what ends a wait, so with this handler
// installed and polling on, a wait needs no window input to return.
int poller_with_message(char* buffer) {
  ++polls;
  std::strcpy(buffer, "message");
  return 1;
}
void count_reply() { ++replies; }

// Forms, fit items, handlers and the window system are global state of the library, so the fixture
// clears them around each test. Its helpers give rectangles in two measures: rect_of in form
// units, child_rect in pixels.
class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_reset();
    // The form font settings are kept in these two variables. Left over from the shell or an
    // earlier test, they would break the expectation of an empty name and size 0.
    unsetenv("QORTAVOFONTNAME");
    unsetenv("QORTAVOFONTSIZE");
  }
  void TearDown() override {
    FormRecord* f = nullptr;
    // Always takes the head of the list, because freeing a form removes it. If a form cannot be
    // freed it would stay at the head, so the loop has to stop there or it would never end.
    while (list_first(kFormList) == 1 && (f = static_cast<FormRecord*>(list_head(kFormList)->object)))
      if (free_form(f) != 1) break;
    RECT ignored{};
    // Run for its side effect: a pass forgets its items, so those of a test that stopped before
    // its own fit do not reach the next test. The resulting rectangle is of no interest.
    fit_form(6, 13, 0, &ignored);
    set_iac_handlers(nullptr, nullptr);
    set_iac_polling_off();
    Set_IacPortReply(0);
    clear_modeless_box();
    set_topmost_default(0);
    win32_reset();
  }
  // A form in bold "Courier New" 10: units 6 x 13 pixels.
  static HWND form(int id = kForm) {
    EXPECT_EQ(create_form(id, "Form", "Courier New", 10, 0, RECT{0, 0, 300, 200}), 1);
    HWND w = nullptr;
    get_form_window(id, &w);
    return w;
  }
  static HWND control(std::int16_t id) {
    HWND w = nullptr;
    get_control_window(kForm, id, &w);
    return w;
  }
  // The rectangle the toolkit keeps for a control, in form units. With units of 6 x 13 a left edge
  // of 120 here is 180 pixels in child_rect.
  static RECT rect_of(std::int16_t id) {
    RECT r{};
    get_control_rect(kForm, id, &r);
    return r;
  }
  // GetWindowRect answers in screen coordinates. Only the top left corner is converted to the
  // parent's client area; right and bottom are rebuilt from the unchanged width and height.
  static RECT child_rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(w), &p);
    return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
  }
};

TEST_F(Forms, CreationUnitsLookupsAndFreeing) {
  HWND w = form();
  ASSERT_NE(w, nullptr);
  HFONT font = nullptr;
  std::int16_t uw = 0, uh = 0;
  ASSERT_EQ(get_form_units(kForm, &font, &uw, &uh), 1);
  EXPECT_NE(font, nullptr);
  EXPECT_EQ(uw, 6);
  EXPECT_EQ(uh, 13);
  EXPECT_EQ(create_form(kForm, "Again", nullptr, 0, 0, RECT{}), 0) << "ids are unique";
  EXPECT_EQ(is_form_id_free(kForm), 0);
  int id = 0;
  EXPECT_EQ(get_form_of_window(w, &id), 1);
  EXPECT_EQ(id, kForm);
  // The window gets the rectangle in pixels: 300 x 200 units at 6 x 13.
  RECT r{};
  GetWindowRect(w, &r);
  // Horizontal units are quarters of the character width and vertical ones eighths of its height:
  // 300 * 6 / 4 = 450 and 200 * 13 / 8 = 325.
  EXPECT_EQ(r.right - r.left, 450);
  EXPECT_EQ(r.bottom - r.top, 325);
  char title[16];
  GetWindowText(w, title, sizeof title);
  EXPECT_STREQ(title, "Form");
  // An unknown face keeps the system font and measures it.
  ASSERT_EQ(create_form(8, "Plain", "No Such Face", 10, 0, RECT{0, 0, 40, 40}), 1);
  get_form_units(8, &font, &uw, &uh);
  // The form is still created; a null font stands for the system font, whose characters are 16
  // pixels high.
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(uh, 16);
  FormRecord* f = nullptr;
  ASSERT_EQ(find_form(kForm, &f), 1);
  // Freeing the form must release its id and make the window lookup fail, so that the id can be
  // used again.
  ASSERT_EQ(free_form(f), 1);
  EXPECT_EQ(is_form_id_free(kForm), 1);
  EXPECT_EQ(get_form_window(kForm, &w), 0);
}

TEST_F(Forms, CommandsBecomeFormEvents) {
  HWND w = form();
  // The low word of the command is the id and the high word the notification code. Ids above 3000
  // are menu commands, reported as the distance from 3000 with code 0. Ids above 25000 turn
  // negative: 25003 gives -3. The two bases themselves give item 0.
  struct Case {
    WPARAM command;
    Event want;
  } cases[] = {
      {MAKEWPARAM(3005, 0), {kForm, 5, 0}},      // a menu command
      {MAKEWPARAM(7, 0), {kForm, 7, 1001}},      // a button
      {MAKEWPARAM(7, 1), {kForm, 7, 1001}},      // a command of notification code 1
      {MAKEWPARAM(25003, 0), {kForm, -3, 1001}},
      {MAKEWPARAM(3000, 0), {kForm, 0, 1001}},   // above 600 and no generated id: 0
      {MAKEWPARAM(25000, 0), {kForm, 0, 1001}},
  };
  for (const Case& c : cases) {
    PostMessage(w, WM_COMMAND, c.command, 0);
    EXPECT_EQ(wait_event(), c.want) << LOWORD(c.command);
  }
  // Other notification codes are not commands.
  PostMessage(w, WM_COMMAND, MAKEWPARAM(9, 5), 0);
  // An ignored command produces nothing to wait for, so a second command is posted behind it as a
  // marker. That the wait returns the marker first shows that item 9 was passed over.
  PostMessage(w, WM_COMMAND, MAKEWPARAM(3001, 0), 0);
  EXPECT_EQ(wait_event(), (Event{kForm, 1, 0}));
  // Timer 1 ends the wait with zeros and stops.
  SetTimer(w, 1, 10, nullptr);
  // Waits 20 against a timer of 10, so that the timer is due when the next wait begins.
  win32_input_wait(20);
  EXPECT_EQ(wait_event(), (Event{0, 0, 0}));
  // KillTimer fails for a timer that does not exist, which shows that the wait itself had already
  // stopped it.
  EXPECT_FALSE(KillTimer(w, 1)) << "the timer was killed";
  // The close box: -99, -99 and the form is gone.
  PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(wait_event(), (Event{kForm, -99, -99}));
  EXPECT_EQ(is_form_id_free(kForm), 1);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Forms, IacPortEndsBothWaitsAndTheReplyIsServed) {
  // Polling can be switched on only after handlers are set; before that the call returns 0 and
  // leaves it off.
  EXPECT_EQ(set_iac_polling_on(), 0) << "no handlers installed";
  EXPECT_EQ(iac_polling_enabled(), 0);
  set_iac_handlers(poller_with_message, count_reply);
  ASSERT_EQ(set_iac_polling_on(), 1);
  polls = replies = 0;
  // The poller answers on its first call, so this wait ends at once with zeros and leaves a reply
  // pending. No reply has been counted yet.
  EXPECT_EQ(wait_event(), (Event{0, 0, 0}));
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(get_iac_reply(), 1);
  std::int16_t canvas = -1, key = -1, x = -1, y = -1;
  // First serves the reply left by the wait before, then is ended by the poller in its turn.
  // Polling is still on, so a new reply is pending afterwards, the one the modal thread check
  // below works on.
  wait_for_input(&canvas, &key, &x, &y);
  EXPECT_EQ(replies, 1) << "the pending reply is served at the start of the next wait";
  EXPECT_EQ((std::vector<int>{canvas, key, x, y}), (std::vector<int>{0, 0, 0, 0}));
  // While the host runs a modal thread the reply is cleared, not served.
  iac_set_modal_thread(1);
  check_iac_reply();
  iac_set_modal_thread(0);
  // Still the one reply counted above: the pending flag went to 0 without a call of the handler.
  EXPECT_EQ(replies, 2 - 1);
  EXPECT_EQ(get_iac_reply(), 0);
}

TEST_F(Forms, ModelessBoxCentringAndTopmost) {
  HWND a = CreateWindow("STATIC", "a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindow("STATIC", "b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(set_modeless_box(a), 1);
  // There is room for one modeless box at a time. A second is refused until the first has been
  // cleared.
  EXPECT_EQ(set_modeless_box(b), 0);
  clear_modeless_box();
  EXPECT_EQ(set_modeless_box(b), 1);

  // Larger than its owner and near the corner: centred on the screen.
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  // The owner's centre lies at W - 35, H - 25. A window 400 wide centred there would run from W -
  // 235 to W + 165, past the edge of the screen, which is why the screen's centre is expected
  // instead.
  HWND owner = CreateWindow("STATIC", "o", WS_POPUP, W - 60, H - 40, 50, 30, nullptr, nullptr,
                            nullptr, nullptr);
  HWND big = CreateWindow("STATIC", "big", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  // The window was created without an owner, so it is attached here; center_window then has an
  // owner to consider.
  SetWindowLong(big, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  center_window(big);
  RECT r{};
  GetWindowRect(big, &r);
  EXPECT_EQ(r.left, (W - 400) / 2);
  EXPECT_EQ(r.top, (H - 300) / 2);
  EXPECT_EQ(r.right - r.left, 400);

  HWND w = form();
  HMENU sys = GetSystemMenu(w, FALSE);
  EXPECT_EQ(GetMenuState(sys, kTopmostCommand, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // The command toggles: the menu entry was unchecked before it and must carry the check mark
  // afterwards.
  SendMessage(w, WM_SYSCOMMAND, kTopmostCommand, 0);
  EXPECT_EQ(GetMenuState(sys, kTopmostCommand, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  set_topmost_default(1);
  // The default is applied when a form is created, so a new form is needed to see it; its entry is
  // checked without any command.
  HWND top = form(9);
  EXPECT_EQ(GetMenuState(GetSystemMenu(top, FALSE), kTopmostCommand, MF_BYCOMMAND) & MF_CHECKED,
            MF_CHECKED);
}

TEST_F(Forms, DisablingKeepsMenuAndControlStates) {
  HWND w = form();
  HMENU bar = CreateMenu();
  for (const char* t : {"File", "Edit", "View"}) AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), t);
  // One menu and, below, one control are switched off before the form is disabled. Enabling the
  // form again must bring back each one's earlier state and not simply switch everything on.
  EnableMenuItem(bar, 1, MF_BYPOSITION | MF_GRAYED);
  SetMenu(w, bar);
  ASSERT_EQ(create_control(kEdit, kForm, 1, "", 0, 0, 0, 40, 12), 1);
  ASSERT_EQ(create_control(kPushButton, kForm, 2, "Go", 0, 0, 20, 40, 32), 1);
  ASSERT_EQ(create_control(kLabel, kForm, 3, "Name", 0, 0, 40, 40, 52), 1);
  enable_control(kForm, 1, 0);
  ASSERT_EQ(enable_form(kForm, 0), 1);
  for (UINT i = 0; i < 3; ++i) EXPECT_TRUE(GetMenuState(bar, i, MF_BYPOSITION) & MF_GRAYED) << i;
  EXPECT_FALSE(IsWindowEnabled(control(2)));
  EXPECT_TRUE(IsWindowEnabled(control(3))) << "labels are left alone";
  ASSERT_EQ(enable_form(kForm, 1), 1);
  EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED) << "it was greyed before";
  EXPECT_FALSE(GetMenuState(bar, 2, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(IsWindowEnabled(control(1))) << "disabled before, disabled after";
  EXPECT_TRUE(IsWindowEnabled(control(2)));
  int enabled = -1;
  // The state is also asked for by id, and must agree with the window's own.
  get_control_enabled(kForm, 1, &enabled);
  EXPECT_EQ(enabled, 0);
}

TEST_F(Forms, ControlCreationGeometryAndScaling) {
  form();
  // Coordinates of -1 ask for defaults. For a push button without text that gives a control of 80
  // x 16 units at the form's corner.
  ASSERT_EQ(create_control(kDefPushButton, kForm, 1, "", 0, -1, -1, -1, -1), 1);
  RECT r = rect_of(1);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 80, 16}));
  ASSERT_EQ(create_control(kCheckBox, kForm, 5, "x", 0, 0, 20, -1, -1), 1);
  EXPECT_EQ(create_control(kCheckBox, kForm, 5, "y", 0, 0, 40, -1, -1), 0) << "duplicate id";
  EXPECT_EQ(create_control(kSymbolList, kForm, 6, "", 0, 0, 40, 40, 60), 1)
      << "a scrolling canvas is the control's window";
  EXPECT_EQ(get_control_window(kForm, 6, nullptr), 1);
  // A text wider than the rectangle widens the control to the text + 2 pixels.
  ASSERT_EQ(create_control(kLabel, kForm, 7, "A long label text", 0, 0, 60, 8, 70), 1);
  // The text has 17 characters of 8 pixels, so the control becomes 138 pixels wide, although the 8
  // units asked for are just 12 pixels.
  EXPECT_EQ(child_rect(control(7)).right - child_rect(control(7)).left, 17 * 8 + 2);
  int kind = 0;
  EXPECT_EQ(get_control_kind(kForm, 7, &kind), 1);
  EXPECT_EQ(kind, kLabel);
  EXPECT_EQ(get_control_kind(kForm, 99, &kind), 0);
  // A failed lookup does write its output: the kind becomes -1, so the caller does not go on with
  // the kind found before.
  EXPECT_EQ(kind, -1);

  std::int16_t list = 0;
  get_form_window_and_list(kForm, nullptr, &list);
  ASSERT_EQ(create_control(kPushButton, kForm, 8, "", 0, 10, 80, 50, 94), 1);
  RECT before = rect_of(8), dummy{};
  // The factors are cut down to whole numbers, 2.9 to 2 and 1.1 to 1. The horizontal edges
  // therefore double exactly, 10 becoming 20, and the vertical ones stay as they were.
  ASSERT_EQ(scale_controls(list, 2.9, 1.1, 6, 13), 1);
  RECT after = rect_of(8);
  EXPECT_EQ(after.left, before.left * 2);
  EXPECT_EQ(after.right, before.right * 2);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(get_controls_extent(list, &dummy), 1);
  // The extent reaches to the rightmost control. Label 7 was widened to its text, so it may lie
  // further right than the button.
  EXPECT_EQ(dummy.right, std::max(after.right, rect_of(7).right));
}

TEST_F(Forms, KeysOfControls) {
  HWND w = form();
  ASSERT_EQ(create_control(kEdit, kForm, 1, "", 0, 0, 0, 40, 12), 1);
  ASSERT_EQ(create_control(kCheckBox, kForm, 2, "c", 0, 0, 20, 40, 32), 1);
  win32_input_key(control(1), VK_RETURN, 0);
  EXPECT_EQ(wait_event(), (Event{kForm, 1, 1000}));
  // Without a default button Enter in a check box does nothing.
  win32_input_key(control(2), VK_RETURN, 0);
  // The Enter before this must yield no event, so a menu command follows it as a marker; if the
  // key had done something, the wait would return that instead of item 4.
  win32_input_menu(w, 3004);
  EXPECT_EQ(wait_event(), (Event{kForm, 4, 0}));
  ASSERT_EQ(create_control(kDefPushButton, kForm, 9, "OK", 0, 0, 40, 40, 56), 1);
  // The same key in the same check box now presses the default button, so the event names item 9
  // and not the check box that had the key.
  win32_input_key(control(2), VK_RETURN, 0);
  EXPECT_EQ(wait_event(), (Event{kForm, 9, 1001}));
  // A click on the check box itself has a code of its own, 1002, against 1000 for Enter in an edit
  // field and 1001 for a button.
  win32_input_click(control(2), 2, 2, 1);
  EXPECT_EQ(wait_event(), (Event{kForm, 2, 1002}));

  // A radio group of three, then a label that begins the next group.
  ASSERT_EQ(create_control(kRadioButton, kForm, 10, "a", WS_GROUP, 0, 60, 30, 70), 1);
  ASSERT_EQ(create_control(kRadioButton, kForm, 11, "b", 0, 30, 60, 60, 70), 1);
  ASSERT_EQ(create_control(kRadioButton, kForm, 12, "c", 0, 60, 60, 90, 70), 1);
  ASSERT_EQ(create_control(kLabel, kForm, 13, "next", 0, 0, 80, 30, 90), 1);
  set_control_check(kForm, 12, BST_CHECKED);
  // Right from the last button goes to the head. The check mark must move along with the focus, so
  // both are looked at: 10 becomes checked and 12 is cleared.
  SendMessage(control(12), WM_KEYDOWN, 0x27 /* Right */, 0);
  EXPECT_EQ(GetFocus(), control(10));
  UINT state = 9;
  get_control_check(kForm, 10, &state);
  EXPECT_EQ(state, 1u);
  get_control_check(kForm, 12, &state);
  EXPECT_EQ(state, 0u);
  SendMessage(control(10), WM_KEYDOWN, 0x25 /* Left */, 0);
  EXPECT_EQ(GetFocus(), control(12)) << "backwards from the head wraps to the group's last";
  // Up moves like Left, one button back, here without wrapping.
  SendMessage(control(12), WM_KEYDOWN, 0x26 /* Up */, 0);
  EXPECT_EQ(GetFocus(), control(11));
}

TEST_F(Forms, ByIdOperationsAndListBoxes) {
  HWND w = form();
  ASSERT_EQ(create_control(kListBox, kForm, 4, "", 0, 0, 0, 80, 60), 1);
  char buffer[8] = "xxxxxxx";
  // With nothing to return the call gives -1 and must leave the buffer alone, which the row of x's
  // makes visible.
  EXPECT_EQ(get_list_caret_text(w, 4, buffer, 3), -1) << "an empty list";
  EXPECT_STREQ(buffer, "xxxxxxx");
  int index = 7;
  // The two families of calls report a missing selection differently. The calls by form id return
  // 0 and set the index to 0, so their result must be checked before the index is used;
  // get_list_selection returns -1.
  EXPECT_EQ(list_get_selection(kForm, 4, &index), 0);
  EXPECT_EQ(index, 0);
  for (const char* t : {"Roads", "Rivers", "Towns"}) EXPECT_EQ(list_add_text(kForm, 4, t), 1);
  EXPECT_EQ(list_select_text(kForm, 4, "RIVERS"), 1) << "found without regard to case";
  EXPECT_EQ(list_get_selection(kForm, 4, &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list_select_text(kForm, 4, "Lakes"), 0);
  EXPECT_EQ(get_list_selection(w, 4), 1) << "the selection stays";
  // A buffer of 4 gets three characters and the terminator.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(list_get_caret_text(kForm, 4, buffer, 4), 1);
  EXPECT_STREQ(buffer, "Riv");
  EXPECT_EQ(buffer[4], 'x') << "nothing written past the buffer";
  EXPECT_EQ(list_clear(kForm, 4), 1);
  EXPECT_EQ(get_list_selection(w, 4), -1);

  ASSERT_EQ(create_control(kEdit, kForm, 5, "", 0, 0, 70, 40, 82), 1);
  EXPECT_EQ(set_edit_limit(kForm, 5, 3), 1);
  EXPECT_EQ(set_control_text(kForm, 5, "abc"), 1);
  EXPECT_EQ(get_control_text(kForm, 5, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(set_control_text(kForm, 55, "no"), 0) << "no such control";
  EXPECT_EQ(set_control_text(99, 5, "no"), 0) << "no such form";
  EXPECT_EQ(focus_control(kForm, 5), 1);
  std::int16_t focus = 0;
  EXPECT_EQ(get_form_focus(kForm, &focus), 1);
  EXPECT_EQ(focus, 5);

  TempDir dir("forms");
  write_file(dir / "plain.txt", "no icon here\n");
  // Starts as a value that is not null, so the null found afterwards was written by the failing
  // call.
  HICON icon = reinterpret_cast<HICON>(1);
  EXPECT_EQ(extract_window_icon(w, (dir / "plain.txt").c_str(), &icon), 0);
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(close_form(kForm), 1);
  EXPECT_EQ(is_form_id_free(kForm), 1);
}

TEST_F(Forms, FontsAndDialogUnits) {
  HWND w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HFONT bold = create_bold_font(w, "Courier New", 10);
  EXPECT_NE(bold, nullptr);
  EXPECT_EQ(create_bold_font(w, "Helvetica", 10), nullptr) << "substituted";
  EXPECT_EQ(create_bold_font(w, "courier new", 10), nullptr) << "another letter case";
  // A LOGFONT face name holds 32 characters with its terminator, so a name of 32 letters does not
  // fit and is refused.
  EXPECT_EQ(create_bold_font(w, std::string(32, 'C').c_str(), 10), nullptr);
  LOGFONT lf{};
  GetObject(bold, sizeof lf, &lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  // A negative height asks for that character height, not for the height of the whole cell.
  EXPECT_EQ(lf.lfHeight, -13);
  delete_font(&bold);

  std::int16_t cw = 0, ch = 0;
  HFONT fixed = CreateFont(14, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
  // For a fixed pitch font the width of one character is the unit, here the 7 and 14 the font was
  // created with.
  get_font_units(w, fixed, &cw, &ch);
  EXPECT_EQ(cw, 7);
  EXPECT_EQ(ch, 14);
  // The 52 letters of this variable-pitch font measure 364 pixels.
  HFONT variable = CreateFont(14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, "MS Sans Serif");
  HDC dc = GetDC(w);
  SelectObject(dc, variable);
  SIZE s{};
  GetTextExtentPoint32(dc, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &s);
  ReleaseDC(w, dc);
  ASSERT_EQ(s.cx, 364);
  // For a variable pitch font the unit is the average over the 52 letters: 364 / 52 = 7.
  get_font_units(w, variable, &cw, &ch);
  EXPECT_EQ(cw, 7);

  RECT px{}, units{};
  // 160 * 6 / 4 = 240 and 96 * 13 / 8 = 156. The numbers divide evenly, so the way back gives
  // exactly the same units.
  units_to_pixels(6, 13, RECT{0, 0, 160, 96}, &px);
  EXPECT_EQ((std::vector<LONG>{px.left, px.top, px.right, px.bottom}), (std::vector<LONG>{0, 0, 240, 156}));
  pixels_to_units(6, 13, px, &units);
  EXPECT_EQ((std::vector<LONG>{units.right, units.bottom}), (std::vector<LONG>{160, 96}));

  // Both outputs begin with junk, so the empty name and the size 0 show that missing settings are
  // written out as such.
  char name[40] = "junk";
  std::int16_t size = 5;
  get_form_font_settings(name, sizeof name, &size);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(size, 0);
  // An empty name stores nothing: the variable stays unset even though a size was given.
  set_form_font_settings("", 12);
  EXPECT_EQ(std::getenv("QORTAVOFONTNAME"), nullptr);
  set_form_font_settings("Courier New", 12);
  get_form_font_settings(name, sizeof name, &size);
  EXPECT_STREQ(name, "Courier New");
  EXPECT_EQ(size, 12);

  // The order of the eight bits is turned round: 6 is 00000110 and becomes 01100000, which is 96.
  for (auto [in, out] : {std::pair{1, 128}, {6, 96}, {0, 0}, {255, 255}, {0x0F, 0xF0}})
    EXPECT_EQ(reverse_byte_bits(static_cast<std::uint8_t>(in)), out) << in;
}

// ---- bitmap readers ----------------------------------------------------------------

std::string xbm(int width, int height, const std::vector<int>& bytes, bool stray = false) {
  std::ostringstream o;
  o << "#define t_width " << width << "\n#define t_height " << height
    << "\nstatic unsigned char t_bits[] = {\n";
  // Twelve values go on a line, so 32 bytes make lines of 12, 12 and 8. With stray set, an empty
  // line follows the first of them, in the middle of the data.
  for (size_t i = 0; i < bytes.size(); ++i) {
    char v[8];
    std::snprintf(v, sizeof v, "0x%02x", bytes[i]);
    o << (i % 12 == 0 ? "   " : " ") << v << (i + 1 < bytes.size() ? "," : "};");
    if (i % 12 == 11 || i + 1 == bytes.size()) {
      o << "\n";
      if (stray && i == 11) o << "\n";
    }
  }
  return o.str();
}

// Pixels of a monochrome bitmap: 1 for black.
std::vector<int> bits_of(HBITMAP b, int width, int height) {
  // GetPixel needs the bitmap selected into a device context. The old object is selected back
  // before the context is deleted, so the bitmap stays usable for the caller, who still owns it.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  std::vector<int> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y) == RGB(0, 0, 0) ? 1 : 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

TEST_F(Forms, BitmapReaders) {
  TempDir dir("xbm");
  std::vector<int> bytes;
  // 16 x 16 pixels take two bytes a row, 32 in all. The first is 11, binary 00001011, so the first
  // eight pixels of the picture are 1 1 0 1 0 0 0 0.
  for (int i = 0; i < 32; ++i) bytes.push_back((i * 37 + 11) & 0xFF);
  write_file(dir / "ok.xbm", xbm(16, 16, bytes));
  HBITMAP b = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(read_bitmap_file((dir / "ok.xbm").c_str(), &b, &w, &h), 1);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  std::vector<int> px = bits_of(b, 16, 16);
  // File bits are least significant first and 1 is black.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], (bytes[0] >> x) & 1) << x;

  // A width of 12 has two file bytes a row.
  write_file(dir / "narrow.xbm", xbm(12, 2, {0x01, 0x08, 0x00, 0x0F}));
  ASSERT_EQ(read_bitmap_file((dir / "narrow.xbm").c_str(), &b, &w, &h), 1);
  // The second byte of a row holds pixels 8 to 11 in its low four bits and padding above them. So
  // 0x08 blackens pixel 11 of the first row and 0x0F the last four of the second.
  EXPECT_EQ(bits_of(b, 12, 2), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));

  // Each file breaks one thing: an empty line in the data, 20 bytes where 32 are needed, a width
  // of zero, a second define that is no height, one value where four rows need four, and a header
  // that is not a comment.
  struct Bad {
    const char* name;
    std::string text;
  } bad[] = {
      {"stray", xbm(16, 16, bytes, true)},
      {"short", xbm(16, 16, std::vector<int>(bytes.begin(), bytes.begin() + 20))},
      {"zero", xbm(0, 16, bytes)},
      {"noheight", "#define t_width 16\n#define t_size 16\n{\n0x00,\n"},
      {"ini-short", "/* Width=16 Height=4 */\nstatic\n 0xffff,\n"},
      {"ini-header", "! Width=16 Height=1\nx\n0x0000\n"},
  };
  for (const Bad& c : bad) {
    write_file(dir / c.name, c.text);
    b = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(read_bitmap_file((dir / c.name).c_str(), &b, &w, &h), 0) << c.name;
  }
  EXPECT_EQ(read_bitmap_file((dir / "missing.xbm").c_str(), &b, &w, &h), 0);

  // The comment-header format: two bytes a value, inverted, not reversed.
  write_file(dir / "ini.bmp", "/* Width=16 Height=2 */\nstatic short bits[] = {\n\n 0x7ffe, 0x  ff};\n");
  ASSERT_EQ(read_bitmap_file((dir / "ini.bmp").c_str(), &b, &w, &h), 1);
  // File bits of 1 are black; a pair beginning with a blank is 0.
  std::vector<int> want(32, 1);
  // In 0x7ffe only the highest and the lowest bit are 0, so the first and the last pixel of the
  // row are white.
  want[0] = want[15] = 0;
  // The second row starts at index 16. Its blank pair gives eight white pixels, and the ff behind
  // it keeps the last eight black.
  for (int x = 16; x < 24; ++x) want[x] = 0;
  EXPECT_EQ(bits_of(b, 16, 2), want);
}

// ---- fit pass --------------------------------------------------------------------------

TEST_F(Forms, PlacementsOnTheGrid) {
  HWND w = form();
  // Units 6 x 13: row height 20, row gap 1, column gap 3.
  FitMetrics m;
  ASSERT_EQ(fit_metrics(6, 13, &m), 1);
  EXPECT_EQ((std::vector<int>{m.row_height, m.row_gap, m.column_gap}), (std::vector<int>{20, 1, 3}));
  ASSERT_EQ(create_control(kLabel, kForm, 1, "", 0, 0, 0, 4, 4), 1);
  ASSERT_EQ(create_control(kPushButton, kForm, 2, "", 0, 0, 0, 4, 4), 1);
  HWND label = control(1), button = control(2);
  SendMessage(label, WM_SETFONT, 0, 0);
  SendMessage(button, WM_SETFONT, 0, 0);  // the system font: 8 x 16 a character
  // The width is the larger of text and span. Ten characters of 8 pixels reach from 6 to 86, more
  // than two columns would; for the short text the 20 columns of 6 pixels win and reach to 126.
  struct Case {
    const char* what;
    int columns;
    const char* text;
    RECT want;
  } labels[] = {
      {"a wide text grows the label", 2, "Wider text", RECT{6, 25, 86, 41}},
      {"a narrow text keeps the span", 20, "ab", RECT{6, 25, 126, 41}},
  };
  for (const Case& c : labels) {
    ASSERT_EQ(fit_place_label(label, 6, 13, 2, 2, c.columns, c.text), 1);
    RECT r = child_rect(label);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{c.want.left, c.want.top, c.want.right, c.want.bottom}))
        << c.what;
  }
  for (int width : {1, 30}) {
    ASSERT_EQ(fit_place_button(button, 6, 13, 1, 1, width, "OK"), 1);
    RECT r = child_rect(button);
    EXPECT_EQ(r.right - r.left, 16 + 12) << "text width + 2 columns, whatever the width asked";
  }
  // A slider bar without its labels stays where it was placed.
  ASSERT_EQ(fit_place_slider_bar(button, 6, 13, 3, 1, 10), 1);
  RECT placed = child_rect(button);
  fit_add_item(button, kFitSliderBar, 2, 2);
  RECT box{};
  ASSERT_EQ(fit_form_arrange(6, 13), 1);
  RECT after = child_rect(button);
  EXPECT_EQ(after.left, placed.left);
  EXPECT_EQ(after.top, placed.top);
  // No items: the pass fails and writes nothing.
  box = RECT{1, 2, 3, 4};
  EXPECT_EQ(fit_form(6, 13, 1, &box), 0);
  EXPECT_EQ(box.right, 3);
  (void)w;
}

TEST_F(Forms, UnitHeightZeroAssertsAndPlacesWithZero) {
  HWND w = form();
  ASSERT_EQ(create_control(kEdit, kForm, 1, "", 0, 0, 0, 4, 4), 1);
  // The assertion only prints its message and lets the call go on, so the test captures the error
  // output and can still check the placement made afterwards.
  testing::internal::CaptureStderr();
  EXPECT_EQ(fit_place_edit(control(1), 6, 0, 3, 2, 5), 1);
  std::string err = testing::internal::GetCapturedStderr();
  // The path and line numbers are part of the expected message text; changing them in the library
  // breaks this test.
  EXPECT_NE(err.find("Assertion failed:  graphics/win32/widgets/fitform, line 1036"), std::string::npos) << err;
  EXPECT_NE(err.find("line 1053"), std::string::npos) << err;
  RECT r = child_rect(control(1));
  // With a unit height of zero both vertical edges come out as 0, while the horizontal ones are
  // worked out as usual.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{6, 0, 42, 0}));
  RECT cell{};
  // Captured again just to keep the expected message out of the test's output. Unlike the
  // placement above, this call reports failure.
  testing::internal::CaptureStderr();
  EXPECT_EQ(fit_cell_rect(6, 0, 1, 1, 1, 1, &cell), 0);
  testing::internal::GetCapturedStderr();
  (void)w;
}

TEST_F(Forms, EmptyRowsCollapseAndTheFormFitsItsControls) {
  HWND w = form();
  // A label, an edit field, two radio buttons of one group and two push buttons.
  struct Item {
    int kind;
    std::int16_t id;
    const char* text;
  } made[] = {{kLabel, 1, "Name"}, {kEdit, 2, ""}, {kRadioButton, 3, "One"},
              {kRadioButton, 4, "Two"}, {kPushButton, 5, "OK"}, {kPushButton, 6, "Cancel"}};
  for (const Item& i : made) ASSERT_EQ(create_control(i.kind, kForm, i.id, i.text, 0, 0, 0, 4, 4), 1);
  fit_place_label(control(1), 6, 13, 1, 1, 6, "Name");
  fit_place_edit(control(2), 6, 13, 1, 8, 10);
  fit_place_radio(control(3), 6, 13, 2, 1, 3, "One");
  fit_place_radio(control(4), 6, 13, 2, 1, 3, "Two");  // same cell: the group puts it beside
  // Full-height controls reach into the row below: rows 4 to 6 stay empty.
  fit_place_button(control(5), 6, 13, 7, 1, 4, "OK");
  fit_place_button(control(6), 6, 13, 7, 12, 4, "Cancel");
  fit_add_item(control(1), kFitLabel, 1, 1);
  fit_add_item(control(2), kFitEdit, 2, 2);
  // The last argument is the group. Both radio buttons pass 3, the id of the first one, which is
  // what sets them side by side; the other controls form groups of their own.
  fit_add_item(control(3), kFitRadio, 3, 3);
  fit_add_item(control(4), kFitRadio, 4, 3);
  fit_add_item(control(5), kFitButton, 5, 5);
  fit_add_item(control(6), kFitButton, 6, 6);
  const int top7 = child_rect(control(5)).top;
  ASSERT_EQ(fit_form_window(kForm), 1);
  // Rows 4 to 6 with the two gaps between them are 3 * 20 + 2 * 1 = 62 pixels high. 21 of these
  // remain, a row and its gap, so the buttons move up by 41.
  EXPECT_EQ(child_rect(control(5)).top, top7 - (3 * 20 + 2 * 1 - 21)) << "rows 4 to 6 collapsed";
  EXPECT_EQ(child_rect(control(4)).left, child_rect(control(3)).right + 1);
  RECT client{};
  GetClientRect(w, &client);
  // The form must have been sized around the controls after they moved: none may reach past the
  // client area.
  for (std::int16_t id = 1; id <= 6; ++id) {
    RECT r = child_rect(control(id));
    EXPECT_LE(r.right, client.right) << id;
    EXPECT_LE(r.bottom, client.bottom) << id;
  }
  EXPECT_EQ(list_first(kFitList), 0) << "the pass forgets its items";
}

}  // namespace

namespace {

TEST_F(Forms, SpreadingAndOverlapsPushControlsApart) {
  HWND w = form();
  std::int16_t list = 0;
  get_form_window_and_list(kForm, nullptr, &list);
  ASSERT_EQ(create_control(kPushButton, kForm, 1, "", 0, 0, 0, 40, 16), 1);
  ASSERT_EQ(create_control(kPushButton, kForm, 2, "", 0, 20, 0, 60, 16), 1);
  ASSERT_EQ(create_control(kPushButton, kForm, 3, "", 0, 10, 50, 15, 60), 1);
  ASSERT_EQ(create_control(kPushButton, kForm, 4, "", 0, 100, 50, 120, 60), 1);
  // Control 2 begins at 20, inside control 1, which ends at 40, so it is pushed 20 units to the
  // right. Control 4 lies to the right of it and moves by the same 20, from 100 to 120, though it
  // overlapped nothing.
  ASSERT_EQ(spread_controls(list, 6, 13), 1);
  // The overlap is 20 units wide; the gap of 6-pixel units is under one unit.
  EXPECT_EQ(rect_of(2).left, 40);
  EXPECT_EQ(rect_of(3).left, 10) << "left of the pushed control";
  EXPECT_EQ(rect_of(4).left, 120);
  // 120 units are 120 * 6 / 4 = 180 pixels: the stored rectangle and the real window have to move
  // together.
  EXPECT_EQ(child_rect(control(4)).left, 180) << "the window follows";

  // Two fit items in one cell: the later one goes below by the overlap and a row gap.
  fit_place_edit(control(1), 6, 13, 2, 1, 10);
  fit_place_edit(control(2), 6, 13, 2, 1, 10);
  fit_add_item(control(1), kFitEdit, 1, 1);
  fit_add_item(control(2), kFitEdit, 2, 2);
  ASSERT_EQ(fit_form_arrange(6, 13), 1);
  // Both edit fields cover the same row, so the overlap is the full row height of 20, and the gap
  // adds 1. The column does not change.
  EXPECT_EQ(child_rect(control(2)).top, child_rect(control(1)).top + 20 + 1);
  EXPECT_EQ(child_rect(control(2)).left, child_rect(control(1)).left);
  (void)w;
}

TEST_F(Forms, UnitQueriesAndTheCursorOfADisabledForm) {
  HWND w = form();
  int x = 0, y = 0;
  // The conversion from pixels to units: 60 * 4 / 6 = 40 and 26 * 8 / 13 = 16.
  ASSERT_EQ(point_to_units(kForm, 60, 26, &x, &y), 1);
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{40, 16}));
  ASSERT_EQ(get_screen_units(kForm, &x, &y), 1);
  EXPECT_EQ(x, MulDiv(GetSystemMetrics(SM_CXSCREEN), 4, 6));
  EXPECT_EQ(y, MulDiv(GetSystemMetrics(SM_CYSCREEN), 8, 13));
  EXPECT_EQ(point_to_units(99, 1, 1, &x, &y), 0);
  RECT r{};
  EXPECT_EQ(get_canvas_rect_units(kForm, 3, &r), 0) << "no such canvas window";

  ASSERT_EQ(enable_form(kForm, 0), 1);
  // Starts from the arrow, so that the wait cursor found afterwards can only come from the message
  // sent next.
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  // The low word 1 is the hit test code for the client area.
  SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(1, 0));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  ASSERT_EQ(enable_all_forms(1), 1);
  // Disabling had greyed the close entry as well; enabling all forms has to give it back, or the
  // form could not be closed from its menu.
  EXPECT_EQ(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

}  // namespace

namespace {

TEST_F(Forms, RowsOfOneLabelEachAreTightened) {
  form();
  ASSERT_EQ(create_control(kLabel, kForm, 1, "", 0, 0, 0, 4, 4), 1);
  ASSERT_EQ(create_control(kLabel, kForm, 2, "", 0, 0, 0, 4, 4), 1);
  ASSERT_EQ(create_control(kEdit, kForm, 3, "", 0, 0, 0, 4, 4), 1);
  fit_place_label(control(1), 6, 13, 1, 1, 8, "First");
  fit_place_label(control(2), 6, 13, 2, 1, 8, "Second");
  fit_place_edit(control(3), 6, 13, 3, 1, 8);
  // The tops are taken before the pass, since the expectations below are shifts against the placed
  // positions.
  const int top2 = child_rect(control(2)).top, top3 = child_rect(control(3)).top;
  for (std::int16_t id = 1; id <= 3; ++id) fit_add_item(control(id), id == 3 ? kFitEdit : kFitLabel, id, id);
  RECT box{};
  ASSERT_EQ(fit_form(6, 13, 1, &box), 1);
  // Everything below the first label moves up by row height / 2.5 (8); the
  // second label then overlaps the first by a pixel and goes down again by
  // that pixel, half the label's margin (3) and a row gap.
  EXPECT_EQ(child_rect(control(2)).top, top2 - 8 + 5);
  // The edit field follows the second label through both moves, so each ends 3 pixels higher than
  // it was placed.
  EXPECT_EQ(child_rect(control(3)).top, top3 - 8 + 5);
}

}  // namespace

namespace {

TEST_F(Forms, AMenuOfButtonsGrowsTheFormAroundItsControls) {
  HWND w = form();
  ASSERT_EQ(create_control(kPushButton, kForm, 1, "", 0, 0, 0, 80, 16), 1);
  ASSERT_EQ(set_form_menu(kForm, 1), 1);
  // 80 x 16 units are 120 x 26 pixels; then the frame, the caption and the margins.
  RECT r{};
  GetWindowRect(w, &r);
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  // One pixel of tolerance is left for rounding between units and pixels.
  EXPECT_NEAR(r.right - r.left, 120 + 2 * fx + 2 * 1, 1);
  EXPECT_NEAR(r.bottom - r.top, 26 + 8 + 2 * fy + GetSystemMetrics(SM_CYCAPTION), 1);
  // The argument 0 installs a menu bar in place of buttons. The window must then own a menu, even
  // though it is still empty.
  ASSERT_EQ(set_form_menu(kForm, 0), 1);
  ASSERT_NE(GetMenu(w), nullptr);
  EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 0) << "no entries were added";
}

}  // namespace
