// The box of a run that was not done says "ファイルは何も変更されていません。"
// only where nothing was: where the run changed files and put them back, or
// the recovery before it rolled back or finished a killed run, it says that
// instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/staging.h"
#include "core/update.h"
#include "update_fakes.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

const std::string kUnchanged = "ファイルは何も変更されていません。";
const std::string kRestored = "変更したファイルはすべて元に戻しました。";
const std::string kPutBack = "前回途中で止まったアップデートを取り消し、そのとき変更されたファイルを元に戻しました。";
const std::string kFinished = "前回のアップデートは完了していたため、残っていた元のファイルを削除しました。";

TEST(WhatChanged, TheBoxSaysNothingChangedOnlyWhereNothingWas) {
    const std::string kept = kStaging + "01\\" + RunFileName(9);
    struct Row {
        const char* what;
        std::string journal;  // left by a killed run; empty: none
        std::string fails;    // the operation that fails for good, at its first call
        std::vector<std::string> said;  // the last lines of the box, in order
    } rows[] = {
        {"refused by the check", "", "check", {kUnchanged}},
        {"refused before the first file is touched", "", "aside", {kUnchanged}},
        {"a file put back by the rollback", "", "put", {kRestored}},
        {"a killed run rolled back, then refused by the check", "undo\nfile\t" + kept + "\tC:\\Game\\a.dat\n",
         "check", {kPutBack}},
        {"a killed run rolled back, then the run's own rolled back",
         "undo\nfile\t" + kept + "\tC:\\Game\\a.dat\n", "put", {kRestored, kPutBack}},
        {"a killed run that had stood finished, then refused by the check",
         "done\nfile\t" + kept + "\tC:\\Game\\a.dat\n", "check", {kFinished}},
        {"a killed run that had changed nothing yet", "undo\n", "check", {kUnchanged}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        files.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Game\\a.dat", "old a"}};
        if (!row.journal.empty()) {
            files.journal = row.journal;
            files.folders.insert(kStaging);
            files.folders.insert(kStaging + "01\\");
            files.files[kept] = "the original a";
        }
        files.FailAt(row.fails, 1);
        ScriptedView view;
        RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, view);
        ASSERT_EQ(view.reports.size(), 1u);
        const std::string box = view.reports[0].Raw();
        std::string tail;
        for (const std::string& line : row.said) tail += "\n" + line;
        EXPECT_EQ(box.substr(box.size() - std::min(box.size(), tail.size())), tail) << box;
        if (row.said != std::vector<std::string>{kUnchanged}) {
            EXPECT_EQ(box.find(kUnchanged), std::string::npos) << box;
        }
        EXPECT_EQ(files.files["C:\\Game\\a.dat"], row.journal.rfind("undo\nfile", 0) == 0 ? "the original a" : "old a");
    }
}

}  // namespace
