#pragma once
// A recording display for decoder tests.

#include "catalogue/FieldNames.h"
#include "decoder/Decoder.h"
#include "tests/common/QtPrinters.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace korvel::test {

struct FieldValue {
    QString text;
    Rgb color = 0;
    bool operator==(const FieldValue&) const = default;
};

// One reading handed to calibration: index, kind, value.
struct TarDat {
    QString index, kind, value;
    bool operator==(const TarDat&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TarDat& t) {
    return out << '(' << t.index.toStdString() << ", " << t.kind.toStdString() << ", "
               << t.value.toStdString() << ')';
}

class RecordingCalibration : public CalibrationSink {
  public:
    std::vector<TarDat> calls;
    void takeReading(const QString& index, const QString& kind, const QString& value) override {
        calls.push_back({index, kind, value});
    }
};

class FakeDisplay : public DecoderDisplay {
  public:
    std::map<std::string, FieldValue, std::less<>> fields;
    std::map<std::string, QString, std::less<>> captions;
    std::map<std::string, int, std::less<>> bars;
    QList<QByteArray> log;
    QStringList errors;
    int resets = 0;
    // The last list of sensors without a slot, per kind, and how often one was reported.
    std::map<SensorKind, QStringList> unslotted; // the named ones
    std::map<SensorKind, QString> unslottedText;
    int unslottedReports = 0;

    // The captions as the window has them after its first reset: input rows "0:".."7:",
    // fuel-sensor slots 0-5 and all 1-wire slots free, fuel-sensor slots 6-9 "6:".."9:".
    FakeDisplay() {
        for (int i = 6; i < 10; ++i)
            captions["LLS" + std::to_string(i)] = QStringLiteral("%1:").arg(i);
        resetCaptions();
    }
    void resetCaptions() {
        for (int i = 0; i < 8; ++i)
            captions["LL" + std::to_string(i)] = QStringLiteral("%1:").arg(i);
        for (int i = 0; i < 6; ++i) {
            captions["LLOWT" + std::to_string(i)] = QStringLiteral(":");
            captions["LLS" + std::to_string(i)] = QStringLiteral(":");
        }
    }

    void setValue(std::string_view field, const QString& text, Rgb color) override {
        expectKnown(field);
        fields[std::string(field)] = {text, color};
    }
    void setCaption(std::string_view control, const QString& text) override {
        expectKnown(control);
        captions[std::string(control)] = text;
    }
    QString caption(std::string_view control) const override {
        expectKnown(control);
        auto it = captions.find(control);
        return it == captions.end() ? QString() : it->second;
    }
    void setBarPosition(std::string_view bar, int position) override {
        expectKnown(bar);
        bars[std::string(bar)] = position;
    }
    // Every name a decoder writes must be one the page has: a misspelt name fails here.
    static void expectKnown(std::string_view name) {
        EXPECT_TRUE(catalogue::isAddressableName(name)) << "not a field of the page: " << name;
    }
    void resetDisplay() override {
        ++resets;
        fields.clear();
        resetCaptions();
        unslotted.clear();
        unslottedText.clear();
    }
    void writeLog(QByteArrayView text) override { log.append(text.toByteArray()); }
    void reportError(const QString& message) override { errors.append(message); }
    void reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) override {
        unslotted[kind] = sensors.named;
        unslottedText[kind] = sensors.text();
        ++unslottedReports;
    }

    QString text(std::string_view field) const {
        auto it = fields.find(field);
        return it == fields.end() ? QStringLiteral("<unset>") : it->second.text;
    }
    Rgb color(std::string_view field) const {
        auto it = fields.find(field);
        return it == fields.end() ? 0 : it->second.color;
    }
};

// Feeds one block through the receive path, as the serial component would.
inline void feed(Decoder& decoder, const QByteArray& block) {
    decoder.receiveData(block.constData(), int(block.size()));
}

// One tracker block and the texts, colours and bar positions it must leave.
struct Expect {
    const char* field;
    QStringView text;
    Rgb color = kBlack;
};

struct Case {
    QByteArray block;
    std::vector<Expect> expect;
    std::vector<std::pair<const char*, int>> bars = {};
    std::vector<std::pair<const char*, QStringView>> captions = {};
    // Exactly the readings this block hands to calibration, in order.
    std::vector<TarDat> calibration = {};
};

// A decoder over a recording display, under a Russian locale.
class FamilyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        decoder.setCalibrationSink(&calibration);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void check(const Case& c) {
        calibration.calls.clear();
        feed(decoder, c.block);
        for (const Expect& e : c.expect) {
            EXPECT_EQ(display.text(e.field), e.text.toString()) << c.block.toStdString() << " " << e.field;
            EXPECT_EQ(display.color(e.field), e.color) << c.block.toStdString() << " " << e.field;
        }
        for (const auto& [bar, position] : c.bars)
            EXPECT_EQ(display.bars[bar], position) << c.block.toStdString() << " " << bar;
        for (const auto& [control, text] : c.captions)
            EXPECT_EQ(display.caption(control), text.toString()) << c.block.toStdString() << " " << control;
        EXPECT_EQ(calibration.calls, c.calibration) << c.block.toStdString();
    }

    // The block changes no value, caption or bar (the byte count aside) and hands nothing on.
    void checkIgnored(const QByteArray& block) {
        auto fields = display.fields;
        const auto captions = display.captions;
        const auto bars = display.bars;
        calibration.calls.clear();
        feed(decoder, block);
        fields["LL_PIN"] = display.fields["LL_PIN"];
        EXPECT_EQ(display.fields, fields) << block.toStdString();
        EXPECT_EQ(display.captions, captions) << block.toStdString();
        EXPECT_EQ(display.bars, bars) << block.toStdString();
        EXPECT_TRUE(calibration.calls.empty()) << block.toStdString();
    }

    FakeDisplay display;
    RecordingCalibration calibration;
    Decoder decoder{display};
};

} // namespace korvel::test
