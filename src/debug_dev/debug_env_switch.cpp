/*
 * Carries an environment choice from one run to the next through a small JSON marker, and applies
 * it at start-up. scheduleSwitch() writes the marker; on the next run processAtStartup() reads it
 * back, wipes local data if asked, clears the request and selects the environment. All of this
 * works from one shared configuration, so setConfig() has to come before the other calls. Failures
 * while wiping single items are logged and passed over, while failures around the marker itself
 * lead to the build's own environment.
 */
#include "debug_dev/debug_env_switch.h"

// Only builds with the developer tools have the switch; others never read the marker.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

#include "foundation/app_logger.h"
#include "foundation/json.h"

namespace qm::debug {

namespace {

std::optional<EnvSwitchConfig>& state() {
    static std::optional<EnvSwitchConfig> config;
    return config;
}

constexpr qint64 kMarkerMaxBytes = 64 * 1024;

QString markerPath(const EnvSwitchConfig& c) {
    return QDir(c.baseFolder).filePath(c.markerFileName);
}

void removeQuietly(const QString& path, bool folder) {
    const bool ok = folder ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!ok) AppLogger::error(QStringLiteral("清空本地数据失败: ") + path);
}

void emptyFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return;
    // Hidden and system entries are listed too, since the default filter would leave them behind.
    // A link to a folder counts as a folder for isDir(), so links are sent to the plain file
    // removal: the link goes and its target stays. The emptied folder itself is kept.
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        removeQuietly(entry.absoluteFilePath(), entry.isDir() && !entry.isSymLink());
}

// Deletes the named data folders whole, but only empties the cache folders. An exception from
// clearing the settings ends here as a log entry, so it does not undo or stop the start.
QCoro::Task<void> wipe(const EnvSwitchConfig& c) {
    for (const QString& name : c.wipeFolders) {
        const QString path = QDir(c.baseFolder).filePath(name);
        if (QFileInfo::exists(path)) removeQuietly(path, true);
    }
    if (c.cacheFolders) {
        for (const QString& folder : c.cacheFolders()) emptyFolder(folder);
    }
    if (c.clearSettings) {
        try {
            auto clearing = c.clearSettings();
            co_await std::move(clearing);
        } catch (const std::exception& e) {
            AppLogger::error(QStringLiteral("清空设置失败"), QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace

void DebugEnvSwitch::setConfig(EnvSwitchConfig config) {
    state() = std::move(config);
}

const std::optional<EnvSwitchConfig>& DebugEnvSwitch::config() {
    return state();
}

void DebugEnvSwitch::reset() {
    state().reset();
}

// The outcome depends on what is wrong: an unreadable file or a bad local address throws, while
// broken JSON, a missing file or an unknown environment gives none. The environment is checked
// first, so a bad address beside an unknown name does not throw.
std::optional<EnvSwitchMarker> DebugEnvSwitch::readMarker() {
    if (!state()) return std::nullopt;
    QFile file(markerPath(*state()));
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the marker: " + file.errorString().toStdString());
    Json doc;
    try {
        // Checked before reading, so an oversized file is never loaded; 65536 bytes still pass,
        // 65537 do not.
        if (file.size() > kMarkerMaxBytes) throw std::runtime_error("the marker is too large");
        doc = json::parse(file.readAll());
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("读取标记文件失败: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (!doc.is_object()) return std::nullopt;
    const Json& env = json::at(doc, "env");
    if (!env.is_string()) return std::nullopt;
    EnvSwitchMarker m;
    m.env = json::toQString(env.get<std::string>());
    const auto& options = state()->environments;
    if (std::none_of(options.begin(), options.end(),
                     [&](const EnvSwitchConfig::Environment& o) { return o.name == m.env; }))
        return std::nullopt;
    const Json& wipeFlag = json::at(doc, "pendingWipe");
    m.pendingWipe = wipeFlag.is_boolean() && wipeFlag.get<bool>();
    const Json& base = json::at(doc, "localApiBase");
    if (base.is_string()) {
        // Strict mode rejects malformed text that the default tolerant parsing would repair. A
        // scheme and a host are both required, so "localhost" alone fails.
        const QUrl url(json::toQString(base.get<std::string>()), QUrl::StrictMode);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
            url.host().isEmpty()) {
            throw std::runtime_error("the marker's local address is not an http(s) address");
        }
        m.localApiBase = url.toString();
    }
    return m;
}

void DebugEnvSwitch::scheduleSwitch(const EnvSwitchMarker& marker) {
    if (!state()) throw std::logic_error("the environment switch has no configuration");
    Json doc = Json::object();
    doc["env"] = json::toStd(marker.env);
    doc["pendingWipe"] = marker.pendingWipe;
    if (marker.localApiBase) doc["localApiBase"] = json::toStd(*marker.localApiBase);
    const QString path = markerPath(*state());
    // On a first run the data folder may not exist yet, and QSaveFile does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = json::dump(doc);
    // A short write counts as a failure as well. Without a successful commit() the previous marker
    // stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        throw std::runtime_error("cannot write the marker: " + file.errorString().toStdString());
    }
}

QCoro::Task<void> DebugEnvSwitch::processAtStartup() {
    if (!state() || state()->isRelease) co_return;
    // A copy in the coroutine's own frame: wipe() holds a reference to it across its waits, and
    // the shared configuration could be replaced meanwhile.
    const EnvSwitchConfig c = *state();
    std::exception_ptr failure;
    try {
        std::optional<EnvSwitchMarker> marker = readMarker();
        if (!marker) co_return;
        if (marker->pendingWipe) {
            AppLogger::info(
                QStringLiteral("检测到待生效的环境切换(%1)，开始清空本地数据").arg(marker->env));
            auto wiping = wipe(c);
            co_await std::move(wiping);
            marker->pendingWipe = false;
            // The request is cleared only after the wipe, so a start interrupted halfway wipes
            // again next time. With env "test" and pendingWipe true, this start wipes and rewrites
            // the flag as false; the following one just selects "test".
            scheduleSwitch(*marker);
            AppLogger::info(QStringLiteral("本地数据清空完成，环境已切换为 ") + marker->env);
        }
        if (c.selectEnvironment) c.selectEnvironment(marker->env, marker->localApiBase);
        AppLogger::info(QStringLiteral("server environment: ") +
                        (c.currentEnvName ? c.currentEnvName() : marker->env));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    AppLogger::error(QStringLiteral("processAtStartup 失败，回退编译期环境: ") +
                     AppLogger::describe(failure) + QLatin1Char('\n'));
    // Two empty values select the environment fixed at build time, without a local address.
    if (c.selectEnvironment) c.selectEnvironment(std::nullopt, std::nullopt);
}

}  // namespace qm::debug
