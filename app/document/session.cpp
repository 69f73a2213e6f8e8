/*
 * Lets one command at a time hold the session's running flag.
 */
#include "app/document/session.h"

namespace vm {

TCommandGuard::TCommandGuard(TSession& session)
    : FSession(session), FAcquired(!session.FCommandRunning) {
    if (FAcquired) FSession.FCommandRunning = true;
}

TCommandGuard::~TCommandGuard() {
    // A refused guard must leave the flag set for the command that holds it.
    if (FAcquired) FSession.FCommandRunning = false;
}

std::string DistortionsFixedText(int32_t count) {
    return "Distortions fixed: " + std::to_string(count);
}

}  // namespace vm
