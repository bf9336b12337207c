/*
 * Collects the report's comment and its kind, and leaves the writing or printing to the caller,
 * who reads comment() and output() once the dialog is accepted.
 */
#include "app/ReportDialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace korvel {

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ReportDialog");
    setWindowTitle(QStringLiteral("Отчёт о проверке"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Комментарий (автомобиль, госномер, выполненные работы):"));
    layout->addWidget(label);
    comment_ = new QPlainTextEdit;
    comment_->setObjectName("ReportComment");
    // A text editor would otherwise take Tab as a character, and the keyboard could not move on to
    // the choice below.
    comment_->setTabChangesFocus(true);
    label->setBuddy(comment_);
    layout->addWidget(comment_, 1);

    auto* kind = new QGroupBox(QStringLiteral("Отчёт"));
    auto* kinds = new QHBoxLayout(kind);
    // Radio buttons under one parent exclude each other; the group box becomes the parent of these
    // three through its layout.
    pdf_ = new QRadioButton(QStringLiteral("PDF"));
    pdf_->setObjectName("ReportPdf");
    html_ = new QRadioButton(QStringLiteral("HTML"));
    html_->setObjectName("ReportHtml");
    print_ = new QRadioButton(QStringLiteral("Печать"));
    print_->setObjectName("ReportPrint");
    pdf_->setChecked(true);
    kinds->addWidget(pdf_);
    kinds->addWidget(html_);
    kinds->addWidget(print_);
    kinds->addStretch(1);
    layout->addWidget(kind);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The dots announce a further question: after OK the caller asks for a file or a printer.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Создать…"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 300);
}

QString ReportDialog::comment() const {
    return comment_->toPlainText();
}

void ReportDialog::setComment(const QString& text) {
    comment_->setPlainText(text);
}

// Pdf is the answer when neither of the others is checked, which matches the choice set in the
// constructor.
ReportDialog::Output ReportDialog::output() const {
    if (html_->isChecked()) return Output::Html;
    if (print_->isChecked()) return Output::Print;
    return Output::Pdf;
}

// Checking one button unchecks the others, so there is nothing to clear first.
void ReportDialog::setOutput(Output output) {
    (output == Output::Html ? html_ : output == Output::Print ? print_ : pdf_)->setChecked(true);
}

} // namespace korvel
