#pragma once
// The main window: menus and actions, the two pages, and the glue between the
// receive path, the display and the log.

#include "serial/CommDrv.h"
#include "decoder/Decoder.h"
#include "display/LoggerPage.h"
#include "serial/PortRegistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QActionGroup;
class QMenu;
class QMessageBox;
class QScrollArea;
class QTabWidget;

namespace korvel {

class MainWindow : public QMainWindow, public DecoderDisplay {
    Q_OBJECT
public:
    // extraPorts: devices given on the command line (--port), numbered first.
    explicit MainWindow(const QStringList& extraPorts = {}, PortEnumerator enumerate = PortRegistry::systemPorts,
                    QWidget* parent = nullptr);
    ~MainWindow() override;

    // The receive event handler: one received block per call.
    void receiveData(QObject* sender, const char* data, int size);

    // Value display.
    void setV(QWidget* control, const QString& s, QRgb color);
    void statClear();
    void resetValueFields(QWidget* root) { page_->resetValueFields(root); }
    void arrangeSensorArea() { page_->arrangeSensorArea(); }
    void layoutColumns() { page_->layoutColumns(); }

    // Connection control.
    void refreshPorts();
    void connectToPort(int portNumber);
    void stopConnection();
    void updatePort();
    void updateSpeed(bool enable);
    void chooseBitRate(QAction* entry);

    void saveLog();
    void openHomePage();
    void exitProgram();
    // The address "Домашняя страница" opens: the setting HomePageAddress, or the maker's site.
    static QString homePageAddress();
    static constexpr const char* kDefaultHomePageAddress = "https://www.korvel.ru/";
    void updateStatus();

    // IDecoderDisplay
    void setV(std::string_view field, const QString& text, QRgb color) override;
    void setCaption(std::string_view control, const QString& text) override;
    QString caption(std::string_view control) const override;
    void setBarPosition(std::string_view bar, int position) override;
    
    void writeLog(QByteArrayView text) override;
    void reportError(const QString& message) override;

    // Every conversion error is also announced here; tools that run without a
    // visible window turn the box off and print the message instead.
    bool showErrorBoxes = true;

    QAction* action(const char* name) const { return actions_.value(QByteArray(name)); }
    LoggerPage& page() { return *page_; }
    Decoder& decoder() { return decoder_; }
    bool isConnected() const { return port_.isConnected(); }
    CommPortDriver& port() { return port_; }
    const PortRegistry& ports() const { return registry_; }

    QTabWidget* PC = nullptr;
    QWidget* tabLogger = nullptr;
    QWidget* tabTar = nullptr;
    QScrollArea* scb2 = nullptr;
    QWidget* panDat[4] = {};
    QMenu* deviceItem = nullptr;
    // The program's folder with a trailing separator (start folder for saved tables).
    QString appDir;

    // The serial component; destroyed first, which closes an open port.
    CommPortDriver port_;

signals:
    void errorReported(const QString& message);

private:
    void buildActions();
    void buildMenus();
    void buildBottomBar(QWidget* parent);
    void buildCalibrationPage();
    void startUp();
    void showPendingError();

    QHash<QByteArray, QAction*> actions_;
    PortRegistry registry_;
    QAction* portsEnd_ = nullptr;   // the separator after the port entries
    QActionGroup* portGroup_ = nullptr;
    QActionGroup* rateGroup_ = nullptr;
    LoggerPage* page_ = nullptr;
    Decoder decoder_{*this};
    QList<QAction*> portEntries_;
    QList<QWidget*> portButtons_;
    QPointer<QMessageBox> errorBox_;
    QString pendingError_;
    int repeatedErrors_ = 0;
};

} // namespace korvel
