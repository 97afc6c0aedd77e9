/*
 * Maps upload outcomes to the enumerator's own spelling and to translated user text, and builds
 * the message naming fonts that could not be used. Neither switch has a default branch, so a new
 * outcome needs a case in both: without one the name comes back empty and the text falls back to
 * the general failure message.
 */
#include "fonts/font_upload_result.h"

#include "l10n/translate_keys.h"

namespace qm::fonts {

QString fontUploadResultName(FontUploadResult r) {
    switch (r) {
        case FontUploadResult::success:
            return QStringLiteral("success");
        case FontUploadResult::cancelled:
            return QStringLiteral("cancelled");
        case FontUploadResult::notLoggedIn:
            return QStringLiteral("notLoggedIn");
        case FontUploadResult::offline:
            return QStringLiteral("offline");
        case FontUploadResult::invalidFormat:
            return QStringLiteral("invalidFormat");
        case FontUploadResult::tooLarge:
            return QStringLiteral("tooLarge");
        case FontUploadResult::duplicate:
            return QStringLiteral("duplicate");
        case FontUploadResult::networkError:
            return QStringLiteral("networkError");
        case FontUploadResult::readBytesFailed:
            return QStringLiteral("readBytesFailed");
        case FontUploadResult::localSaveFailed:
            return QStringLiteral("localSaveFailed");
        case FontUploadResult::limitReached:
            return QStringLiteral("limitReached");
    }
    return {};
}

QString FontUploadStrings::ofResult(FontUploadResult r) {
    // Stays in force for networkError and readBytesFailed, which break without setting a text of
    // their own.
    const char* text = "Font upload failed";
    switch (r) {
        case FontUploadResult::success:
            text = "Font imported successfully";
            break;
        case FontUploadResult::cancelled:
            // Returns before translation, so a caller can take an empty string to mean there is
            // nothing to show.
            return {};
        case FontUploadResult::notLoggedIn:
            text = "Log in to use uploaded fonts";
            break;
        case FontUploadResult::duplicate:
            text = "This font already exists";
            break;
        case FontUploadResult::tooLarge:
            // The size is written out here and must follow kMaxUploadFontBytes: 31457280 / 1024 /
            // 1024 = 30.
            text = "The font file is too large. Please upload a file smaller than 30 MB";
            break;
        case FontUploadResult::localSaveFailed:
            text = "Font uploaded but failed to save locally. Please download it again";
            break;
        case FontUploadResult::invalidFormat:
            text = "Only ttf and otf font files are supported";
            break;
        case FontUploadResult::offline:
            text = "Network error, please check and retry";
            break;
        case FontUploadResult::limitReached:
            text = "Upload font limit reached";
            break;
        case FontUploadResult::networkError:
        case FontUploadResult::readBytesFailed:
            break;
    }
    return l10n::translate(QString::fromUtf8(text));
}

QString FontUploadStrings::fontUnavailableText(const QStringList& names) {
    QString list = names.mid(0, 3).join(QStringLiteral("、"));
    // The number is the total, not the remainder: five names give the first three followed by 5,
    // while exactly three get no suffix. arg() runs on the suffix alone, so a "%1" inside a font
    // name stays untouched.
    if (names.size() > 3) list += QStringLiteral(" 等%1个").arg(names.size());
    // Translates first and fills in the names afterwards, because the lookup needs the constant
    // text with its %s.
    return l10n::fillPlaceholders(l10n::translate(QStringLiteral(
                                      "These fonts are unavailable, the default font is used: %s")),
                                  {list});
}

}  // namespace qm::fonts
