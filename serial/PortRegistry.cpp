#include "PortRegistry.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

TPortRegistry::TPortRegistry(QStringList ExtraPaths, TPortEnumerator Enumerate)
    : FEnumerate(std::move(Enumerate)) {
    for (const QString& Path : ExtraPaths)
        if (!Path.isEmpty() && !FExtra.contains(Path)) FExtra.append(Path);
    // Extra ports own the first numbers before anything is enumerated.
    for (const QString& Path : FExtra)
        if (FNumbers.size() < MaxNumber) FNumbers.insert(Path, int(FNumbers.size()) + 1);
}

int TPortRegistry::TakeNumber(const QString& Path, const QStringList& Present) {
    if (const auto It = FNumbers.constFind(Path); It != FNumbers.constEnd()) return It.value();
    QList<int> Held = FNumbers.values();
    std::sort(Held.begin(), Held.end());
    int Number = 1;
    for (int H : Held) {
        if (H != Number) break;
        ++Number;
    }
    if (Number > MaxNumber) {
        // Every number is held: reuse the lowest one whose path is away now.
        Number = 0;
        for (auto It = FNumbers.begin(); It != FNumbers.end(); ++It)
            if (!Present.contains(It.key()) && (Number == 0 || It.value() < Number)) Number = It.value();
        if (Number == 0) return 0;
        FNumbers.remove(FNumbers.key(Number));
    }
    FNumbers.insert(Path, Number);
    return Number;
}

void TPortRegistry::Refresh() {
    QList<TFoundPort> Found;
    for (const QString& Path : FExtra)
        Found.append({Path, {}});
    // The same device may come as an extra symlink and as its node.
    QStringList Canonical;
    for (const QString& Path : FExtra)
        Canonical.append(QFileInfo(Path).canonicalFilePath());
    const QList<TFoundPort> System = FEnumerate ? FEnumerate() : QList<TFoundPort>{};
    for (const TFoundPort& Port : System) {
        if (Port.Path.isEmpty() || std::any_of(Found.cbegin(), Found.cend(),
                                               [&](const TFoundPort& F) { return F.Path == Port.Path; }))
            continue;
        const QString Real = QFileInfo(Port.Path).canonicalFilePath();
        if (const qsizetype I = Real.isEmpty() ? -1 : Canonical.indexOf(Real); I >= 0) {
            if (Found[I].Description.isEmpty()) Found[I].Description = Port.Description;
            continue;
        }
        Found.append(Port);
        Canonical.append(Real);
    }

    QStringList Present;
    for (const TFoundPort& Port : Found)
        Present.append(Port.Path);
    FPorts.clear();
    for (const TFoundPort& Port : Found) {
        const int Number = TakeNumber(Port.Path, Present);
        if (Number == 0) continue; // more than 99 ports at once
        TPortInfo Info{Number, Port.Path, Port.Description, Port.Path};
        if (!Port.Description.isEmpty()) Info.Caption += QStringLiteral(" — ") + Port.Description;
        FPorts.append(Info);
    }
    std::sort(FPorts.begin(), FPorts.end(),
              [](const TPortInfo& A, const TPortInfo& B) { return A.Number < B.Number; });
}

QString TPortRegistry::PathOf(int Number) const {
    for (const TPortInfo& Port : FPorts)
        if (Port.Number == Number) return Port.Path;
    return {};
}

int TPortRegistry::NumberOf(const QString& Path) const {
    for (const TPortInfo& Port : FPorts)
        if (Port.Path == Path) return Port.Number;
    return 0;
}

QList<TFoundPort> TPortRegistry::SystemPorts() {
    QList<TFoundPort> Ports;
    for (const QSerialPortInfo& Info : QSerialPortInfo::availablePorts()) {
        const QString Path = Info.systemLocation();
        if (Path.isEmpty()) continue;
        Ports.append({Path, Info.description().isEmpty() ? Info.manufacturer() : Info.description()});
    }
    return Ports;
}

QStringList TPortRegistry::PortArguments(const QStringList& Args) {
    QStringList Paths;
    const QString Option = QStringLiteral("--port");
    for (qsizetype I = 0; I < Args.size(); ++I) {
        if (Args[I] == Option && I + 1 < Args.size())
            Paths.append(Args[++I]);
        else if (Args[I].startsWith(Option + QLatin1Char('=')))
            Paths.append(Args[I].mid(Option.size() + 1));
    }
    return Paths;
}
