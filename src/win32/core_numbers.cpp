// The numbers that the core writes down for Windows' own, checked where both
// are seen: the core has no Windows headers, and the Win32 layer passes these
// numbers through unchanged (the answers of the backup question, the types of
// registry values).
#include <windows.h>

#include "core/registry.h"
#include "core/update.h"

namespace tamsork {

static_assert(kAnswerYes == IDYES && kAnswerNo == IDNO && kAnswerCancel == IDCANCEL,
              "the backup question's answers are the dialog's own button ids");
static_assert(kRegNone == REG_NONE && kRegSz == REG_SZ && kRegExpandSz == REG_EXPAND_SZ && kRegBinary == REG_BINARY &&
                  kRegDword == REG_DWORD && kRegMultiSz == REG_MULTI_SZ,
              "registry value types are passed on as RegQueryValueEx gives them");

}  // namespace tamsork
