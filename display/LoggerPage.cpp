#include "display/LoggerPage.h"

#include "display/ColumnLayout.h"
#include "log/LogView.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

namespace korvel {

using namespace catalogue;

namespace {

constexpr QRgb kCaptionGrey = 0xFF808080;
constexpr QRgb kTitleGreen = 0xFFC0DCC0;
constexpr QRgb kColumnGrey = 0xFFEEEEEE;
constexpr int kFolded = 34;
constexpr int kRowGap = 8;

QBoxLayout* HBox(QWidget* w, int margin = 0, int spacing = 0) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
    return l;
}

QBoxLayout* VBox(QWidget* w, int margin = 0, int spacing = 0) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
    return l;
}

void fill(QWidget* w, QRgb color) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(color));
    w->setPalette(pal);
}

Panel* makeRow(QWidget* parent, int height) {
    auto* row = new Panel(parent);
    setPanelHeight(row, height);
    parent->layout()->addWidget(row);
    return row;
}

QFrame* bevelLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A 16x16 outlined triangle, drawn at the device pixel ratios in use so it stays crisp.
QIcon triangleIcon(bool down) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(16, 16) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        QPainterPath path;
        if (down) {
            path.moveTo(3.5, 5.5);
            path.lineTo(12.5, 5.5);
            path.lineTo(8, 11.5);
        } else {
            path.moveTo(3.5, 10.5);
            path.lineTo(12.5, 10.5);
            path.lineTo(8, 4.5);
        }
        path.closeSubpath();
        p.drawPath(path);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon buttonIcon(const char* action) {
    const QByteArray a(action);
    QStyle::StandardPixmap sp = QStyle::SP_BrowserReload;
    if (a == "StopAction")
        sp = QStyle::SP_MediaStop;
    else if (a == "LogOn" || a == "GSMLogOn")
        sp = QStyle::SP_MediaPlay;
    else if (a == "LogOff" || a == "GSMLogOff")
        sp = QStyle::SP_MediaPause;
    return QApplication::style()->standardIcon(sp);
}

// Extra width a section's caption column needs so that no caption is clipped in
// the font actually in use (the designed widths assume a narrow 8-point font).
int captionGrowth(const QFontMetrics& fm, std::span<const RowSpec> rows, int sectionWidth) {
    int growth = 0;
    for (const RowSpec& r : rows) {
        if (r.kind != catalogue::Row::Value || !r.caption)
            continue;
        const int width = r.captionWidth ? r.captionWidth : sectionWidth;
        growth = std::max(growth, fm.horizontalAdvance(QString::fromUtf8(r.caption)) + 4 - width);
    }
    return growth;
}

// Shows or hides what a row holds; a closed (1 px) row shows only its background.
void setRowHeight(QWidget* row, int height) {
    setPanelHeight(row, height);
    for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(height >= 2);
}

} // namespace


