// Feeds arbitrary bytes through the main window's receive path, split into blocks
// of 1 byte, of 7 bytes and as one whole block.

#include "app/MainWindow.h"
#include "log/LogView.h"

#include <QApplication>
#include <cstdint>

using namespace korvel;

namespace {

korvel::MainWindow& fuzzWindow() {
    static int argc = 1;
    static char name[] = "fuzz-receive";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static auto* form = [] {
        // No session files from fuzz runs.
        auto* f = new korvel::MainWindow({}, korvel::PortRegistry::systemPorts,
                                         {.keepJournal = false, .showErrorBoxes = false});
        return f;
    }();
    return *form;
}

void feedInPieces(korvel::MainWindow& form, const char* data, size_t size, size_t piece) {
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        form.receiveData(data + at, int(n));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvel::MainWindow& form = fuzzWindow();
    const auto* bytes = reinterpret_cast<const char*>(data);
    feedInPieces(form, bytes, size, 1);
    feedInPieces(form, bytes, size, 7);
    form.receiveData(bytes, int(size));
    // Keep memory flat over millions of runs; every so often start from the empty page.
    static unsigned runs = 0;
    if (++runs % 1000 == 0)
        form.resetDisplay();
    else
        form.pipeline().log().clear();
    return 0;
}
