// Feeds arbitrary bytes through the main window's receive path, split into blocks
// of 1 byte, of 7 bytes and as one whole block.

#include "LogView.h"
#include "MainForm.h"

#include <QApplication>
#include <cstdint>

namespace {

korvel::TForm1& Form() {
    static int argc = 1;
    static char name[] = "fuzz-receive";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static auto* form = [] {
        auto* f = new korvel::TForm1;
        f->showErrorBoxes = false;
        return f;
    }();
    return *form;
}

void FeedInPieces(korvel::TForm1& form, const char* data, size_t size, size_t piece) {
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        form.QReceiveData(nullptr, data + at, int(n));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvel::TForm1& form = Form();
    const auto* bytes = reinterpret_cast<const char*>(data);
    FeedInPieces(form, bytes, size, 1);
    FeedInPieces(form, bytes, size, 7);
    form.QReceiveData(nullptr, bytes, int(size));
    // Keep memory flat over millions of runs; every so often start from the empty page.
    static unsigned runs = 0;
    if (++runs % 1000 == 0)
        form.StatClearExecute();
    else
        form.Page().Memo->Clear();
    return 0;
}
