#pragma once
// Helpers shared by the window and tool tests.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace korvel::test {

// The one application object of a test program (widgets need it).
inline void ensureApp() {
    static int argc = 1;
    static char name[] = "korvel-test";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        // Each test program keeps its settings, journal and drafts in folders of its own:
        // never the user's, and never another test program's running in parallel.
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
        new QApplication(argc, argv);
    }
}

// Processes events until pred() holds or ms have passed; answers pred().
template <class Pred> bool waitFor(Pred pred, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        if (qApp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            QThread::msleep(20);
    }
    return pred();
}

// Counts the events an object receives while the counter lives.
class EventCounter : public QObject {
  public:
    explicit EventCounter(QObject* watched) { watched->installEventFilter(this); }
    int count(QEvent::Type type) const { return counts_.value(type); }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        ++counts_[e->type()];
        return false;
    }

  private:
    QHash<QEvent::Type, int> counts_;
};

// korvel-sim on a pseudo-terminal reachable through Link(); stopped on destruction.
class SimulatedTracker {
  public:
    explicit SimulatedTracker(const QString& program) : link_(dir_.filePath("tracker")) {
        process_.start(program, {"--link", link_});
        started_ = process_.waitForStarted() && waitFor([&] { return QFile::exists(link_); }, 5000);
    }
    ~SimulatedTracker() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    bool started() const { return started_; }
    const QString& link() const { return link_; }

  private:
    QTemporaryDir dir_;
    QString link_;
    QProcess process_;
    bool started_ = false;
};

} // namespace korvel::test
