// Drives the receive log of the main window and its view from the input: tracker bytes go
// through the same receive path as from the port (cut into packets at the line
// feed, at most 2048 bytes each, as the serial component does), and between them
// the view is resized, painted, scrolled, selected with the mouse and keys, copied,
// cleared, made to lose its spill file, and given arbitrary files to open. The
// event loop runs so layout, painting and the coalesced refresh happen too.

#include "app/MainWindow.h"
#include "core/Limits.h"
#include "display/LoggerPage.h"
#include "log/LogView.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cerrno>
#include <cstdint>
#include <cstring>

using namespace korvel;

namespace {

struct Harness {
    MainWindow* form = nullptr;
    LogView* view = nullptr;
    ReceiveLog* log = nullptr;
    QTemporaryDir dir;
    QByteArray pending; // bytes of the packet still waiting for its line feed
    bool diskFull = false;
    LogView::LargeCopyChoice copyAnswer = LogView::LargeCopyChoice::Cancel;
};

Harness& harness() {
    static int argc = 1;
    static char name[] = "fuzz-logview";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static Harness* h = [] {
        auto* s = new Harness;
        s->form = new MainWindow({}, PortRegistry::systemPorts,
                                 {.keepJournal = false, .showErrorBoxes = false}); // no session files
        s->view = s->form->page().logView();
        s->log = &s->form->pipeline().log();
        s->log->setSpillFolder(s->dir.path());
        s->log->setSpillWriter([s](int fd, const char* data, qint64 size) -> qint64 {
            if (!s->diskFull) return ::write(fd, data, size_t(size));
            errno = ENOSPC;
            return -1;
        });
        s->view->setLargeCopyQuestion([s](QWidget*, qint64) { return s->copyAnswer; });
        s->view->setSaveRequest([] {});
        s->view->setFileChooser([](QWidget*, const QString&) { return QString(); });
        s->form->show();
        return s;
    }();
    return *h;
}

// The serial component's packet cutter: every packet ends with a line feed, and a
// full buffer without one goes out whole.
void receive(Harness& h, const std::string& bytes) {
    for (char c : bytes) {
        h.pending.append(c);
        if (c == '\n' || h.pending.size() == kMaxPacketBytes) {
            h.form->receiveData(h.pending.constData(), int(h.pending.size()));
            h.pending.clear();
        }
    }
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(w, &event);
}

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

QPoint pointIn(FuzzedDataProvider& in, const QWidget* w) {
    // Points a little outside the viewport too: a drag there scrolls.
    const int x = in.ConsumeIntegralInRange<int>(-20, std::max(0, w->width()) + 20);
    const int y = in.ConsumeIntegralInRange<int>(-60, std::max(0, w->height()) + 60);
    return {x, y};
}

void openFile(Harness& h, const std::string& bytes) {
    const QString path = h.dir.filePath("opened.log");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(bytes.data(), qint64(bytes.size()));
    }
    h.log->openFile(path);
    QElapsedTimer waited;
    waited.start();
    while (h.log->isOpening() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    FuzzedDataProvider in(data, size);
    QWidget* vp = h.view->viewport();
    bool waitedForRefresh = false;
    int steps = 0;
    while (in.remaining_bytes() > 0 && ++steps < 200) {
        switch (in.ConsumeIntegralInRange<int>(0, 13)) {
        case 0:
        case 1: // tracker bytes, the most common step
            receive(h, in.ConsumeRandomLengthString(600));
            break;
        case 2: {
            const int w = in.ConsumeIntegralInRange<int>(0, 1600);
            const int hgt = in.ConsumeIntegralInRange<int>(0, 1200);
            h.form->resize(w, hgt);
            h.view->resize(in.ConsumeIntegralInRange<int>(0, 900), in.ConsumeIntegralInRange<int>(0, 900));
            break;
        }
        case 3:
            (void)h.view->grab();
            break;
        case 4: { // press, drag and release, with or without Shift
            const Qt::KeyboardModifiers mods = in.ConsumeBool() ? Qt::ShiftModifier : Qt::NoModifier;
            sendMouse(vp, QEvent::MouseButtonPress, pointIn(in, vp), Qt::LeftButton, mods);
            for (int moves = in.ConsumeIntegralInRange<int>(0, 4); moves > 0; --moves) {
                sendMouse(vp, QEvent::MouseMove, pointIn(in, vp), Qt::LeftButton, mods);
                QCoreApplication::processEvents();
            }
            if (in.ConsumeBool())
                sendMouse(vp, QEvent::MouseButtonRelease, pointIn(in, vp), Qt::NoButton, mods);
            break;
        }
        case 5:
            sendKey(h.view, Qt::Key_A, Qt::ControlModifier);
            break;
        case 6:
            h.copyAnswer = LogView::LargeCopyChoice(in.ConsumeIntegralInRange<int>(0, 2));
            sendKey(h.view, Qt::Key_C, Qt::ControlModifier);
            break;
        case 7:
            h.view->verticalScrollBar()->setValue(in.ConsumeIntegral<int>());
            break;
        case 8: {
            const int keys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                                Qt::Key_End,    Qt::Key_Up,       Qt::Key_Down};
            sendKey(h.view, keys[in.ConsumeIntegralInRange<int>(0, 5)], Qt::NoModifier);
            const QPoint at = pointIn(in, vp);
            QWheelEvent wheel(QPointF(at), vp->mapToGlobal(QPointF(at)), QPoint(),
                              QPoint(0, in.ConsumeIntegralInRange<int>(-720, 720)), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &wheel);
            break;
        }
        case 9:
            if (in.ConsumeBool())
                h.form->resetDisplay();
            else
                h.log->clear();
            break;
        case 10: // the disk fills up, or has room again; a Clear then tries it afresh
            h.diskFull = in.ConsumeBool();
            break;
        case 11:
            openFile(h, in.ConsumeRandomLengthString(1500));
            break;
        case 12: // long enough for the coalesced refresh to fire, once per input
            if (!waitedForRefresh) {
                waitedForRefresh = true;
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 45)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 45);
            }
            break;
        default:
            QCoreApplication::processEvents();
            break;
        }
    }
    QCoreApplication::processEvents();
    (void)h.view->grab();
    // Keep memory flat over millions of runs.
    static unsigned runs = 0;
    if (++runs % 200 == 0) h.form->resetDisplay();
    return 0;
}
