#pragma once
// Outcomes of uploading and applying a font, and the texts shown for them.

#include <QString>
#include <QStringList>

namespace qm::fonts {

enum class FontUploadResult {
    success,
    cancelled,
    notLoggedIn,
    offline,
    invalidFormat,
    tooLarge,
    duplicate,
    networkError,
    readBytesFailed,
    localSaveFailed,
    // The account already holds kUploadFontLimit fonts.
    limitReached,
};

enum class FontApplyResult { ok, failed, unsupported };

// An account holds at most this many uploaded fonts.
inline constexpr int kUploadFontLimit = 10;
// Larger files are refused before they are read.
inline constexpr qint64 kMaxUploadFontBytes = 31457280;

QString fontUploadResultName(FontUploadResult r);

namespace FontUploadStrings {
// The translated text of a result; empty for cancelled.
QString ofResult(FontUploadResult r);
// "These fonts are unavailable, the default font is used: %s" with at most three names and
// the count beyond.
QString fontUnavailableText(const QStringList& names);
}  // namespace FontUploadStrings

}  // namespace qm::fonts
