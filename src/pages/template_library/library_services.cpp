/*
 * Builds the one set of live services the library works with, and checks the file paths in its
 * records. program() wires most entries as small functions that look up the application's
 * singletons at each call, so the set need not be built again when what they return changes.
 * sanitized() stands between a stored record and the template folder.
 */
#include "pages/template_library/library_services.h"

#include <QDir>
#include <QFile>

#include "core/database/database_service.h"
#include "core/http/network_service.h"
#include "core/settings/global_params.h"
#include "foundation/safe_path.h"
#include "services/info_services.h"

namespace qm::library {

LibraryServices& LibraryServices::program() {
    // Built on the first call and shared by reference from then on, so a change made through it
    // reaches later callers.
    static LibraryServices s = [] {
        LibraryServices p;
        auto files = std::make_shared<editor::TemplateFiles>();
        files->download = [](QString url) -> QCoro::Task<QByteArray> {
            auto fetching = core::NetworkService::instance().downloadFileWithoutSave(url);
            co_return co_await std::move(fetching);
        };
        p.files = files;
        p.dao = [] { return core::DatabaseService::instance().patternDataDao(); };
        p.hasLocalDatabase = [] {
            const auto db = core::DatabaseService::instance().database();
            return db && QFile::exists(db->path());
        };
        p.cloud = std::make_shared<services::PatternInfoService>();
        p.save = [] { return editor::SaveServices::program(); };
        p.appVersion = [] { return core::GlobalParams::appversion(); };
        p.checkVersion = []() -> QCoro::Task<std::optional<services::VersionCheckResult>> {
            services::VersionUpdateService service;
            auto checking = service.checkVersion();
            const auto answer = co_await std::move(checking);
            // A failed check and an answer without data both become none; callers cannot tell them
            // apart.
            if (!answer.success || !answer.data) co_return std::nullopt;
            co_return *answer.data;
        };
        return p;
    }();
    return s;
}

namespace LibraryRecords {

bool hasSafeLocalId(const core::PatternData& r) {
    return !r.localId.isEmpty() && SafePath::isSafeSegment(r.localId);
}

core::PatternData sanitized(const core::PatternData& r) {
    core::PatternData out = r;
    const QString folder = QString::fromLatin1(editor::kTemplateFolder);
    const auto inside = [&folder](const std::optional<QString>& p) {
        if (!p || p->isEmpty()) return false;
        const QString clean = QDir::cleanPath(*p);
        return !QDir::isAbsolutePath(clean) && clean.startsWith(folder + QLatin1Char('/')) &&
               !clean.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    };
    const bool idOk = r.localId.isEmpty() || SafePath::isSafeSegment(r.localId);
    // The two paths go together: if one is missing, empty or outside, both are dropped. Cleaning
    // comes first, so folder/../x becomes x and fails the prefix test.
    if (!idOk || !inside(r.lTemplatePath) || !inside(r.lImagePath)) {
        out.lTemplatePath.reset();
        out.lImagePath.reset();
    }
    return out;
}

}  // namespace LibraryRecords

}  // namespace qm::library