LoggerPage::LoggerPage(QWidget* panel0, ActionLookup actions) : panel0(panel0), actions_(std::move(actions)) {
    registerControl(panel0, "Panel0");
    fill(panel0, 0xFFFFFFFF);
    auto* outer = VBox(panel0);
    strip_ = new Panel(panel0);
    registerControl(strip_, "Panel");
    VBox(strip_);
    setPanelHeight(strip_, 0);
    strip_->hide();
    outer->addWidget(strip_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row, 1);
    const QRgb colours[4] = {0xFFFFFFFF, kColumnGrey, 0xFFFFFFFF, kColumnGrey};
    for (int i = 0; i < 4; ++i) {
        auto* column = new Panel(panel0);
        registerControl(column, (QByteArray("Panel") + char('1' + i)).constData());
        fill(column, colours[i]);
        new ColumnLayout(column);
        column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        row->addWidget(column);
        columns_[i] = column;
    }
    row->addStretch(1);

    for (const SectionSpec& def : sections()) {
        QWidget* section = buildSection(def);
        // The first two sections never move; the others are placed by the column layout.
        const bool fixed = QByteArray(def.panel) == "PanelA1" || QByteArray(def.panel) == "PanelA2";
        placeSection(section, fixed ? columns_[0] : strip_);
    }
    // Nothing on this page is markup: tracker text must show as typed.
    for (QLabel* label : panel0->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    panel0->installEventFilter(this);
}

void LoggerPage::registerControl(QWidget* w, const char* name) {
    if (!name)
        return;
    w->setObjectName(QString::fromLatin1(name));
    byName_.insert(QByteArray(name), w);
}

QWidget* LoggerPage::find(std::string_view name) const {
    return byName_.value(QByteArray(name.data(), qsizetype(name.size())), nullptr);
}

QLabel* LoggerPage::addCaption(QWidget* parent, const QString& text, int width, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFontColor(label, kCaptionGrey);
    if (width > 0)
        label->setFixedWidth(width);
    registerControl(label, name);
    parent->layout()->addWidget(label);
    return label;
}

QLabel* LoggerPage::addValueLabel(QWidget* parent, const char* name, int tag) {
    auto* label = new QLabel(QStringLiteral("---"), parent);
    label->setTextFormat(Qt::PlainText); // tracker text is never markup
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumWidth(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTag(label, tag);
    registerControl(label, name);
    valueFields_.push_back(label);
    parent->layout()->addWidget(label);
    return label;
}

QWidget* LoggerPage::addButtonForAction(QWidget* parent, const char* name, const char* actionName,
                                          const char* caption) {
    QAction* action = actions_ ? actions_(actionName) : nullptr;
    auto* button = new QPushButton(caption ? QString::fromUtf8(caption) : QString(), parent);
    button->setFixedHeight(24);
    registerControl(button, name);
    if (action) {
        if (!caption)
            button->setText(action->text());
        button->setEnabled(action->isEnabled());
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    }
    parent->layout()->addWidget(button);
    return button;
}

QWidget* LoggerPage::buildSection(const SectionSpec& def) {
    auto* section = new Panel;
    registerControl(section, def.panel);
    VBox(section, 4);
    section->setSizePolicy(QSizePolicy::Preferred, def.fillsColumn ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    buildTitle(def, section);
    switch (def.body) {
    case Body::Rows:
        buildRows(def, section);
        break;
    case Body::Settings:
        buildSettings(section);
        break;
    case Body::Data:
        buildData(section);
        break;
    case Body::Sensors:
        buildSensors(section);
        break;
    }
    return section;
}

QWidget* LoggerPage::buildTitle(const SectionSpec& def, QWidget* section) {
    auto* strip = makeRow(section, 28);
    auto* layout = HBox(strip, 2, 4);
    auto cell = [&](QWidget* button) {
        auto* c = new Panel(strip);
        c->setFixedSize(24, 24);
        fill(c, kTitleGreen);
        HBox(c)->addWidget(button);
        layout->addWidget(c);
    };
    auto* toggle = new QToolButton(strip);
    toggle->setAutoRaise(true);
    toggle->setFixedSize(24, 24);
    toggle->setIconSize(QSize(16, 16));
    registerControl(toggle, def.toggle);
    connect(toggle, &QToolButton::clicked, this, [this, toggle] { toggleSection(toggle); });
    cell(toggle);

    auto* title = new QLabel(QString::fromUtf8(def.title), strip);
    title->setObjectName(QStringLiteral("%1Title").arg(def.panel));
    if (QByteArray(def.panel) == "PanelA1") {
        // The connection section's strip also carries the port buttons.
        registerControl(strip, "PanelCOM");
        registerControl(title, "Panel289");
        title->setToolTip(QString::fromUtf8(def.title));
        title->installEventFilter(this);
    }
    title->setTextFormat(Qt::PlainText);
    fill(title, kTitleGreen);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setIndent(6);
    title->setMinimumWidth(1);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);

    for (const ButtonSpec& b : def.buttons) {
        auto* button = new QToolButton(strip);
        button->setAutoRaise(true);
        button->setFixedSize(24, 24);
        button->setIcon(buttonIcon(b.action));
        button->setIconSize(QSize(16, 16));
        if (b.hint)
            button->setToolTip(QString::fromUtf8(b.hint));
        registerControl(button, b.name);
        if (QAction* action = actions_ ? actions_(b.action) : nullptr) {
            button->setEnabled(action->isEnabled());
            connect(button, &QToolButton::clicked, action, &QAction::trigger);
            connect(action, &QAction::changed, button,
                    [button, action] { button->setEnabled(action->isEnabled()); });
        }
        cell(button);
    }
    return strip;
}

void LoggerPage::buildRows(const SectionSpec& def, QWidget* section) {
    const int growth = std::max(0, captionGrowth(QFontMetrics(section->font()), def.rows, def.captionWidth));
    for (const RowSpec& r : def.rows) {
        auto* row = makeRow(section, r.height);
        auto* layout = HBox(row);
        const int captionWidth = (r.captionWidth ? r.captionWidth : def.captionWidth) + growth;
        switch (r.kind) {
        case catalogue::Row::Gap4:
        case catalogue::Row::SeparatorNoLine:
            continue;
        case catalogue::Row::Separator: {
            layout->addSpacing(captionWidth + kRowGap);
            layout->addWidget(bevelLine(row));
            continue;
        }
        case catalogue::Row::Value:
            break;
        }
        if (r.indicator) {
            auto* cell = new QWidget(row);
            cell->setFixedSize(20, 20);
            auto* square = new QFrame(cell);
            square->setGeometry(5, 5, 10, 10);
            fill(square, r.indicator);
            layout->addWidget(cell);
        }
        addCaption(row, QString::fromUtf8(r.caption), captionWidth, r.captionName);
        layout->addSpacing(kRowGap);
        if (r.fieldKind == Field::ReadOnlyEdit) {
            auto* edit = new QLineEdit(QStringLiteral("---"), row);
            edit->setReadOnly(true);
            edit->setFrame(false);
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Base, QColor(238, 238, 238));
            edit->setPalette(pal);
            registerControl(edit, r.field);
            valueFields_.push_back(edit);
            layout->addWidget(edit);
            continue;
        }
        if (r.bar == Bar::SignalLevel) {
            auto* bar = new QProgressBar(row);
            bar->setRange(0, 31);
            bar->setTextVisible(false);
            bar->setFixedHeight(15);
            bar->setMinimumWidth(8);
            bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            registerControl(bar, "SB_ML");
            layout->addWidget(bar, 1);
            layout->addSpacing(kRowGap);
            QLabel* value = addValueLabel(row, r.field, r.tag);
            value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            continue;
        }
        QLabel* value = addValueLabel(row, r.field, r.tag);
        if (r.bar == Bar::Battery) {
            value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            layout->addSpacing(kRowGap);
            auto* bar = new QProgressBar(row);
            bar->setRange(0, 4);
            bar->setTextVisible(false);
            bar->setFixedSize(39, 15);
            registerControl(bar, "SB_PB");
            layout->addWidget(bar);
            layout->addStretch(1);
        }
    }
}

void LoggerPage::buildSettings(QWidget* section) {
    auto maskEdit = [&](QWidget* row, const char* name) {
        auto* edit = new MaskEdit(row);
        edit->setFixedHeight(20);
        registerControl(edit, name);
        valueFields_.push_back(edit);
        row->layout()->addWidget(edit);
        return edit;
    };
    const QFontMetrics fm(section->font());
    int kCaption = 64;
    for (const char* caption : {"PIN1:", "APN1:", "Логин1:", "Пароль1:"})
        kCaption = std::max(kCaption, fm.horizontalAdvance(QString::fromUtf8(caption)) + 4);
    {
        auto* row = makeRow(section, 24);
        HBox(row);
        addCaption(row, QStringLiteral("PIN1:"), kCaption);
        row->layout()->addItem(new QSpacerItem(kRowGap, 0));
        maskEdit(row, "LL_SP");
        addCaption(row, QStringLiteral("PIN2:"), kCaption);
        row->layout()->addItem(new QSpacerItem(kRowGap, 0));
        maskEdit(row, "LL_SP2");
    }
    auto buttons = [&](std::initializer_list<std::array<const char*, 3>> list) {
        auto* row = makeRow(section, 28);
        auto* l = HBox(row, 0, 4);
        l->addSpacing(kCaption + kRowGap);
        for (const auto& b : list)
            addButtonForAction(row, b[0], b[1], b[2]);
    };
    buttons({{{"SP_Write", "SettingsPinWrite", nullptr}},
             {{"SP_Read", "SettingsPinRead", nullptr}},
             {{"SP_Write2", "SettinsPinWrite2", nullptr}}});
    {
        auto* row = makeRow(section, 6);
        auto* l = HBox(row);
        l->addSpacing(kCaption + kRowGap);
        l->addWidget(bevelLine(row));
    }
    auto editRow = [&](const char* caption, const char* name) {
        auto* row = makeRow(section, 24);
        HBox(row);
        addCaption(row, QString::fromUtf8(caption), kCaption);
        row->layout()->addItem(new QSpacerItem(kRowGap, 0));
        maskEdit(row, name);
    };
    editRow("APN1:", "LL_SS01");
    editRow("Логин1:", "LL_SS11");
    editRow("Пароль1:", "LL_SS21");
    buttons({{{"Button4", "SettingsStrWrite", nullptr}},
             {{"Button5", "SettingsStrRead", nullptr}},
             {{"Button2", "SettingsStrAuto", "Авто"}}});
    editRow("APN2:", "LL_SS02");
    editRow("Логин2:", "LL_SS12");
    editRow("Пароль2:", "LL_SS22");
    buttons({{{"Button3", "SettingsStrWrite2", nullptr}},
             {{"Button6", "SettingsStrRead2", nullptr}},
             {{"Button7", "SettingsStrAuto2", "Авто"}}});
}

void LoggerPage::buildData(QWidget* section) {
    auto* row = makeRow(section, 20);
    auto* l = HBox(row);
    l->addStretch(1);
    addCaption(row, QStringLiteral("Получено:"), 0);
    l->addSpacing(kRowGap);
    QLabel* count = addValueLabel(row, "LL_PIN");
    count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* line = bevelLine(section);
    line->setFixedHeight(2);
    section->layout()->addWidget(line);

    memo = new LogView(section);
    memo->setObjectName("Memo");
    section->layout()->addWidget(memo);
    static_cast<QBoxLayout*>(section->layout())->setStretchFactor(memo, 1);

    auto* commandRow = makeRow(section, 26);
    HBox(commandRow, 0, 4);
    sendBox = new QLineEdit(QStringLiteral(">"), commandRow);
    registerControl(sendBox, "SendBox");
    commandRow->layout()->addWidget(sendBox);
    addButtonForAction(commandRow, "DoCommandButton", "DoCommand", nullptr);
}

QWidget* LoggerPage::buildSensorRow(QWidget* parent, const SensorMember& m, bool lls) {
    auto* row = makeRow(parent, 20);
    registerControl(row, m.panel);
    sensorRows_.push_back(row);
    auto* layout = HBox(row);
    if (lls) {
        addCaption(row, QString::fromUtf8(m.caption), kLlsCaptionWidth, m.captionName);
        const int slot = m.captionName[3] - '0';
        const LlsFields& f = llsSlotFields()[slot];
        for (const char* name : {f.level, f.frequency, f.temperature}) {
            layout->addSpacing(kRowGap);
            QLabel* value = addValueLabel(row, name, 1);
            value->setAlignment(Qt::AlignCenter);
        }
        layout->addSpacing(16);
        row->installEventFilter(this);
        return row;
    }
    addCaption(row, QString::fromUtf8(m.caption), sensorCaptionWidth_, m.captionName);
    layout->addSpacing(kRowGap);
    addValueLabel(row, m.field, 1);
    return row;
}

void LoggerPage::buildSensors(QWidget* section) {
    const QFontMetrics fm(section->font());
    for (const SensorGroup& g : sensorGroups())
        if (g.group != Group::Lls)
            for (const SensorMember& m : g.members)
                sensorCaptionWidth_ =
                    std::max(sensorCaptionWidth_, fm.horizontalAdvance(QString::fromUtf8(m.caption)) + 4);
    labelNo = new QLabel(QStringLiteral("Датчики не обнаружены"), section);
    registerControl(labelNo, "LabelNo");
    labelNo->setAlignment(Qt::AlignCenter);
    labelNo->setFixedHeight(20);
    setFontColor(labelNo, kCaptionGrey);
    section->layout()->addWidget(labelNo);

    scbCDat = new QScrollArea(section);
    scbCDat->setObjectName("scbCDat");
    scbCDat->setFrameShape(QFrame::NoFrame);
    scbCDat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scbCDat->setWidgetResizable(true);
    auto* inner = new QWidget;
    VBox(inner);
    for (const SensorGroup& g : sensorGroups()) {
        auto* header = makeRow(inner, 20);
        registerControl(header, g.header);
        sensorRows_.push_back(header);
        auto* l = HBox(header, 0, 6);
        l->addWidget(bevelLine(header), 1);
        auto* title = new QLabel(QString::fromUtf8(g.title), header);
        title->setTextFormat(Qt::PlainText);
        l->addWidget(title);
        l->addWidget(bevelLine(header), 1);
        const bool lls = g.group == Group::Lls;
        if (lls) {
            auto* titles = makeRow(inner, 20);
            registerControl(titles, "Panel42");
            sensorRows_.push_back(titles);
            auto* v = VBox(titles);
            auto* cells = new QWidget(titles);
            auto* h = HBox(cells);
            v->addWidget(cells, 1);
            auto* line = bevelLine(titles);
            line->setFixedHeight(4);
            v->addWidget(line);
            const char* names[] = {"LabelNum", "LabelLevel", "LabelFreq", "LabelTemp"};
            const char* texts[] = {"№", "уровень", "частота", "температура"};
            for (int i = 0; i < 4; ++i) {
                if (i > 0)
                    h->addSpacing(kRowGap);
                auto* t = new QLabel(QString::fromUtf8(texts[i]), cells);
                t->setObjectName(names[i]);
                t->setAlignment(i == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
                t->setMinimumWidth(1);
                t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                setFontColor(t, kCaptionGrey);
                if (i == 0)
                    t->setFixedWidth(kLlsCaptionWidth);
                h->addWidget(t, i == 3 ? 1 : 0);
                byName_.insert(names[i], t);
            }
            h->addSpacing(16);
            titles->installEventFilter(this);
        }
        for (const SensorMember& m : g.members)
            buildSensorRow(inner, m, lls);
    }
    static_cast<QBoxLayout*>(inner->layout())->addStretch(1);
    scbCDat->setWidget(inner);
    section->layout()->addWidget(scbCDat);
    static_cast<QBoxLayout*>(section->layout())->setStretchFactor(scbCDat, 1);
}

void LoggerPage::setV(QWidget* control, const QString& s, QRgb color) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        setFontColor(label, color);
        label->setText(s);
        QWidget* row = rowOf(label);
        if (tag(label) == 1 && row && panelHeight(row) < 2) {
            setRowHeight(row, 20);
            labelNo->hide();
            arrangeSensorArea();
        }
    } else if (auto* mask = qobject_cast<MaskEdit*>(control)) {
        mask->setText(s);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        setFontColor(edit, color);
        edit->setText(s);
    }
}

