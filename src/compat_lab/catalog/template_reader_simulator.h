#pragma once
// Simulated readers: while one is chosen (outside release builds) every template the program
// reads is inspected and gated as that reader would. The choice lasts for the run only.

#include <QObject>
#include <QString>
#include <optional>

#include "compat/template_policies.h"

namespace qm::compat_lab {

// next-1x, v2 and old, made anew on every call.
QList<compat::TemplateCompatReaderProfile> templateCompatReaderProfiles();

class TemplateReaderSimulator : public QObject {
    Q_OBJECT
public:
    static TemplateReaderSimulator& instance();

    // "current" when no reader is simulated.
    QString profileId() const { return profileId_; }
    std::optional<compat::TemplateCompatReaderProfile> activeProfile() const;
    // The active profile's label, else the host's current-reader label.
    QString activeLabel() const;
    // A profile is active and this build may replace the reading policy.
    bool isSimulating() const;
    // An unknown id restores the program's own policy and the id "current".
    void setProfile(const QString& id);
    // Whether this build lets the lab replace the reading policy (not in release builds).
    static bool canSetPolicy();

signals:
    void profileChanged();

private:
    QString profileId_ = QStringLiteral("current");
};

}  // namespace qm::compat_lab
