// Calibration steps: drive the calibration tables as a person at the page "Тарировка" would
// (or a calibration stand with a metering pump), on the model alone, then print the page as
// it shows the model, as field lines.

#include "calibration/CalibrationDrafts.h"
#include "calibration/CalibrationExport.h"
#include "calibration/CalibrationModel.h"
#include "tools/dump/DumpFormat.h"
#include "tools/dump/Steps.h"

namespace korvel::dump {

namespace {

// "N=TEXT" (or "N" alone when text is not wanted): the column 1-4 and the text after "=".
bool splitColumn(const QString& value, bool wantsText, int* column, QString* text, QString* error,
                 const QString& option) {
    // The first "=" splits the value, so the text may hold more of them: "2=a=b" gives column 2
    // and the text "a=b".
    const qsizetype eq = value.indexOf(u'=');
    const QString number = eq < 0 ? value : value.left(eq);
    bool ok = false;
    *column = number.trimmed().toInt(&ok);
    // toInt leaves 0 in *column when the number cannot be read, and an out-of-range number stays
    // there too, so callers go by the returned bool alone.
    if (!ok || *column < 1 || *column > tarColumnCount) {
        *error = QStringLiteral("--%1: column must be 1 to 4: %2").arg(option, value);
        return false;
    }
    // Only a missing "=" is refused here: "2=" passes with an empty text, and each step decides
    // what that means.
    if (wantsText && eq < 0) {
        *error = QStringLiteral("--%1: expected N=TEXT: %2").arg(option, value);
        return false;
    }
    if (text) *text = eq < 0 ? QString() : value.mid(eq + 1);
    return true;
}

// Parses "N=TEXT" (or "N") and runs body(column, text).
template <typename Body>
QString withColumn(const QString& option, bool wantsText, const QString& value, Body body) {
    // body runs at most once, before withColumn returns, and only with a column from 1 to
    // tarColumnCount. That is why the steps can capture the target by reference and index the
    // model without checking the column again. Whatever body returns becomes the step's result, an
    // empty string meaning success.
    int column = 0;
    QString text, error;
    if (!splitColumn(value, wantsText, &column, &text, &error, option)) return error;
    return body(column, text);
}

QString choose(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("choose"), true, value, [&t](int n, const QString& source) {
        // The selector's list as it opens.
        const QStringList offered = t.model.offeredSources(n);
        // The order matters: a source missing from the list never reaches choose(), and reading
        // the selection back makes the step fail if the model ended up on something else.
        if (offered.contains(source) && t.model.choose(n, source) && t.model.selection(n) == source)
            return QString();
        // The list's first entry is left out of the message: three entries print the second and
        // third, a single one prints "none". The three texts go through one arg() call, so a "%1"
        // inside a source name is not replaced.
        return QStringLiteral("--choose: column %1 does not offer \"%2\" (offered: %3)")
            .arg(QString::number(n), source,
                 offered.size() < 2 ? QStringLiteral("none") : offered.mid(1).join(QStringLiteral(", ")));
    });
}

QString level(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("level"), true, value, [&t](int n, const QString& text) {
        if (!t.model.typeLevel(n, text))
            return QStringLiteral("--level: column %1 has no source chosen").arg(n);
        return QString();
    });
}

// Both conditions are checked up front because nothing is read back from addRow(); a failure it
// had would go unreported. Text after "=" is ignored, so "2=x" acts like "2".
QString add(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("add"), false, value, [&t](int n, const QString&) {
        if (!t.model.isEnteringLevel(n)) return QStringLiteral("--add: column %1 has no level typed").arg(n);
        if (!t.model.hasEntryReading(n))
            return QStringLiteral("--add: column %1 shows no reading since its last row: a row without a "
                                  "reading is not a calibration point; feed one first")
                .arg(n);
        t.model.addRow(n);
        return QString();
    });
}

QString remove(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("delete"), true, value, [&t](int n, const QString& text) {
        bool ok = false;
        // The user gives a row's number, while deleteRow() takes an index, hence the lookup.
        // Unreadable text is looked up as 0, but the test of ok then stops the step before
        // anything is deleted.
        const int index = t.model.rowIndexForNumber(n, text.toInt(&ok));
        if (!ok || !t.model.deleteRow(n, index))
            return QStringLiteral("--delete: column %1 has no row %2").arg(n).arg(text);
        return QString();
    });
}

QString comment(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("comment"), true, value, [&t](int n, const QString& text) {
        t.model.setComment(n, text);
        return QString();
    });
}

