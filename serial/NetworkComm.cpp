/*
 * Carries a serial port's bytes over a non-blocking TCP socket, driven by Qt timers and socket
 * notifiers. open() only checks the address and starts the first attempt; the write notifier then
 * reports how the connect ended, and connected() starts the session. Errors on a socket go through
 * fail(), which closes it and arms the retry timer that leads back to connectNow(). Bytes waiting
 * in out_ must leave before any caller data, so write() and writeSpace() flush them first. Callers
 * of read() and write() learn of a loss from -1 and errno.
 */
#include "serial/NetworkComm.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel {

namespace {

const QString kTcpScheme = QStringLiteral("tcp://");
const QString kTelnetScheme = QStringLiteral("rfc2217://");

// The result is ignored, so an option the system refuses does not stop the connect.
void setOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

} // namespace

bool isNetworkPath(const QString& path) {
    return path.startsWith(kTcpScheme, Qt::CaseInsensitive) ||
           path.startsWith(kTelnetScheme, Qt::CaseInsensitive);
}

std::optional<NetworkAddress> parseNetworkAddress(const QString& path) {
    if (!isNetworkPath(path)) return std::nullopt;
    const QUrl url(path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const int port = url.port();
    // QUrl gives -1 when the port is absent, so an address without one is refused here too.
    if (port < 1 || port > 65535) return std::nullopt;
    NetworkAddress address;
    address.telnet = url.scheme().compare(u"rfc2217", Qt::CaseInsensitive) == 0;
    // The encoded form of a host name is plain ASCII, so toLatin1 loses nothing.
    address.host = url.host(QUrl::FullyEncoded).toLatin1();
    address.port = quint16(port);
    return address;
}

int NetworkCommPlatform::retryDelayMs(int failures) {
    // Failures 1, 2 and 5 give 1, 2 and 16 s; the sixth would give 32 s and is cut to 30. The
    // clamp at 15 keeps the shift within an int however long the far end stays away.
    const int doublings = std::clamp(failures - 1, 0, 15);
    return std::min(firstRetryMs << doublings, lastRetryMs);
}

NetworkCommPlatform::NetworkCommPlatform() {
    connectTimer_ = std::make_unique<QTimer>();
    connectTimer_->setSingleShot(true);
    QObject::connect(connectTimer_.get(), &QTimer::timeout, connectTimer_.get(), [this] {
        fail(ETIMEDOUT);
        notify();
    });
    retryTimer_ = std::make_unique<QTimer>();
    retryTimer_->setSingleShot(true);
    QObject::connect(retryTimer_.get(), &QTimer::timeout, retryTimer_.get(), [this] { connectNow(); });
}

NetworkCommPlatform::~NetworkCommPlatform() {
    NetworkCommPlatform::close(); // this class's own: no dispatch during destruction
}

int NetworkCommPlatform::open(const QString& path) {
    close();
    const std::optional<NetworkAddress> address = parseNetworkAddress(path);
    if (!address) return EINVAL;
    address_ = *address;
    open_ = true;
    // Settings from an earlier opening must not be sent to the new address.
    haveSettings_ = false;
    failures_ = 0;
    // Until the first attempt ends, read() and write() fail with this code.
    lossError_ = EINPROGRESS;
    // A failure here does not change the result: open() still returns 0 and the retry timer takes
    // over.
    connectNow();
    return 0;
}

void NetworkCommPlatform::connectNow() {
    closeSocket();
    if (!open_) return;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(address_.port);
    // A numeric address needs no lookup; a name is looked up here (the local resolver or
    // the hosts file; a lookup that fails is retried like a refused connection).
    if (::getaddrinfo(address_.host.constData(), service.constData(), &hints, &found) != 0 || !found) {
        fail(EADDRNOTAVAIL);
        // connectNow() may be running inside open(), so the watcher is told from the event loop
        // instead. The timer as context drops the call if this object is destroyed first.
        QTimer::singleShot(0, connectTimer_.get(), [this] { notify(); });
        return;
    }
    // Only the first address found is tried, IPv4 or IPv6.
    fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = fd_ < 0 ? errno : 0;
    if (fd_ >= 0) {
        setOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
        // A far end that vanished without a word (a bridge switched off) is noticed within
        // about half a minute, whether or not anything is being written.
        setOption(fd_, SOL_SOCKET, SO_KEEPALIVE, 1);
        // 10 s of silence and 3 unanswered probes 5 s apart make 25 s, the same as the limit below
        // for sent data left unacknowledged.
        setOption(fd_, IPPROTO_TCP, TCP_KEEPIDLE, 10);
        setOption(fd_, IPPROTO_TCP, TCP_KEEPINTVL, 5);
        setOption(fd_, IPPROTO_TCP, TCP_KEEPCNT, 3);
        setOption(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, 25000);
        if (::connect(fd_, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) error = errno;
    }
    ::freeaddrinfo(found);
    if (error != 0) {
        fail(error);
        QTimer::singleShot(0, connectTimer_.get(), [this] { notify(); });
        return;
    }
    // Stays off until the connection is made and somebody watches; connected() or startWatching()
    // turns it on.
    readNotifier_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Read);
    readNotifier_->setEnabled(false);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, readNotifier_.get(),
                     [this] { notify(); });
    writeNotifier_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Write);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, writeNotifier_.get(), [this] {
        if (!connected_) {
            int result = 0;
            socklen_t length = sizeof result;
            // Writability only says that the connect has ended; SO_ERROR says whether it
            // succeeded.
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
            if (result != 0) {
                fail(result);
                notify();
            } else {
                connected();
            }
            return;
        }
        if (!flush()) {
            notify();
            return;
        }
        // An idle socket is nearly always writable, so leaving the notifier on with nothing to
        // send would fire it without pause.
        writeNotifier_->setEnabled(!out_.isEmpty() || onWritable_);
        if (out_.isEmpty() && onWritable_) {
            writeNotifier_->setEnabled(false);
            // The callback is cleared before it runs, so it is called once per request and may
            // itself call waitWritable() again.
            std::exchange(onWritable_, nullptr)();
        }
    });
    connectTimer_->start(connectTimeoutMs);
}

