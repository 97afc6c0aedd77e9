#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::models::Uint8ListExt {

qsizetype indexOfSubList(const QByteArray& bytes, const QByteArray& needle) {
    // QByteArray::indexOf finds an empty needle at 0, so that case is answered here first.
    if (needle.isEmpty() || needle.size() > bytes.size()) return -1;
    return bytes.indexOf(needle);
}

QString toHexString(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

}  // namespace rj::models::Uint8ListExt
