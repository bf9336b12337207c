// What the program costs while it waits: the whole window (offscreen) with its
// port-list timer, connected to a pseudo-terminal and then with the device gone,
// once without identity (nothing to look for) and once as an adapter with a
// serial number (looked for once a second). Measures the process's CPU time
// (getrusage) and context switches (/proc/self/status) over 10 s each; prints
// the numbers. The measuring timer itself adds 0.1 wake-ups a second.
#include "app/MainWindow.h"
#include "serial/PortRegistry.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace korvel;

namespace {

struct Usage {
    double cpuSeconds = 0;
    long voluntary = 0, involuntary = 0;

    static Usage now() {
        Usage u;
        rusage r{};
        ::getrusage(RUSAGE_SELF, &r); // microseconds, where /proc/self/stat counts 10 ms ticks
        u.cpuSeconds = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                       double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:"))
                    u.voluntary = line.mid(24).trimmed().toLong();
                if (line.startsWith("nonvoluntary_ctxt_switches:"))
                    u.involuntary = line.mid(27).trimmed().toLong();
            }
        return u;
    }
};

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(const char* what, int seconds = 10) {
    const Usage a = Usage::now();
    spin(seconds * 1000);
    const Usage b = Usage::now();
    std::printf("%-52s cpu %6.2f ms/s   wake-ups %5.2f /s (voluntary)   %5.2f /s (involuntary)\n", what,
                (b.cpuSeconds - a.cpuSeconds) * 1000.0 / seconds, double(b.voluntary - a.voluntary) / seconds,
                double(b.involuntary - a.involuntary) / seconds);
    std::fflush(stdout);
}

struct Terminal {
    int master = -1, slave = -1;
    QString path;
    Terminal() {
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = QString::fromLocal8Bit(name);
    }
    ~Terminal() { hangUp(); }
    void hangUp() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }
};

// One run: connect, settle, measure connected, hang up, measure lost.
void run(const char* kind, bool identity) {
    QTemporaryDir dir;
    Terminal pty;
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile::link(pty.path, node);
    bool present = true;
    // The system's own ports (what the 2 s refresh and the look for the device
    // really cost here), plus the test adapter while it is plugged in.
    MainWindow window({},
                      [&] {
                          QList<FoundPort> ports = PortRegistry::systemPorts();
                          if (present)
                              ports.append(
                                  {node, QStringLiteral("CP2102 USB to UART"),
                                   identity ? DeviceIdentity{"10c4", "ea60", "0001", {}} : DeviceIdentity{}});
                          return ports;
                      },
                      {.keepJournal = false});
    window.resize(1024, 600);
    window.show();
    window.connection().refreshPorts();
    window.connection().connectToPort(window.connection().ports().numberOf(node));
    if (!window.connection().linkUp()) {
        std::printf("%s: cannot open the pseudo-terminal\n", kind);
        return;
    }
    spin(1000);
    measure(qPrintable(QStringLiteral("%1: connected, silent").arg(QLatin1String(kind))));
    present = false;
    pty.hangUp();
    spin(500);
    if (!window.connection().port().linkLost()) {
        std::printf("%s: the loss was not noticed\n", kind);
        return;
    }
    measure(qPrintable(QStringLiteral("%1: device lost, waiting").arg(QLatin1String(kind))));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("port list refresh every %d ms; lost adapter looked for every %d ms\n",
                PortConnection::portListIntervalMs, SerialPort::lookIntervalMs);
    run("pseudo-terminal (no identity)", false);
    run("adapter with serial number", true);
    return 0;
}
