/*
 * Resets the kernel's shared state before a test and supplies a driver that records its calls
 * instead of drawing. The kernel state, the file units and the recorded calls outlive a single
 * test, so SetUp clears what an earlier one left. A call sent to the fake goes through one of its
 * four entries into record, which appends it to driver_calls; device_strokes rebuilds pen paths
 * from that list. run_script starts igl_run as a separate process, so its calls show in its output
 * and not in driver_calls.
 */
#include "graphics/kernel_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/graphics_files.h"

namespace {
void record(char kind, int op, int count, const void* data, int words) {
  DriverCall c{kind, op, count, {}, {}};
  words = std::min(words, 12);
  for (int k = 0; data && k < words; ++k) {
    float f = 0;
    int32_t w = 0;
    // The type of a word is not known here, so the same four bytes are kept both as a float and as
    // an integer; the test picks the one that applies.
    std::memcpy(&f, static_cast<const char*>(data) + 4 * k, 4);
    std::memcpy(&w, static_cast<const char*>(data) + 4 * k, 4);
    c.reals.push_back(f);
    c.words.push_back(w);
  }
  driver_calls().push_back(c);
}
// Only as many words as the operation carries are read.
void fake_control(const int& op, const int& value, void*) { record('C', op, value, nullptr, 0); }
void fake_graphics(const int& op, const int& count, void* data) {
  // Panel vertices carry 12 words whatever their count word says.
  record('G', op, count, data, op == 10 ? 12 : std::clamp(count, 0, 4));
}
void fake_output(const int& op, const int& value, int* codes, void*) {
  record('O', op, value, codes, std::clamp(value, 0, 3));
}
void fake_send() {
  record('S', 0, 0, nullptr, 0);
  // An emptied buffer is how the kernel sees that its text was sent.
  iglcmn().buf_count = 0;
}
}  // namespace

std::vector<DriverCall>& driver_calls() {
  static std::vector<DriverCall> calls;
  return calls;
}

std::vector<Stroke> device_strokes() {
  std::vector<Stroke> out;
  for (const DriverCall& c : driver_calls()) {
    if (c.kind != 'G' || (c.op != 1 && c.op != 2)) continue;
    if (c.op == 1 || out.empty()) out.push_back({});
    // Moves and draws must come with a count of at least 2, since record keeps only as many words
    // as the count says.
    out.back().push_back({c.reals[0], c.reals[1]});
  }
  std::erase_if(out, [](const Stroke& s) { return s.size() < 2; });
  return out;
}

void install_fake(int number) {
  IglDriver d;
  d.control = fake_control;
  d.graphics = fake_graphics;
  d.output = fake_output;
  d.send = fake_send;
  igl_set_driver(number, d);
}

void KernelTest::SetUp() {
  char buf[4096];
  cwd_ = getcwd(buf, sizeof buf) ? buf : ".";
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (int u = 1; u <= UIO_UNITS; ++u)
    if (uiocmn().fu_open[u]) UIOCLS(u, 0);
  iglcmn() = IglCmn{};
  chrcmn() = ChrCmn{};
  for (int n = 0; n <= IGL_DRIVER_MAX; ++n) igl_set_driver(n, IglDriver{});
  igl_set_dispatch_observer(nullptr);
  cancmn().current = 1;
  driver_calls().clear();
  // Must follow the resets above, which would wipe the constants that start-up stores.
  UIOINI();
  TRIDNT(0);  // the page-unit scale back to 1
  iglcmn().error_word = 0;
}

void KernelTest::TearDown() {
  for (int u = 1; u <= UIO_UNITS; ++u)
    if (uiocmn().fu_open[u]) UIOCLS(u, 0);
  // Leaves the scratch directory before the fixture's dir member is destroyed.
  ASSERT_EQ(chdir(cwd_.c_str()), 0);
}

testsupport::RunResult KernelTest::run_script(const std::string& script, const std::vector<std::string>& options,
                                              const std::vector<std::string>& env) {
  testsupport::write_file(dir / "script.txt", script);
  std::vector<std::string> argv{testsupport::bin("igl_run").string()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("script.txt");
  return testsupport::run(argv, dir.path(), env);
}

void fake_surface() {
  IglCmn& g = iglcmn();
  g.driver = 100;
  g.dev_width = g.dev_height = 100;
  install_fake(100);
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  DEGREE();
  driver_calls().clear();
}

// The records of a graphics file as the system's reader sees them.
std::vector<std::string> capture_records(const std::string& name) {
  std::vector<std::string> out;
  int channel = 0, status = 0;
  float header[8], state[CP_STATE_MAX];
  CPOPEN(channel, name.data(), static_cast<int>(name.size()), 1, header, state, status);
  // A failed open comes back as one odd record, so a comparison shows the reason.
  if (status != 0) return {"cannot open"};
  for (;;) {
    int command = 0, ni = 0, nr = 0;
    int32_t data[64];
    CPREAD(channel, command, ni, nr, data, 64, status);
    if (command <= 0) break;  // the end of the records
    std::string line = std::to_string(command) + " " + std::to_string(ni) + " " + std::to_string(nr);
    for (int i = 0; i < ni; ++i) line += " " + std::to_string(data[i]);
    out.push_back(line);
  }
  CPCLOS(channel);
  return out;
}

void start_capture(const std::string& name) {
  int status = 0;
  OPNCAP(name.data(), static_cast<int>(name.size()), status);
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_EQ(status, 0);
}

void end_capture() {
  // Something with an extent, or the file is not kept.
  const float box[4] = {0, 0, 1, 1};
  PSCAP(-9999, 0, nullptr, 4, box);
  CPCLOS(0);
  iglcmn().capture_on = iglcmn().capture_open = 0;
}

std::vector<double> painted_box(const std::filesystem::path& dir, const std::string& ps) {
  return testsupport::ghostscript_box(dir, ps);
}