void LoggerPage::resetValueFields(QWidget* root) {
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        if (w->objectName().startsWith(QLatin1String("LL_"))) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                setFontColor(label, kCaptionGrey);
                label->setText(QStringLiteral("-"));
                if (tag(label) == 1 && rowOf(label))
                    setRowHeight(rowOf(label), 1);
            } else if (qobject_cast<QLineEdit*>(w) && !qobject_cast<MaskEdit*>(w)) {
                setFontColor(w, kCaptionGrey);
                static_cast<QLineEdit*>(w)->setText(QStringLiteral("-"));
            }
        }
        resetValueFields(w);
    }
}

void LoggerPage::arrangeSensorArea() {
    bool anyOpen = false;
    for (QWidget* row : sensorRows_) {
        if (!qobject_cast<Panel*>(row) || panelHeight(row) < 20)
            continue;
        anyOpen = true;
        for (const SensorGroup& g : sensorGroups()) {
            QWidget* header = find(g.header);
            if (panelHeight(header) >= 20)
                continue;
            const bool member = std::any_of(g.members.begin(), g.members.end(),
                                            [&](const SensorMember& m) { return find(m.panel) == row; });
            if (!member)
                continue;
            setRowHeight(header, 20);
            if (g.group == Group::Lls)
                setRowHeight(find("Panel42"), 20);
        }
    }
    labelNo->setVisible(!anyOpen);
}

