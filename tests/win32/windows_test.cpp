// Windows, the queue, menus, controls, dialogs' parts, the MDI client,
// icons and the system's texts of the in-memory window system.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "win32/win32.h"
#include "win32/win32_testing.h"

namespace {

// Messages seen by the test windows: (window, message, wParam).
struct Seen {
  HWND w;
  UINT msg;
  WPARAM wp;
  // For mouse messages this holds the position, x in the low word; the capture test reads it.
  LPARAM lp;
};
// A window procedure is a plain function with no way to reach the fixture, so the record is a
// global. SetUp empties it, and tests empty it again after their own preparations.
std::vector<Seen> seen;

// Only the listed messages are recorded, so tests can compare whole lists without paints, mouse
// moves or button releases getting in. A message is recorded before DefWindowProc runs, so
// anything sent from inside the default handling comes after it.
LRESULT recording(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND || m == WM_TIMER || m == WM_CHAR || m == WM_KEYDOWN || m == WM_SETFOCUS ||
      m == WM_KILLFOCUS || m == WM_DRAWITEM || m == WM_LBUTTONDOWN)
    seen.push_back({w, m, wp, lp});
  return DefWindowProc(w, m, wp, lp);
}

// WM_USER is answered here and everything else goes on to recording, so a subclassed window still
// shows up in seen.
LRESULT subclass(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) return 42;
  return CallWindowProc(recording, w, m, wp, lp);
}

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    // The reset must come before RegisterClass: registering an existing class returns 0, and a
    // "Rec" left from the previous test would trip the ASSERT below.
    win32_reset();
    seen.clear();
    WNDCLASS wc{};
    wc.lpszClassName = "Rec";
    wc.lpfnWndProc = recording;
    wc.style = CS_DBLCLKS;
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  // The size of 300 x 200 is the outer size, frame and caption included. The default style has no
  // WS_VISIBLE, so tests that need painting show the window or pass another style.
  HWND top(DWORD style = WS_OVERLAPPEDWINDOW, HMENU menu = nullptr) {
    return CreateWindow("Rec", "Top", style, 100, 50, 300, 200, nullptr, menu, nullptr, nullptr);
  }
  std::vector<UINT> messages() {
    std::vector<UINT> m;
    for (const Seen& s : seen) m.push_back(s.msg);
    return m;
  }
};

TEST_F(Windows, ClassesRegisterOnce) {
  WNDCLASS wc{};
  // SetUp has registered "Rec" already. The lower-case name here and "REC" below show that class
  // names are compared without regard to case.
  wc.lpszClassName = "rec";
  wc.lpfnWndProc = recording;
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_TRUE(GetClassInfo(nullptr, "REC", &wc));
  EXPECT_FALSE(GetClassInfo(nullptr, "Nothing", &wc));
  EXPECT_EQ(CreateWindow("Nothing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Windows, RectanglesOfFramesChildrenAndScreens) {
  HMENU bar = CreateMenu();
  HWND w = top(WS_OVERLAPPEDWINDOW, bar);
  RECT c, r;
  GetClientRect(w, &c);
  // A round trip: growing the client rectangle by the frame, caption and menu bar must give back
  // the 300 x 200 that top() asked for. TRUE counts the menu bar, which this window has.
  RECT adj{0, 0, c.right, c.bottom};
  AdjustWindowRect(&adj, WS_OVERLAPPEDWINDOW, TRUE);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);
  // For a child window the menu argument carries its control id, here 7, which the lookups below
  // use.
  HWND child = CreateWindow("Rec", "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, w,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr);
  GetWindowRect(child, &r);
  POINT p{0, 0};
  ClientToScreen(w, &p);
  // GetWindowRect answers in screen coordinates, so the child's 10, 20 is added to the screen
  // position of the parent's client origin.
  EXPECT_EQ(r.left, p.x + 10);
  EXPECT_EQ(r.top, p.y + 20);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetDlgItem(w, 7), child);
  EXPECT_EQ(win32_find_child(w, 7), child);
  EXPECT_EQ(GetParent(child), w);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(child)) << "children go with their parent";
}

