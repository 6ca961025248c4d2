// Stand-ins for the database layer's call-table routines not built yet:
// each reports failure (-1) until the layer replaces it.
#include "dbaccess/slot_stubs.h"

// Gives each of these routines a body that can be linked and called before its real one exists.
// The bare ellipsis takes any argument list and the arguments are never read, so a caller learns
// the outcome from the return value alone. In overload resolution an ellipsis ranks last, so a
// matching typed overload is preferred.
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
