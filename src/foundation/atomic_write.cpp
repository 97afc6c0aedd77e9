#include "foundation/atomic_write.h"

#include <QSaveFile>

namespace qm {

bool atomicWrite(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        if (error) *error = path + QStringLiteral(": ") + why;
        return false;
    };
    // Unbuffered: a write that does not reach the disk fails here, not in commit()'s flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            return fail(why);
        }
        done += n;
    }
    if (!file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // commit() syncs and renames; on failure it removes the temporary file itself.
    if (!file.commit()) return fail(file.errorString());
    return true;
}

}  // namespace qm
