#include "core/update.h"

#include <vector>

#include "core/path.h"

namespace tamsork {
namespace {

DisplayText Question(const AnsiString& name) {
    return Format("%sのバックアップを取りますか？", name).Utf8("\n").Utf8("*アンインストーラーでは削除されません。");
}

struct Failure {
    AnsiString name;
    DisplayText reason;
};

}  // namespace

void RunUpdate(const FormFields& fields, UpdateFiles& files, UpdateView& view, const CodePage&) {
    if (fields.AppPath.empty()) return;

    KeepAlive keepAlive = [&view] { view.KeepAlive(); };
    std::vector<Failure> failures;

    view.SetProgressRange(0, fields.FileCount);
    for (int i = 0; i < fields.FileCount; ++i) {
        const AnsiString& name = fields.FileName[i];
        const Path fileName = Utf8From932(name);
        const Path prefix = TargetPrefix(fields.AppPath, Utf8From932(fields.FilePath[i]));
        const Path installed = prefix + fileName;
        const Path backup = prefix + "backup." + fileName;
        const Path fresh = files.ProgramFolder() + "\\" + fileName;

        view.SetStatus(Format("%sをアップデート中", name));
        view.KeepAlive();

        // Already up to date: asking again and backing up would put the
        // updated file in place of the original's backup.
        bool upToDate = files.FileExists(fresh) && files.FileExists(installed) &&
                        files.SameContent(fresh, installed, keepAlive);
        if (!upToDate) {
            bool replace = true;
            if (fields.FileBackup[i] && view.AskBackup(Question(name)) == kAnswerYes &&
                files.FileExists(installed)) {
                DisplayText reason;
                if (!files.CopyReplace(installed, backup, keepAlive, reason)) {
                    // The user asked to keep this file: it is not overwritten
                    // without its backup.
                    failures.push_back({name, DisplayText().Utf8("バックアップを作成できませんでした: ").Append(reason)});
                    replace = false;
                }
            }
            if (replace && files.FileExists(fresh)) {
                DisplayText reason;
                if (!files.CopyReplace(fresh, installed, keepAlive, reason)) failures.push_back({name, reason});
            }
        }
        view.SetProgress(i + 1);
    }

    view.SetStatus(DisplayText().Utf8(failures.empty() ? "完了しました。" : "アップデートできなかったファイルがあります。"));
    view.SetUpdateEnabled(false);
    if (failures.empty()) return;
    DisplayText report;
    report.Utf8("次のファイルをアップデートできませんでした。");
    for (const Failure& f : failures) report.Utf8("\n").Ansi(f.name).Utf8(": ").Append(f.reason);
    view.ReportFailures(report);
}

}  // namespace tamsork
