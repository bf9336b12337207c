#pragma once
// The strip above the page while a saved log plays: the file, pause and resume, the
// speed (×1, ×10, as fast as possible), the position by line with a slider, and a
// button that ends the replay. Shown only while a replay runs.

#include <QFrame>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QSlider;
class QToolButton;

namespace korvel {

class ReplayPlayer;

class ReplayStrip : public QFrame {
    Q_OBJECT
  public:
    explicit ReplayStrip(ReplayPlayer& player, QWidget* parent = nullptr);

    QToolButton* pauseButton() const { return pause_; }
    QSlider* slider() const { return slider_; }
    QLabel* lineLabel() const { return line_; }
    QToolButton* closeButton() const { return close_; }
    // The speed buttons: ×1, ×10, as fast as possible.
    QAbstractButton* speedButton(int index) const;

  signals:
    void closeRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void showFileName();
    void showLine(qint64 line);
    void seekToSlider();

    ReplayPlayer& player_;
    QLabel* file_ = nullptr;
    QToolButton* pause_ = nullptr;
    QButtonGroup* speeds_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* line_ = nullptr;
    QToolButton* close_ = nullptr;
    bool updating_ = false; // the slider is being moved by the player, not the user
};

} // namespace korvel
