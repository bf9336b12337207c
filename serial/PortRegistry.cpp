#include "serial/PortRegistry.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace korvel {

PortRegistry::PortRegistry(QStringList extraPaths, PortEnumerator enumerate)
    : enumerate_(std::move(enumerate)) {
    for (const QString& path : extraPaths)
        if (!path.isEmpty() && !extra_.contains(path)) extra_.append(path);
    // Extra ports own the first numbers before anything is enumerated.
    for (const QString& path : extra_)
        if (numbers_.size() < maxNumber) numbers_.insert(path, int(numbers_.size()) + 1);
}

int PortRegistry::takeNumber(const QString& path, const QStringList& present) {
    if (const auto it = numbers_.constFind(path); it != numbers_.constEnd()) return it.value();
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
            if (!present.contains(it.key()) && (number == 0 || it.value() < number)) number = it.value();
        if (number == 0) return 0;
        numbers_.remove(numbers_.key(number));
    }
    numbers_.insert(path, number);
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
            continue;
        }
        found.append(port);
        canonical.append(real);
    }

    QStringList present;
    for (const FoundPort& port : found)
        present.append(port.path);
    ports_.clear();
    for (const FoundPort& port : found) {
        const int number = takeNumber(port.path, present);
        if (number == 0) continue; // more than 99 ports at once
        PortInfo info{number, port.path, port.description, port.path};
        if (!port.description.isEmpty()) info.caption += QStringLiteral(" — ") + port.description;
        ports_.append(info);
    }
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

QList<FoundPort> PortRegistry::systemPorts() {
    QList<FoundPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        if (path.isEmpty()) continue;
        ports.append({path, info.description().isEmpty() ? info.manufacturer() : info.description()});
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
