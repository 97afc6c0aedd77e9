/*
 * Runs one coroutine per load. It can publish twice, each time by setting accounts_ and emitting
 * accountsChanged, so a slow request still leaves the cached list on show. generation_ ties an
 * answer to the load that asked for it. The free function at the end supplies the language code to
 * load.
 */
#include "pages/contact_us/contact_accounts_loader.h"

#include <QWidget>

#include "core/settings/language_service.h"
#include "core/settings/supported_language.h"
#include "core/state/language_bloc.h"
#include "foundation/app_logger.h"
#include "widgets/holder_scope.h"

namespace qm::pages {

ContactAccountsLoader::ContactAccountsLoader(services::ContactUsService* service, QObject* parent)
    : QObject(parent), service_(service ? service : &services::ContactUsService::instance()) {}

void ContactAccountsLoader::load(const QString& languageCode) {
    // Generation 0 means nothing was loaded yet, so the first call goes through even with an empty
    // code.
    if (generation_ > 0 && languageCode == language_) return;
    language_ = languageCode;
    const int generation = ++generation_;
    accounts_.reset();
    QPointer<ContactAccountsLoader> self(this);
    // The values go in as parameters, which a coroutine copies into its frame; captures would die
    // with the temporary lambda.
    auto task = [](QPointer<ContactAccountsLoader> self, services::ContactUsService* service,
                   QString language, int generation) -> QCoro::Task<void> {
        try {
            auto cachedRead = service->getCachedAccounts(language);
            const auto cached = co_await std::move(cachedRead);
            // The loader may be gone or reloading after a wait: once load 2 starts, load 1 finds
            // generation_ at 2 and stops.
            if (!self || self->generation_ != generation) co_return;
            if (cached) {
                self->accounts_ = *cached;
                emit self->accountsChanged();
            }
            auto fetching = service->getAccounts(language);
            const auto fresh = co_await std::move(fetching);
            if (!self || self->generation_ != generation) co_return;
            self->accounts_ = fresh;
            emit self->accountsChanged();
        } catch (const std::exception& e) {
            // The service never fails by design; a fault here keeps what is shown.
            AppLogger::error(QStringLiteral("☎️ contact accounts not loaded"),
                             QString::fromUtf8(e.what()));
        }
    }(self, service_, languageCode, generation);
    Q_UNUSED(task);
}

QString currentLanguageCode(const QWidget* context) {
    if (const auto* bloc = widgets::HolderScope::find<core::LanguageBloc>(context))
        return core::code(bloc->state().language);
    return core::code(core::LanguageService::instance().currentLanguageOrEnglish());
}

}  // namespace qm::pages

#include "moc_contact_accounts_loader.cpp"
