// The window under a dark theme (Fusion with a dark palette): every text on a colour the
// design fixes keeps a contrast of at least 4.5:1, the title glyphs stay dark on their
// light green, and captions that a theme's larger font makes too long are cut at their
// end with "…", their start kept.

#include "app/MainWindow.h"
#include "core/Colors.h"
#include "log/LogView.h"
#include "tests/common/Pty.h"
#include "tests/common/TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

QList<FoundPort> noSystemPorts() {
    return {};
}

// The dark palette a desktop theme gives: light text on dark surfaces.
QPalette darkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(42, 42, 42), text(240, 240, 240);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Light, QColor(90, 90, 90));
    p.setColor(QPalette::Midlight, QColor(70, 70, 70));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(30, 30, 30));
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(127, 127, 127));
    return p;
}

// Fusion with the light icons a dark icon theme gives (its play, pause, stop, reload).
class DarkIconStyle : public QProxyStyle {
  public:
    DarkIconStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const override {
        QPixmap light(16, 16);
        light.fill(Qt::transparent);
        QPainter p(&light);
        p.fillRect(4, 4, 8, 8, QColor(220, 220, 220));
        p.end();
        switch (sp) {
        case SP_MediaPlay:
        case SP_MediaPause:
        case SP_MediaStop:
        case SP_BrowserReload:
            return QIcon(light);
        default:
            return QProxyStyle::standardIcon(sp, option, widget);
        }
    }
};

// The colour painted behind a widget: its own fill, or the nearest one beneath it; a widget
// that paints a fixed surface itself (a page column) tells its colour in a property.
QRgb backgroundOf(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (const QVariant surface = p->property("korvelSurface"); surface.isValid())
            return surface.value<Rgb>();
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole()).rgb();
    }
    return 0;
}

// A text on screen: where it is, its colour and what is behind it.
struct Text {
    QString where;
    QRgb color;
    QRgb background;
};

std::vector<Text> textsShown(QWidget* root) {
    std::vector<Text> texts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled() || w->width() < 2 || w->height() < 2) continue;
        const QString where = QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName());
        const QPalette& pal = w->palette();
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            texts.push_back(
                {where + u' ' + label->text(), pal.color(label->foregroundRole()).rgb(), backgroundOf(w)});
        } else if (qobject_cast<QLineEdit*>(w)) {
            texts.push_back({where, pal.color(QPalette::Text).rgb(), pal.color(QPalette::Base).rgb()});
        } else if (auto* log = qobject_cast<LogView*>(w)) {
            texts.push_back({where, log->viewport()->palette().color(QPalette::Text).rgb(),
                             backgroundOf(log->viewport())});
        } else if (auto* tool = qobject_cast<QToolButton*>(w);
                   tool && !tool->text().isEmpty() && tool->autoRaise()) {
            texts.push_back({where, pal.color(QPalette::ButtonText).rgb(), backgroundOf(w)});
            // Raised on hover or after a click, it paints its own face under the text.
            texts.push_back({where + QStringLiteral(" raised"), pal.color(QPalette::ButtonText).rgb(),
                             pal.color(QPalette::Button).rgb()});
        } else if (qobject_cast<QPushButton*>(w)) {
            texts.push_back(
                {where, pal.color(QPalette::ButtonText).rgb(), pal.color(QPalette::Button).rgb()});
        }
    }
    return texts;
}

// The colour of a glyph: the mean of its opaque pixels.
QRgb glyphColor(const QIcon& icon) {
    const QImage image =
        icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb px = image.pixel(x, y); qAlpha(px) > 200) {
                r += qRed(px);
                g += qGreen(px);
                b += qBlue(px);
                ++n;
            }
    return n ? qRgb(int(r / n), int(g / n), int(b / n)) : 0;
}

// Shows the window at 1024x600 with values of every kind and colour, log lines and a sensor row.
void showFilled(MainWindow& form) {
    form.resize(1024, 600);
    form.show();
    for (const char* line : {">DI=201;3;14\r\n", ">DN=12345\r\n", ">GS=11;20;152;1.8;199\r\n", ">MS=7\r\n",
                             ">ID0=1\r\n", ">LLS=0;1;3774;1443;20\r\n"})
        form.receiveData(line, int(strlen(line)));
    form.page().render();
    QApplication::processEvents();
}

