#pragma once
// Composes one test template by hand over a new draft: stamps, paper, features and elements,
// then sends it to the JSON preview for upload.

#include <QWidget>

#include "compat_lab/draft/template_compat_draft.h"

class QVBoxLayout;

namespace qm::compat_lab {

class TemplateCompatCustomPage : public QWidget {
    Q_OBJECT
public:
    explicit TemplateCompatCustomPage(QWidget* parent = nullptr);

    TemplateCompatDraft& draft() { return *draft_; }
    QString messageText(const QString& objectName) const;
    // Adds an element of that kind and opens its edit page.
    void addItem(int editType);
    void openItem(int index);
    void openPreview();
    void applyPaperPreset(double widthMm, double heightMm);

private:
    void rebuild();

    TemplateCompatDraft* draft_;
    QVBoxLayout* list_ = nullptr;
    QString widthText_, heightText_, extraText_;
};

}  // namespace qm::compat_lab
