/*
 * Builds a hidden notice bar and reveals it when a port open is refused for lack of rights. The
 * constructor creates the widgets and wires both buttons; noteOpenResult then fills in the message
 * and shows the bar, while the command text stays fixed. Copying swaps the button caption until a
 * timer restores it. Closing sets a flag that noteOpenResult checks first, so later refusals
 * change nothing.
 */
#include "app/AccessStrip.h"

#include "core/Colors.h"
#include "display/Widgets.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>

namespace korvel {

namespace {

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // device paths come from the system
    return label;
}

} // namespace

AccessStrip::AccessStrip(QWidget* parent) : QFrame(parent) {
    setObjectName("AccessStrip");
    setFrameShape(QFrame::StyledPanel);
    setFixedSurface(this, 0xFFFFF1C4); // a notice, not an error

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(8);

    message_ = plainLabel(this);
    message_->setObjectName("AccessMessage");
    message_->setWordWrap(true);
    // Stretch 1 hands the spare width to the wrapping message; the command and the buttons have no
    // stretch.
    layout->addWidget(message_, 1);

    command_ = plainLabel(this);
    command_->setObjectName("AccessCommand");
    command_->setText(QString::fromLatin1(kCommand));
    command_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFixedSurface(command_, kWhite);
    command_->setMargin(3);
    layout->addWidget(command_);

    copy_ = new QPushButton(QStringLiteral("Копировать"), this);
    copy_->setObjectName("AccessCopy");
    copy_->setToolTip(QStringLiteral("Скопировать команду в буфер обмена"));
    connect(copy_, &QPushButton::clicked, this, &AccessStrip::copyCommand);
    // Wide enough for either caption, so the strip does not shift when it changes.
    copy_->setMinimumWidth(
        std::max(copy_->sizeHint().width(),
                 copy_->fontMetrics().horizontalAdvance(QStringLiteral("Скопировано")) + 24));
    layout->addWidget(copy_);
    // "Скопировано" shows for a moment after a copy.
    captionReset_ = new QTimer(this);
    captionReset_->setSingleShot(true);
    captionReset_->setInterval(2000);
    // With copy_ as the context object, the connection ends if the button is destroyed first.
    connect(captionReset_, &QTimer::timeout, copy_, [this] { copy_->setText(QStringLiteral("Копировать")); });

    close_ = new QToolButton(this);
    close_->setObjectName("AccessClose");
    close_->setAutoRaise(true);
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("Закрыть"));
    connect(close_, &QToolButton::clicked, this, &AccessStrip::dismiss);
    layout->addWidget(close_);

    // An explicit hide keeps the strip out of sight when its parent is shown; only show() brings
    // it up.
    hide();
}

bool AccessStrip::isAccessDenied(int code) {
    return code == EACCES || code == EPERM;
}

void AccessStrip::noteOpenResult(const PortOpenError& error) {
    // A second refusal while the strip is visible passes this check and replaces the path in the
    // message.
    if (dismissed_ || !isAccessDenied(error.code)) return;
    message_->setText(QStringLiteral("Нет прав на порт %1: пользователь не входит в группу dialout. "
                                     "Добавьте его в группу и войдите в систему заново:")
                          .arg(error.path));
    show();
}

void AccessStrip::copyCommand() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Taken from the label, so the clipboard matches what is displayed; $USER goes out literally
    // and is expanded by the shell it is pasted into.
    clipboard->setText(command_->text());
    // Also for pasting with the middle button into a terminal.
    if (clipboard->supportsSelection()) clipboard->setText(command_->text(), QClipboard::Selection);
    copy_->setText(QStringLiteral("Скопировано"));
    // Starting a running timer restarts it: a second click after 1.5 s keeps the caption until 3.5
    // s after the first.
    captionReset_->start();
}

void AccessStrip::dismiss() {
    dismissed_ = true;
    hide();
}

} // namespace korvel
