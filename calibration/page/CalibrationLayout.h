#pragma once
// The width rules of a calibration column: the cells of a table row follow the row's
// width, and the title row and the entry row follow the cells of the rows, so the four
// lines stay in line also when the table's scroll bar narrows the rows.

namespace korvel {

inline constexpr int tarNumberWidth = 40;       // NumCell
inline constexpr int tarActionWidth = 75;       // ActionCell
inline constexpr int tarDeleteButtonWidth = 73; // "Удалить" inside ActionCell
inline constexpr int tarRowHeight = 25;
inline constexpr int tarHeaderHeight = 100;
inline constexpr int tarCommentHeight = 41;

struct TarRowWidths {
    int number = 0, time = 0, value = 0, level = 0, action = 0;
};

// A table row rowWidth wide: time and reading get (width - 40 - 73) div 3 each, the level
// the rest left of the action cell.
constexpr TarRowWidths tarRowWidths(int rowWidth) {
    const int w = (rowWidth - tarNumberWidth - tarDeleteButtonWidth) / 3;
    return {tarNumberWidth, w, w, rowWidth - tarNumberWidth - 2 * w - tarActionWidth, tarActionWidth};
}

// The title row and entry row for rows `width` wide, with a number cell a and an action
// cell b wide; V = (width - a - b) div 3. entryWidth is the width of the entry row (the
// add button takes what is left right of the level edit).
struct TarTitleWidths {
    int v = 0;
    int t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    int pd1 = 0, pd2 = 0, pd3 = 0, pd4 = 0, pd4Left = 0, add = 0;
};

constexpr TarTitleWidths tarTitleWidths(int a, int b, int width, int entryWidth) {
    const int v = (width - a - b) / 3;
    return {v, a - 2, v - 2, v - 4, v - 4, a - 2, v, v, v - 1, a + 2 * v + 1, entryWidth - (a + 3 * v + 1)};
}

} // namespace korvel
