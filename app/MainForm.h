#pragma once
// The main window: menus and actions, the two pages, and the glue between the
// receive path, the display and the log.

#include "CommDrv.h"
#include "Decoder.h"
#include "LoggerPage.h"
#include "PortRegistry.h"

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

class TForm1 : public QMainWindow, public IDecoderDisplay {
    Q_OBJECT
public:
    // extraPorts: devices given on the command line (--port), numbered first.
    explicit TForm1(const QStringList& extraPorts = {}, TPortEnumerator enumerate = TPortRegistry::SystemPorts,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The receive event handler: one received block per call.
    void QReceiveData(QObject* Sender, const char* DataPtr, int DataSize);

    // Value display.
    void SetV(QWidget* control, const QString& s, QRgb color);
    void StatClearExecute();
    void ResetValueFields(QWidget* root) { page_->ResetValueFields(root); }
    void scbCDatResize() { page_->scbCDatResize(); }
    void Panel0Resize() { page_->Panel0Resize(); }

    // Connection control.
    void FindActionExecute();
    void StartExecute(int portNumber);
    void StopActionExecute();
    void UpdatePort();
    void UpdateSpeed(bool enable);
    void brClick(QAction* entry);

    void SaveActionExecute();
    void GoHomeExecute();
    void CloseAcionExecute();
    // The address "Домашняя страница" opens: the setting HomePageAddress, or the maker's site.
    static QString HomePageAddress();
    static constexpr const char* kDefaultHomePageAddress = "https://www.korvel.ru/";
    void UpdateStatus();

    // IDecoderDisplay
    void SetV(std::string_view field, const QString& text, QRgb color) override;
    void SetCaption(std::string_view control, const QString& text) override;
    QString Caption(std::string_view control) const override;
    void SetBarPosition(std::string_view bar, int position) override;
    void StatClear() override { StatClearExecute(); }
    void WriteLog(QByteArrayView text) override;
    void ReportError(const QString& message) override;

    // Every conversion error is also announced here; tools that run without a
    // visible window turn the box off and print the message instead.
    bool showErrorBoxes = true;

    QAction* Action(const char* name) const { return actions_.value(QByteArray(name)); }
    TLoggerPage& Page() { return *page_; }
    TDecoder& Decoder() { return decoder_; }
    bool Connected() const { return Q.Connected(); }
    const TPortRegistry& Ports() const { return registry_; }

    QTabWidget* PC = nullptr;
    QWidget* tabLogger = nullptr;
    QWidget* tabTar = nullptr;
    QScrollArea* scb2 = nullptr;
    QWidget* panDat[4] = {};
    QMenu* DeviceItem = nullptr;
    // The program's folder with a trailing separator (start folder for saved tables).
    QString AppDir;

    // The serial component; destroyed first, which closes an open port.
    TCommPortDriver Q;

signals:
    void errorReported(const QString& message);

private:
    void BuildActions();
    void BuildMenus();
    void BuildBottomBar(QWidget* parent);
    void BuildCalibrationPage();
    void FormCreate();
    void ShowPendingError();

    QHash<QByteArray, QAction*> actions_;
    TPortRegistry registry_;
    QAction* portsEnd_ = nullptr;   // the separator after the port entries
    QActionGroup* portGroup_ = nullptr;
    QActionGroup* rateGroup_ = nullptr;
    TLoggerPage* page_ = nullptr;
    TDecoder decoder_{*this};
    QList<QAction*> portEntries_;
    QList<QWidget*> portButtons_;
    QPointer<QMessageBox> errorBox_;
    QString pendingError_;
    int repeatedErrors_ = 0;
};

} // namespace korvel
