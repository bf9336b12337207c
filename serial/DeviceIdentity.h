// What a serial device is, beyond the node it happens to sit on: the USB
// adapter's vendor, product and serial number, and its stable by-id link.
// A device is recognised again only by these, never by its path alone.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace korvel {

struct DeviceIdentity {
    QString vendorId;     // hex, as the system lists it ("10c4"); empty when not USB
    QString productId;    // hex ("ea60")
    QString serialNumber; // the adapter's own serial number; empty when it has none
    QString stableLink;   // /dev/serial/by-id/... pointing at the node; empty when none

    // Only an adapter with a serial number can be told from another of its
    // model; a pseudo-terminal, an on-board UART or a bare USB chip cannot.
    bool isKnown() const { return !serialNumber.isEmpty(); }
    // The same physical device (both known).
    bool sameDevice(const DeviceIdentity& other) const;
    // A short text for the user: "10c4:ea60, серийный номер 0001".
    QString describe() const;
    bool operator==(const DeviceIdentity&) const = default;
};

struct FoundPort {
    QString path;        // device node, e.g. /dev/ttyUSB0
    QString description; // adapter description where known
    DeviceIdentity identity = {};
};

// Lists the serial devices at hand with what is known of them.
using PortEnumerator = std::function<QList<FoundPort>()>;

// The identity of the device at path among found (matched by path or by the
// node both resolve to); empty when found does not list it.
DeviceIdentity identityOf(const QString& path, const QList<FoundPort>& found);

// Where the device with that identity is now. With a stable link: the node the
// link leads to, if it exists (nothing is enumerated). Without one: the one port
// that enumerate lists with the same vendor, product and serial number. Empty
// when it is not at hand, when several ports claim it, or for an unknown identity.
QString locateDevice(const DeviceIdentity& identity, const PortEnumerator& enumerate);

// by-id links in folder (normally /dev/serial/by-id), keyed by the node each
// resolves to.
QHash<QString, QString> stableLinks(const QString& folder);

} // namespace korvel
