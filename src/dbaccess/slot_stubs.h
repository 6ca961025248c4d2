// Routines of the database and server layer that fill feature call slots
// 22 to 62. Until the layer is built they are stand-ins that take any
// arguments, do nothing and answer -1 (failure). The routines already built
// (slots 5 to 21, 63, 64 and base slot 78) come from dbaccess.h and
// sql_cursor.h.
#pragma once

#include "dbaccess/dbaccess.h"
#include "dbaccess/sql_cursor.h"

int dbi_create_begin(...);
int dbi_create_column(...);
int dbi_create_end(...);
int dbi_create_exec(...);
int dbi_create_drop(...);
int dbi_insert_prepare(...);
int dbi_insert_value(...);
int dbi_insert_row(...);
int dbi_insert_finish(...);
int dbi_table_check(...);
int dbi_execute(...);
int dbi_fetch_row(...);
int dbi_format_column(...);
int dbi_list_close(...);
int dbi_describe_open(...);
int dbi_describe_column(...);
int dbi_describe_close(...);
int dbi_column_attributes(...);
int dbi_columns_open(...);
int dbi_column_name(...);
int dbi_columns_close(...);
int dbi_connection_info(...);
int dbi_table_list(...);
int dbi_drop_table(...);
int dbi_relate_open(...);
int dbi_column_find(...);
int dbi_cursor_option(...);
int dbi_scan_setup(...);
int dbi_scan_key_find(...);
int dbi_scan_select(...);
int dbi_scan_read(...);
int dbi_scan_next(...);
int dbi_scan_update(...);
int dbi_scan_delete(...);
int dbi_scan_insert(...);
int dbi_scan_get(...);
int dbi_scan_put(...);
int dbi_scan_close(...);
int dbi_relate_close(...);
int dbi_relate_get(...);
int dbi_select_open(...);