void LoggerPage::resetIndicators() {
    for (const char* bar : {"SB_ML", "SB_PB"})
        get<QProgressBar>(bar)->setValue(0);
    for (int i = 0; i < 8; ++i)
        get<QLabel>(QStringLiteral("LL%1").arg(i).toStdString())->setText(QStringLiteral("%1:").arg(i));
    for (int i = 0; i < 6; ++i)
        get<QLabel>(QStringLiteral("LLOWT%1").arg(i).toStdString())->setText(QStringLiteral(":"));
    for (int i = 0; i < 6; ++i)
        get<QLabel>(QStringLiteral("LLS%1").arg(i).toStdString())->setText(QStringLiteral(":"));
    for (const char* header : {"Panel375", "Panel366", "Panel365", "Panel364", "Panel363", "Panel332", "Panel42"})
        setRowHeight(find(header), 1);
}

void LoggerPage::placeSection(QWidget* section, QWidget* column) {
    column->layout()->addWidget(section);
    section->setVisible(true);
}

void LoggerPage::layoutColumns() {
    if (onCalibrationColumns)
        onCalibrationColumns();
    const int width = panel0->contentsRect().width();
    const int n = std::clamp(width / 250, 2, 4);
    const int c = width / n;
    auto setWidths = [&] {
        for (int i = 0; i < 4; ++i) {
            const int w = i < n ? c : 0;
            columns_[i]->setFixedWidth(w);
            columns_[i]->setVisible(w > 0);
        }
    };
    if (n == lastColumnCount_) {
        setWidths();
        return;
    }
    for (const char* name :
         {"PanelA3", "PanelA4", "PanelB1", "PanelB2", "PanelB3", "PanelC1", "PanelC2", "PanelC3"})
        placeSection(find(name), strip_);
    setWidths();
    struct Placement {
        const char* section;
        int column;
    };
    static constexpr Placement two[] = {{"PanelA3", 0}, {"PanelA4", 0}, {"PanelB2", 1},
                                        {"PanelB3", 1}, {"PanelC2", 1}, {"PanelC3", 1}};
    static constexpr Placement three[] = {{"PanelA3", 0}, {"PanelA4", 0}, {"PanelB2", 1},
                                          {"PanelB3", 1}, {"PanelC2", 2}, {"PanelC3", 2}};
    static constexpr Placement four[] = {{"PanelA3", 0}, {"PanelB2", 1}, {"PanelB1", 3}, {"PanelB3", 3},
                                         {"PanelC3", 3}, {"PanelC2", 2}, {"PanelC1", 2}, {"PanelA4", 2}};
    std::span<const Placement> table = n == 2 ? std::span<const Placement>(two)
                                       : n == 3 ? std::span<const Placement>(three)
                                                : std::span<const Placement>(four);
    for (const Placement& p : table)
        placeSection(find(p.section), columns_[p.column]);
    lastColumnCount_ = n;
}

