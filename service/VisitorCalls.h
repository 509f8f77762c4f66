#pragma once
// The visitor's calls: web login with its profile, registration, heartbeat,
// logout, the web session's keep-alive and its id.
#include <string>

#include "core/LoggedInState.h"

// accountType is the login's type code ("16" internal staff). The profile is
// replaced whole by one filled from this answer alone (an empty one when no
// answer was read), so pass a local record and publish it under
// loggedInStateLock. False when the server refuses this version (forceversion
// "true"), when id, realName or branchId is missing, or on any failure.
bool LoginForAir(std::string custId, std::string password, std::string accountType,
                 UserProfile& profile);
bool InsertVisitor(std::string displayName);
bool DetectVisitor(std::string visitorId);
bool LogoutVisitor(std::string visitorId);
void GetSession();
// The answer as received (no trimming); "" on failure.
std::string GetJSessionId();
