#pragma once
// The lab's template being built by hand: the whole document as JSON, with the edits the
// custom page offers. Every change through these operations emits changed(); code that edits
// an element in place calls notifyChanged() itself.

#include <QObject>
#include <QSet>
#include <QStringList>

#include "foundation/json.h"

namespace qm::compat_lab {

class TemplateCompatDraft : public QObject {
    Q_OBJECT
public:
    // The feature ids offered as toggles; others are the one extra id.
    explicit TemplateCompatDraft(QStringList featureToggles = {}, QObject* parent = nullptr);

    static Json baseRoot();

    Json& root() { return root_; }
    const Json& root() const { return root_; }
    void setRoot(Json root);

    QString name = QStringLiteral("V1-自定义-模板");

    // The object members of "drawInfo", live (changes go into the draft).
    QList<Json*> items();
    void addItem(int editType);
    void removeItemAt(int index);
    // The index of the copy, or the index unchanged when nothing was copied.
    int duplicateItemAt(int index);
    QString nextItemId() const;

    double paperWidth() const;
    void setPaperWidth(double mm);
    double paperHeight() const;
    void setPaperHeight(double mm);
    int shapeType() const;
    void setShapeType(int type);
    bool printBgImage() const;
    void setPrintBgImage(bool on);
    QString writerApp() const;
    void setWriterApp(const QString& app);
    QString version() const;
    void setVersion(const QString& version);
    QString minReaderVersion() const;
    void setMinReaderVersion(const QString& version);

    QSet<QString> features() const;
    void setFeature(const QString& id, bool on);
    QString extraFeature() const { return extraFeature_; }
    void setExtraFeature(const QString& id);

    QByteArray prettyJson() const;
    QStringList itemErrors() const;
    QStringList paperErrors() const;
    QStringList itemWarnings() const;

    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    Json& drawList();
    // The "canvasInfo" object, or a scratch object outside the document when it is none.
    Json& canvas();
    const Json& canvas() const;
    void writeFeatures(const QSet<QString>& set);

    QStringList toggles_;
    Json root_;
    Json scratch_;
    QString extraFeature_;
};

}  // namespace qm::compat_lab
