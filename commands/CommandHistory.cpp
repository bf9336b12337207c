/*
 * Keeps a most-recent-first list of sent texts and an index into it, so that walking up raises the
 * index, walking down lowers it, and the unsent draft waits beyond index 0.
 */
#include "commands/CommandHistory.h"

#include "commands/SimFields.h"

#include <utility>

namespace korvel {

bool CommandHistory::keepable(const QString& text) {
    QStringView t = QStringView(text).trimmed();
    if (t.startsWith(u'>')) t = t.sliced(1).trimmed();
    // A text with a line break is never sent, so it has no place in the list either.
    return !t.isEmpty() && !text.contains(u'\r') && !text.contains(u'\n') && !looksLikeSimSecretWrite(text);
}

bool CommandHistory::add(const QString& text) {
    // Runs before the checks, so even a refused or repeated text ends the walk.
    resetWalk();
    if (!keepable(text) || (!entries_.isEmpty() && entries_.front() == text)) return false;
    entries_.prepend(text);
    while (entries_.size() > maxEntries)
        entries_.removeLast();
    return true;
}

void CommandHistory::clear() {
    entries_.clear();
    resetWalk();
}

void CommandHistory::load(const QStringList& stored) {
    clear();
    for (const QString& text : stored) {
        if (entries_.size() == maxEntries) break;
        // The stored list is already newest first, so entries are appended and a repeat is sought
        // at the back, where add() looks at the front.
        if (keepable(text) && (entries_.isEmpty() || entries_.back() != text)) entries_.append(text);
    }
}

QString CommandHistory::up(const QString& editText) {
    // With no entries, -1 + 1 >= 0 stops here before entries_ is indexed.
    if (walk_ + 1 >= size()) return walk_ == notWalking ? editText : entries_.at(walk_);
    if (walk_ == notWalking) draft_ = editText;
    ++walk_;
    return entries_.at(walk_);
}

QString CommandHistory::down(const QString& editText) {
    if (walk_ == notWalking) return editText;
    --walk_;
    if (walk_ == notWalking) return std::exchange(draft_, QString());
    return entries_.at(walk_);
}

} // namespace korvel
