#pragma once
// One template document as JSON: checked by the validator, copied, edited raw in advanced
// mode and uploaded byte for byte.

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qm::compat_lab {

class TemplateCompatJsonPreviewPage : public QWidget {
    Q_OBJECT
public:
    TemplateCompatJsonPreviewPage(QString json, QString uploadName, QString description,
                                  QWidget* parent = nullptr);

    // The text decoded and written again with two-space indent; the text itself when it is
    // not JSON or is null.
    static QString prettyForm(const QString& text);

    QString currentJson() const;
    QStringList shownErrors() const;
    QStringList shownWarnings() const;
    std::optional<QString> uploadError() const { return uploadError_; }
    bool advanced() const { return advanced_; }
    void setAdvanced(bool on);
    QPlainTextEdit* jsonField() const { return jsonField_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* uploadButton() const { return uploadButton_; }
    void copyJson();
    void upload();

signals:
    void uploadFinished();

private:
    void rebuild();

    QString json_;
    QString description_;
    bool advanced_ = false;
    bool uploading_ = false;
    std::optional<QString> uploadError_;
    QString nameText_;
    QString editedJson_;
    QVBoxLayout* list_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPlainTextEdit* jsonField_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    QLabel* errorsBox_ = nullptr;
    QLabel* warningsBox_ = nullptr;
};

}  // namespace qm::compat_lab
