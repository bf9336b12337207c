#include "core/TimeFormat.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace korvel {

namespace {

bool isPatternLetter(QChar c) {
    return QStringView(u"hHmsapAPtzdMy").contains(c);
}

// A time format reduced to hours, minutes, seconds (and an AM/PM marker): time
// zone and millisecond fields go, with the separators that joined them.
QString hoursMinutesSeconds(const QString& format) {
    struct Token {
        QString text;
        bool pattern;
        bool dropped;
    };
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype j = i + 1;
        if (c == u'\'') {
            while (j < format.size() && format[j] != u'\'')
                ++j;
            j = std::min(j + 1, format.size());
        } else if (isPatternLetter(c)) {
            while (j < format.size() && format[j] == c)
                ++j;
        } else {
            while (j < format.size() && !isPatternLetter(format[j]) && format[j] != u'\'')
                ++j;
        }
        const QString text = format.mid(i, j - i);
        const bool pattern = isPatternLetter(c);
        tokens.push_back({text, pattern, pattern && (c == u't' || c == u'z')});
        i = j;
    }
    // Separators around a dropped field go with it; between two kept fields the one
    // before the dropped field stays.
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!tokens[k].dropped) continue;
        const bool keptBefore = std::any_of(tokens.begin(), tokens.begin() + qsizetype(k),
                                            [](const Token& t) { return t.pattern && !t.dropped; });
        if (k + 1 < tokens.size() && !tokens[k + 1].pattern) tokens[k + 1].dropped = true;
        if (k > 0 && !tokens[k - 1].pattern) {
            const bool keptAfter = std::any_of(tokens.begin() + qsizetype(k) + 1, tokens.end(),
                                               [](const Token& t) { return t.pattern && !t.dropped; });
            if (!keptAfter || !keptBefore) tokens[k - 1].dropped = true;
        }
    }
    QString out;
    for (const Token& t : tokens)
        if (!t.dropped) out += t.text;
    return out;
}

} // namespace

QString longTimeFormat(const QLocale& locale) {
    // Asked for every clock line the tracker sends; the system locale answers slowly.
    thread_local struct {
        std::optional<QLocale> locale;
        QString format;
    } last;
    if (!last.locale || !(*last.locale == locale))
        last = {locale, hoursMinutesSeconds(locale.timeFormat(QLocale::LongFormat))};
    return last.format;
}

} // namespace korvel