void LoggerPage::drawToggleGlyphs() {
    collapsedGlyph = triangleIcon(true);
    expandedGlyph = triangleIcon(false);
    for (const char* name : {"cmdSNastr", "cmdSCom", "cmdSParam", "cmdSStat", "cmdSNav", "cmdSGsm", "cmdSPam",
                             "cmdSDiskr", "cmdSDan", "cmdSCifr"}) {
        auto* button = get<QToolButton>(name);
        button->setIcon(expandedGlyph);
        button->setToolTip(QStringLiteral("Скрыть"));
    }
}

void LoggerPage::toggleSection(QToolButton* toggle) {
    const SectionSpec* def = nullptr;
    for (const SectionSpec& s : sections())
        if (toggle->objectName() == QLatin1String(s.toggle))
            def = &s;
    if (!def)
        return;
    QWidget* section = find(def->panel);
    const bool fills = def->fillsColumn;
    if (panelHeight(section) == kFolded) {
        setPanelAutoHeight(section);
        if (fills)
            section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        toggle->setToolTip(QStringLiteral("Скрыть"));
        toggle->setIcon(expandedGlyph);
    } else {
        if (fills)
            section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setPanelHeight(section, kFolded);
        toggle->setToolTip(QStringLiteral("Показать"));
        toggle->setIcon(collapsedGlyph);
    }
}

