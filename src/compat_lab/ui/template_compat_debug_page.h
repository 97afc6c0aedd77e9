#pragma once
// The lab's first page: every fixture with its expected outcome and the levels two readers
// give it, a selection, single and batch uploads of the exact bytes, and the way to the log.

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

#include "compat_lab/catalog/template_compat_fixtures.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::compat_lab {

class TemplateCompatDebugPage : public QWidget {
    Q_OBJECT
public:
    explicit TemplateCompatDebugPage(QWidget* parent = nullptr);
    ~TemplateCompatDebugPage() override;

    // State and controls, for tests.
    const QSet<QString>& selection() const { return selection_; }
    bool busy() const { return busy_; }
    std::optional<QString> uploadingId() const { return uploadingId_; }
    QString progressLine() const;
    QString headerText() const;
    QPushButton* button(const QString& objectName) const;
    QCheckBox* selectAllBox() const { return selectAll_; }
    QCheckBox* tileBox(const QString& fixtureId) const;
    QString tileText(const QString& fixtureId) const;
    QPushButton* tileUpload(const QString& fixtureId) const;

    void selectLayer(TemplateFixtureLayer layer);
    void clearSelection();
    void setSelected(const QString& id, bool on);
    void uploadOne(const QString& id);
    void uploadMany(const QList<TemplateCompatFixture>& fixtures);
    void uploadSelected();
    void uploadAll();
    void openLog();
    // Pushes the JSON preview of that fixture.
    void preview(const QString& id);

    static QString levelText(const std::optional<compat::TemplateCompatResult>& result);

signals:
    // A batch or single upload finished (the page may be gone for the caller).
    void uploadsFinished();

private:
    void rebuild();
    QWidget* tile(const TemplateCompatFixture& f);

    QList<TemplateCompatFixture> fixtures_;
    QSet<QString> selection_;
    std::optional<QString> uploadingId_;
    bool busy_ = false;
    std::optional<QString> progress_;
    QVBoxLayout* list_ = nullptr;
    QWidget* content_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QMetaObject::Connection logConnection_;
};

}  // namespace qm::compat_lab
