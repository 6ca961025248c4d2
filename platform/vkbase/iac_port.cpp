// The host's inter-application port words.
#include "vkbase/iac_port.h"

namespace {
// The setters keep the value exactly as passed, not reduced to 0 or 1, so the getters return that
// same number.
int reply_pending = 0;
int modal_thread = 0;
}  // namespace

int Get_IacPortReply() { return reply_pending; }
void Set_IacPortReply(int flag) { reply_pending = flag; }
int bCCSYS_GetModalThread() { return modal_thread; }
void iac_set_modal_thread(int flag) { modal_thread = flag; }
