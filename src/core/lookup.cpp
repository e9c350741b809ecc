#include "lookup.h"

namespace tamsork {

bool LookupInstallation(FormFields& fields, Registry& registry, const CodePage& cp) {
    (void)registry;
    (void)cp;
    fields.AppPath.clear();
    fields.InitText = DisplayText().Own("ゲームがインストールされていません");
    return false;  // the registry search comes next
}

}  // namespace tamsork
