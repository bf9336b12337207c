#pragma once
// The command line's history: the texts sent, most recent first, walked with Up and Down.
// Texts that write a PIN or an access setting are never kept, so no PIN or password ends up
// in the settings file where the window stores the list.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvel {

class CommandHistory {
  public:
    static constexpr int maxEntries = 100;
    // walkIndex() while the edit shows the user's own text rather than an entry.
    static constexpr int notWalking = -1;

    // Records a sent text as the most recent entry and ends any walk. Not recorded: a text
    // equal to the most recent entry, a text with no command in it (empty, or only blanks
    // and ">"), a text with a line break, and a text any part of which is a SIM secret write. The oldest
    // entry goes when there are more than maxEntries. Answers whether the text was recorded.
    bool add(const QString& text);

    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }
    // Entry i, 0 being the most recent.
    const QString& at(int i) const { return entries_.at(i); }
    void clear();

    // The entries for the settings file, most recent first.
    QStringList save() const { return entries_; }
    // Replaces the entries with a stored list (most recent first), applying the same rules
    // as add(): secrets, empty texts and repeats in a row are dropped, at most maxEntries kept.
    void load(const QStringList& stored);

    // ---- Walking (Up/Down in the edit).

    // Index of the entry the edit shows, or notWalking.
    int walkIndex() const { return walk_; }

    // Up: moves to the next older entry and answers its text. `editText` is what the edit
    // holds; it is kept when a walk starts so that walking back down restores it. At the
    // oldest entry (or with no entries) nothing moves and `editText` comes back.
    QString up(const QString& editText);

    // Down: moves to the next newer entry and answers its text; past the most recent entry
    // the walk ends and the text the edit held when it started comes back. Not walking:
    // `editText` comes back unchanged.
    QString down(const QString& editText);

    // Ends a walk without changing the edit (for example when the user types).
    void resetWalk() { walk_ = notWalking; }

  private:
    static bool keepable(const QString& text);

    QStringList entries_;
    int walk_ = notWalking;
    QString draft_;
};

} // namespace korvel
