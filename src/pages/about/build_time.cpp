/*
 * Puts together the version line of the about page: aboutVersionLine joins the translated word,
 * the given version, the environment prefix and the build time, all worked out afresh on each
 * call.
 */
#include "pages/about/build_time.h"

#include <QDateTime>
#include <QTimeZone>

#include "config/server_config.h"
#include "l10n/translate_keys.h"

#ifndef QM_BUILD_TIME
// Must be a string literal, since QStringLiteral takes it as it is. With this default the date
// shown is "70010108".
#define QM_BUILD_TIME "0"
#endif

namespace qm::pages {

QString buildTimeConstant() {
    return QStringLiteral(QM_BUILD_TIME);
}

QString formattedBuildTime(const QString& constant) {
    bool ok = false;
    qint64 seconds = constant.trimmed().toLongLong(&ok);
    if (!ok) seconds = 0;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    // For example, 1700000000 is 22:13 UTC on 14 November 2023, which becomes "23111506", the next
    // day.
    return utc.addSecs(8 * 3600).toString(QStringLiteral("yyMMddHH"));
}

QString environmentPrefix() {
    // The build target goes before the server, so "DEV_RELEASE_" marks a development build on the
    // release server.
    if (config::ServerConfig::buildPlatformTarget() == config::BuildPlatformTarget::release)
        return QString();
    switch (config::ServerConfig::currentEnvironment()) {
        case config::ServerEnvironment::release:
            return QStringLiteral("DEV_RELEASE_");
        case config::ServerEnvironment::test:
            return QStringLiteral("DEV_TEST_");
        default:
            return QStringLiteral("DEV_LOCAL_");
    }
}

QString aboutVersionLine(const QString& version) {
    const QString sub = environmentPrefix() + formattedBuildTime();
    QString line = l10n::translate(QStringLiteral("Version")) + QStringLiteral(": ") + version;
    if (!sub.isEmpty()) line += QStringLiteral(" (") + sub + QStringLiteral(")");
    return line;
}

}  // namespace qm::pages
