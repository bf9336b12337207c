// Calibration steps: drive the page "Тарировка" as a person would (or a calibration stand
// with a metering pump), through its own widgets, then print it as field lines.

#include "app/MainForm.h"
#include "calibration/CalibrationDrafts.h"
#include "calibration/page/CalibrationPage.h"
#include "tools/dump/DumpFormat.h"
#include "tools/dump/Steps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace korvel::dump {

namespace {

// "N=TEXT" (or "N" alone when text is not wanted): the column 1-4 and the text after "=".
bool splitColumn(const QString& value, bool wantsText, int* column, QString* text, QString* error,
                 const QString& option) {
    const qsizetype eq = value.indexOf(u'=');
    const QString number = eq < 0 ? value : value.left(eq);
    bool ok = false;
    *column = number.trimmed().toInt(&ok);
    if (!ok || *column < 1 || *column > tarColumnCount) {
        *error = QStringLiteral("--%1: column must be 1 to 4: %2").arg(option, value);
        return false;
    }
    if (wantsText && eq < 0) {
        *error = QStringLiteral("--%1: expected N=TEXT: %2").arg(option, value);
        return false;
    }
    if (text) *text = eq < 0 ? QString() : value.mid(eq + 1);
    return true;
}

CalibrationColumn* columnOf(StepContext& c, int n) {
    return c.window.calibrationPage()->column(n);
}

// A step taking "N=TEXT": parses it and runs body(column widget, column, text).
StepRun withColumn(const QString& option, bool wantsText,
                   std::function<QString(StepContext&, CalibrationColumn*, int, const QString&)> body) {
    return [option, wantsText, body](StepContext& c, const QString& value) {
        int column = 0;
        QString text, error;
        if (!splitColumn(value, wantsText, &column, &text, &error, option)) return error;
        return body(c, columnOf(c, column), column, text);
    };
}

void typeCharacter(QWidget* target, QChar ch) {
    const int key = ch == QChar(8) ? int(Qt::Key_Backspace) : int(ch.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

} // namespace

QList<StepDef> calibrationSteps() {
    return {
        {QStringLiteral("choose"), QStringLiteral("N=source"),
         QStringLiteral("Pick a source in column N's selector, e.g. \"1=LLS0 (уровень)\"."),
         withColumn(QStringLiteral("choose"), true,
                    [](StepContext&, CalibrationColumn* col, int n, const QString& source) {
                        if (col->pick(source)) return QString();
                        QStringList offered;
                        for (int i = 1; i < col->selector()->count(); ++i)
                            offered << col->selector()->itemText(i);
                        return QStringLiteral("--choose: column %1 does not offer \"%2\" (offered: %3)")
                            .arg(QString::number(n), source,
                                 offered.isEmpty() ? QStringLiteral("none")
                                                   : offered.join(QStringLiteral(", ")));
                    })},
        {QStringLiteral("level"), QStringLiteral("N=text"),
         QStringLiteral("Type text into column N's level edit (digits only pass)."),
         withColumn(QStringLiteral("level"), true,
                    [](StepContext&, CalibrationColumn* col, int n, const QString& text) {
                        QLineEdit* edit = col->levelEdit();
                        if (!edit->isEnabled())
                            return QStringLiteral("--level: column %1 has no source chosen").arg(n);
                        edit->setCursorPosition(int(edit->text().size()));
                        for (QChar ch : text)
                            typeCharacter(edit, ch);
                        return QString();
                    })},
        {QStringLiteral("add"), QStringLiteral("N"), QStringLiteral("Click \"Сохранить\" in column N."),
         withColumn(QStringLiteral("add"), false,
                    [](StepContext&, CalibrationColumn* col, int n, const QString&) {
                        if (col->addButton()->isHidden())
                            return QStringLiteral("--add: column %1 has no level typed").arg(n);
                        col->addButton()->click();
                        return QString();
                    })},
        {QStringLiteral("delete"), QStringLiteral("N=row"),
         QStringLiteral("Click \"Удалить\" of the visible row with that number in column N."),
         withColumn(QStringLiteral("delete"), true,
                    [](StepContext&, CalibrationColumn* col, int n, const QString& text) {
                        bool ok = false;
                        TarRow* row = col->visibleRow(text.toInt(&ok));
                        if (!ok || !row)
                            return QStringLiteral("--delete: column %1 has no row %2").arg(n).arg(text);
                        row->deleteButton->click();
                        return QString();
                    })},
        {QStringLiteral("comment"), QStringLiteral("N=text"), QStringLiteral("Set column N's comment."),
         withColumn(QStringLiteral("comment"), true,
                    [](StepContext&, CalibrationColumn* col, int, const QString& text) {
                        col->commentEdit()->setText(text);
                        return QString();
                    })},
        {QStringLiteral("export"), QStringLiteral("N=path"),
         QStringLiteral("Write column N's table to path (.csv: the CSV form), as the save dialog would."),
         withColumn(QStringLiteral("export"), true,
                    [](StepContext& c, CalibrationColumn* col, int n, const QString& path) {
                        if (col->exportButton()->isHidden())
                            return QStringLiteral("--export: column %1 has no rows to write").arg(n);
                        CalibrationPage* page = c.window.calibrationPage();
                        QString failure;
                        const auto askFile = page->askFile;
                        const auto onError = page->onError;
                        // The dialog is answered with path; a failure becomes the step's error.
                        page->askFile = [&path](const QString&, const QString&) {
                            const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
                            return std::optional<CalibrationPage::ChosenFile>(CalibrationPage::ChosenFile{
                                path, csv ? CalibrationFileKind::Csv : CalibrationFileKind::Text});
                        };
                        page->onError = [&failure](const QString& message) { failure = message; };
                        col->exportButton()->click();
                        page->askFile = askFile;
                        page->onError = onError;
                        return failure.isEmpty() ? QString() : QStringLiteral("--export: ") + failure;
                    })},
        {QStringLiteral("restore"), QStringLiteral("N=source"),
         QStringLiteral("Put the newest kept table of source back into column N (\"Восстановить таблицу…\"); "
                        "it keeps the tracker ID it was captured with."),
         withColumn(QStringLiteral("restore"), true,
                    [](StepContext& c, CalibrationColumn*, int n, const QString& source) {
                        CalibrationDrafts* drafts = c.window.calibrationDrafts();
                        for (const CalibrationDraft& d : drafts->drafts()) {
                            if (d.sourceName != source) continue;
                            QString error;
                            if (!drafts->restore(d.id, n, &error))
                                return QStringLiteral("--restore: ") + error;
                            return QString();
                        }
                        return QStringLiteral("--restore: no kept table of \"%1\"").arg(source);
                    })},
    };
}

QStringList calibrationFieldLines(MainWindow& window) {
    CalibrationPage* page = window.calibrationPage();
    QStringList lines;
    auto line = [&lines](const QString& name, const QString& text) { lines << name + u'\t' + escape(text); };
    line(QStringLiteral("TarSources"), page->model()->tarSources().join(u'|'));
    for (int n = 1; n <= tarColumnCount; ++n) {
        CalibrationColumn* col = page->column(n);
        line(QStringLiteral("cmbDat%1").arg(n), col->selector()->currentText());
        line(QStringLiteral("pd%1%2").arg(n).arg(2), col->entryTime()->text());
        line(QStringLiteral("pd%1%2").arg(n).arg(3), col->entryValue()->text());
        line(QStringLiteral("pd%1%2").arg(n).arg(4), col->levelEdit()->text());
        const QList<QStringList> rows = col->shownRows();
        for (int k = 0; k < int(rows.size()); ++k)
            line(QStringLiteral("TarRow%1.%2").arg(n).arg(k + 1), rows[k].join(u'|'));
        // The tracker a table was captured from, as its file will name it.
        if (!rows.isEmpty())
            line(QStringLiteral("TarId%1").arg(n), calibrationTableOf(*page->model(), n).deviceId);
    }
    return lines;
}

} // namespace korvel::dump
