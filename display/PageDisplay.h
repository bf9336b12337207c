#pragma once
// The decoder's view of the "Логгер" page: value fields, rewritten captions, bars,
// the display reset and the receive log, addressed by their object names.

#include "decoder/Decoder.h"
#include "decoder/DecoderDisplay.h"

#include <QString>
#include <functional>

namespace korvel {

class LoggerPage;

class PageDisplay : public DecoderDisplay {
public:
    explicit PageDisplay(LoggerPage& page) : page_(page) {}

    void setV(std::string_view field, const QString& text, Rgb color) override;
    void setCaption(std::string_view control, const QString& text) override;
    QString caption(std::string_view control) const override;
    void setBarPosition(std::string_view bar, int position) override;
    // Empties the value fields, indicators and the log view, then runs onReset.
    void statClear() override;
    void writeLog(QByteArrayView text) override;
    void reportError(const QString& message) override;

    // What else a display reset clears (the calibration page).
    std::function<void()> onReset;
    // Where conversion errors go (a message box in the window, stderr in the tools).
    std::function<void(const QString&)> onError;

private:
    LoggerPage& page_;
};

// The receive path without a window: the decoder writing into a page through its
// display. The window, korvel-dump and the fuzz targets share it.
class ReceivePipeline {
public:
    explicit ReceivePipeline(LoggerPage& page) : display_(page), decoder_(display_) {}

    // One received block, as the serial component hands it over.
    void receive(const char* data, int size) { decoder_.receiveData(data, size); }
    void receive(const QByteArray& block) { receive(block.constData(), int(block.size())); }

    Decoder& decoder() { return decoder_; }
    PageDisplay& display() { return display_; }

private:
    PageDisplay display_;
    Decoder decoder_;
};

} // namespace korvel
