#pragma once
// The green strip at the bottom of the window (Panel119). Its left half says what was last
// done with a file or another program: a file written, or a browser or file manager that did
// not start, followed by the address or path in a field of its own to select and copy whole.
// Its right half shows a command that could not be sent. Each half shows its text whole when
// it fits, else cut with "…"; the whole text is its tooltip; a half without text takes no room.

#include "display/Widgets.h"

#include <QLabel>

#include <utility>

namespace korvel {

class StatusStrip : public Panel {
    Q_OBJECT
  public:
    explicit StatusStrip(QWidget* parent = nullptr);

    // The left half: `text`, then `copyText` (an address, a path; empty for none) in the copy
    // field; `detail` is added to the tooltip (the path of a file the text names by its name).
    void showMessage(const QString& text, const QString& copyText = {}, const QString& detail = {});
    // A notice that comes again and again (old log lines dropped in a flood): shown in the
    // left half like a message, but never over a message with something to copy.
    void showRecurringNotice(const QString& text);
    // The right half, in red; an empty text clears it.
    void showCommandFailure(const QString& text);
    // The right half, in black: a command on its way.
    void showCommandProgress(const QString& text);

    CaptionLabel* messageLabel() const { return message_; } // objectName "SaveStatus"
    ValueEdit* copyField() const { return copy_; }          // objectName "SaveStatusCopy"
    CaptionLabel* commandLabel() const { return command_; } // objectName "CommandStatus"

    // How two texts that want `first` and `second` pixels share `room`: both whole when they
    // fit; else one that needs at most its share (`firstShare` of the room for the first,
    // the rest for the second) is whole and the other gets what is left; else each its share.
    static std::pair<int, int> shareRoom(int room, int first, int second, double firstShare = 0.5);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void place();
    void showCommandText(const QString& text);

    CaptionLabel* message_ = nullptr;
    ValueEdit* copy_ = nullptr;
    CaptionLabel* command_ = nullptr;
};

} // namespace korvel
