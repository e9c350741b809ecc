/*
 * Asks the system, through a function looked up at run time, to make the whole process follow only
 * junctions an administrator made, and reports whether it took.
 */
#include "win32/redirection_trust.h"

#include "win32/system_functions.h"

namespace tamsork {

RedirectionTrust EnforceRedirectionTrustWith(SetMitigationPolicy set) noexcept {
    if (!set) return RedirectionTrust::kAbsent;
    PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy = {};
    policy.EnforceRedirectionTrust = 1;
    // A false return gives kRefused, kept apart from kAbsent.
    return set(ProcessRedirectionTrustPolicy, &policy, sizeof policy) ? RedirectionTrust::kEnforced
                                                                      : RedirectionTrust::kRefused;
}

RedirectionTrust EnforceRedirectionTrust() noexcept {
    return EnforceRedirectionTrustWith(Kernel().setProcessMitigationPolicy);
}

}  // namespace tamsork
