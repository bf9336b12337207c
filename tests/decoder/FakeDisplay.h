#pragma once
// A recording display for decoder tests.

#include "decoder/Decoder.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>
#include <map>
#include <string>

namespace korvel::test {

struct FieldValue {
    QString text;
    Rgb color = 0;
};

class FakeDisplay : public DecoderDisplay {
public:
    std::map<std::string, FieldValue, std::less<>> fields;
    std::map<std::string, QString, std::less<>> captions;
    std::map<std::string, int, std::less<>> bars;
    QList<QByteArray> log;
    QStringList errors;
    int resets = 0;

    void setV(std::string_view field, const QString& text, Rgb color) override {
        fields[std::string(field)] = {text, color};
    }
    void setCaption(std::string_view control, const QString& text) override {
        captions[std::string(control)] = text;
    }
    QString caption(std::string_view control) const override {
        auto it = captions.find(control);
        return it == captions.end() ? QString() : it->second;
    }
    void setBarPosition(std::string_view bar, int position) override { bars[std::string(bar)] = position; }
    void statClear() override {
        ++resets;
        fields.clear();
    }
    void writeLog(QByteArrayView text) override { log.append(text.toByteArray()); }
    void reportError(const QString& message) override { errors.append(message); }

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
    Rgb color = clBlack;
};

struct Case {
    QByteArray block;
    std::vector<Expect> expect;
    std::vector<std::pair<const char*, int>> bars = {};
};

// A decoder over a recording display, under a Russian locale.
class FamilyTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void check(const Case& c) {
        feed(decoder, c.block);
        for (const Expect& e : c.expect) {
            EXPECT_EQ(display.text(e.field), e.text.toString()) << c.block.toStdString() << " " << e.field;
            EXPECT_EQ(display.color(e.field), e.color) << c.block.toStdString() << " " << e.field;
        }
        for (const auto& [bar, position] : c.bars)
            EXPECT_EQ(display.bars[bar], position) << c.block.toStdString() << " " << bar;
    }

    FakeDisplay display;
    Decoder decoder{display};
};

} // namespace korvel::test
