// Shared set-up of the kernel tests: a fresh kernel state, stroke store and
// set of file units, started with UIOINI, in a scratch working directory
// (kernel file names are relative), and a recording fake driver.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mapslots/records.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "support/test_support.h"

// Operations a fake driver received: kind (C, G, O, S), op, count and the
// first words of the data.
struct DriverCall {
  char kind;
  int op;
  int count;
  std::vector<float> reals;
  std::vector<int32_t> words;
};
std::vector<DriverCall>& driver_calls();
// The pen paths the fake received: a move starts a path, draws extend it;
// moves that draw nothing are left out.
using Stroke = std::vector<std::pair<float, float>>;
std::vector<Stroke> device_strokes();
// Install the recording fake at a driver number.
void install_fake(int number);

// A 100 by 100 GDU device at driver 100 with the recording fake, the
// identity transform in GDU, degrees, and the calls so far forgotten.
void fake_surface();

// Recording into a graphics file: start it, end it (with an extent, so
// that the file is kept), and its records as the system's reader sees them
// ("command ni nr" and the integers).
void start_capture(const std::string& name);
void end_capture();
std::vector<std::string> capture_records(const std::string& name);

// The box Ghostscript finds painted in a PostScript file of `dir` (its
// bbox device's high-resolution box, in points), or nothing when it fails.
std::vector<double> painted_box(const std::filesystem::path& dir, const std::string& ps);

// igl_run's exit status when every call ran and some left a kernel error
// (each shown as an ERR line).
constexpr int kRanWithErrors = 3;
// The script ran to its end, whether or not its calls raised kernel errors.
inline bool ran_to_end(const testsupport::RunResult& r) { return r.exit_code == 0 || r.exit_code == kRanWithErrors; }

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Run igl_run on a script in the scratch directory.
  testsupport::RunResult run_script(const std::string& script, const std::vector<std::string>& options = {},
                                    const std::vector<std::string>& env = {});
  testsupport::TempDir dir{"igl"};

 private:
  std::string cwd_;
};
