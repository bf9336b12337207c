/*
 * Recognises a serial adapter again after its device node has changed. An enumeration supplies
 * FoundPort entries; identityOf picks the identity for a path, and locateDevice later turns that
 * identity back into a path. Paths are compared by the node they resolve to, so a link and its
 * target count as one port.
 */
#include "serial/DeviceIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace korvel {

// An unknown identity matches nothing, not even itself, unlike operator==. Links decide when both
// sides have one; otherwise the ids are compared without case, being hex, and the serial number
// exactly.
bool DeviceIdentity::sameDevice(const DeviceIdentity& other) const {
    if (!isKnown() || !other.isKnown()) return false;
    // Two interfaces of one chip share the serial number; their links differ.
    if (!stableLink.isEmpty() && !other.stableLink.isEmpty()) return stableLink == other.stableLink;
    return vendorId.compare(other.vendorId, Qt::CaseInsensitive) == 0 &&
           productId.compare(other.productId, Qt::CaseInsensitive) == 0 && serialNumber == other.serialNumber;
}

QString DeviceIdentity::describe() const {
    QString text;
    if (!vendorId.isEmpty() || !productId.isEmpty()) text = vendorId + QLatin1Char(':') + productId;
    if (!serialNumber.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += QStringLiteral("серийный номер ") + serialNumber;
    }
    return text;
}

namespace {

// canonicalFilePath is empty for a path that does not exist. Falling back to the path keeps two
// different missing ports from comparing equal.
QString nodeOf(const QString& path) {
    const QString node = QFileInfo(path).canonicalFilePath();
    return node.isEmpty() ? path : node;
}

} // namespace

DeviceIdentity identityOf(const QString& path, const QList<FoundPort>& found) {
    if (path.isEmpty()) return {};
    for (const FoundPort& port : found)
        if (port.path == path) return port.identity;
    // Reached when no listed path matches literally, for example when path is a by-id link and the
    // list names /dev/ttyUSB0.
    const QString node = nodeOf(path);
    for (const FoundPort& port : found)
        if (nodeOf(port.path) == node) return port.identity;
    return {};
}

QString locateDevice(const DeviceIdentity& identity, const PortEnumerator& enumerate) {
    if (!identity.isKnown()) return {};
    if (!identity.stableLink.isEmpty()) {
        // The system makes the link when the device arrives and removes it when it goes.
        const QString node = QFileInfo(identity.stableLink).canonicalFilePath();
        return node;
    }
    if (!enumerate) return {};
    QString match;
    for (const FoundPort& port : enumerate()) {
        if (!port.identity.sameDevice(identity)) continue;
        // One node listed under two paths is no conflict, and the later path is returned.
        if (!match.isEmpty() && nodeOf(match) != nodeOf(port.path)) return {}; // ambiguous: open none
        match = port.path;
    }
    return match;
}

QHash<QString, QString> stableLinks(const QString& folder) {
    QHash<QString, QString> links;
    const QDir dir(folder);
    // QDir::System is needed because device nodes are not regular files. When several links lead
    // to one node, the last one listed stays.
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString node = link.canonicalFilePath();
        if (!node.isEmpty()) links.insert(node, link.absoluteFilePath());
    }
    return links;
}

} // namespace korvel
