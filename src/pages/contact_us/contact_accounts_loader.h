#pragma once
// Loads the contact accounts of a language: the cached list first when there is one, then
// the service's answer. A new language starts a new load; answers of an older one are dropped.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "services/contact_us_service.h"

namespace qm::pages {

class ContactAccountsLoader : public QObject {
    Q_OBJECT
public:
    explicit ContactAccountsLoader(services::ContactUsService* service = nullptr,
                                   QObject* parent = nullptr);

    // Loads again only when the language differs from the one loading or loaded.
    void load(const QString& languageCode);
    const QString& languageCode() const { return language_; }
    // The list shown last for the current language; none until one arrives.
    const std::optional<services::ContactUsService::Accounts>& accounts() const {
        return accounts_;
    }

signals:
    void accountsChanged();

private:
    services::ContactUsService* service_;
    QString language_;
    int generation_ = 0;
    std::optional<services::ContactUsService::Accounts> accounts_;
};

// The current interface language's code, as the context's language holder has it.
QString currentLanguageCode(const QWidget* context);

}  // namespace qm::pages
