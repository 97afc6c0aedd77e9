#pragma once
// Edits one element of the lab's draft field by field; every edit goes straight into the
// element's map inside the draft.

#include <QMap>
#include <QPointer>
#include <QWidget>

#include "compat_lab/draft/template_compat_draft.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qm::compat_lab {

class TemplateCompatItemEditPage : public QWidget {
    Q_OBJECT
public:
    TemplateCompatItemEditPage(TemplateCompatDraft* draft, int index, QWidget* parent = nullptr);

    Json& element() { return *item_; }
    QString titleText() const;
    QStringList errors() const;
    QStringList warnings() const;
    QString messageText(const QString& objectName) const;  // "" when the box is not shown
    QLineEdit* field(const QString& name) const;           // "id", "w", "h", "x", "y", "angle"
    QLineEdit* payloadField(const QString& path) const;
    QComboBox* kindBox() const { return kindBox_; }
    QString jsonError() const { return jsonError_; }
    void changeEditType(int kind);
    void applyAdvanced(const QString& text);
    void generateFromFields();

private:
    int editType() const;
    void afterEdit();
    void rebuild();
    void writeNum(const QString& path, const QString& text);
    void writeString(const QString& path, const std::optional<Json>& value);
    void bindFields();
    void addPayloadFields(QVBoxLayout* col);

    QPointer<TemplateCompatDraft> draft_;
    int index_;
    Json orphan_;
    Json* item_ = nullptr;
    QMap<QString, QString> fields_;  // common field texts
    QMap<QString, QString> payloadTexts_;
    QString jsonText_;
    QString jsonError_;
    QLabel* title_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QComboBox* kindBox_ = nullptr;
};

}  // namespace qm::compat_lab
