// Text attributes and the text environment sent to the device.
#include <cmath>

#include "graphics/devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/text.h"

namespace {
// A 100 by 100 GDU device with the default character sizes of a device
// that sets none (110/78 by 140/78, gaps 30/78 and 80/78).
void text_device() {
  fake_surface();
  dumtrm();
  driver_calls().clear();
}

int sent(char kind, int op) {
  int n = 0;
  for (const DriverCall& c : driver_calls()) n += c.kind == kind && c.op == op;
  return n;
}
}  // namespace

TEST_F(KernelTest, TextSizesFromModesAndDeviceProportions) {
  text_device();
  IglCmn& g = iglcmn();
  const float w = 110.0f / 78, h = 140.0f / 78;
  TXSIZE(0, 0, 0);
  EXPECT_EQ(g.text_size_mode, 1);
  EXPECT_FLOAT_EQ(g.text_size[0], w);
  EXPECT_FLOAT_EQ(g.text_size[1], h);
  g.text_dirty = 0;
  TXSIZE(1, 5, 5);  // the same size again: not dirty
  EXPECT_EQ(g.text_dirty, 0);
  TXSIZE(0, 2.0f, 0);
  EXPECT_FLOAT_EQ(g.text_size[1], 2.0f * 140 / 110);
  EXPECT_EQ(g.text_dirty, 1);
  TXSIZE(0, 0, 2.8f);
  EXPECT_FLOAT_EQ(g.text_size[0], 2.8f * 110 / 140);
  g.hw_char_sizes = 4;
  g.hw_char_ratio[1] = 2;
  TXSIZE(2, 0, 0);
  EXPECT_FLOAT_EQ(g.text_size[0], 2 * w);
  TXSIZE(7, 0, 0);
  EXPECT_FLOAT_EQ(g.text_size[1], 7 * h);
  TXSIZE(-1, 1, 1);
  EXPECT_EQ(IERRNM(1), 14101);
  EXPECT_FLOAT_EQ(g.text_size[1], 7 * h);
}

TEST_F(KernelTest, GapsSlantAndChecks) {
  text_device();
  IglCmn& g = iglcmn();
  TXGAP(-99, 1.5f);
  EXPECT_NEAR(g.char_gap, 30.0f / 110, 1e-6);
  EXPECT_FLOAT_EQ(g.line_gap, 0.5f);
  TXSLNT(10);
  const float slant = g.text_slant;
  EXPECT_NEAR(slant, 10 * M_PI / 180, 1e-6);
  TXSLNT(90);
  EXPECT_EQ(IERRNM(1), 13201);
  EXPECT_EQ(g.text_slant, slant);
  // Range checks keep the state.
  struct Case {
    void (*fn)(const int&);
    int value, error;
  };
  for (const Case& c : {Case{TXICUR, 10, 13401}, Case{TXQUAL, 0, 13001}, Case{TXFCUR, 4, 13501},
                        Case{ATXESC, 128, 24251}, Case{MRKFNT, -1, 13101}}) {
    c.fn(c.value);
    EXPECT_EQ(IERRNM(1), c.error);
    EXPECT_EQ(g.error_fatal, 1);
  }
  TXICUR(6);
  EXPECT_EQ(g.text_cursor[0], 1.0f);
  EXPECT_EQ(g.text_cursor[1], 0.5f);
  TXESC("\\", 1);
  EXPECT_EQ(g.text_escape, '\\');
  // A font number without a slot is refused (a replayed file can carry
  // any), as is a device font the device does not have.
  g.dev_font_max = 2;
  DEVFNT(41, 1);
  EXPECT_EQ(IERRNM(1), 3901);
  DEVFNT(3, 5);
  EXPECT_EQ(IERRNM(1), 3902);
  DEVFNT(3, 2);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(g.device_fonts[3], 2);
}

TEST_F(KernelTest, TextColourIsRecordedOnceAndNotInEraseMode) {
  text_device();
  start_capture("c.GRA");
  const int32_t red[3] = {5 << 16, 0, 0}, blue[3] = {6 << 16, 0, 0};
  TXTCLR(red);
  TXTCLR(red);
  iglcmn().erase_mode = 1;
  TXTCLR(blue);
  iglcmn().erase_mode = 0;
  end_capture();
  EXPECT_EQ(iglcmn().text_colour[0], 5 << 16);
  EXPECT_EQ(capture_records("c.GRA"), (std::vector<std::string>{"136 3 0 327680 0 0"}));
}

TEST_F(KernelTest, EnvironmentChoosesTheProductionMode) {
  text_device();
  IglCmn& g = iglcmn();
  g.text_quality[1] = 1, g.text_quality[2] = 2, g.text_quality[3] = 3, g.text_quality[4] = 4;
  TXSIZE(0, 0, 0);
  g.hw_char_width = g.text_size[0], g.hw_char[0] = g.text_size[1];
  // Quality 2 on a device that cannot rotate: device characters, constant
  // spacing.
  TXQUAL(2);
  TXPROP();
  TXANGL(30);
  txenvt();
  EXPECT_EQ(g.txenv_mode, 2);
  EXPECT_EQ(g.text_spacing, 1);
  EXPECT_EQ(g.text_dirty, 0);
  EXPECT_EQ(sent('O', 7), 1);  // the colour
  // The same with quality 3 leaves the text to the kernel.
  TXQUAL(3);
  txenvt();
  EXPECT_EQ(g.txenv_mode, 3);
  // A device that rotates gets turns of more than 2 degrees only.
  g.dev_text_caps[0] = 1;
  TXQUAL(2);
  TXANGL(0);
  txenvt();
  driver_calls().clear();
  TXANGL(1);
  txenvt();
  EXPECT_EQ(sent('O', 3), 0);
  TXANGL(3);
  txenvt();
  EXPECT_EQ(sent('O', 3), 1);
  // Kernel text with a stroke font the store cannot hold.
  TXQUAL(4);
  g.text_font = 60;
  txenvt();
  EXPECT_EQ(g.txenv_mode, 3);
  EXPECT_EQ(g.text_font, 0);
  EXPECT_EQ(IERRNM(1), 30822);
  EXPECT_EQ(g.error_fatal, 0);
}
