// Routines of the database and server layer that fill feature call slots
// 22 to 45. Until the layer is built they are stand-ins that take any
// arguments, do nothing and answer -1 (failure). The routines already built
// (slots 5 to 21, 46 to 64 and base slot 78) come from dbaccess.h,
// sql_cursor.h and relate_cursors.h.
#pragma once

#include "dbaccess/dbaccess.h"
#include "dbaccess/relate_cursors.h"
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