// Both pages: every text shown reads on what is behind it.
void expectEveryTextReads(MainWindow& form) {
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PC"));
    for (int index : {0, 1}) {
        pages->setCurrentIndex(index);
        QApplication::processEvents();
        const std::vector<Text> texts = textsShown(&form);
        EXPECT_GT(texts.size(), index == 0 ? 150u : 10u); // the walk reached the page
        for (const Text& t : texts)
            EXPECT_GE(contrastRatio(t.color, t.background), kMinTextContrast)
                << t.where.toStdString() << ": " << std::hex << t.color << " on " << t.background;
    }
    pages->setCurrentIndex(0);
}

// A qt6ct colour scheme file: the colours of the active, disabled and inactive groups in
// the order of the palette's roles.
QPalette qt6ctPalette(const QString& file) {
    QSettings scheme(file, QSettings::IniFormat);
    QPalette palette;
    const std::pair<const char*, QPalette::ColorGroup> groups[] = {
        {"ColorScheme/active_colors", QPalette::Active},
        {"ColorScheme/disabled_colors", QPalette::Disabled},
        {"ColorScheme/inactive_colors", QPalette::Inactive}};
    for (const auto& [key, group] : groups) {
        const QStringList colours = scheme.value(QString::fromLatin1(key)).toStringList();
        for (qsizetype role = 0; role < colours.size() && role < QPalette::NColorRoles; ++role)
            if (role != QPalette::NoRole)
                palette.setColor(group, QPalette::ColorRole(role),
                                 QColor::fromString(colours[role].trimmed()));
    }
    return palette;
}

class DarkTheme : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensureApp();
        // Run by hand under a desktop theme (QT_QPA_PLATFORMTHEME=gtk3 with GTK_THEME=Adwaita:dark,
        // say) with KORVEL_TEST_THEME_PALETTE set, the theme's own style and palette count.
        if (!qEnvironmentVariableIsEmpty("KORVEL_TEST_THEME_PALETTE")) {
            const QPalette theme = QApplication::palette();
            std::printf("theme: style %s, window %s, text %s\n", qPrintable(QApplication::style()->name()),
                        qPrintable(theme.color(QPalette::Window).name()),
                        qPrintable(theme.color(QPalette::WindowText).name()));
            return;
        }
        QApplication::setStyle(new DarkIconStyle);
        QApplication::setPalette(darkPalette());
    }
    MainWindow form{{QStringLiteral("/nonexistent/a")}, noSystemPorts, WindowOptions{false, false}};
    LoggerPage& page = form.page();

    void SetUp() override { showFilled(form); }
};

TEST_F(DarkTheme, EveryTextReadsOnItsBackground) {
    expectEveryTextReads(form);
}

TEST_F(DarkTheme, NoticeStripsReadToo) {
    // The strips above the page (port access, a replay, calibration drafts) and the bottom
    // strip have colours of their own.
    form.findChild<QLabel*>(QStringLiteral("SaveStatus"))->setText(QStringLiteral("Лог-файл сохранён"));
    form.findChild<QLabel*>(QStringLiteral("SaveStatus"))->show();
    for (const char* name : {"AccessStrip", "ReplayStrip", "TarDraftsOffer", "Panel5"}) {
        SCOPED_TRACE(name);
        auto* strip = form.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(strip, nullptr);
        strip->show();
        for (QLabel* label : strip->findChildren<QLabel*>())
            if (label->text().isEmpty()) label->setText(QStringLiteral("Текст"));
        QApplication::processEvents();
        const std::vector<Text> texts = textsShown(strip);
        EXPECT_GE(texts.size(), 1u);
        for (const Text& t : texts)
            EXPECT_GE(contrastRatio(t.color, t.background), kMinTextContrast)
                << t.where.toStdString() << ": " << std::hex << t.color << " on " << t.background;
    }
}

