#include "connection/PortConnection.h"

#include "core/Colors.h"
#include "decoder/Convert.h"
#include "model/ReceivePipeline.h"

#include <QFileInfo>
#include <QTimer>

namespace korvel {

namespace {

const QString kPortField = QStringLiteral("L_PNUM");
const QString kStateField = QStringLiteral("L_PSTAT");

} // namespace

PortConnection::PortConnection(const QStringList& extraPorts, PortEnumerator enumerate,
                               ReceivePipeline& pipeline, QObject* parent)
    : QObject(parent), pipeline_(pipeline), registry_(extraPorts, std::move(enumerate)) {
    port_.setEndByte(10);
    port_.setPortSpeed(BaudRate::Bps115200);
    port_.setPortPathResolver([this](int n) { return registry_.pathOf(n); });
    port_.setIdentityLookup(registry_.enumerator());
    connect(&port_, &SerialPort::linkChanged, this, [this](bool lost) {
        if (!lost) pipeline_.decoder().startNewStream(); // the torn line before the loss is gone
        // Whatever answers at a network address after a loss may be another tracker: the
        // first unit ID it reports tells.
        if (port_.reconnectsByItself()) {
            if (lost && !checkingUnit_) unitBeforeLoss_ = pipeline_.model().unitId();
            checkingUnit_ = !unitBeforeLoss_.isEmpty() && unitBeforeLoss_ != QStringLiteral("-");
        }
        setFieldNote(kPortField, port_.openedPath()); // a returned device may sit elsewhere
        updateStatus();
    });
    connect(&port_, &SerialPort::dataReceived, this, &PortConnection::receive);
    silenceTimer_ = new QTimer(this);
    silenceTimer_->setSingleShot(true);
    connect(silenceTimer_, &QTimer::timeout, this, [this] {
        if (!awaitingData_) return;
        // Bytes without a line end yet (a wrong bit rate gives such) are data too; they are
        // looked for again while the port is silent.
        if (port_.pendingBytes() > 0) {
            dataArrived();
            return;
        }
        setSilent(true);
        silenceTimer_->start(silenceRecheckMs);
    });
}

PortConnection::~PortConnection() = default;

void PortConnection::receive(const char* data, int size) {
    if (awaitingData_) dataArrived();
    const QByteArrayView line(data, size);
    pipeline_.receive(line);
    if (checkingUnit_ && line.startsWith(">DN=")) {
        checkingUnit_ = false;
        if (pipeline_.model().unitId() != unitBeforeLoss_) {
            // Another tracker: none of the last one's values stay on its page.
            pipeline_.startAfresh();
            emit anotherPortChosen(port_.port());
            pipeline_.receive(line);
        }
    }
}

void PortConnection::dataArrived() {
    awaitingData_ = false;
    silenceTimer_->stop();
    setSilent(false);
}

void PortConnection::setSilent(bool silent) {
    if (silent == silent_) return;
    silent_ = silent;
    emit silenceChanged(silent);
}

qint64 PortConnection::silentForMs() const {
    // Counted from the moment the link came up, not from the last byte; once data has arrived it
    // stays 0 until the next link.
    return awaitingData_ ? linkUpSince_.elapsed() : 0;
}

void PortConnection::refreshPorts() {
    registry_.keep(port_.isConnected() ? port_.port() : 0);
    registry_.refresh();
    // listed_ is the list last announced, so a timer tick that finds the same ports emits nothing.
    if (registry_.ports() == listed_) return;
    listed_ = registry_.ports();
    emit portsChanged();
}

void PortConnection::followSystemPorts(int intervalMs) {
    if (!portListTimer_) {
        portListTimer_ = new QTimer(this);
        // Whole seconds: shares its wake-up with the other slow timers of the program.
        portListTimer_->setTimerType(Qt::VeryCoarseTimer);
        connect(portListTimer_, &QTimer::timeout, this, &PortConnection::refreshPorts);
    }
    // Calling again reuses the timer and restarts it with the new interval. The first refresh
    // comes after one interval, not at once.
    portListTimer_->start(intervalMs);
}

void PortConnection::setFieldNote(const QString& field, const QString& text) {
    pipeline_.model().setValueNote(field.toStdString(), text);
    emit fieldToolTipChanged(field, text);
}

void PortConnection::connectToPort(int portNumber) {
    emit portRequested(portNumber);
    const bool otherPort = portNumber != port_.port();
    port_.disconnectPort();
    checkingUnit_ = false;
    unitBeforeLoss_.clear();
    port_.setPort(quint8(portNumber & 0xFF));
    portChosen_ = true;
    if (otherPort) {
        pipeline_.startAfresh(); // the reset sees the new port (the journal names its segment after it)
        emit anotherPortChosen(port_.port());
    }
    pipeline_.decoder().startNewStream();
    port_.connectPort();
    freshOpen_ = true; // a new stream: its silence is counted from now
    registry_.keep(port_.isConnected() ? port_.port() : 0);
    PageModel& display = pipeline_.model();
    display.setValue("L_PNUM", QStringLiteral("COM%1").arg(port_.port()), kBlack);
    setFieldNote(kPortField, port_.isConnected() ? port_.openedPath() : port_.portPath());
    display.setValue("LL_PIN", formatByteCount(pipeline_.decoder().receivedByteCount()), kGray);
    updateStatus();
}

void PortConnection::reconnect() {
    if (portChosen_) connectToPort(port_.port());
}

void PortConnection::stop() {
    // The port number and portChosen_ stay, so reconnect() still works after a stop.
    port_.disconnectPort();
    registry_.keep(0);
    pipeline_.model().setValue("L_PNUM", QStringLiteral("-"), kBlack);
    setFieldNote(kPortField, QString());
    emit stopped();
    updateStatus();
}

void PortConnection::updateStatus() {
    PageModel& display = pipeline_.model();
    const bool open = port_.isConnected();
    // A lost link leaves the port open, so both flags can be true at once; that is why loss is
    // tested first.
    const bool lost = open && port_.linkLost();
    QString tip;
    if (lost) {
        // The last values stay on the page; the commands wait for the device.
        display.setValue("L_PSTAT", QStringLiteral("Нет связи"), kRed);
        tip = lostToolTip();
    } else if (open) {
        display.setValue("L_PSTAT", QStringLiteral("Ok"), kBlack);
    } else if (!replaySource_.isEmpty()) { // a saved log plays instead of a port
        const QString name = QFileInfo(replaySource_).fileName();
        display.setValue("L_PSTAT", QStringLiteral("Воспроизведение: %1").arg(name), kBlack);
    } else {
        display.setValue("L_PSTAT", QStringLiteral("Нет подключения"), kRed);
        // Why the last open failed (access rights, a busy port, a missing device).
        tip = port_.lastOpenError().toolTip();
    }
    setFieldNote(kStateField, tip);
    const bool up = open && !lost;
    // Further calls on a link that is already up, for instance from setReplaySource(), match
    // neither branch and leave the running wait alone.
    if (up && (!linkWasUp_ || freshOpen_)) {
        awaitingData_ = true;
        linkUpSince_.start();
        silenceTimer_->start(noDataAfterMs_);
        setSilent(false);
    } else if (!up) {
        awaitingData_ = false;
        silenceTimer_->stop();
        setSilent(false);
    }
    // Used up by this call even if the opening failed.
    freshOpen_ = false;
    const bool wentDown = linkWasUp_ && !up;
    // Updated before the signals, so a slot that leads back here does not report the same loss
    // twice.
    linkWasUp_ = up;
    if (wentDown) emit linkWentDown();
    emit connectionChanged(up);
}

QString PortConnection::lostToolTip() const {
    QString tip = QStringLiteral("Связь потеряна в %1: %2.\n")
                      .arg(port_.lostAt().toString(QStringLiteral("HH:mm:ss")), port_.lossReason());
    if (port_.reconnectsByItself()) {
        tip +=
            QStringLiteral("Порт подключится сам, когда адрес снова ответит (попытки через 1, 2, 4 … 30 с).");
    } else if (port_.reopensByItself()) {
        const QString who = port_.deviceIdentity().describe();
        tip += QStringLiteral("Порт откроется сам, когда вернётся это же устройство (%1).").arg(who);
    } else {
        tip += QStringLiteral("Устройство без серийного номера не узнаётся при возвращении: на его месте "
                              "может оказаться другое. Чтобы подключиться снова, нажмите «Подключить» "
                              "(Ctrl+N).");
    }
    return tip;
}

void PortConnection::setReplaySource(const QString& path) {
    replaySource_ = path;
    // With a port open the state line keeps showing the port; the file name appears only while
    // none is.
    updateStatus();
}

} // namespace korvel
