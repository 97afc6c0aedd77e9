#pragma once
// Announces the interface language to the view tree: the root view rebuilds the
// application with the locale of each new state.

#include <QList>
#include <QObject>

#include "core/settings/language_service.h"

namespace qm::core {

struct LanguageNormal {
    SupportedLanguage language = SupportedLanguage::english;
    QList<SupportedLanguage> supportedLanguages;  // always all 24, in menu order
    bool operator==(const LanguageNormal&) const = default;
};
// The one concrete language state.
using LanguageState = LanguageNormal;

struct LanguageEventChange {
    SupportedLanguage language;
};
using LanguageEvent = LanguageEventChange;

class LanguageBloc : public QObject {
    Q_OBJECT
public:
    explicit LanguageBloc(LanguageService& service, QObject* parent = nullptr);

    const LanguageState& state() const { return state_; }
    LanguageService& service() const { return service_; }

    // Handled from the event loop, in the order added; never inside add().
    void add(const LanguageEvent& event);
    void close();
    bool isClosed() const { return closed_; }

signals:
    // Only for a state that differs from the previous one.
    void stateChanged(const qm::core::LanguageState& state);

private:
    void onChange(const LanguageEventChange& event);
    LanguageState stateOfService() const;

    LanguageService& service_;
    LanguageState state_;
    bool closed_ = false;
};

}  // namespace qm::core