TEST(DarkThemePorts, TheOpenPortsButtonReadsRaisedToo) {
    // The open port's dark cell, and the "…" cell when the open port sits in its menu.
    test::ensureApp();
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkPalette());
    {
        test::Pty a, b;
        QStringList ports{a.path};
        for (int i = 0; i < 39; ++i)
            ports << QStringLiteral("/nonexistent/ttyUSB%1").arg(i);
        ports << b.path;
        MainWindow form{ports, noSystemPorts, WindowOptions{false, false}};
        showFilled(form);
        for (int port : {1, 41}) {
            SCOPED_TRACE(port);
            form.connection().connectToPort(port);
            ASSERT_TRUE(form.connection().isConnected());
            QApplication::processEvents();
            auto* strip = form.findChild<QWidget*>(QStringLiteral("PortButtons"));
            ASSERT_NE(strip, nullptr);
            const std::vector<Text> texts = textsShown(strip);
            EXPECT_GE(texts.size(), 4u);
            for (const Text& t : texts)
                EXPECT_GE(contrastRatio(t.color, t.background), kMinTextContrast)
                    << t.where.toStdString() << ": " << std::hex << t.color << " on " << t.background;
        }
    }
    QApplication::setPalette(before);
}

// The colour schemes qt6ct ships, dark and light: a desktop theme's palette on Fusion.
class Qt6ctScheme : public ::testing::TestWithParam<const char*> {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
};

TEST_P(Qt6ctScheme, EveryTextReadsOnItsBackground) {
    const QString file = QStringLiteral("/usr/share/qt6ct/colors/%1.conf").arg(QLatin1String(GetParam()));
    if (!QFile::exists(file)) GTEST_SKIP() << "qt6ct is not installed";
    const QPalette before = QApplication::palette();
    QApplication::setPalette(qt6ctPalette(file));
    {
        MainWindow form{{QStringLiteral("/nonexistent/a")}, noSystemPorts, WindowOptions{false, false}};
        showFilled(form);
        expectEveryTextReads(form);
    }
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Qt6ctScheme,
                         ::testing::Values("darker", "dusk", "airy", "ia_ora", "sand", "simple", "waves"));

TEST_F(DarkTheme, ValuesReadInEveryValueColour) {
    int fields = 0;
    for (QWidget* field : page.valueFields()) {
        if (!field->isVisibleTo(&form)) continue;
        ++fields;
        const QRgb background = qobject_cast<QLineEdit*>(field) ? field->palette().color(QPalette::Base).rgb()
                                                                : backgroundOf(field);
        for (QRgb meant : {kBlack, kOlive, kRed, kGreen, kGray}) {
            setFontColor(field, meant);
            EXPECT_EQ(fontColor(field), meant); // the colour the value was given stays what it was
            const QRgb painted = field->palette().color(field->foregroundRole()).rgb();
            EXPECT_GE(contrastRatio(painted, background), kMinTextContrast)
                << field->objectName().toStdString() << std::hex << ": " << meant << " painted " << painted
                << " on " << background;
        }
    }
    EXPECT_GT(fields, 50);
}

TEST_F(DarkTheme, TitleGlyphsStayDarkOnTheirGreen) {
    int glyphs = 0;
    for (auto* button : page.container()->findChildren<QToolButton*>()) {
        if (button->icon().isNull() || !button->isVisibleTo(&form)) continue;
        ++glyphs;
        // A glyph is not text: 3:1 is what a control needs to be made out.
        EXPECT_GE(contrastRatio(glyphColor(button->icon()), backgroundOf(button)), 3.0)
            << button->objectName().toStdString();
    }
    EXPECT_GE(glyphs, 18); // ten fold buttons and the title buttons
}

TEST_F(DarkTheme, ALargerThemeFontCutsCaptionsAtTheirEnd) {
    // A theme that replaces the 8-point font after the window is built.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    QApplication::setFont(large);
    QApplication::processEvents();
    int cut = 0;
    for (QLabel* label : page.container()->findChildren<QLabel*>()) {
        // Values cut themselves in their own way (tested with the page).
        if (!label->isVisibleTo(&form) || label->text().isEmpty() || qobject_cast<ValueLabel*>(label))
            continue;
        const QRect room = label->contentsRect();
        if (label->fontMetrics().horizontalAdvance(label->text()) <= room.width()) continue;
        // Too long for its place: shown cut with "…", the caption's start kept, whole in the tooltip.
        SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
        auto* caption = qobject_cast<CaptionLabel*>(label);
        ASSERT_NE(caption, nullptr);
        const QString shown = caption->shownText();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_TRUE(label->text().startsWith(shown.chopped(1)));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), room.width());
        label->repaint(); // the tooltip follows when it is painted
        EXPECT_TRUE(label->toolTip().contains(label->text()));
        ++cut;
    }
    EXPECT_GT(cut, 5); // the font did make captions too long
    QApplication::setFont(before);
}

} // namespace
