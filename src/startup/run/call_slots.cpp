// The start of run's registrations into the outside libraries' call slots:
// the exit handler, the command-line hand-out and the selection call-backs,
// and the database and server layer. The start of run calls them through
// its registration table, filled here before main.
#include "startup/run/call_slots.h"

#include "dbaccess/slots.h"
#include "host/command_line.h"
#include "host/run.h"
#include "maplib/library/mirren.h"
#include "maplib/library/session_selection.h"
#include "vkbase/calltable.h"
#include "vkfeat/feature_session.h"

namespace {
// Routines of differing signatures are cast to the one CallFn type here, so the compiler no longer
// checks that a routine suits its slot; only the number given at the call pairs the two.
template <class F>
void set_base(int slot, F routine) {
  CallFn fn = reinterpret_cast<CallFn>(routine);
  CALL_SetCall(BASE_Call(slot, fn), slot, fn);
}
// Same steps as set_base, but the number goes through FEAT_Call, so a slot number means something
// only together with the helper it is passed to.
template <class F>
void set_feat(int slot, F routine) {
  CallFn fn = reinterpret_cast<CallFn>(routine);
  CALL_SetCall(FEAT_Call(slot, fn), slot, fn);
}
}  // namespace

// The 0 returned is a constant: set_base and set_feat give nothing back, so it tells the caller
// that the calls were made, not that a library accepted them.
int reg_base_feat_calls() {
  set_base(65, AEXHND);
  set_base(79, CLILIN);
  set_feat(1, MR_PARSE_F);
  set_feat(2, VALSEL);
  set_feat(3, SELSTA);
  set_feat(4, SELGIB);
  return 0;
}

// Overwrites whatever status the caller held.
void REGCBK(int& status) { status = reg_base_feat_calls(); }

// Feature slots 5 to 64 are filled once each; a number used twice would register two routines for
// one slot.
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
  // From here the numbers leave their sequence (62, 61, 60, then 10 and 9, which fill the gap
  // between 8 and 11). The number decides the slot, not the position in the list.
  set_feat(62, dbi_select_open);
  set_feat(61, dbi_relate_get);
  set_feat(60, dbi_relate_close);
  set_feat(10, dbi_commit_all);
  set_feat(9, dbi_disconnect);
  set_feat(63, dbi_noop3);
  set_feat(64, dbi_noop4);
  // The one base slot set here; reg_base_feat_calls sets base 65 and 79, so the two functions
  // share no slot.
  set_base(78, CsaCheckForCallback);
}

// Unlike REGCBK, hands no status back.
void REGDBI() { reg_dbi_calls(); }

namespace {
// Filled before main runs: this unit is linked into every program.
const bool filled = (run_registrations().REGCBK = REGCBK, run_registrations().REGDBI = REGDBI, true);
}  // namespace
