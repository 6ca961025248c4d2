// Resource library link of the host.
#include "vkqorres/resources.h"

void VK_DLL_LINK() {}
