// The capture switch of the drawing entries.
#include "display/driver/capture_switch.h"

namespace display {

CaptureSwitch& capture_switch() {
  static CaptureSwitch s;
  return s;
}

}  // namespace display
