/*
 * Turns the page model's current values, and the calibration tables when given, into a plain
 * report structure. buildReportSnapshot() drives the work: the catalogue decides which rows exist
 * and in what order, the model supplies each row's text, colour and rewritten caption, and the
 * helpers before it join the two. Sections are appended in a fixed order, so moving an append
 * moves the section. The model is only read, through a const reference.
 */
#include "report/ReportSnapshot.h"

#include "catalogue/Catalogue.h"
#include "log/LogFile.h"
#include "model/PageModel.h"

#include <cmath>
#include <optional>

namespace korvel {

namespace {

using catalogue::Row;

// Compares the characters of the panel name, not the pointers. Null means the catalogue has no
// such panel, which rowsOf() turns into an untitled, empty section.
const catalogue::SectionDef* section(const char* panel) {
    for (const catalogue::SectionDef& s : catalogue::sections())
        if (std::string_view(s.panel) == panel) return &s;
    return nullptr;
}

// Takes the colour as written, not shownColor(), so a stale value keeps its own colour here. A
// field not written since the reset gives "-" in grey.
ReportCell cellOf(const PageModel& values, const char* field) {
    const PageModel::Value v = values.value(field);
    return {v.text, v.color};
}

QString captionText(const char* caption) {
    return QString::fromUtf8(caption);
}

// The value rows of a catalogue section; `keep` chooses among them by field name.
template <class Keep>
ReportSection rowsOf(const PageModel& values, const char* panel, Keep keep, const QString& title = {}) {
    ReportSection out;
    const catalogue::SectionDef* def = section(panel);
    if (!def) return out;
    out.title = title.isEmpty() ? QString::fromUtf8(def->title) : title;
    for (const catalogue::RowDef& row : def->rows) {
        // The null test on the field has to come before the string_view, which cannot be built
        // from a null pointer.
        if (row.kind != Row::Value || !row.field || !keep(std::string_view(row.field))) continue;
        // Input rows carry the caption the decoder wrote ("Частотный 2:").
        const QString caption = row.captionName ? values.caption(row.captionName) : captionText(row.caption);
        out.rows.append({caption, {cellOf(values, row.field)}});
    }
    return out;
}

bool isSupply(std::string_view field) {
    return field == "LL_PB0" || field == "LL_PB1";
}

std::optional<double> coordinate(QString text, double limit) {
    text = text.trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > limit) return std::nullopt;
    return v;
}

QString coordinateText(double v) {
    QString t = QString::number(v, 'f', 6);
    // With six decimals there is always a point to stop at, so zeros of the whole part survive:
    // "55.750000" becomes "55.75", and "10.000000" becomes "10." and then "10".
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    return t;
}

} // namespace

QString openStreetMapLink(const QString& latitude, const QString& longitude) {
    const std::optional<double> lat = coordinate(latitude, 90);
    const std::optional<double> lon = coordinate(longitude, 180);
    // Both coordinates at zero count as no position; a single zero is still a place on the equator
    // or the prime meridian.
    if (!lat || !lon || (*lat == 0 && *lon == 0)) return {};
    const QString la = coordinateText(*lat), lo = coordinateText(*lon);
    return QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2#map=17/%1/%2").arg(la, lo);
}

QString colorName(Rgb color) {
    // The top byte is forced to FF so that the match does not depend on the alpha a colour
    // carries.
    switch (color | 0xFF000000) {
    case kBlack:
        return QStringLiteral("чёрный");
    case kOlive:
        return QStringLiteral("оливковый");
    case kRed:
        return QStringLiteral("красный");
    case kGreen:
        return QStringLiteral("зелёный");
    case kGray:
        return QStringLiteral("серый");
    default:
        // Alpha is dropped and the rest padded to six hex digits: 0x0000FF gives "#0000ff".
        return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    }
}

QString proposedReportFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                               const QLocale& locale, const QString& suffix) {
    return proposedTrackerFileName(unitId, imei, now, locale, suffix);
}

