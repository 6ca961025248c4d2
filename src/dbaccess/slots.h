// Every routine of the database and server layer that the start of a run
// registers in the call tables: feature slots 5 to 64 and base slot 78.
#pragma once

#include "dbaccess/dbaccess.h"
#include "dbaccess/relate_cursors.h"
#include "dbaccess/sql_cursor.h"
#include "dbaccess/statements.h"