QString exportTable(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("export"), true, value, [&t](int n, const QString& path) {
        // The clock is read at each export, so two exports in one run can carry different times.
        // Without a job the step ends before the path is touched.
        const std::optional<CalibrationExportJob> job = takeCalibrationExport(t.model, n, t.clock());
        if (!job) return QStringLiteral("--export: column %1 has no rows to write").arg(n);
        // The file's form as the save dialog's filter would give it.
        const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
        const ExportResult result = writeCalibrationExport(
            t.model, *job, path, t.locale, csv ? CalibrationFileKind::Csv : CalibrationFileKind::Text);
        return result.ok ? QString() : QStringLiteral("--export: ") + result.message();
    });
}

QString restore(CalibrationTarget& t, const QString& value) {
    return withColumn(QStringLiteral("restore"), true, value, [&t](int n, const QString& source) {
        // The first draft with this source name decides: a failed restore is reported and no later
        // match is tried. "Newest" in the help text therefore rests on the order of drafts().
        for (const CalibrationDraft& d : t.drafts.drafts()) {
            if (d.sourceName != source) continue;
            QString error;
            if (!t.drafts.restore(d.id, n, &error)) return QStringLiteral("--restore: ") + error;
            return QString();
        }
        return QStringLiteral("--restore: no kept table of \"%1\"").arg(source);
    });
}

struct CalibrationStepDef {
    const char* option;
    const char* valueName;
    const char* help;
    CalibrationStepRun run;
};

// Each step also spells its option in its own error messages, so a renamed option must be changed
// in both places. Option names are read as Latin-1, the other two texts as UTF-8.
const CalibrationStepDef kSteps[] = {
    {"choose", "N=source", "Pick a source in column N's selector, e.g. \"1=LLS0 (уровень)\".", choose},
    {"level", "N=text", "Type text into column N's level edit (digits only pass).", level},
    {"add", "N",
     "Click \"Сохранить\" in column N (refused until a reading newer than its last row is shown).", add},
    {"delete", "N=row", "Click \"Удалить\" of the visible row with that number in column N.", remove},
    {"comment", "N=text", "Set column N's comment.", comment},
    {"export", "N=path", "Write column N's table to path (.csv: the CSV form), as the save dialog would.",
     exportTable},
    {"restore", "N=source",
     "Put the newest kept table of source back into column N (\"Восстановить таблицу…\"); "
     "it keeps the tracker ID it was captured with.",
     restore},
};

} // namespace

// The match is exact and case-sensitive, without the dashes: "choose" is found, "--choose" gives
// null, which the caller must test before calling.
CalibrationStepRun calibrationStep(QStringView option) {
    for (const CalibrationStepDef& step : kSteps)
        if (option == QLatin1StringView(step.option)) return step.run;
    return nullptr;
}

QList<StepDef> calibrationSteps() {
    QList<StepDef> steps;
    // The function pointer is copied into the lambda, which adapts a step needing only the
    // calibration target to the common StepRun signature.
    for (const CalibrationStepDef& step : kSteps)
        steps.append({QString::fromLatin1(step.option), QString::fromUtf8(step.valueName),
                      QString::fromUtf8(step.help), [run = step.run](StepContext& c, const QString& value) {
                          return run(c.calibration, value);
                      }});
    return steps;
}

QStringList calibrationFieldLines(const CalibrationModel& model) {
    QStringList lines;
    // Escaping the text keeps its tabs and newlines out of the output, so each field stays one
    // line with a single separating tab.
    auto line = [&lines](const QString& name, const QString& text) { lines << name + u'\t' + escape(text); };
    line(QStringLiteral("TarSources"), model.tarSources().join(u'|'));
    for (int n = 1; n <= tarColumnCount; ++n) {
        // The selector, the entry row's time, reading and level edit, the table's rows.
        line(QStringLiteral("cmbDat%1").arg(n), model.selection(n));
        // The column and a fixed digit form the name: column 3 gives pd32, pd33 and pd34.
        line(QStringLiteral("pd%1%2").arg(n).arg(2), model.entryTime(n));
        line(QStringLiteral("pd%1%2").arg(n).arg(3), model.entryValue(n));
        line(QStringLiteral("pd%1%2").arg(n).arg(4), model.entryLevel(n));
        const QList<QStringList> rows = model.shownRows(n);
        // Rows are numbered by position from 1, so TarRow2.1 is the first row shown in column 2;
        // --delete instead looks its number up in the model.
        for (int k = 0; k < int(rows.size()); ++k)
            line(QStringLiteral("TarRow%1.%2").arg(n).arg(k + 1), rows[k].join(u'|'));
        // The tracker a table was captured from, as its file will name it.
        if (!rows.isEmpty()) line(QStringLiteral("TarId%1").arg(n), calibrationTableOf(model, n).deviceId);
    }
    return lines;
}

} // namespace korvel::dump
