#include "print_job/blank_page_check.h"

#include "l10n/translate_keys.h"
#include "ribbonjet/dithers/binary_util.h"

namespace qm::print {

std::optional<QString> blankPageFault(const IpBaseItem& item,
                                      const rj::dithers::ImageAfterDither& page) {
    if (page.width() <= 0 || page.height() <= 0) return QStringLiteral("the page has no dots");
    if (rj::dithers::BinaryUtil::hasDarkDot(page.mat())) return std::nullopt;
    // A label that is blank in the preview prints blank; one that is not must not.
    if (item.previewHasDarkDot().value_or(false))
        return QStringLiteral("the page is white while its label's preview is not");
    return std::nullopt;
}

QString blankPageText() {
    return l10n::translate(
        QStringLiteral("A page would have printed blank although its label is not; it was not "
                       "sent"));
}

}  // namespace qm::print
