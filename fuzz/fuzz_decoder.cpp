// Feeds arbitrary bytes through the decoder alone, with a display that only checks
// the names it is given: no widgets, so it runs many times faster than the
// whole-window target and reaches the same decoding paths.

#include "catalogue/FieldNames.h"
#include "decoder/Decoder.h"

#include <cstdint>
#include <cstdlib>

using namespace korvel;

namespace {

class CheckingDisplay : public DecoderDisplay {
  public:
    void setValue(std::string_view field, const QString&, Rgb) override { check(field); }
    void setCaption(std::string_view control, const QString& text) override {
        check(control);
        lastCaption_ = text;
    }
    QString caption(std::string_view control) const override {
        check(control);
        return lastCaption_;
    }
    void setBarPosition(std::string_view bar, int) override { check(bar); }
    void resetDisplay() override { lastCaption_.clear(); }
    void writeLog(QByteArrayView) override {}
    void reportError(const QString&) override {}

  private:
    static void check(std::string_view name) {
        if (!catalogue::isAddressableName(name))
            std::abort(); // a decoder wrote a name the page does not have
    }
    QString lastCaption_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CheckingDisplay display;
    static Decoder decoder(display);
    const auto* bytes = reinterpret_cast<const char*>(data);
    for (size_t at = 0; at < size; at += 7)
        decoder.receiveData(bytes + at, int(std::min<size_t>(7, size - at)));
    decoder.receiveData(bytes, int(size));
    return 0;
}
