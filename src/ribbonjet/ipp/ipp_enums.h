/*
 * Gives the numbers of an IPP message types of their own, with functions that turn received
 * numbers and keywords into them. The tag enums are one byte wide and the operation and status
 * enums two, as in the message itself. Each set of functions has its own namespace, because the
 * two state conversions, both called from() with the same parameter, could not be overloads of
 * each other.
 */
#pragma once
// The numbers of IPP/2.0 (RFC 8010 tags, RFC 8011 operations, states and status codes) under
// the names the printer SDK uses.

#include <QString>
#include <cstdint>
#include <optional>

namespace rj::ipp {

// These stay below 0x10, where the value tags begin, so a single byte tells whether a group starts
// or ends or a value follows.
enum class IppDelimiterTags : std::uint8_t {
    futureGroupTag = 0x00,
    operationAttributeGroupTag = 0x01,
    jobAttributeTag = 0x02,
    endAttributeGroupTag = 0x03,
    printerAttributeTag = 0x04,
    unsupportedAttributeTag = 0x05,
};

// The gaps are operations of the standard without an enumerator here, such as Validate-Job,
// 0x0004.
enum class IppOperationId : std::uint16_t {
    printJob = 0x0002,
    createJob = 0x0005,
    sendDocument = 0x0006,
    cancelJob = 0x0008,
    getJobAttributes = 0x0009,
    getPrinterAttributes = 0x000B,
};

// A new tag also needs a row in kValueTags, or fromInt() will throw for it.
enum class IppValueTag : std::uint8_t {
    unsupported = 0x10,
    unknown = 0x12,
    noValue = 0x13,
    notSettable = 0x15,
    deleteAttribute = 0x16,
    adminDefine = 0x17,
    integer = 0x21,
    boolean = 0x22,
    enumTag = 0x23,
    octetString = 0x30,
    dateTime = 0x31,
    resolution = 0x32,
    rangeOfInteger = 0x33,
    begCollection = 0x34,
    textWithLanguage = 0x35,
    nameWithLanguage = 0x36,
    endCollection = 0x37,
    textWithoutLanguage = 0x41,
    nameWithoutLanguage = 0x42,
    keyword = 0x44,
    uri = 0x45,
    uriScheme = 0x46,
    charset = 0x47,
    naturalLanguage = 0x48,
    mimeMediaType = 0x49,
    memberAttrName = 0x4A,
    tagExtension = 0x7F,
};

// The high byte is the class: 0 success, 3 redirection, 4 client error, 5 server error. So 0x0507
// is a server error.
enum class IppStatusCode : std::uint16_t {
    successfulOk = 0x0000,
    successfulOkIgnoredOrSubstitutedAttributes = 0x0001,
    successfulOkConflictingAttributes = 0x0002,
    redirection = 0x0300,
    cluientErrorBadRequest = 0x0400,
    clientErrorForbidden = 0x0401,
    clientErrorNotAuthenticated = 0x0402,
    clientErrorNotAuthorized = 0x0403,
    clientErrorNotPossible = 0x0404,
    clientErrorTimeout = 0x0405,
    clientErrorNotFound = 0x0406,
    clientErrorGone = 0x0407,
    clientErrorRequestEntityTooLarge = 0x0408,
    clientErrorRequestValueTooLong = 0x0409,
    clientErrorDocumentFormatNotSupported = 0x040A,
    clientErrorAttributesOrValuesNotSupported = 0x040B,
    clientErrorUriSchemeNotSupported = 0x040C,
    clientErrorCharsetNotSupported = 0x040D,
    clientErrorConflictingAttributes = 0x040E,
    clientErrorCompressionNotSupported = 0x040F,
    clientErrorCompressionError = 0x0410,
    clientErrorDocumentFormatError = 0x0411,
    clientErrorDocumentAccessError = 0x0412,
    serverErrorInternalError = 0x0500,
    serverErrorOperationNotSupported = 0x0501,
    serverErrorServiceUnavailable = 0x0502,
    serverErrorVersionNotSupported = 0x0503,
    serverErrorDeviceError = 0x0504,
    serverErrorTemporaryError = 0x0505,
    serverErrorNotAcceptingJobs = 0x0506,
    serverErrorBusy = 0x0507,
    serverErrorJobCanceled = 0x0508,
    serverErrorMultipleDocumentJobsNotSupported = 0x0509,
};

// The numbers must stay without gaps, since from() checks only the two ends. From canceled (7)
// upwards the job has ended and its state no longer changes.
enum class IppJobState {
    pending = 3,
    pendingHeld = 4,
    processing = 5,
    processingStopped = 6,
    canceled = 7,
    aborted = 8,
    completed = 9,
};

// Also without gaps, for the same range check.
enum class IppPrinterState { idle = 3, processing = 4, stopped = 5 };

// Numbered locally: IPP sends these reasons as keywords, so the values must not be written to a
// message.
enum class IppPrinterStateReason { none, mediaEmptyReport, coverOpen, spoolAreaFull, unkown };

namespace IppValueTagExt {
// Throws std::invalid_argument for a number that is none of the 27 tags.
IppValueTag fromInt(int value);
// The enum's name, a dot and the member, such as "IppValueTag.keyword"; an unlisted value shows
// its decimal number after the dot.
QString name(IppValueTag tag);
}  // namespace IppValueTagExt

namespace IppStatusCodeExt {
// The whole 0x03xx range is redirection; an unlisted code is none.
std::optional<IppStatusCode> fromValue(int value);
QString name(IppStatusCode code);
}  // namespace IppStatusCodeExt

namespace IppOperationIdExt {
QString name(IppOperationId id);
}

namespace IppJobStateExt {
// None for a number outside 3 to 9.
std::optional<IppJobState> from(std::int64_t value);
}

namespace IppPrinterStateExt {
// None for a number outside 3 to 5.
std::optional<IppPrinterState> from(std::int64_t value);
}

namespace IppPrinterStateReasonExt {
// A "printer-state-reasons" keyword; any keyword not listed is unkown.
IppPrinterStateReason from(const QString& keyword);
}  // namespace IppPrinterStateReasonExt

}  // namespace rj::ipp