TEST_F(Windows, SubclassingAndFocus) {
  HWND a = top(), b = top();
  // SetWindowLong returns the procedure it replaces, which a subclass needs in order to pass
  // messages on.
  WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLong(a, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)));
  EXPECT_EQ(old, recording);
  EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 42);
  SetFocus(a);
  SetFocus(b);
  EXPECT_EQ(GetFocus(), b);
  // The first WM_SETFOCUS is for a. Moving the focus to b sends WM_KILLFOCUS to a before
  // WM_SETFOCUS to b. The messages of a are here because subclass forwards them.
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS, WM_SETFOCUS}));
  SetWindowText(a, "New");
  char t[8];
  // The count leaves out the terminating null.
  EXPECT_EQ(GetWindowText(a, t, sizeof t), 3);
  EXPECT_STREQ(t, "New");
}

TEST_F(Windows, PeekFiltersAndRemoval) {
  HWND a = top(), b = top();
  // The message for a is posted first, so the two filtered peeks below have to pass over an older
  // message to find the one for b.
  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // The range WM_USER + 2 to WM_USER + 2 picks by message number. It finds the message again
  // because PM_NOREMOVE had left it in the queue; after this removal only the one for a remains.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  // Windows shown wait for WM_PAINT, then nothing is left.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) EXPECT_EQ(m.message, WM_PAINT) << m.message, DispatchMessage(&m);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Windows, ScriptedInputTimersAndAccelerators) {
  HWND w = top();
  SetFocus(w);
  // Drops the WM_SETFOCUS just recorded, so the list below starts with the timer.
  seen.clear();
  ASSERT_EQ(SetTimer(w, 5, 100, nullptr), 1u);
  // A 100 ms timer is due at 100 and 200 within these 250 ms, and the next time, 300, is not
  // reached. That gives the two WM_TIMER entries expected below.
  win32_input_wait(250);
  win32_input_key(w, 'W', MK_CONTROL);
  win32_input_key(w, 'Q', 0);
  HACCEL acc = LoadAccelerators(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(103));
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(LoadAccelerators(nullptr, MAKEINTRESOURCE(103)), nullptr) << "not the program's own";
  MSG m;
  // Scripted input and queued messages are separate stores, so both are checked before GetMessage,
  // which would otherwise be asked to wait with nothing to come.
  while (win32_pending_input() > 0 || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
    GetMessage(&m, nullptr, 0, 0);
    // A translated key has already been sent as WM_COMMAND and must not be dispatched as well;
    // otherwise Ctrl+W would also be recorded as WM_KEYDOWN. Q matches no accelerator and takes
    // the ordinary way.
    if (!TranslateAccelerator(w, acc, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  KillTimer(w, 5);
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Seen& s : seen) got.push_back({s.msg, s.wp});
  // The high word 1 of the WM_COMMAND marks an accelerator as its source. Q without Shift gives
  // the key code 'Q' and then the character 'q'.
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_TIMER, 5}, {WM_TIMER, 5}, {WM_COMMAND, MAKEWPARAM(1001, 1)}, {WM_KEYDOWN, 'Q'}, {WM_CHAR, 'q'}};
  EXPECT_EQ(got, want);
  // The clock moves only by the scripted wait; the keys and the loop add nothing.
  EXPECT_EQ(GetTickCount(), 250u);
}

TEST_F(Windows, CapturedPointerInputGoesToTheCaptureWindow) {
  HWND w = top(WS_POPUP | WS_VISIBLE);
  HWND left = CreateWindow("Rec", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, w, nullptr, nullptr, nullptr);
  HWND right = CreateWindow("Rec", "", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, w, nullptr, nullptr, nullptr);
  SetCapture(left);
  win32_input_click(right, 5, 7, 0);
  MSG m;
  // The click is still waiting as scripted input here, so clearing the record loses none of its
  // messages.
  seen.clear();
  while (win32_pending_input() > 0 || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
    GetMessage(&m, nullptr, 0, 0);
    DispatchMessage(&m);
  }
  ASSERT_EQ(messages(), (std::vector<UINT>{WM_LBUTTONDOWN}));
  EXPECT_EQ(seen[0].w, left);
  // The click was at x 5 of the right child, which starts at 60. The left child starts at 0, so
  // the same point is 60 + 5 = 65 there, outside its own width of 50.
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(seen[0].lp)), 65) << "in the capture window's pixels";
  ReleaseCapture();
}

