// Resource library of the host: the canvas window's Pan/Zoom menu (102) and
// its accelerators (103), the MDI frame's default menu (115), the About box
// (118), the progress box (1000) and the choice box (1100), icons 101-103
// and the canvas cursors 106-115 and 200.
#include "vkqorres/resources.h"

#include <map>

// Supplies the host's menus, dialogs, accelerators, icons and cursors as objects built in memory
// and found by resource id. Each lookup keeps its table in a function-local static, filled at
// first use, and returns a pointer into it, or null for an unknown id. The pictures are drawn by
// loops from the id. The Pan/Zoom menu and the accelerators share commands 1001 to 1012 purely by
// position, so their two lists must change together.
void VK_DLL_LINK() {}

namespace vkqorres {
namespace {

// Window-system style bits used by the templates.
constexpr std::uint32_t kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000,
                        kCaption = 0x00C00000, kSysMenu = 0x00080000, kBorder = 0x00800000,
                        kVScroll = 0x00200000, kTabStop = 0x00010000, kModalFrame = 0x80;
constexpr std::uint32_t kListStyles = kChild | kVisible | kBorder | kVScroll | kTabStop |
                                      0x0001 /*notify*/ | 0x0080 /*tab stops*/ |
                                      0x0100 /*no integral height*/;
// The extra low bit is the window system's default push button style, for the button that Enter
// presses.
constexpr std::uint32_t kPush = kChild | kVisible | kTabStop, kDefPush = kPush | 0x1;
constexpr std::uint32_t kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame;

MenuNode pan_zoom_menu() {
  MenuNode popup{"&Pan/Zoom", 0, {}};
  const char* texts[] = {"&Create\tCtrl+w",      "&Pan\tCtrl+a",         "Zoom &In\tCtrl+v",
                         "Zoom &out\tCtrl+x",    "Zoom I&n Center\tCtrl+i",
                         "Zoom O&ut Center\tCtrl+o", "&Extent\tCtrl+e",  "&Get Extent\tCtrl+g",
                         "&Fullview\tCtrl+f",    "&Scale 1:1\tCtrl+t",   "&Redisplay\tCtrl+r",
                         "&Quit\tCtrl+d"};
  // Position gives the command: the first text, Create, is 1001 and the twelfth, Quit, is 1012. A
  // text added to the list needs this bound raised, or the last one is dropped.
  for (unsigned i = 0; i < 12; ++i) popup.items.push_back({texts[i], 1001 + i, {}});
  return MenuNode{"", 0, {popup}};
}

// Command numbers are unique only within a menu: Cascade and Tile are 1001 and 1002, which Create
// and Pan have in the Pan/Zoom menu.
MenuNode frame_menu() {
  return MenuNode{"", 0,
                  {{"&File", 0, {{"&Save Transformation", 40015, {}}, {"&Quit", 40013, {}}}},
                   {"&Edit", 0, {{"&Copy", 40016, {}}, {"&Preferences", 40019, {}}}},
                   {"&View", 0,
                    {{"&Tool Bar", 40020, {}}, {"&Status Bar", 40017, {}},
                     {"&Refresh", 40021, {}}}},
                   {"&Window", 0, {{"&Cascade", 1001, {}}, {"&Tile", 1002, {}}}},
                   {"&Help", 0, {{"Help &Contents", 4001, {}}, {"&About...", 4002, {}}}}}};
}

const std::map<int, Dialog>& dialogs() {
  static const std::map<int, Dialog> table = {
      {118,
       {kDialogStyle, 0, 0, 180, 70, "About QOR", 8, "MS Sans Serif",
        {{"STATIC", "QOR 7.1.2", -1, kChild | kVisible, 10, 10, 160, 10},
         {"STATIC", "Display system", -1, kChild | kVisible, 10, 24, 160, 10},
         {"BUTTON", "OK", 1, kDefPush, 65, 48, 50, 14}}}},
      {1000,
       {kDialogStyle, 0, 0, 459, 327, "QOR", 8, "MS Sans Serif",
        {{"LISTBOX", "", 1001, kListStyles, 4, 3, 451, 295},
         {"BUTTON", "&Continue", 1003, kPush, 5, 305, 50, 14},
         {"BUTTON", "&Pause", 1002, kPush, 81, 305, 50, 14},
         {"BUTTON", "&Quit", 1004, kPush, 157, 305, 50, 14}}}},
      {1100,
       {kDialogStyle, 0, 0, 183, 118, "Popup", 8, "MS Sans Serif",
        {{"LISTBOX", "", 1101, kListStyles, 5, 10, 172, 80},
         {"BUTTON", "&OK", 1102, kDefPush, 11, 97, 50, 14},
         {"BUTTON", "&Cancel", 1103, kPush, 77, 97, 50, 14}}}},
  };
  return table;
}

// Icons: a framed square with a letter-coloured inside; cursors: a cross
// hair with a mark in a corner that tells them apart, hot spot at the centre.
Picture make_icon(int id) {
  Picture p;
  // Icons 101, 102 and 103 are filled with the letters a, b and c, which Picture leaves to the
  // icon's own colours.
  char fill = static_cast<char>('a' + (id - 101));
  for (int y = 0; y < 32; ++y) {
    std::string row(32, '.');
    // The frame runs along rows and columns 2 and 29, leaving two transparent cells on every side.
    for (int x = 2; x < 30; ++x)
      if (y >= 2 && y < 30) row[x] = (x == 2 || x == 29 || y == 2 || y == 29) ? '#' : fill;
    p.rows.push_back(row);
  }
  return p;
}

Picture make_cursor(int id) {
  Picture p;
  p.hot_x = 15;
  p.hot_y = 15;
  // Ids 106 to 115 become 0 to 9 and 200 becomes 12, so each cursor has its own pair of remainder
  // and quotient by 4. Cursor 111 is mark 5: a top bar of (1 + 1) * 2 = 4 cells from column 20 and
  // a bottom bar of (1 + 1) * 3 = 6 cells from column 0.
  int mark = id == 200 ? 12 : id - 106;
  for (int y = 0; y < 32; ++y) {
    std::string row(32, '.');
    for (int x = 0; x < 32; ++x) {
      // The lines cross at 15, 15, the hot spot set above; moving one means moving the other.
      if (x == 15 || y == 15) row[x] = '#';
      if (y < 4 && x >= 20 && x < 20 + (mark % 4 + 1) * 2) row[x] = 'o';
      if (y >= 28 && x < (mark / 4 + 1) * 3) row[x] = 'o';
    }
    p.rows.push_back(row);
  }
  return p;
}

}  // namespace

const MenuNode* menu(int id) {
  static const MenuNode m102 = pan_zoom_menu(), m115 = frame_menu();
  if (id == 102) return &m102;
  if (id == 115) return &m115;
  return nullptr;
}

const Dialog* dialog(int id) {
  auto it = dialogs().find(id);
  return it == dialogs().end() ? nullptr : &it->second;
}

const std::vector<Accelerator>* accelerators(int id) {
  static const std::vector<Accelerator> table = [] {
    std::vector<Accelerator> t;
    // The letters follow the order of the texts in pan_zoom_menu: V, at index 2, gives 1003, Zoom
    // In, whose text names Ctrl+v. They are upper case because a letter's virtual key code is its
    // capital; the flags ask for a virtual key with control held.
    const char keys[] = "WAVXIOEGFTRD";
    for (int i = 0; i < 12; ++i)
      t.push_back({0x01 | 0x08, static_cast<std::uint16_t>(keys[i]),
                   static_cast<std::uint16_t>(1001 + i)});
    return t;
  }();
  return id == 103 ? &table : nullptr;
}

const Picture* icon(int id) {
  static const std::map<int, Picture> table = {
      {101, make_icon(101)}, {102, make_icon(102)}, {103, make_icon(103)}};
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

const Picture* cursor(int id) {
  static const std::map<int, Picture> table = [] {
    std::map<int, Picture> t;
    for (int i = 106; i <= 115; ++i) t[i] = make_cursor(i);
    t[200] = make_cursor(200);
    return t;
  }();
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace vkqorres
