#pragma once
// Byte-list helpers of the SDK: finding a marker in a printer's answer, and byte dumps for
// the log.

#include <QByteArray>
#include <QString>

namespace rj::models::Uint8ListExt {

// The first index at which needle occurs; -1 when needle is empty or longer than bytes.
qsizetype indexOfSubList(const QByteArray& bytes, const QByteArray& needle);

// Two lower-case hexadecimal digits a byte, joined by single spaces: "1a 02 0a".
QString toHexString(const QByteArray& bytes);

}  // namespace rj::models::Uint8ListExt