TEST_F(Windows, MessageBoxesAndPopupMenusAnswerFromTheScript) {
  testing::internal::CaptureStderr();
  // Without a queued answer a yes/no box returns IDYES and an OK box IDOK.
  EXPECT_EQ(MessageBox(nullptr, "Go on?", "Question", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "Done", "Note", MB_OK), IDOK);
  win32_answer_box(IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Again?", "Question", MB_YESNO), IDNO);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("message box \"Question\": Go on? -> Yes"), std::string::npos) << err;
  EXPECT_NE(err.find("message box \"Question\": Again? -> No"), std::string::npos) << err;

  HMENU pop = CreatePopupMenu();
  AppendMenu(pop, MF_STRING, 9999, "Always On &Top");
  win32_answer_popup(9999);
  // TPM_RETURNCMD makes the call return the chosen command id. The queued answer is used up by
  // this call, so the next one returns 0, as for a menu closed without a choice.
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 0, 0, 0, top(), nullptr), 9999);
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 0, 0, 0, top(), nullptr), 0) << "no answer left";
}

TEST_F(Windows, ResourceMenusAndCursors) {
  HMENU frame = LoadMenu(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(115));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetMenuItemCount(frame), 5);
  char text[32];
  // Positions count from 0, so 3 is the fourth of the five entries. Further down, MF_BYCOMMAND
  // makes the same argument a command id.
  GetMenuString(frame, 3, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Window");
  EXPECT_EQ(GetMenuItemID(GetSubMenu(frame, 4), 1), 4002u);
  HMENU canvas = LoadMenu(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(102));
  GetMenuString(canvas, 1012, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Quit\tCtrl+d");
  // Ids are separate for each resource type: 115 is a menu above and a cursor here, and 102 is
  // both a menu and an icon.
  for (int id : {106, 110, 115, 200}) EXPECT_NE(LoadCursor(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(id)), nullptr) << id;
  EXPECT_EQ(LoadCursor(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(116)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  for (int id : {101, 102, 103}) EXPECT_NE(LoadIcon(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(id)), nullptr) << id;
}

TEST_F(Windows, ListBoxEditAndButtons) {
  HWND w = top();
  HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 100, 100, w,
                           reinterpret_cast<HMENU>(11), nullptr, nullptr);
  EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Alpha")), 0);
  EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta")), 1);
  // The start index -1 searches from the top. The match ignores case but needs the whole string,
  // so "bet" is not found.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BETA")), 1);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("bet")), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  SendMessage(list, LB_SETCURSEL, 1, 0);
  char t[16];
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 1, 0), 4);
  SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(t));
  EXPECT_STREQ(t, "beta");
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(t)), LB_ERR);

  HWND edit = CreateWindow("EDIT", "", WS_CHILD | ES_PASSWORD, 0, 0, 100, 20, w,
                           reinterpret_cast<HMENU>(12), nullptr, nullptr);
  SendMessage(edit, EM_LIMITTEXT, 3, 0);
  // The limit of 3 drops the 'd'. ES_PASSWORD changes what is shown and not what GetWindowText
  // returns.
  for (char c : std::string("abcd")) SendMessage(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
  GetWindowText(edit, t, sizeof t);
  EXPECT_STREQ(t, "abc");

  HWND check = CreateWindow("BUTTON", "On", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 14, w,
                            reinterpret_cast<HMENU>(13), nullptr, nullptr);
  // The parent must be visible before the owner-drawn button can be painted by UpdateWindow below.
  ShowWindow(w, SW_SHOW);
  HWND drawn = CreateWindow("BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 50, 14, w,
                            reinterpret_cast<HMENU>(14), nullptr, nullptr);
  seen.clear();
  // The release alone toggles the box and tells the parent, so no press is sent first.
  SendMessage(check, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(w, 13), 1u);
  UpdateWindow(drawn);
  // Both messages go to the parent, which has the recording procedure: WM_COMMAND from the check
  // box, then WM_DRAWITEM, sent during UpdateWindow and not left in the queue.
  ASSERT_EQ(messages(), (std::vector<UINT>{WM_COMMAND, WM_DRAWITEM}));
  EXPECT_EQ(seen[0].wp, MAKEWPARAM(13, BN_CLICKED));
  EXPECT_EQ(seen[1].wp, 14u);
}

