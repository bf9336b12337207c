#include "serial/PortRegistry.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace korvel {

PortRegistry::PortRegistry(QStringList extraPaths, PortEnumerator enumerate)
    : enumerate_(std::move(enumerate)) {
    for (const QString& path : extraPaths)
        if (!path.isEmpty() && !extra_.contains(path)) extra_.append(path);
    // Extra ports own the first numbers before anything is enumerated.
    for (const QString& path : extra_)
        if (numbers_.size() < maxNumber) numbers_.insert(path, int(numbers_.size()) + 1);
}

namespace {

// What a device is numbered by: its identity when it has one, else its path.
// (Not the by-id link: it may appear a moment after the node.)
QString numberKey(const FoundPort& port) {
    const DeviceIdentity& id = port.identity;
    if (!id.isKnown()) return port.path;
    return QStringLiteral("usb:%1:%2:%3").arg(id.vendorId.toLower(), id.productId.toLower(), id.serialNumber);
}

} // namespace

QString portCaption(int number, const QString& path, const QString& description) {
    // A network port is named by its whole address.
    const QString name = path.contains(QStringLiteral("://")) ? path : QFileInfo(path).fileName();
    QString caption = QStringLiteral("COM%1  %2").arg(number).arg(name);
    if (!description.isEmpty()) caption += QStringLiteral(" — ") + description;
    return caption;
}

int PortRegistry::takeNumber(const QString& key, const QStringList& present) {
    if (const auto it = numbers_.constFind(key); it != numbers_.constEnd()) return it.value();
    QList<int> held = numbers_.values();
    std::sort(held.begin(), held.end());
    int number = 1;
    for (int H : held) {
        if (H != number) break;
        ++number;
    }
    if (number > maxNumber) {
        // Every number is held: reuse the lowest one whose path is away now.
        number = 0;
        for (auto it = numbers_.begin(); it != numbers_.end(); ++it)
            if (!present.contains(it.key()) && it.value() != kept_ && (number == 0 || it.value() < number))
                number = it.value();
        if (number == 0) return 0;
        numbers_.remove(numbers_.key(number));
    }
    numbers_.insert(key, number);
    return number;
}

void PortRegistry::refresh() {
    QList<FoundPort> found;
    for (const QString& path : extra_)
        found.append({path, {}});
    // The same device may come as an extra symlink and as its node.
    QStringList canonical;
    for (const QString& path : extra_)
        canonical.append(QFileInfo(path).canonicalFilePath());
    const QList<FoundPort> system = enumerate_ ? enumerate_() : QList<FoundPort>{};
    for (const FoundPort& port : system) {
        if (port.path.isEmpty() || std::any_of(found.cbegin(), found.cend(),
                                               [&](const FoundPort& F) { return F.path == port.path; }))
            continue;
        const QString real = QFileInfo(port.path).canonicalFilePath();
        if (const qsizetype I = real.isEmpty() ? -1 : canonical.indexOf(real); I >= 0) {
            if (found[I].description.isEmpty()) found[I].description = port.description;
            if (!found[I].identity.isKnown()) found[I].identity = port.identity;
            continue;
        }
        found.append(port);
        canonical.append(real);
    }

    QStringList present;
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Ports given on the command line are numbered by their path from the start.
        QString key = i < extra_.size() ? found[i].path : numberKey(found[i]);
        // Two nodes claiming one identity: number them by path, each its own.
        if (present.contains(key)) key = found[i].path;
        present.append(key);
    }
    const QList<PortInfo> before = std::exchange(ports_, {});
    for (qsizetype i = 0; i < found.size(); ++i) {
        const FoundPort& port = found[i];
        const int number = takeNumber(present[i], present);
        if (number == 0) continue; // more than 99 ports at once
        ports_.append({number, port.path, port.description, portCaption(number, port.path, port.description),
                       port.identity});
    }
    // The kept port stays as it was last seen while the system does not list it.
    const bool keptListed =
        std::any_of(ports_.cbegin(), ports_.cend(), [&](const PortInfo& p) { return p.number == kept_; });
    if (kept_ > 0 && !keptListed)
        for (const PortInfo& old : before)
            if (old.number == kept_) ports_.append(old);
    std::sort(ports_.begin(), ports_.end(),
              [](const PortInfo& A, const PortInfo& B) { return A.number < B.number; });
}

QString PortRegistry::pathOf(int number) const {
    for (const PortInfo& port : ports_)
        if (port.number == number) return port.path;
    return {};
}

int PortRegistry::numberOf(const QString& path) const {
    for (const PortInfo& port : ports_)
        if (port.path == path) return port.number;
    return 0;
}

namespace {

// A cheap fingerprint of the system's serial devices: every tty node in /dev
// (name, inode, change time, so a node made anew differs) and the by-id links.
// Well under a millisecond, where a full enumeration takes tens.
QByteArray deviceFingerprint() {
    QByteArray print;
    auto add = [&print](const char* folder, bool (*wanted)(const char*)) {
        DIR* dir = ::opendir(folder);
        if (!dir) return;
        while (const dirent* entry = ::readdir(dir)) {
            if (!wanted(entry->d_name)) continue;
            struct stat st {};
            const QByteArray path = QByteArray(folder) + '/' + entry->d_name;
            if (::lstat(path.constData(), &st) != 0) continue;
            print += path + ' ' + QByteArray::number(qulonglong(st.st_ino)) + ' ' +
                     QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.' +
                     QByteArray::number(qlonglong(st.st_ctim.tv_nsec)) + '\n';
        }
        ::closedir(dir);
    };
    add("/dev", [](const char* name) {
        return std::strncmp(name, "tty", 3) == 0 || std::strncmp(name, "rfcomm", 6) == 0;
    });
    add("/dev/serial/by-id", [](const char* name) { return name[0] != '.'; });
    return print;
}

} // namespace

QList<FoundPort> PortRegistry::systemPorts() {
    // The list is enumerated again only when the device nodes changed: the port
    // list is refreshed every few seconds and a lost adapter looked for every second.
    thread_local QByteArray lastPrint;
    thread_local QList<FoundPort> lastPorts;
    const QByteArray print = deviceFingerprint();
    if (!print.isEmpty() && print == lastPrint) return lastPorts;
    lastPrint = print;
    lastPorts = enumerateSystemPorts();
    return lastPorts;
}

QList<FoundPort> PortRegistry::enumerateSystemPorts() {
    QList<FoundPort> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    if (infos.isEmpty()) return ports;
    const QHash<QString, QString> links = stableLinks(QStringLiteral("/dev/serial/by-id"));
    for (const QSerialPortInfo& info : infos) {
        const QString path = info.systemLocation();
        if (path.isEmpty()) continue;
        FoundPort port{path, info.description().isEmpty() ? info.manufacturer() : info.description()};
        if (info.hasVendorIdentifier())
            port.identity.vendorId =
                QStringLiteral("%1").arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'));
        if (info.hasProductIdentifier())
            port.identity.productId =
                QStringLiteral("%1").arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        port.identity.serialNumber = info.serialNumber();
        port.identity.stableLink = links.value(QFileInfo(path).canonicalFilePath());
        ports.append(port);
    }
    return ports;
}

QStringList PortRegistry::portArguments(const QStringList& Args) {
    QStringList paths;
    const QString option = QStringLiteral("--port");
    for (qsizetype I = 0; I < Args.size(); ++I) {
        if (Args[I] == option && I + 1 < Args.size())
            paths.append(Args[++I]);
        else if (Args[I].startsWith(option + QLatin1Char('=')))
            paths.append(Args[I].mid(option.size() + 1));
    }
    return paths;
}

} // namespace korvel