void LoggerPage::updateConnectionCaption() {
    auto* caption = get<QLabel>("Panel289");
    caption->setText(caption->width() > 125 ? caption->toolTip() : QStringLiteral("COM"));
}

void LoggerPage::updateSensorTitles() {
    QWidget* row = find("Panel42");
    const int cell = std::max((row->width() - 80) / 3, 0);
    find("LabelLevel")->setFixedWidth(cell);
    find("LabelFreq")->setFixedWidth(cell);
    const int temperature = row->width() - 80 - 2 * cell;
    get<QLabel>("LabelTemp")->setText(temperature < 70 ? QStringLiteral("Темп.") : QStringLiteral("Температура"));
}

void LoggerPage::resizeLlsRow(QWidget* row) {
    const int cell = std::max((row->width() - 80) / 3, 0);
    const int slot = row->findChildren<QLabel*>().first()->objectName().back().digitValue();
    const LlsFields& f = llsSlotFields()[slot];
    find(f.level)->setFixedWidth(cell);
    find(f.frequency)->setFixedWidth(cell);
}

bool LoggerPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == panel0)
            layoutColumns();
        else if (watched == find("Panel289"))
            updateConnectionCaption();
        else if (watched == find("Panel42"))
            updateSensorTitles();
        else if (auto* w = qobject_cast<QWidget*>(watched))
            resizeLlsRow(w);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
