// STAND-IN until the image layer replays recorded images.
#include "rasterdisplay/rasterdisplay_stubs.h"

// A function-local static, built on first use; callers share and may change it.
std::vector<std::string>& rasterdisplay_stub_log() {
  static std::vector<std::string> log;
  return log;
}

// The transform is left unnamed and does not appear in the log.
void IMGRPL(const int& mode, const int& channel, const double*, const int& erase, int& status) {
  rasterdisplay_stub_log().push_back("IMGRPL " + std::to_string(mode) + " " + std::to_string(channel) + " " +
                                     std::to_string(erase));
  status = 0;
}