void NetworkCommPlatform::connected() {
    connectTimer_->stop();
    connected_ = true;
    // Set on the first connection as well as on later ones; tick() reports it once.
    reestablished_ = true;
    failures_ = 0;
    lossError_ = 0;
    telnet_.reset();
    out_.clear();
    if (address_.telnet) {
        out_ = TelnetCodec::greeting();
        // Settings applied while the connection was down were only stored, and a reconnect starts
        // a new session, so they are sent here after the greeting.
        if (haveSettings_) out_ += TelnetCodec::lineSettings(settings_);
    }
    if (!flush()) {
        notify();
        return;
    }
    writeNotifier_->setEnabled(!out_.isEmpty() || onWritable_);
    if (onReady_) readNotifier_->setEnabled(true);
    notify();
}

void NetworkCommPlatform::fail(int error) {
    closeSocket();
    // After close() no retry may be armed.
    if (!open_) return;
    lossError_ = error;
    ++failures_;
    retryTimer_->start(retryDelayMs(failures_));
}

void NetworkCommPlatform::closeSocket() {
    connectTimer_->stop();
    // The notifiers may be the caller: they are switched off here and replaced at the next connect.
    if (readNotifier_) readNotifier_->setEnabled(false);
    // Both notifiers go off before the descriptor is closed, since the system may give its number
    // to another file.
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connected_ = false;
    // Unsent bytes belong to the old connection. A callback in onWritable_ is kept, and
    // connected() arms it again.
    out_.clear();
}

void NetworkCommPlatform::notify() {
    if (onReady_) onReady_();
}

// True does not mean that all was sent: with a full socket buffer the rest stays in out_, so
// callers check that as well. MSG_NOSIGNAL turns a write to a broken connection into an error
// instead of a SIGPIPE.
bool NetworkCommPlatform::flush() {
    while (!out_.isEmpty()) {
        const ssize_t sent = ::send(fd_, out_.constData(), size_t(out_.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EINTR) continue;
            fail(errno);
            return false;
        }
        out_.remove(0, sent);
    }
    return true;
}

void NetworkCommPlatform::applyLineSettings(const LineSettings& settings) {
    settings_ = settings;
    haveSettings_ = true;
    if (!connected_ || !address_.telnet) return;
    out_ += TelnetCodec::lineSettings(settings_);
    if (flush()) writeNotifier_->setEnabled(!out_.isEmpty() || onWritable_);
}

bool NetworkCommPlatform::tick() {
    return std::exchange(reestablished_, false);
}

