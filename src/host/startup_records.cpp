// Start states of the graphics-file channels, section channels, route and
// event scan states and event tables.
#include "host/startup_records.h"

#include <cstring>

// Holds one static record per area, zeroed on first use, and the routines that bring each to its
// start state when AENTER runs. Those routines are needed because zero is not the start value
// everywhere: name and table texts must be blank and the route scan position must be 1.
CpCmn& cpcmn() {
  static CpCmn r{};
  return r;
}

void CPINI() {
  CpCmn& r = cpcmn();
  for (CpChannel& c : r.channel) c = CpChannel{0, 0, 0};
  r.write_channel = 0;
  std::memset(r.name, ' ', sizeof r.name);
  for (float& v : r.extent) v = 0.0f;
  r.drawn = 0;
  r.pending_skip = 0;
  r.pending_point = 0;
  r.point[0] = r.point[1] = 0.0f;
}

SecEnv& secenv() {
  static SecEnv r{};
  return r;
}

void SECBD() {
  for (SecChannel& c : secenv().channel) c = SecChannel{0, 0, 0, 0, 0, 0};
}

EptCmn& eptcmn() {
  static EptCmn r{};
  return r;
}

void EPTBD() {
  eptcmn().state = 0;
  eptcmn().position = 1;
}

EinCmn& eincmn() {
  static EinCmn r{};
  return r;
}

// Only the state is reset; from and to keep their values.
void EINBD() { eincmn().state = 0; }

EvtEnv& evtenv() {
  static EvtEnv r{};
  return r;
}

void EVTBD() {
  EvtEnv& r = evtenv();
  std::memset(r.table, ' ', sizeof r.table);
  std::memset(r.settings, 0, sizeof r.settings);
  std::memset(r.items, ' ', sizeof r.items);
  r.event_switch = 0;
}

EvtCov& evtcov() {
  static EvtCov r{};
  return r;
}

void ECVBD() { evtcov().word = 0; }
