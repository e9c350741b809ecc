// Every text of tamsork-check, in one table: per text its warning's code
// (empty for the report's lines and the pieces of other texts), its
// Japanese and its English.
#pragma once

#include <initializer_list>
#include <string_view>

#include "say.h"

namespace tamsork {

enum class Text {
    // Warnings about the folder as a whole.
    kNoReadme,
    kNoAppName,
    kNoFiles,
    // The place of NAMEk or PATHk.
    kQuotesPlace,
    kFolderNameWord,
    kFileNameWord,
    kQuotesFolderLost,
    kQuotesFileLost,
    kPathConstant,
    kPathAbsolute,
    kNameAbsolute,
    kDrivePathWord,
    kUncPathWord,
    kPathParent,
    // APPNAME.
    kAppNameBraces,
    kAppNameIs1,
    kAppNameSpace,
    kAppNameGuid,
    kAppNameQuotes,
    // Sections and keys.
    kUnknownSection,
    kSuggestFiles,
    kSuggestInit,
    kListKeyInInit,
    kUnknownInitKey,
    kUnknownFilesKey,
    kUnknownDeleteKey,
    // The bytes of init.ini and readme.txt.
    kUtf16,
    kBomBeforeHeader,
    kBom,
    kNul,
    kUtf8NoBom,
    kReadmeSample,
    kReadmeEncoding,
    // Lines.
    kHeaderFullWidthSpace,
    kBadHeaderInSection,
    kBadHeader,
    kOrphan,
    kNoEquals,
    kDupSection,
    kDupKey,
    // The lists' NAME keys.
    kNameUnread,
    kNameOver1000,
    kNameGapEmpty,
    kNameGapMissing,
    kFileListWord,
    kDeleteListWord,
    // The entries of the lists.
    kDupTargetBoth,
    kRemovalWord,
    kFileListEntryWord,
    kDupTarget,
    kFolderWord,
    kFileWord,
    kFromOutside,
    kFromMissing,
    kOwnFile,
    kFileMissing,
    kPathBackslash,
    kBackupSubfolder,
    kBackupNotInteger,
    kFolderKept,
    kDeletePathBackslash,
    kDeleteUninstaller,
    kFolderBackslash,
    kNewFolder,
    // INIT/TEXT.
    kTextAmpersand,
    kTextLong,
    // The manifest.
    kRefuseNoManifest,
    kManifestOutside,
    kManifestMissing,
    kManifestMalformed,
    kManifestLacksEntry,
    kManifestDiffers,
    kOtherContentsWord,
    kManifestRemovesNew,
    kManifestOldUntouched,
    kManifestNoNewFolder,
    kManifestDeletesKept,
    kManifestKeptNotShipped,
    // The deltas of the manifest (check_deltas.cpp).
    kDeltaMissing,
    kDeltaDamaged,
    kDeltaOtherFiles,
    kIniEditedAfterMake,
    kManifestEditedAfterMake,
    // init.ini itself.
    kIniMissing,
    kIniUnreadable,
    // The report.
    kFolderLine,
    kCaptionLine,
    kStatusLine,
    kEmptyWord,
    kAppIdLine,
    kKeysLine,
    kBitView,
    kShortenedName,
    kFileListLine,
    kFileEntry,
    kAskWord,
    kNoWord,
    kPresentWord,
    kMissingWord,
    kDeltasOnlyWord,
    kMakesFolder,
    kDeleteListLine,
    kDeleteEntry,
    kFolderRemovedWhenEmpty,
    kManifestLine,
    kListSeparator,
    kNoWarnings,
    kWarnings,
    // This machine's install.
    kThisMachine,
    kNoAppNameToLookFor,
    kAppPathEmpty,
    kGameFound,
    kKeyUnreadable,
    kGameNotFound,
    kInstallsLine,
    kNoDisplayName,
    kInstalledAppName,
    kInstalledBraces,
    kInstalledShortened,
    kInstallFolderLine,
    kPlaceLine,
    // The command line.
    kUsage,
    kInstalledWindowsOnly,
    kFolderUnreadable,
    kPressEnter,
};

// The stable tag of a warning ("dup-key"), the same in every language;
// empty for a text that is no warning.
std::string_view Code(Text text);

// The text in language, each "{}" filled by the next of args (see Say).
DisplayText Say(Language language, Text text, std::initializer_list<Arg> args = {});

// The text in language as it stands, a piece of another text.
std::string_view Word(Language language, Text text);

}  // namespace tamsork
