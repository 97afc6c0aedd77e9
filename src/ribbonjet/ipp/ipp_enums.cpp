/*
 * Turns the numbers and keywords of IPP messages into enum values, and enum values into printable
 * names. The tables for tags and status codes are searched both ways, by number in fromInt() and
 * fromValue() and by enumerator in nameIn(); the table of operations serves names only. Job and
 * printer states have no table: their range is checked and the number is cast. Input that matches
 * nothing is answered in three ways: a tag throws, a status code or state gives none, and a state
 * reason becomes unkown.
 */
#include "ribbonjet/ipp/ipp_enums.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace rj::ipp {

namespace {

// An initializer_list only refers to its array. The tables stay valid because they are
// namespace-scope objects, whose arrays live as long as they do; a list returned from a function
// would dangle.
template <typename E>
using Names = std::initializer_list<std::pair<E, const char*>>;

// These rows decide what fromInt() accepts: a tag that is in the enum but not here is refused as
// invalid. The text is what name() prints after the dot.
const Names<IppValueTag> kValueTags = {
    {IppValueTag::unsupported, "unsupported"},
    {IppValueTag::unknown, "unknown"},
    {IppValueTag::noValue, "noValue"},
    {IppValueTag::notSettable, "notSettable"},
    {IppValueTag::deleteAttribute, "deleteAttribute"},
    {IppValueTag::adminDefine, "adminDefine"},
    {IppValueTag::integer, "integer"},
    {IppValueTag::boolean, "boolean"},
    {IppValueTag::enumTag, "enumTag"},
    {IppValueTag::octetString, "octetString"},
    {IppValueTag::dateTime, "dateTime"},
    {IppValueTag::resolution, "resolution"},
    {IppValueTag::rangeOfInteger, "rangeOfInteger"},
    {IppValueTag::begCollection, "begCollection"},
    {IppValueTag::textWithLanguage, "textWithLanguage"},
    {IppValueTag::nameWithLanguage, "nameWithLanguage"},
    {IppValueTag::endCollection, "endCollection"},
    {IppValueTag::textWithoutLanguage, "textWithoutLanguage"},
    {IppValueTag::nameWithoutLanguage, "nameWithoutLanguage"},
    {IppValueTag::keyword, "keyword"},
    {IppValueTag::uri, "uri"},
    {IppValueTag::uriScheme, "uriScheme"},
    {IppValueTag::charset, "charset"},
    {IppValueTag::naturalLanguage, "naturalLanguage"},
    {IppValueTag::mimeMediaType, "mimeMediaType"},
    {IppValueTag::memberAttrName, "memberAttrName"},
    {IppValueTag::tagExtension, "tagExtension"},
};

// A code without a row here is none for fromValue(), even if the enum has it. The redirection row
// serves name() alone, since fromValue() answers that range before it searches.
const Names<IppStatusCode> kStatusCodes = {
    {IppStatusCode::successfulOk, "successfulOk"},
    {IppStatusCode::successfulOkIgnoredOrSubstitutedAttributes,
     "successfulOkIgnoredOrSubstitutedAttributes"},
    {IppStatusCode::successfulOkConflictingAttributes, "successfulOkConflictingAttributes"},
    {IppStatusCode::redirection, "redirection"},
    {IppStatusCode::cluientErrorBadRequest, "cluientErrorBadRequest"},
    {IppStatusCode::clientErrorForbidden, "clientErrorForbidden"},
    {IppStatusCode::clientErrorNotAuthenticated, "clientErrorNotAuthenticated"},
    {IppStatusCode::clientErrorNotAuthorized, "clientErrorNotAuthorized"},
    {IppStatusCode::clientErrorNotPossible, "clientErrorNotPossible"},
    {IppStatusCode::clientErrorTimeout, "clientErrorTimeout"},
    {IppStatusCode::clientErrorNotFound, "clientErrorNotFound"},
    {IppStatusCode::clientErrorGone, "clientErrorGone"},
    {IppStatusCode::clientErrorRequestEntityTooLarge, "clientErrorRequestEntityTooLarge"},
    {IppStatusCode::clientErrorRequestValueTooLong, "clientErrorRequestValueTooLong"},
    {IppStatusCode::clientErrorDocumentFormatNotSupported, "clientErrorDocumentFormatNotSupported"},
    {IppStatusCode::clientErrorAttributesOrValuesNotSupported,
     "clientErrorAttributesOrValuesNotSupported"},
    {IppStatusCode::clientErrorUriSchemeNotSupported, "clientErrorUriSchemeNotSupported"},
    {IppStatusCode::clientErrorCharsetNotSupported, "clientErrorCharsetNotSupported"},
    {IppStatusCode::clientErrorConflictingAttributes, "clientErrorConflictingAttributes"},
    {IppStatusCode::clientErrorCompressionNotSupported, "clientErrorCompressionNotSupported"},
    {IppStatusCode::clientErrorCompressionError, "clientErrorCompressionError"},
    {IppStatusCode::clientErrorDocumentFormatError, "clientErrorDocumentFormatError"},
    {IppStatusCode::clientErrorDocumentAccessError, "clientErrorDocumentAccessError"},
    {IppStatusCode::serverErrorInternalError, "serverErrorInternalError"},
    {IppStatusCode::serverErrorOperationNotSupported, "serverErrorOperationNotSupported"},
    {IppStatusCode::serverErrorServiceUnavailable, "serverErrorServiceUnavailable"},
    {IppStatusCode::serverErrorVersionNotSupported, "serverErrorVersionNotSupported"},
    {IppStatusCode::serverErrorDeviceError, "serverErrorDeviceError"},
    {IppStatusCode::serverErrorTemporaryError, "serverErrorTemporaryError"},
    {IppStatusCode::serverErrorNotAcceptingJobs, "serverErrorNotAcceptingJobs"},
    {IppStatusCode::serverErrorBusy, "serverErrorBusy"},
    {IppStatusCode::serverErrorJobCanceled, "serverErrorJobCanceled"},
    {IppStatusCode::serverErrorMultipleDocumentJobsNotSupported,
     "serverErrorMultipleDocumentJobsNotSupported"},
};

// Read by name() alone; an operation without a row still prints, as its number.
const Names<IppOperationId> kOperations = {
    {IppOperationId::printJob, "printJob"},
    {IppOperationId::createJob, "createJob"},
    {IppOperationId::sendDocument, "sendDocument"},
    {IppOperationId::cancelJob, "cancelJob"},
    {IppOperationId::getJobAttributes, "getJobAttributes"},
    {IppOperationId::getPrinterAttributes, "getPrinterAttributes"},
};

// Searches the table from the front and prints the enum's name, a dot and the member, such as
// "IppOperationId.printJob". A value without a row prints its decimal number instead: 0x0301 as a
// status code gives "IppStatusCode.769". So it never fails, even for a value cast from an
// arbitrary number.
template <typename E>
QString nameIn(const Names<E>& names, const char* enumName, E value) {
    for (const auto& [member, text] : names) {
        if (member == value) return QString::fromLatin1(enumName) + u'.' + QLatin1String(text);
    }
    return QString::fromLatin1(enumName) + u'.' + QString::number(static_cast<int>(value));
}

}  // namespace

