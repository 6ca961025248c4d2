// Common records brought to their start state at the start of every run:
// the graphics-file channels (cpcmn), the section channels (secenv), the
// route point and event interval scan states (eptcmn, eincmn), the event
// tables (evtenv) and the event coverage word (evtcov). The routines that
// work on them come with the graphics-file and route/event services.
#pragma once

struct CpChannel {
  int unit;     // base-library unit, 0 when the channel is free
  int version;  // file version 1..5
  int mode;     // open mode passed at open
};
struct CpCmn {
  CpChannel channel[5];  // channels 1..5 at index 0..4
  int write_channel;     // 0 none yet, -1 after a close, else 1..5
  char name[128];        // file being written, blank when none
  float extent[4];       // xmin, ymin, xmax, ymax of the file being written
  int drawn;             // something has added to the extent
  int pending_skip;
  int pending_point;
  float point[2];
};
CpCmn& cpcmn();
// Free the five channels, no current write channel.
void CPINI();

struct SecChannel {
  int table;          // open table, 0 when free
  int record_count;
  int record_length;  // words
  int current;        // record where the last search or read ended
  int found;          // the current route was found
  int route;          // identifier of the current route
};
struct SecEnv {
  SecChannel channel[30];
};
SecEnv& secenv();
void SECBD();

struct EptCmn {
  int state;        // 0 new route .. 5 finished
  int position;     // where to resume within the current section's points
  double saved[2];  // measures saved when the output filled
};
EptCmn& eptcmn();
void EPTBD();

struct EinCmn {
  int state;  // 0 new route, 1 collecting, 2 gap, 4 route ended
  double from;
  double to;
};
EinCmn& eincmn();
void EINBD();

struct EvtEnv {
  char table[6][128];  // the six event tables
  int settings[6][8];
  char items[32][32];
  int event_switch;  // read by the event-system query; stays 0 here
};
EvtEnv& evtenv();
void EVTBD();

struct EvtCov {
  int word;
};
EvtCov& evtcov();
void ECVBD();
