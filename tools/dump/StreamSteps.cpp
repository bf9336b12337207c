// --feed TEXT: a tracker line through the receive path as if it had arrived;
// --wait SECONDS: lets the event loop run (the port keeps reading meanwhile).

#include "session/TrackerSession.h"
#include "tools/dump/Steps.h"

#include <QEventLoop>
#include <QStringEncoder>
#include <QTimer>

namespace korvel::dump {

QList<StepDef> streamSteps() {
    return {
        {QStringLiteral("feed"), QStringLiteral("text"),
         QStringLiteral("Feed a tracker line (CR LF added) through the receive path."),
         [](StepContext& c, const QString& value) {
             QByteArray line;
             // Tracker text is Windows-1251; what it cannot hold is refused, never changed.
             QStringEncoder encoder("windows-1251");
             // The conversion takes place in this assignment, so hasError() has an answer only
             // after it.
             line = encoder.encode(value);
             if (encoder.hasError())
                 return QStringLiteral("--feed: text holds characters Windows-1251 cannot hold");
             line += "\r\n";
             // No time is passed here, unlike the lines of a capture, which come with one from
             // Outputs::lineTime().
             c.session.pipeline().receive(line);
             return QString();
         }},
        {QStringLiteral("wait"), QStringLiteral("seconds"),
         QStringLiteral("Wait, reading the device meanwhile."),
         [](StepContext&, const QString& value) {
             const std::optional<double> seconds = parseSeconds(value);
             if (!seconds) return QStringLiteral("--wait: not a number of seconds: %1").arg(value);
             QEventLoop loop;
             // The local loop keeps events, and so the port, running while the step waits. 0.25
             // gives 250 ms, and the longest time, 86400 s, gives 86,400,000 ms, which fits an
             // int.
             QTimer::singleShot(int(*seconds * 1000), &loop, &QEventLoop::quit);
             loop.exec();
             return QString();
         }},
    };
}

std::optional<double> parseSeconds(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Written so that nan fails every comparison and is refused.
    if (!ok || !(seconds >= 0 && seconds <= kMaxSeconds)) return std::nullopt;
    return seconds;
}

// Run before any step, so a bad time in a late --wait is refused before earlier steps have sent
// anything. Values of other steps are checked when they run.
QString checkStepValues(const QList<StepCall>& steps) {
    for (const StepCall& call : steps)
        if (call.step->option == QLatin1String("wait") && !parseSeconds(call.value))
            return QStringLiteral("--wait: not a number of seconds from 0 to %1: %2")
                .arg(kMaxSeconds)
                .arg(call.value);
    return {};
}

QList<StepCall> orderedSteps(const QStringList& arguments, const QList<StepDef>& steps) {
    QList<StepCall> out;
    // Starts at 1 because argument 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--"))) continue;
        // The name ends at the first "=" and the value is all that follows: "--level=1=50" gives
        // "level" and "1=50".
        const QString name = arg.mid(2).section(QLatin1Char('='), 0, 0);
        for (const StepDef& step : steps) {
            if (step.option != name) continue;
            QString value;
            if (!step.valueName.isEmpty()) {
                // Without an "=" the next argument is the value, even if it starts with "--";
                // moving i past it keeps it from being read as an option. At the end of the list
                // the value stays empty.
                if (arg.contains(QLatin1Char('=')))
                    value = arg.section(QLatin1Char('='), 1);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
            }
            // The call keeps a pointer into the caller's list, so that list must outlive the
            // result and stay unchanged.
            out.append({&step, value});
            break;
        }
    }
    return out;
}

} // namespace korvel::dump
