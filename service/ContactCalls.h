#pragma once
// The contact list of the main web server and the presence of the status server.
#include <string>

#include "core/LoggedInState.h"

// The groups' staff (all offline), then the hotline placeholder, the branch
// leave-message entry and, with an account manager, the online leave-message
// entry. Empty when no answer was read.
ContactList GetContactList(std::string branchId, std::string khjlId);
// The staff online (busy from 5 customers on), the hotline staff member
// included, whose id becomes g_hotlineStaffId. ok is set to false when no
// answer was read or reading it failed, and never set to true here.
ContactList GetContactStatusList(std::string branchId, std::string khjlId,
                                 std::string hotlineChatPeerId, bool& ok);
// Puts the fresh presence into the list: each fresh contact replaces the
// first matching entry and moves to the front. False only when the merge failed.
bool RefreshContactStatus(std::string branchId, std::string khjlId, ContactList& contacts);