TEST_F(Windows, MdiClientCascadesAndTiles) {
  HWND frame = top();
  CLIENTCREATESTRUCT ccs{nullptr, 100};
  HWND client = CreateWindow("MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, frame,
                             nullptr, nullptr, &ccs);
  ASSERT_NE(client, nullptr);
  MDICREATESTRUCT mc{"Rec", "One", nullptr, 0, 0, 50, 50, 0, 0};
  HWND one = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
  // The same structure is used again with only the title changed, so both children ask for the
  // same place and size.
  mc.szTitle = "Two";
  HWND two = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), two);
  SendMessage(client, WM_MDITILE, 0, 0);
  RECT a, b;
  GetWindowRect(one, &a);
  GetWindowRect(two, &b);
  // Tiling stacks the two children in the 200 x 100 client area: each has the full width and 100 /
  // 2 = 50 of the height.
  EXPECT_EQ(a.right - a.left, 200);
  EXPECT_EQ(a.bottom - a.top, 50);
  EXPECT_NE(a.top, b.top);
  SendMessage(client, WM_MDICASCADE, 0, 0);
  GetWindowRect(one, &a);
  GetWindowRect(two, &b);
  EXPECT_EQ(b.left - a.left, 22) << "the back window first, the front one 22 pixels on";
  DefMDIChildProc(one, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(one));
}

TEST_F(Windows, ExtractIconReadsIcoFiles) {
  testsupport::TempDir dir("ico");
  // One 2 x 2 image of 24 bits: red, green on the top row; blue, white
  // below; the AND mask makes the white pixel transparent.
  std::string ico;
  // ICO fields are stored low byte first; u32 is two u16 with the low half first.
  auto u16 = [&](unsigned v) { ico += static_cast<char>(v & 0xFF); ico += static_cast<char>(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
  u16(0); u16(1); u16(1);
  ico += std::string("\x02\x02\x00\x00", 4);
  // The data size is 40 for the header, 16 for the colour rows and 8 for the mask rows. A row of
  // two 24-bit pixels is 6 bytes padded to 8. The offset 22 is the 6-byte file header plus one
  // 16-byte directory entry.
  u16(1); u16(24); u32(40 + 16 + 8); u32(22);
  // The height is 4 for a 2-pixel image because it counts the colour rows and the mask rows
  // together.
  u32(40); u32(2); u32(4); u16(1); u16(24); u32(0); u32(0); u32(0); u32(0); u32(0); u32(0);
  ico += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // bottom row: blue, white, pad
  ico += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // top row: red, green, pad
  // 0x40 is 0100 0000, so the bit for x = 1 is set in the bottom row, where the white pixel is.
  ico += std::string("\x40\x00\x00\x00\x00\x00\x00\x00", 8);  // AND mask rows, bottom first
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // ExtractIcon opens it.
  std::ofstream(dir / "a.ico", std::ios::binary) << ico;
  std::string path = (dir / "a.ico").string();
  // The index 0xFFFFFFFF asks for the number of icons, which comes back in place of a handle.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ExtractIcon(nullptr, path.c_str(), 0xFFFFFFFFu)), 1u);
  HICON icon = ExtractIcon(nullptr, path.c_str(), 0);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ExtractIcon(nullptr, path.c_str(), 1), nullptr);
  EXPECT_EQ(ExtractIcon(nullptr, (dir / "none.ico").string().c_str(), 0), nullptr);
  HDC m = CreateCompatibleDC(nullptr);
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome one, and a
  // bitmap compatible with it would lose the colours.
  SelectObject(m, CreateCompatibleBitmap(screen, 4, 4));
  RECT all{0, 0, 4, 4};
  // On a black ground the transparent white pixel can be told apart: it must stay black.
  FillRect(m, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(DrawIcon(m, 0, 0, icon));
  EXPECT_EQ(GetPixel(m, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(m, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(m, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(m, 1, 1), RGB(0, 0, 0)) << "transparent";
}

TEST_F(Windows, SystemTextsAndInjectedFailures) {
  char buf[128];
  EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_WINDOW_HANDLE, 0, buf,
                          sizeof buf, nullptr),
            0u);
  // The system text ends in a line break, which a caller has to allow for when it builds a longer
  // message.
  EXPECT_STREQ(buf, "Invalid window handle.\r\n");
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 123456, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  HWND w = top();
  win32_fail_next("GetClientRect", 1400);
  RECT r;
  EXPECT_FALSE(GetClientRect(w, &r));
  EXPECT_EQ(GetLastError(), 1400u);
  EXPECT_TRUE(GetClientRect(w, &r)) << "only the next call fails";
}

}  // namespace
