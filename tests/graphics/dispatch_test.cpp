// Device dispatch, the terminal output buffer, the flush hook and CLRNUL.
#include "graphics/kernel_fixture.h"
#include "vkbase/calltable.h"

namespace {
std::string kinds() {
  std::string s;
  for (const DriverCall& c : driver_calls()) s += std::string(1, c.kind) + std::to_string(c.op) + " ";
  return s;
}

void all_four(int op) {
  float data[4] = {1, 2, 3, 4};
  int codes[3] = {65, 66, 67};
  DDCNTL(op, 0, data);
  DDGRPH(op, 2, data);
  ddout(op, 3, codes, data);
  DDSEND();
}
}  // namespace

TEST_F(KernelTest, DriverNumbersSelectTheirEntries) {
  install_fake(0);
  install_fake(100);
  install_fake(2);
  install_fake(106);
  struct {
    int driver, model;
    const char* calls;
    int error;
  } cases[] = {
      {0, 0, "", 0},                      // no device: nothing at all
      {0, 1, "O1 ", 0},                   // model 1: text to the terminal line
      {50, 1, "O1 ", 0},                  // 19-99 as none
      {2, 0, "C1 G1 O1 S0 ", 0},          // a driver of its own
      {106, 0, "C1 G1 O1 S0 ", 0},        // capture
      {110, 0, "C1 G1 O1 S0 ", 0},        // above 109: the screen's entries
      {5, 0, "", 22835},                  // unsupported: every entry warns
      {13, 0, "", 22243},                 // 13 sends nothing and does not warn
      {104, 0, "", 22830},                // 103-105: code 30
  };
  for (const auto& c : cases) {
    driver_calls().clear();
    iglcmn().driver = c.driver;
    iglcmn().device_model = c.model;
    iglcmn().error_word = 0;
    all_four(1);
    EXPECT_EQ(kinds(), c.calls) << "driver " << c.driver;
    EXPECT_EQ(IERRNM(1), c.error) << "driver " << c.driver;
    if (c.error) {
      EXPECT_EQ(iglcmn().error_fatal, 0);
    }
  }
  driver_calls().clear();
  iglcmn().driver = 110;
  all_four(3);
  ASSERT_FALSE(driver_calls().empty());
  EXPECT_EQ(driver_calls()[1].reals[1], 2.0f);  // the data arrive unchanged
}

TEST_F(KernelTest, OpenOnAnUnsupportedDeviceFallsBackToNone) {
  iglcmn().driver = 5;
  iglcmn().device_type = 44;
  DDCNTL(17, 0, nullptr);
  EXPECT_EQ(IERRNM(1), 22335);
  EXPECT_EQ(iglcmn().error_fatal, 0);
  EXPECT_EQ(iglcmn().driver, 0);
  EXPECT_EQ(iglcmn().device_type, 0);
  EXPECT_EQ(iglcmn().device_model, 1);
}

TEST_F(KernelTest, EchoGoesToThePlotFileAndKeepsTheDevicePosition) {
  install_fake(102);
  iglcmn().driver = 0;
  iglcmn().echo_on = 1;
  iglcmn().dev_x = 7;
  IglDriver moving = igl_driver(102);
  moving.graphics = [](const int& op, const int& count, void*) {
    iglcmn().dev_x = 99;
    driver_calls().push_back({'G', op, count, {}, {}});
  };
  igl_set_driver(102, moving);
  float data[2] = {0, 0};
  DDCNTL(0, 0, data);  // op 0: no echo
  DDCNTL(9, 0, data);
  DDGRPH(2, 2, data);
  DDSEND();  // never echoed
  EXPECT_EQ(kinds(), "C9 G2 ");
  EXPECT_EQ(iglcmn().dev_x, 7.0f);
  driver_calls().clear();
  iglcmn().driver = 102;  // the plot file itself gets each call once
  DDCNTL(9, 0, data);
  EXPECT_EQ(kinds(), "C9 ");
}

TEST_F(KernelTest, OutputBufferStartsWithThePrefixAndNeverOverflows) {
  install_fake(1);
  iglcmn().driver = 1;
  iglcmn().buf_limit = 131;
  iglcmn().buf_started = 0;
  iglcmn().buf_prefix[0] = 2, iglcmn().buf_prefix[1] = 27, iglcmn().buf_prefix[2] = 12;
  int codes[300];
  for (int i = 0; i < 300; ++i) codes[i] = 'a' + i % 26;
  ddbuff(10, codes, 0);
  EXPECT_EQ(iglcmn().buf_count, 12);
  EXPECT_EQ(iglcmn().buffer[0], 27);
  EXPECT_EQ(iglcmn().buffer[2], 'a');
  EXPECT_TRUE(driver_calls().empty());
  // 125 more do not fit: the buffer is sent first.
  ddbuff(125, codes, 0);
  EXPECT_EQ(kinds(), "S0 ");
  EXPECT_EQ(iglcmn().buf_count, 125);
  // A device without a send entry, and a call longer than the buffer: the
  // buffer is emptied as it fills and never written past its end.
  iglcmn().driver = 0;
  ddbuff(300, codes, 1);
  EXPECT_LE(iglcmn().buf_count, 131);
}

TEST_F(KernelTest, FlushHookAndNullColour) {
  install_fake(100);
  GFLUSH();  // no device: nothing
  EXPECT_TRUE(driver_calls().empty());
  iglcmn().driver = 100;
  iglcmn().buf_started = 1;
  GFLUSH();
  EXPECT_EQ(kinds(), "C9 S0 ");
  // The flush hook is the one the base library calls.
  driver_calls().clear();
  auto hook = call_slot<void (*)()>(CallTable::Base, 81);
  ASSERT_NE(hook, nullptr);
  hook();
  EXPECT_EQ(kinds(), "C9 S0 ");

  driver_calls().clear();
  iglcmn().line_colour[0] = 5, iglcmn().text_colour[0] = 6, iglcmn().marker_mask_colour[0] = 7;
  iglcmn().erase_mode = 1;
  CLRNUL();  // nothing in erase mode
  EXPECT_TRUE(driver_calls().empty());
  EXPECT_EQ(iglcmn().line_colour[0], 5);
  iglcmn().erase_mode = 0;
  CLRNUL();
  ASSERT_EQ(kinds(), "G7 ");
  EXPECT_EQ(driver_calls()[0].count, 3);
  EXPECT_EQ(driver_calls()[0].words[0], 0);
  for (const int32_t* c : {iglcmn().line_colour, iglcmn().text_colour, iglcmn().shade_colour,
                           iglcmn().tile_bg_colour, iglcmn().marker_colour, iglcmn().null_colour,
                           iglcmn().marker_mask_colour, iglcmn().text_mask_colour})
    EXPECT_EQ(c[0], 0);
  EXPECT_EQ(iglcmn().text_dirty, 1);
  EXPECT_EQ(iglcmn().pending_op, 0);
}

TEST_F(KernelTest, TraceShowsWhatReachesTheDispatch) {
  auto r = run_script("SET driver 5\nDDCNTL 17 0 []\nGET driver\nGET device_model\nFAKE 100\nSET driver 110\n"
                      "DDGRPH 2 2 [3.5, 4]\nCLRNUL\n",
                      {"--trace"});
  ASSERT_EQ(r.exit_code, kRanWithErrors) << r.err;
  EXPECT_EQ(r.out,
            "C 17 0\nERR 22335\nOUT 0\nOUT 1\n"
            "G 2 2 3.5 4\nFAKE 100 G 2 2\n"
            "G 7 3 0 0 0\nFAKE 100 G 7 3\n");
}
