#pragma once
// The narrow view of the main window that the stream decoder writes to.
// Controls are addressed by their object names ("LL_GK0", "LL0", "SB_ML", ...).

#include "core/Colors.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <string_view>

namespace korvel {

// The sensors that get a slot (a row) of their own the first time they report.
enum class SensorKind { FuelLevel, OneWire };

// Sensors of one kind that found neither their own slot nor a free one. Only the first
// few are named; a stream of new addresses must not make the list (or its text) grow.
struct UnslottedSensors {
    static constexpr qsizetype kNamed = 5;
    QStringList named;    // the first kNamed, in the order they first reported
    qsizetype total = 0;  // all of them since the slots were last freed
    bool atLeast = false; // more than total reported: too many to tell apart
    // "31, 32" or, past kNamed, "31, 32, 33, 34, 35, … и ещё N" ("… и ещё не менее N" when
    // atLeast); empty when none.
    QString text() const;
};

class DecoderDisplay {
  public:
    virtual ~DecoderDisplay() = default;

    // Sets a value field's text and colour (the one way values are written).
    virtual void setValue(std::string_view field, const QString& text, Rgb color) = 0;
    // Row captions that the decoder rewrites directly (input rows, sensor slots).
    virtual void setCaption(std::string_view control, const QString& text) = 0;
    virtual QString caption(std::string_view control) const = 0;
    // Position of a bar indicator (SB_ML, SB_PB).
    virtual void setBarPosition(std::string_view bar, int position) = 0;
    // Returns the display to its empty look.
    virtual void resetDisplay() = 0;
    // Appends one received block (secrets already masked) to the receive log.
    virtual void writeLog(QByteArrayView text) = 0;
    // A conversion error to show to the user; must not be shown modally from inside this call.
    virtual void reportError(const QString& message) = 0;
    // Sensors of one kind refused since the slots were last freed; their readings are shown
    // nowhere. Called when a new one is refused, and with none once the slots have been freed.
    virtual void reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) {
        Q_UNUSED(kind);
        Q_UNUSED(sensors);
    }
};

} // namespace korvel