qint64 NetworkCommPlatform::read(char* buffer, qint64 maxSize) {
    if (!connected_) {
        errno = lossError_ != 0 ? lossError_ : ENOTCONN;
        return -1;
    }
    if (maxSize <= 0) return 0;
    QByteArray wire;
    char* into = buffer;
    if (address_.telnet) {
        wire.resize(maxSize); // decoding never makes more bytes than it takes
        into = wire.data();
    }
    const ssize_t count = ::recv(fd_, into, size_t(maxSize), 0);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    if (count <= 0) {
        // A count of 0 means the far end closed the stream. It needs an error code, because 0 from
        // this method means that nothing has arrived.
        const int error = count == 0 ? ESHUTDOWN : errno;
        fail(error);
        // Closing the socket in fail() may change errno, so it is set again for the caller.
        errno = error;
        return -1;
    }
    if (!address_.telnet) return count;
    QByteArray data;
    QByteArray replies;
    telnet_.decode(into, count, data, replies);
    std::copy(data.cbegin(), data.cend(), buffer);
    if (!replies.isEmpty()) {
        out_ += replies;
        if (!flush()) {
            errno = lossError_;
            return -1;
        }
        writeNotifier_->setEnabled(!out_.isEmpty() || onWritable_);
    }
    return data.size();
}

qint64 NetworkCommPlatform::write(const char* data, qint64 size) {
    if (!connected_) {
        errno = lossError_ != 0 ? lossError_ : ENOTCONN;
        return -1;
    }
    if (!flush()) {
        errno = lossError_;
        return -1;
    }
    // Data sent ahead of out_ could land between the two halves of a doubled 0xFF, so nothing is
    // taken until it is empty.
    if (!out_.isEmpty() || size <= 0) return 0;
    const QByteArray escaped = address_.telnet ? TelnetCodec::escape(data, size) : QByteArray();
    const char* wire = address_.telnet ? escaped.constData() : data;
    const qint64 wireSize = address_.telnet ? escaped.size() : size;
    const ssize_t sent = ::send(fd_, wire, size_t(wireSize), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        const int error = errno;
        fail(error);
        errno = error;
        return -1;
    }
    if (!address_.telnet) return sent;
    // The data bytes that went; a doubled 0xFF cut in half has its second half sent next.
    qint64 left = sent;
    // Counts the caller's bytes, not the escaped ones. For 41 FF 42 the wire holds 41 FF FF 42; if
    // 2 bytes went, 41 uses one and FF gets only half, so the other FF goes to out_ and 2 is
    // returned.
    qint64 taken = 0;
    while (taken < size && left > 0) {
        const qint64 width = data[taken] == char(0xFF) ? 2 : 1;
        if (left < width) out_.append(char(0xFF));
        left -= std::min(left, width);
        ++taken;
    }
    return taken;
}

WriteSpace NetworkCommPlatform::writeSpace() {
    if (!connected_ || !flush() || !out_.isEmpty()) return {false, 0, false};
    pollfd ready{fd_, POLLOUT, 0};
    if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLOUT)) return {false, 0, false};
    int buffer = 0;
    socklen_t length = sizeof buffer;
    int queued = 0;
    if (::getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, &length) != 0 ||
        ::ioctl(fd_, SIOCOUTQ, &queued) != 0)
        return {};
    // The system reports twice the buffer it grants data; a doubled 0xFF takes two bytes.
    qint64 room = std::max<qint64>(buffer / 2 - queued, 0);
    // Allows for the worst case, where every byte is 0xFF: 1000 free bytes take 500 data bytes.
    if (address_.telnet) room /= 2;
    // The queue also counts bytes sent but not yet acknowledged, so the last value is true only
    // when none of either remain.
    return {true, room, queued == 0};
}

void NetworkCommPlatform::waitWritable(std::function<void()> onWritable) {
    onWritable_ = std::move(onWritable);
    // While the connection is down the request is only stored.
    if (connected_) writeNotifier_->setEnabled(true);
}

void NetworkCommPlatform::cancelWaitWritable() {
    onWritable_ = nullptr;
    // The notifier may still be needed for bytes left in out_.
    if (connected_) writeNotifier_->setEnabled(!out_.isEmpty());
}

void NetworkCommPlatform::close() {
    // Cleared first, so that nothing below counts as a loss to be retried.
    open_ = false;
    retryTimer_->stop();
    closeSocket();
    lossError_ = 0;
}

// The period is unused, since the notifier reports arriving data.
void NetworkCommPlatform::startWatching(int, std::function<void()> onReady) {
    onReady_ = std::move(onReady);
    if (connected_) readNotifier_->setEnabled(true);
}

void NetworkCommPlatform::stopWatching() {
    onReady_ = nullptr;
    if (readNotifier_) readNotifier_->setEnabled(false);
}

} // namespace korvel
