// The SQL cursor calls of the feature call table (slots 16 to 21) and the
// date conversions of the database interface.
#pragma once
#include <optional>
#include <string>

// TAVO item definition: column, width, item type, decimals, output width.
struct ItemDefinition {
  int column = 0, width = 0, type = 0, decimals = 0, output = 0;
};
// The item definition of a DBMS column type; false for unusable types.
bool item_definition_of(int type, int width, ItemDefinition& out);

void dbi_sql_open(int& cursor, const char* name, int name_length, const char* statement, int statement_length,
                  int& count, int& status);
void dbi_sql_column(const int& cursor, const int& column, char* name, int name_length, int* definition);
void dbi_sql_blob_locator(const int& cursor, const int& column, const int& unused, const char* spec,
                          int spec_length, int& status);
int dbi_sql_fetch(const int& cursor, int& status);
void dbi_sql_value(const int& cursor, const int& column, const int* definition, double& value, char* text,
                   int text_length);
void dbi_sql_close(const int& cursor);

int dbi_date_to_text(double date, std::string& text);
int dbi_text_to_date(const std::string& text, double& date);
std::optional<std::string> dbi_date_format(double date);
double dbi_date_parse(const std::string& text);
