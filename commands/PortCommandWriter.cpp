/*
 * Queues command bytes on the serial port and carries each write's later progress back to its
 * sender. write() answers the stage known at once and files the report under the ticket's id; the
 * port's writeProgress signal then brings moved() that id to find it again.
 */
#include "commands/PortCommandWriter.h"

#include "serial/SerialPort.h"

#include <cerrno>

namespace korvel {

namespace {

CommandPort::Stage stageOf(WriteStage stage) {
    switch (stage) {
    case WriteStage::Sent:
        return CommandPort::Stage::Sent;
    case WriteStage::Waiting:
        return CommandPort::Stage::Waiting;
    case WriteStage::Sending:
        return CommandPort::Stage::Sending;
    case WriteStage::Cut:
        return CommandPort::Stage::Cut;
    case WriteStage::NotSent:
        break;
    }
    // A value outside the listed stages also ends here, as a failure.
    return CommandPort::Stage::NotSent;
}

} // namespace

PortCommandWriter::PortCommandWriter(SerialPort& port) : port_(port) {
    progress_ =
        QObject::connect(&port_, &SerialPort::writeProgress,
                         [this](quint64 id, WriteStage stage, int error) { moved(id, stage, error); });
}

PortCommandWriter::~PortCommandWriter() {
    // The lambda holds this and was connected without a context object, so Qt would not drop it
    // with the writer.
    QObject::disconnect(progress_);
}

CommandPort::Stage PortCommandWriter::write(const QByteArray& bytes, QString* error, Report report) {
    const SerialPort::WriteTicket ticket = port_.queueWrite(bytes);
    const Stage stage = stageOf(ticket.stage);
    // Already final: the caller learns of it here, and its report is never called.
    if (stage == Stage::NotSent || stage == Stage::Cut) {
        if (error) *error = reason(ticket.error);
    } else if (stage != Stage::Sent && report) {
        reports_.insert(ticket.id, std::move(report));
    }
    return stage;
}

void PortCommandWriter::moved(quint64 id, WriteStage stage, int error) {
    const auto it = reports_.constFind(id);
    if (it == reports_.cend()) return;
    // Copied because the erase destroys the stored one, and a report that calls write() may rehash
    // the table.
    const Report report = *it;
    const Stage now = stageOf(stage);
    if (now != Stage::Waiting && now != Stage::Sending) reports_.erase(it);
    report(now, now == Stage::NotSent || now == Stage::Cut ? reason(error) : QString());
}

QString PortCommandWriter::reason(int error) const {
    // These two come before the port's state is examined, so ECANCELED on a closed port still
    // reads "порт закрыт".
    switch (error) {
    case ETIMEDOUT:
        return QStringLiteral("порт не принял данные за отведённое время");
    case ECANCELED:
        return QStringLiteral("порт закрыт");
    default:
        break;
    }
    // Commands go out only while the link is up: a port that is not open now, or whose
    // device is gone, lost its device under them (an unplugged adapter).
    if (error == 0 || error == ENOTCONN || !port_.isConnected() || port_.linkLost())
        return QStringLiteral("устройство отключено");
    return describeLoss(error);
}

} // namespace korvel
