// The table of higher floors' routines called from the host's pieces.
#include "host/host_calls.h"

HostCalls& host_calls() {
  static HostCalls table;
  return table;
}
