// Start of a run: resource link, base-library start, call-table
// registrations, the release check, the start-up initialisers, the process
// error mode and the start of feature access.
#include <cstdlib>
#include <cstring>

#include "dbaccess/slots.h"
#include "host/command_line.h"
#include "host/display_settings.h"
#include "host/run.h"
#include "maplib/session_selection.h"
#include "host/startup_records.h"
#include "maplib/mirren.h"
#include "vkbase/basesys.h"
#include "vkbase/calltable.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/session.h"
#include "vkqorres/resources.h"
#include "win32/error_mode.h"

namespace {
template <class F>
void set_base(int slot, F routine) {
  CallFn fn = reinterpret_cast<CallFn>(routine);
  CALL_SetCall(BASE_Call(slot, fn), slot, fn);
}
template <class F>
void set_feat(int slot, F routine) {
  CallFn fn = reinterpret_cast<CallFn>(routine);
  CALL_SetCall(FEAT_Call(slot, fn), slot, fn);
}

// Stop at once with a stop text: no exit handler, no status file.
[[noreturn]] void stop(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::_Exit(1);
}

void release_check() {
  char libraries[64], program[64];
  int status = 0;
  ALMINF(12, 0, libraries, 64, status);
  PRGREL(program, 64);
  if (std::memcmp(libraries, program, 64) == 0) return;
  TTINIT();
  char line[160];
  std::string text = std::string("Program expects libraries for \"") + f772c(program, 64) +
                     "\" version of QOR,";
  c2f77(text, line, 160);
  TTWLIN(line, 160, LENCHR(line, 160));
  text = std::string("The dynamic libraries found are for the \"") + f772c(libraries, 64) +
         "\" version of QOR.";
  c2f77(text, line, 160);
  TTWLIN(line, 160, LENCHR(line, 160));
  TTEND();
  stop("Exit!");
}
}  // namespace

void PRGREL(char* text, int length) { c2f77("7.1.2", text, length); }

int reg_base_feat_calls() {
  set_base(65, AEXHND);
  set_base(79, CLILIN);
  set_feat(1, MR_PARSE_F);
  set_feat(2, VALSEL);
  set_feat(3, SELSTA);
  set_feat(4, SELGIB);
  return 0;
}

void REGCBK(int& status) { status = reg_base_feat_calls(); }

void reg_dbi_calls() {
  set_feat(5, csa_init);
  set_feat(6, csa_attach_id);
  set_feat(7, csa_shutdown);
  set_feat(8, dbi_connect);
  set_feat(11, dbi_rollback_all);
  set_feat(12, dbi_rollback);
  set_feat(13, dbi_commit);
  set_feat(14, dbi_control_all);
  set_feat(15, dbi_control);
  set_feat(16, dbi_sql_open);
  set_feat(17, dbi_sql_column);
  set_feat(18, dbi_sql_blob_locator);
  set_feat(19, dbi_sql_fetch);
  set_feat(20, dbi_sql_value);
  set_feat(21, dbi_sql_close);
  set_feat(22, dbi_create_begin);
  set_feat(23, dbi_create_column);
  set_feat(24, dbi_create_end);
  set_feat(25, dbi_create_exec);
  set_feat(26, dbi_create_drop);
  set_feat(27, dbi_insert_prepare);
  set_feat(28, dbi_insert_value);
  set_feat(29, dbi_insert_row);
  set_feat(30, dbi_insert_finish);
  set_feat(31, dbi_table_check);
  set_feat(32, dbi_execute);
  set_feat(33, dbi_fetch_row);
  set_feat(34, dbi_format_column);
  set_feat(35, dbi_list_close);
  set_feat(36, dbi_describe_open);
  set_feat(37, dbi_describe_column);
  set_feat(38, dbi_describe_close);
  set_feat(39, dbi_column_attributes);
  set_feat(40, dbi_columns_open);
  set_feat(41, dbi_column_name);
  set_feat(42, dbi_columns_close);
  set_feat(43, dbi_connection_info);
  set_feat(44, dbi_table_list);
  set_feat(45, dbi_drop_table);
  set_feat(46, dbi_relate_open);
  set_feat(47, dbi_column_find);
  set_feat(48, dbi_cursor_option);
  set_feat(49, dbi_scan_setup);
  set_feat(50, dbi_scan_key_find);
  set_feat(51, dbi_scan_select);
  set_feat(52, dbi_scan_read);
  set_feat(53, dbi_scan_next);
  set_feat(54, dbi_scan_update);
  set_feat(55, dbi_scan_delete);
  set_feat(56, dbi_scan_insert);
  set_feat(57, dbi_scan_get);
  set_feat(58, dbi_scan_put);
  set_feat(59, dbi_scan_close);
  set_feat(62, dbi_select_open);
  set_feat(61, dbi_relate_get);
  set_feat(60, dbi_relate_close);
  set_feat(10, dbi_commit_all);
  set_feat(9, dbi_disconnect);
  set_feat(63, dbi_noop3);
  set_feat(64, dbi_noop4);
  set_base(78, CsaCheckForCallback);
}

void REGDBI() { reg_dbi_calls(); }

void set_error_mode() {
  // Read straight from the process environment, compared exactly.
  const char* debug = std::getenv("QOR_DEBUG");
  if (debug && std::strcmp(debug, "ON") == 0) {
    SetErrorMode(0);
    DebugBreak();
  } else {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  }
}

void AENTER() {
  int status = 0;
  VK_DLL_LINK();
  BASEINIT(status);
  REGCBK(status);
  REGDBI();
  release_check();
  AEXBLK();
  DVIBD();
  MIXINT();
  SECBD();
  EINBD();
  EPTBD();
  EVTBD();
  ECVBD();
  EVSBD();
  set_error_mode();
  CPINI();
  FEATINIT(status);
}
