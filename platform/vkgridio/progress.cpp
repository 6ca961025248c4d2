// Progress reports of long grid operations: a bar on standard error when it
// is a terminal, nothing otherwise.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vkgridio/gridio.h"

namespace {

// Keeps one process-wide progress bar, which a start call resets, later calls redraw in place and
// an end call completes and switches off.
bool g_active = false;
int g_total = 0, g_width = 20, g_shown = -1;

bool on_terminal() { return isatty(STDERR_FILENO) == 1; }

void draw(int done) {
  if (!g_active || !on_terminal() || g_total <= 0) return;
  // The product is formed in 64 bits so large counts cannot overflow; 30 of 80 at width 20 fills 7
  // marks.
  int filled = static_cast<int>(static_cast<long long>(done) * g_width / g_total);
  if (filled > g_width) filled = g_width;
  // Redraws only when the mark count changes, which keeps frequent calls cheap.
  if (filled == g_shown) return;
  g_shown = filled;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(g_width - filled), '.');
  std::fprintf(stderr, "\r[%s]", bar.c_str());
  std::fflush(stderr);
}

}  // namespace

void ProgressStart(const char* text, int width, int total) {
  g_active = true;
  g_total = total;
  g_width = width > 0 && width <= 200 ? width : 20;
  // No real count equals -1, so the empty bar is drawn at once.
  g_shown = -1;
  if (on_terminal() && text) std::fprintf(stderr, "%s\n", text);
  draw(0);
}

void ProgressPercent(int done) { draw(done); }

void ProgressEnd() {
  if (g_active && on_terminal()) {
    draw(g_total);
    std::fputc('\n', stderr);
  }
  g_active = false;
}

void ProgressReport(int mode, const char* text, int step, int total) {
  (void)step;
  if (mode == -1) ProgressStart(text, 20, total);
  else if (mode == -2) ProgressEnd();
  else if (mode >= 0) ProgressPercent(mode);
}
