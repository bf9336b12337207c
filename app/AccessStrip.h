#pragma once
// A strip above the page that explains why a serial port did not open when the user
// lacks the group that owns the serial devices, with the command that fixes it and a
// button that copies the command. Shown at most once per run: once closed it stays
// closed, since the fix only takes effect at the next login.

#include "serial/SerialPort.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace korvel {

class AccessStrip : public QFrame {
    Q_OBJECT
  public:
    // The command that adds the user to the group of the serial devices.
    static constexpr const char* kCommand = "sudo usermod -aG dialout $USER";

    explicit AccessStrip(QWidget* parent = nullptr);

    // Takes the outcome of the last open: a refusal for want of rights (EACCES,
    // EPERM) shows the strip, unless the user already closed it; anything else
    // leaves it as it is.
    void noteOpenResult(const PortOpenError& error);
    // An open failing with this errno means the user may not open the device.
    static bool isAccessDenied(int code);

    bool wasDismissed() const { return dismissed_; }

  private:
    void copyCommand();
    void dismiss();

    QLabel* message_ = nullptr;
    QLabel* command_ = nullptr;
    QPushButton* copy_ = nullptr;
    QToolButton* close_ = nullptr;
    QTimer* captionReset_ = nullptr;
    bool dismissed_ = false;
};

} // namespace korvel
