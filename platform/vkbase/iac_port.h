// The host's inter-application port words: a reply-pending flag that the
// port poller raises and the modal loops clear, and whether the host runs a
// modal thread of its own.
#pragma once

int Get_IacPortReply();
void Set_IacPortReply(int flag);
int bCCSYS_GetModalThread();
// Set by the host (and by tests) while its modal thread runs.
void iac_set_modal_thread(int flag);