ReportSnapshot buildReportSnapshot(const PageModel& values, const CalibrationModel* calibration,
                                   const ReportInfo& info) {
    ReportSnapshot out;
    out.info = info;
    out.model = values.value("LL_DI0").text;
    out.unitId = values.value("LL_DN").text;
    out.imei = values.value("LL_MN").text;
    out.firmware = values.value("LL_DI1").text;

    const auto all = [](std::string_view) { return true; };
    out.sections.append(rowsOf(values, "PanelA2", all));
    out.sections.append(rowsOf(values, "PanelA3", all, QStringLiteral("Самотестирование")));
    out.sections.append(rowsOf(values, "PanelB2", all));
    ReportSection navigation = rowsOf(values, "PanelB1", all);
    // Without two usable coordinates the link is empty, and the section gets the note instead.
    const QString mapLink = openStreetMapLink(values.value("LL_GK0").text, values.value("LL_GK1").text);
    if (!mapLink.isEmpty()) {
        navigation.link = mapLink;
        navigation.linkText = QStringLiteral("Положение на карте OpenStreetMap");
    } else {
        navigation.note = QStringLiteral("Координат нет: ссылки на карту нет.");
    }
    out.sections.append(navigation);
    out.sections.append(rowsOf(values, "PanelB3", all));
    // PanelC1 is split by isSupply(): its other rows go here and the supply rows close the list of
    // sections, so each row lands in exactly one of the two.
    out.sections.append(rowsOf(values, "PanelC1", [](std::string_view f) { return !isSupply(f); }));

    // The sensor area: only the rows that are open, by group.
    bool anyOpen = false;
    const QString sensorsTitle = QString::fromUtf8(section("PanelA4")->title);
    for (const catalogue::SensorGroup& group : catalogue::sensorGroups()) {
        ReportSection s;
        s.title = sensorsTitle + QStringLiteral(": ") + QString::fromUtf8(group.title);
        const bool lls = group.group == catalogue::Group::Lls;
        if (lls)
            s.columns = QStringList{QString::fromUtf8(catalogue::kLlsTitles[1].text),
                                    QString::fromUtf8(catalogue::kLlsTitles[2].text),
                                    QString::fromUtf8(catalogue::kLlsTitles[3].text)};
        for (const catalogue::SensorMember& m : group.members) {
            if (!values.isRowOpen(m)) continue;
            ReportRow row;
            row.caption = m.captionName ? values.caption(m.captionName) : captionText(m.caption);
            // The cell order must match the column titles set for the group: level, frequency,
            // temperature.
            if (m.lls)
                row.cells = {cellOf(values, m.lls->level), cellOf(values, m.lls->frequency),
                             cellOf(values, m.lls->temperature)};
            else
                row.cells = {cellOf(values, m.field)};
            s.rows.append(row);
        }
        const QString refused = group.group == catalogue::Group::Lls ? values.unslotted(SensorKind::FuelLevel)
                                : group.group == catalogue::Group::OneWire
                                    ? values.unslotted(SensorKind::OneWire)
                                    : QString();
        if (!refused.isEmpty()) s.note = QStringLiteral("Не показаны, нет свободной строки: %1").arg(refused);
        // A group without open rows is still reported when sensors were refused, so that its note
        // is not lost.
        if (s.rows.isEmpty() && s.note.isEmpty()) continue;
        anyOpen = true;
        out.sections.append(s);
    }
    if (!anyOpen) {
        ReportSection none;
        none.title = sensorsTitle;
        none.note = QStringLiteral("Датчики не обнаружены");
        out.sections.append(none);
    }
    out.sections.append(rowsOf(values, "PanelC1", isSupply, QStringLiteral("Питание")));

    // Null leaves the report without calibration tables. Columns count from 1, and those with no
    // visible rows are skipped.
    if (calibration) {
        for (int column = 1; column <= tarColumnCount; ++column) {
            const QList<CalibrationRow> rows = calibration->visibleRows(column);
            if (rows.isEmpty()) continue;
            ReportTable t;
            t.column = column;
            t.source = calibration->selection(column);
            t.comment = calibration->comment(column);
            t.rows = rows;
            t.points = calibrationPlotPoints(rows);
            // Works on the plot points, so they have to be computed first.
            t.suspectRows = calibrationSuspectRows(t.points);
            out.calibration.append(t);
        }
    }
    return out;
}

} // namespace korvel
