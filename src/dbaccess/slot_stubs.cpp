// Stand-ins for the database layer's call-table routines not built yet:
// each reports failure (-1) until the layer replaces it.
#include "dbaccess/slot_stubs.h"

int dbi_create_begin(...) { return -1; }
int dbi_create_column(...) { return -1; }
int dbi_create_end(...) { return -1; }
int dbi_create_exec(...) { return -1; }
int dbi_create_drop(...) { return -1; }
int dbi_insert_prepare(...) { return -1; }
int dbi_insert_value(...) { return -1; }
int dbi_insert_row(...) { return -1; }
int dbi_insert_finish(...) { return -1; }
int dbi_table_check(...) { return -1; }
int dbi_execute(...) { return -1; }
int dbi_fetch_row(...) { return -1; }
int dbi_format_column(...) { return -1; }
int dbi_list_close(...) { return -1; }
int dbi_describe_open(...) { return -1; }
int dbi_describe_column(...) { return -1; }
int dbi_describe_close(...) { return -1; }
int dbi_column_attributes(...) { return -1; }
int dbi_columns_open(...) { return -1; }
int dbi_column_name(...) { return -1; }
int dbi_columns_close(...) { return -1; }
int dbi_connection_info(...) { return -1; }
int dbi_table_list(...) { return -1; }
int dbi_drop_table(...) { return -1; }
int dbi_relate_open(...) { return -1; }
int dbi_column_find(...) { return -1; }
int dbi_cursor_option(...) { return -1; }
int dbi_scan_setup(...) { return -1; }
int dbi_scan_key_find(...) { return -1; }
int dbi_scan_select(...) { return -1; }
int dbi_scan_read(...) { return -1; }
int dbi_scan_next(...) { return -1; }
int dbi_scan_update(...) { return -1; }
int dbi_scan_delete(...) { return -1; }
int dbi_scan_insert(...) { return -1; }
int dbi_scan_get(...) { return -1; }
int dbi_scan_put(...) { return -1; }
int dbi_scan_close(...) { return -1; }
int dbi_relate_close(...) { return -1; }
int dbi_relate_get(...) { return -1; }
int dbi_select_open(...) { return -1; }
