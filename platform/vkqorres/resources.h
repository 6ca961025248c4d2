// Resources of the host (menus, dialogs, cursors, accelerators).
#pragma once

// Link the host resource library; nothing is needed on this platform.
void VK_DLL_LINK();