IppValueTag IppValueTagExt::fromInt(int value) {
    for (const auto& [tag, text] : kValueTags) {
        // The tag is widened to int rather than the value narrowed to a byte; otherwise 0x121
        // would be cut to 0x21 and pass for integer.
        if (static_cast<int>(tag) == value) return tag;
    }
    // The number in the message is decimal, so the unlisted tag 0x20 is reported as 32.
    throw std::invalid_argument("Invalid IppValueTag value: " + std::to_string(value));
}

QString IppValueTagExt::name(IppValueTag tag) {
    return nameIn(kValueTags, "IppValueTag", tag);
}

std::optional<IppStatusCode> IppStatusCodeExt::fromValue(int value) {
    // The exact code is lost here: 0x0301 comes back as redirection, whose own number is 0x0300.
    if (value >= 0x0300 && value <= 0x03FF) return IppStatusCode::redirection;
    for (const auto& [code, text] : kStatusCodes) {
        if (static_cast<int>(code) == value) return code;
    }
    // For example 0x0003, which lies next to the listed success codes but has no row.
    return std::nullopt;
}

QString IppStatusCodeExt::name(IppStatusCode code) {
    return nameIn(kStatusCodes, "IppStatusCode", code);
}

QString IppOperationIdExt::name(IppOperationId id) {
    return nameIn(kOperations, "IppOperationId", id);
}

// The cast is right only because the enumerators fill 3 to 9 without a gap. The check is made on
// all 64 bits before the cast, so 4294967299, whose low 32 bits are 3, is refused and not taken
// for pending.
std::optional<IppJobState> IppJobStateExt::from(std::int64_t value) {
    if (value < 3 || value > 9) return std::nullopt;
    return static_cast<IppJobState>(value);
}

// Works like the job states, with the enumerators filling 3 to 5; a new state needs both the
// enumerator and a wider range here.
std::optional<IppPrinterState> IppPrinterStateExt::from(std::int64_t value) {
    if (value < 3 || value > 5) return std::nullopt;
    return static_cast<IppPrinterState>(value);
}

// Keywords are compared whole and with case, so "cover-open-report" is unkown although
// "cover-open" is listed. The keyword "none" is an answer of its own, that there is no reason, and
// is kept apart from unkown.
IppPrinterStateReason IppPrinterStateReasonExt::from(const QString& keyword) {
    if (keyword == u"none") return IppPrinterStateReason::none;
    // Three keywords share one value, so a caller can't tell a report from an error afterwards.
    if (keyword == u"media-empty-report" || keyword == u"media-empty-error" ||
        keyword == u"media-needed-error") {
        return IppPrinterStateReason::mediaEmptyReport;
    }
    if (keyword == u"cover-open") return IppPrinterStateReason::coverOpen;
    if (keyword == u"spool-area-full") return IppPrinterStateReason::spoolAreaFull;
    return IppPrinterStateReason::unkown;
}

}  // namespace rj::ipp
