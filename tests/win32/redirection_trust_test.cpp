// Redirection trust, asked of the system where it has the function. What
// the policy does can't be shown under Wine (it makes no junctions and
// keeps no policy): the test shows that it is asked, with which policy, and
// that a system without it or refusing it is no failure.
#include <gtest/gtest.h>

#include "win32/redirection_trust.h"

using namespace tamsork;

namespace {

PROCESS_MITIGATION_POLICY asked = MaxProcessMitigationPolicy;
DWORD flags = 0;
SIZE_T length = 0;
BOOL answer = TRUE;

BOOL WINAPI Fake(PROCESS_MITIGATION_POLICY policy, PVOID buffer, SIZE_T size) {
    asked = policy;
    length = size;
    flags = static_cast<PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY*>(buffer)->Flags;
    if (!answer) SetLastError(ERROR_INVALID_PARAMETER);
    return answer;
}

TEST(RedirectionTrust, EnforcedWhereOfferedAndNoFailureWhereNot) {
    answer = TRUE;
    EXPECT_EQ(EnforceRedirectionTrustWith(Fake), RedirectionTrust::kEnforced);
    EXPECT_EQ(asked, ProcessRedirectionTrustPolicy);
    EXPECT_EQ(length, sizeof(PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY));
    EXPECT_EQ(flags, 1u);  // enforced, not audited only
    answer = FALSE;
    EXPECT_EQ(EnforceRedirectionTrustWith(Fake), RedirectionTrust::kRefused);
    EXPECT_EQ(EnforceRedirectionTrustWith(nullptr), RedirectionTrust::kAbsent);
}

TEST(RedirectionTrust, TheSystemsFunctionIsFoundAndAsked) {
    // Wine 8 has it and says yes to everything; a Windows before 8 has none.
    const RedirectionTrust t = EnforceRedirectionTrust();
    EXPECT_NE(t, RedirectionTrust::kAbsent);
}

}  // namespace
