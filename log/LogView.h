#pragma once

#include "log/LogFile.h"
#include "log/LogStore.h"

#include <QAbstractScrollArea>
#include <QByteArrayView>
#include <QHash>
#include <QTime>
#include <QTimer>

#include <functional>
#include <memory>

class QTextLayout;
class QThread;

namespace korvel {

// Local wall-clock time, cheap enough to read for every received line: the
// offset from UTC is looked up only when the minute changes (zone and
// daylight-saving changes fall on whole minutes).
class LocalClock {
  public:
    QTime operator()();

  private:
    qint64 minute_ = -1;
    qint64 offsetMs_ = 0;
};

// "HH:MM:SS.mmm", always 12 characters.
QByteArray logStamp(QTime t);

// A stored Windows-1251 line as it is shown: decoded, with control characters
// made visible as their control pictures ("␍", "␊", ...).
QString logDisplayText(QByteArrayView line);

// The receive log: a read-only view of time-stamped lines. Lines are kept as
// Windows-1251 bytes in a compact store; only the visible lines are decoded and
// laid out, and repaints are coalesced so a fast stream costs little per line.
// Lines wrap at the view's width. The view follows the newest line while it is
// scrolled to the bottom; once the user scrolls up it keeps their place.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using Clock = std::function<QTime()>;
    using FileChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;

    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Appends text (line ends trimmed from both ends) as one line with the time stamp.
    void writeLog(QByteArrayView text);
    // Called with every line as stored (stamp, two spaces, text), e.g. to keep a journal.
    std::function<void(QByteArrayView line)> onLineAppended;
    void clear();
    qsizetype lineCount() const { return store_.lineCount(); }
    QByteArray line(qsizetype i) const { return store_.line(i).toByteArray(); }
    const LogStore& store() const { return store_; }

    // Asks for a file (proposedName offered) and saves the log there in the
    // background; a failure is reported in a message box.
    void saveLog(QWidget* parent, const QString& proposedName);
    // Saves the log as it is now to path in the background; SaveFinished follows.
    void saveLogTo(const QString& path);
    bool isSaving() const { return !saves_.isEmpty(); }

    // Selected lines, first and last inclusive; first is -1 when nothing is selected.
    qsizetype selectionFirst() const;
    qsizetype selectionLast() const;
    void selectAll();
    void copySelection() const;
    // The line shown at viewport position y, or -1 when there is none.
    qsizetype lineAt(int y);

    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  signals:
    // error is empty when the file was written.
    void saveFinished(const QString& path, const QString& error);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct Visible {
        qsizetype line;
        int top;
        int height;
    };

    void startSave(const QString& path, bool reportErrors);
    void refresh();
    void invalidateLayouts();
    QTextLayout& layoutOf(qsizetype line);
    std::vector<Visible> visibleLines();
    void dragTo(int y);
    void autoScroll();

    LogStore store_;
    Clock clock_;
    FileChooser chooser_;
    QTimer refresh_;    // coalesces repaints and scroll range updates
    QTimer autoScroll_; // scrolls while a selection drag is outside the view
    bool followTail_ = true;
    bool adjusting_ = false;
    qsizetype anchor_ = -1;
    qsizetype current_ = -1;
    bool dragging_ = false;
    int dragY_ = 0;
    int layoutWidth_ = -1;
    QHash<qsizetype, std::shared_ptr<QTextLayout>> layouts_;
    QList<QThread*> saves_;
};

} // namespace korvel
