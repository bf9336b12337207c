#pragma once
// What the window keeps across runs in the settings file: its size and position,
// the page shown and which sections are folded. Without saved state the window
// keeps the sizes it was built with.

#include <QObject>

class QTabWidget;
class QWidget;

namespace korvel {

class LoggerPage;

class WindowState : public QObject {
    Q_OBJECT
  public:
    // Saves when the window closes.
    WindowState(QWidget* window, LoggerPage& page, QTabWidget* pages);

    void restore();
    void save() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    LoggerPage& page_;
    QTabWidget* pages_;
};

} // namespace korvel
