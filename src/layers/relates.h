// Relates of a layer's attribute table to another table, as the layer
// manager core opens and reads them.
#pragma once

void LAYERRELATE(const char* name, int length, int& mode, char* key, int keylen, int& handle, int& status);
void LRLCLS(int& handle);
void LRLEXI(int& handle, const char* column, int length, char* definition, int& status);
void LRLGET(int& handle, const double& key_number, const char* key_text, int keylen, const char* definition,
            double& number, char* text, int textlen, int& status);
