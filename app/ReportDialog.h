#pragma once
// "Отчёт о проверке…": the comment for the report (vehicle, plate, work done) and where
// it goes: a PDF file, an HTML file or a printer.

#include <QDialog>

class QPlainTextEdit;
class QRadioButton;

namespace korvel {

class ReportDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Output { Pdf, Html, Print };

    explicit ReportDialog(QWidget* parent = nullptr);

    QString comment() const;
    void setComment(const QString& text);
    Output output() const;
    void setOutput(Output output);

  private:
    QPlainTextEdit* comment_ = nullptr;
    QRadioButton* pdf_ = nullptr;
    QRadioButton* html_ = nullptr;
    QRadioButton* print_ = nullptr;
};

} // namespace korvel
