/*
 * Builds the page's widgets from the section and sensor tables, ties them to the model's slots and
 * then shows the model's changes in them. Data takes one path: a builder registers a widget by
 * name, bindModel() looks the name up for each slot, and render() hands each change to
 * renderSlot(). Layout takes another: a resize of the container reaches eventFilter(), and
 * layoutColumns() picks the column count and moves the sections. The state of sections and sensor
 * headers is kept in their panel heights, which the folding and arranging code reads back, so
 * heights must not be changed casually. Building comes before binding, and binding before the
 * first rendering.
 */
#include "display/LoggerPage.h"
#include "commands/SimFields.h"

#include "commands/CommandTable.h"
#include "core/Colors.h"
#include "display/ColumnLayout.h"
#include "display/SensorRows.h"
#include "log/LogView.h"
#include "model/PageModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPaintEvent>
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

// Doubles as the mark of a folded section: isFolded() and toggleSection() compare the panel's
// height with this value, and no separate flag is kept.
constexpr int kFolded = 34;
// Stands between a caption and its value. Separator rows add it to the caption width so that their
// line starts where the values of rows without an indicator do.
constexpr int kRowGap = 8;

// The layout is installed on w itself. Helpers such as makeRow() and addCaption() add to
// parent->layout(), so a widget must have been given its box before it is passed to them as a
// parent.
QBoxLayout* HBox(QWidget* w, int margin = 0, int spacing = 0) {
    auto* l = new RowLayout(w);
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

// A column paints its colour itself. Filled by the toolkit it would count as opaque, and an
// opaque widget is moved by copying its pixels: after the window was resized by the window
// manager, a part of the neighbouring column was left unpainted.
class ColumnPanel : public Panel {
  public:
    using Panel::Panel;

  protected:
    // Fills just the part that needs painting, with the palette's window colour, so a new palette
    // takes effect here without further code.
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(event->rect(), palette().window());
    }
};

// The parent must already have a layout. The row itself gets none: the caller installs one before
// adding children, or leaves the row empty to serve as a gap of the given height.
Panel* makeRow(QWidget* parent, int height) {
    auto* row = new Panel(parent);
    setPanelHeight(row, height);
    parent->layout()->addWidget(row);
    return row;
}

// A bar set before the link went shows its fill grey, like the values beside it, with the
// note as tooltip; live again, it takes the window's colours back.
void showBarStale(QProgressBar* bar, bool stale, const QString& note) {
    // Nothing to do when the bar already looks right: a live bar stays live, or a stale one keeps
    // the same note. A stale bar with a new note goes on, so that its tooltip is replaced. A bar
    // never marked has no such property, which reads as false.
    if (stale == bar->property("stale").toBool() && (!stale || bar->toolTip() == plainToolTip(note))) return;
    bar->setProperty("stale", stale);
    if (stale) {
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Highlight, QColor::fromRgb(kGray));
        bar->setPalette(pal);
        bar->setToolTip(plainToolTip(note));
    } else {
        bar->setPalette(QPalette()); // inherited again, whatever the window's palette is now
        bar->setToolTip(QString());
    }
}

QFrame* bevelLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The colours of the title-strip glyphs: dark on the light green cells whatever the theme
// (a theme's own icons turn light under a dark palette), grey while the button is disabled.
constexpr QRgb kGlyphColor = 0xFF282828;
constexpr QRgb kDisabledGlyphColor = 0xFF8C8C8C;

// A 16x16 glyph drawn at the device pixel ratios in use, so it stays crisp, in the
// normal and the disabled colour.
QIcon drawnIcon(const std::function<void(QPainter&, const QColor&)>& draw) {
    QIcon icon;
    for (const auto& [mode, rgb] :
         {std::pair{QIcon::Normal, kGlyphColor}, {QIcon::Disabled, kDisabledGlyphColor}}) {
        for (qreal dpr : {1.0, 2.0}) {
            // Gives one pixmap of 16 and one of 32 pixels a side for each mode. With the ratio set
            // before painting starts, draw() uses the same 16x16 coordinates for both.
            QPixmap pm(QSize(16, 16) * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p, QColor::fromRgb(rgb));
            // The painter has to let go of the pixmap before the icon takes it.
            p.end();
            icon.addPixmap(pm, mode);
        }
    }
    return icon;
}

// An outlined triangle pointing down (folded) or up (open).
QIcon triangleIcon(bool down) {
    return drawnIcon([down](QPainter& p, const QColor& color) {
        p.setPen(QPen(color, 1.2));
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
    });
}

// A 16x16 outlined eye, for the button that shows a password.
QIcon eyeIcon() {
    return drawnIcon([](QPainter& p, const QColor& color) {
        p.setPen(QPen(color, 1.2));
        QPainterPath lids;
        // A quadratic curve goes half way to its control point: from ends at 8 towards 1.5 the
        // upper lid peaks at 4.75, and the lower one likewise reaches 11.25. The pupil, from 5.8
        // to 10.2, fits between them.
        lids.moveTo(1.5, 8);
        lids.quadTo(8, 1.5, 14.5, 8);
        lids.quadTo(8, 14.5, 1.5, 8);
        p.drawPath(lids);
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    });
}

QIcon buttonIcon(ButtonIcon icon) {
    return drawnIcon([icon](QPainter& p, const QColor& color) {
        switch (icon) {
        case ButtonIcon::Refresh: {
            // An open circle with an arrow head at its end.
            p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::FlatCap));
            // Angles are in sixteenths of a degree and grow counter-clockwise from three o'clock.
            // The arc starts at the top and runs 300 degrees clockwise, to ten o'clock; the 60
            // degrees left open lie just before the top, where the head is drawn.
            p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, -300 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            QPainterPath head;
            head.moveTo(7.5, 0.8);
            head.lineTo(11.2, 3.4);
            head.lineTo(7.5, 6.0);
            head.closeSubpath();
            p.drawPath(head);
            break;
        }
        case ButtonIcon::Stop:
            p.fillRect(QRectF(3.5, 3.5, 9, 9), color);
            break;
        case ButtonIcon::Start: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            QPainterPath path;
            path.moveTo(4.5, 3);
            path.lineTo(13, 8);
            path.lineTo(4.5, 13);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case ButtonIcon::Pause:
            p.fillRect(QRectF(4, 3, 3, 10), color);
            p.fillRect(QRectF(9, 3, 3, 10), color);
            break;
        }
    });
}

// A fold button's accessible name: what it does to which section.
QString toggleName(const SectionDef& def, bool folded) {
    return (folded ? QStringLiteral("Показать раздел «%1»") : QStringLiteral("Скрыть раздел «%1»"))
        .arg(QString::fromUtf8(def.title));
}

// Extra width a section's caption column needs so that no caption is clipped in
// the font actually in use (the designed widths assume a narrow 8-point font).
int captionGrowth(const QFontMetrics& fm, std::span<const RowDef> rows, int sectionWidth) {
    // One amount for the whole section, so that its values stay aligned. A caption 110 pixels wide
    // in a column of 100 asks for 110 + 4 - 100 = 14; the largest such need wins. Starting at 0
    // means that a column is never made narrower than designed.
    int growth = 0;
    for (const RowDef& r : rows) {
        if (r.kind != catalogue::Row::Value || !r.caption) continue;
        // A row's own width replaces the section's; 0 means that it has none. buildRows() chooses
        // in the same way, and the two must agree or the growth is measured against the wrong
        // column.
        const int width = r.captionWidth ? r.captionWidth : sectionWidth;
        growth = std::max(growth, fm.horizontalAdvance(QString::fromUtf8(r.caption)) + 4 - width);
    }
    return growth;
}

// Tells of every widget that Tab or Shift+Tab gives the focus to.
class KeyboardFocusWatcher : public QObject {
  public:
    KeyboardFocusWatcher(QObject* parent, std::function<void(QWidget*)> focused)
        : QObject(parent), focused_(std::move(focused)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter meets events of objects that are not widgets,
        // windows among them. The type check is what makes the cast below valid.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                focused_(static_cast<QWidget*>(watched));
        }
        // The event is not consumed: the base answers false, so the widget still receives its
        // focus.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(QWidget*)> focused_;
};

// A widget's children as its layout shows them (nested layouts included), or in the order
// it gives itself, then any others.
QList<QWidget*> childrenInLayoutOrder(QWidget* w) {
    QList<QWidget*> out;
    std::function<void(QLayout*)> walk = [&](QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* child = item->widget())
                out << child;
            else if (QLayout* inner = item->layout())
                walk(inner);
        }
    };
    // An order the widget states itself wins over its layout, which is then not looked at.
    if (const auto* ordered = dynamic_cast<const TabOrdered*>(w))
        out = ordered->tabOrder();
    else if (w->layout())
        walk(w->layout());
    // Children in no layout come last. This step takes the walk into a scroll area, whose content
    // hangs under its viewport and not in a layout; without it the sections in a column's stack
    // would not be reached. Separate windows are left out, as they have a tab order of their own.
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !out.contains(child)) out << child;
    return out;
}

// Appends depth first, a widget before its children. The list is not cleared, so orderTabs() can
// run several columns into one sequence.
void collectTabStops(QWidget* w, QList<QWidget*>& stops) {
    for (QWidget* child : childrenInLayoutOrder(w)) {
        if (child->focusPolicy() & Qt::TabFocus) stops << child;
        // An edit, a button or the log is one stop; the parts inside it are its own.
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QAbstractButton*>(child) ||
            qobject_cast<LogView*>(child))
            continue;
        collectTabStops(child, stops);
    }
}

} // namespace

// The order matters: the strip and the columns must exist before a section is placed, the sections
// before the slots are bound, and the binding before anything is rendered. Movable sections start
// in the hidden strip and reach a column when layoutColumns() runs.
LoggerPage::LoggerPage(QWidget* container, ActionLookup actions, PageModel& model)
    : container_(container), model_(model), actions_(std::move(actions)) {
    registerControl(container_, "Panel0");
    setFixedSurface(container_, kWhite);
    auto* outer = VBox(container_);
    // A parking place for the movable sections that have no column at the present width. They stay
    // alive and registered there, so the model's changes are still shown in them and nothing has
    // to be refreshed when they return.
    strip_ = new Panel(container_);
    registerControl(strip_, "Panel");
    VBox(strip_);
    setPanelHeight(strip_, 0);
    strip_->hide();
    outer->addWidget(strip_);
    // Each column fits the page's height: a column too low for its sections scrolls inside
    // itself, below a section that fills it (the log and the command line stay in sight).
    auto* columns = new QWidget(container_);
    auto* row = HBox(columns);
    const QRgb colours[4] = {kWhite, kLightGrey, kWhite, kLightGrey};
    // The four columns exist from the start, named Panel1 to Panel4. layoutColumns() narrows those
    // beyond the present count to nothing and hides them, so they are not created or destroyed on
    // a resize.
    for (int i = 0; i < 4; ++i) {
        auto* column = new ColumnPanel(columns);
        registerControl(column, (QByteArray("Panel") + char('1' + i)).constData());
        setFixedSurface(column, colours[i]);
        column->setAutoFillBackground(false); // it paints itself (above)
        auto* layout = new ColumnLayout(column);
        layout->scroller()->setObjectName(QStringLiteral("Column%1Scroll").arg(i + 1));
        layout->stack()->setObjectName(QStringLiteral("Column%1Stack").arg(i + 1));
        column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        row->addWidget(column);
        columns_[i] = column;
    }
    row->addStretch(1);
    outer->addWidget(columns, 1);
    // What Tab takes the focus to is scrolled into sight in its column; a click leaves the
    // column where it is (the value clicked was in sight enough to be clicked).
    qApp->installEventFilter(new KeyboardFocusWatcher(this, [this](QWidget* now) { showFocused(now); }));

    for (const SectionDef& def : sections()) {
        QWidget* section = buildSection(def);
        // Sections without a placement never move; the others are placed by the column layout.
        placeSection(section, def.movable ? strip_ : columns_[0], def.fillsColumn);
    }
    // Nothing on this page is markup: tracker text must show as typed.
    for (QLabel* label : container_->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // From here on a resize of the container lays out the columns. That looks up each movable
    // section by name, so the filter goes in after the sections are built.
    container_->installEventFilter(this);
    // Binding finds widgets by their registered names, so it has to follow the builders;
    // renderAll() then needs the slot views it fills.
    bindModel();
    renderAll();
}

// A null name leaves the widget unregistered, which the builders rely on for captions that have
// none. Otherwise the one name serves both as object name and as the key for find().
void LoggerPage::registerControl(QWidget* w, const char* name) {
    if (!name) return;
    w->setObjectName(QString::fromLatin1(name));
    // Two controls under one name would make one of them unreachable.
    Q_ASSERT_X(!byName_.contains(QByteArray(name)), "LoggerPage", name);
    byName_.insert(QByteArray(name), w);
}

// Gives up to two lines, the hint and then the effect. When the action is a known command, its
// line is quoted before the effect. b.action must not be null, since a string_view is made from
// it.
QString headerButtonToolTip(const catalogue::ButtonDef& b) {
    QStringList lines;
    if (b.hint) lines << QString::fromUtf8(b.hint);
    QString effect = b.effect ? QString::fromUtf8(b.effect) : QString();
    if (const CommandDef* command = findCommand(std::string_view(b.action))) {
        const std::string_view line = command->line();
        effect = QStringLiteral("Команда «%1». %2")
                     .arg(QString::fromLatin1(line.data(), qsizetype(line.size())), effect);
    }
    if (!effect.isEmpty()) lines << effect;
    return lines.join(u'\n');
}

// The key borrows the bytes of name for the length of the lookup and copies nothing. An unknown
// name gives nullptr; several callers use the result unchecked, so they must pass names the tables
// have registered.
QWidget* LoggerPage::find(std::string_view name) const {
    return byName_.value(QByteArray::fromRawData(name.data(), qsizetype(name.size())), nullptr);
}

// A width of 0 leaves the label its natural width, as in the row of the received count. With
// elides set the result is a ValueLabel, and buildRows() and renderSlot() tell it from a plain
// caption by a cast.
QLabel* LoggerPage::addCaption(QWidget* parent, const QString& text, int width, const char* name,
                               bool elides) {
    // A row caption the decoder rewrites (the input rows' types) may outgrow its column:
    // it is then cut visibly with "…" and shown whole as tooltip.
    QLabel* label =
        elides ? static_cast<QLabel*>(new ValueLabel(text, parent)) : new CaptionLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFontColor(label, kGray);
    if (width > 0) label->setFixedWidth(width);
    registerControl(label, name);
    parent->layout()->addWidget(label);
    return label;
}

ValueLabel* LoggerPage::addValueLabel(QWidget* parent, const char* name, bool clearedByReset) {
    auto* label = new ValueLabel(QStringLiteral("---"), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    registerControl(label, name);
    addValueField(label, clearedByReset);
    parent->layout()->addWidget(label);
    return label;
}

// Fields listed in clearedFields_ go back to "-" in resetWidgets(). Passing false keeps a field's
// text through a reset, as for the settings edits, which may hold what the user typed.
void LoggerPage::addValueField(QWidget* field, bool clearedByReset) {
    valueFields_.push_back(field);
    if (clearedByReset) clearedFields_.push_back(field);
}

QWidget* LoggerPage::addButtonForAction(QWidget* parent, const char* name, const char* actionName,
                                        const char* caption) {
    // Both an empty lookup and an unknown action end as null. The button is then still built,
    // registered and placed, but it is connected to nothing and shows just the caption passed in,
    // if any.
    QAction* action = actions_ ? actions_(actionName) : nullptr;
    auto* button = new QPushButton(caption ? QString::fromUtf8(caption) : QString(), parent);
    button->setFixedHeight(24);
    registerControl(button, name);
    if (action) {
        if (!caption) button->setText(action->text());
        button->setEnabled(action->isEnabled());
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // The button follows the action's enabled state for as long as both exist; its text is
        // taken once and is not updated. Naming the button as context ends the connection when it
        // is destroyed, so the lambda cannot outlive the pointer it holds.
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
    }
    parent->layout()->addWidget(button);
    return button;
}

// The section is created without a parent and gets one when placeSection() adds it to a layout.
// Its parts are built in a fixed order, since the title strip has to come above the body.
QWidget* LoggerPage::buildSection(const SectionDef& def) {
    auto* section = new Panel;
    registerControl(section, def.panel);
    VBox(section, 4);
    // The vertical policy is more than a hint: ColumnLayout takes a section for a filling one when
    // it is Expanding, and toggleSection() changes it on folding.
    section->setSizePolicy(QSizePolicy::Preferred,
                           def.fillsColumn ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    buildTitle(def, section);
    // Everything under the title strip: folding hides it whole.
    auto* body = new QWidget(section);
    VBox(body);
    body->setSizePolicy(QSizePolicy::Preferred,
                        def.fillsColumn ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    static_cast<QBoxLayout*>(section->layout())->addWidget(body, 1);
    // toggleSection() finds the part to hide through this table.
    bodies_.insert(section, body);
    switch (def.body) {
    case Body::Rows:
        buildRows(def, body);
        break;
    case Body::Settings:
        buildSettings(body);
        break;
    case Body::Data:
        buildData(body);
        break;
    case Body::Sensors:
        buildSensors(body);
        break;
    }
    return section;
}

QWidget* LoggerPage::buildTitle(const SectionDef& def, QWidget* section) {
    // The height is exact: 28 less a margin of 2 above and below leaves 24, the size of the button
    // cells.
    auto* strip = makeRow(section, 28);
    auto* layout = HBox(strip, 2, 4);
    // Cells join the strip in the order of the calls, which puts the fold button first, then the
    // title, then the section's own buttons.
    auto cell = [&](QWidget* button) {
        auto* c = new Panel(strip);
        c->setFixedSize(24, 24);
        setFixedSurface(c, kThemeGreen);
        HBox(c)->addWidget(button);
        layout->addWidget(c);
    };
    // Its icon and first tooltip are not set here but in drawToggleGlyphs(), which has to run
    // before the button shows a glyph.
    auto* toggle = new QToolButton(strip);
    toggle->setAutoRaise(true);
    toggle->setFixedSize(24, 24);
    toggle->setIconSize(QSize(16, 16));
    registerControl(toggle, def.toggle);
    toggle->setAccessibleName(toggleName(def, false));
    connect(toggle, &QToolButton::clicked, this, [this, toggle] { toggleSection(toggle); });
    cell(toggle);

    auto* title = new CaptionLabel(QString::fromUtf8(def.title), strip);
    title->setObjectName(QStringLiteral("%1Title").arg(def.panel));
    if (def.titleName) {
        // The connection section's strip also carries the port buttons.
        registerControl(strip, def.stripName);
        registerControl(title, def.titleName);
        // The tooltip also stores the full title: updateConnectionCaption() reads it back from
        // there when there is room. Changing this tooltip elsewhere would change the caption too.
        title->setToolTip(QString::fromUtf8(def.title));
        title->installEventFilter(this);
        connectionCaption_ = title;
        connectionShortTitle_ = def.shortTitle;
    }
    title->setTextFormat(Qt::PlainText);
    setFixedSurface(title, kThemeGreen);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setIndent(6);
    title->setMinimumWidth(1);
    // The title takes the width the buttons leave, and its text asks for none. So
    // updateConnectionCaption() can choose the text by the width without the new text changing
    // that width in turn.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);

    for (const ButtonDef& b : def.buttons) {
        auto* button = new QToolButton(strip);
        button->setAutoRaise(true);
        button->setFixedSize(24, 24);
        button->setIcon(buttonIcon(b.icon));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(headerButtonToolTip(b));
        button->setAccessibleDescription(button->toolTip());
        registerControl(button, b.name);
        QAction* action = actions_ ? actions_(b.action) : nullptr;
        // An icon alone says nothing to a screen reader: the hint names the button, else the
        // command's caption.
        QString name = b.hint ? QString::fromUtf8(b.hint).trimmed() : QString();
        // The ampersand in an action's text marks its shortcut letter and is not part of the name
        // to be read out.
        if (name.isEmpty() && action) name = action->text().remove(u'&');
        button->setAccessibleName(name);
        if (action) {
            button->setEnabled(action->isEnabled());
            connect(button, &QToolButton::clicked, action, &QAction::trigger);
            connect(action, &QAction::changed, button,
                    [button, action] { button->setEnabled(action->isEnabled()); });
        }
        cell(button);
    }
    return strip;
}

void LoggerPage::buildRows(const SectionDef& def, QWidget* section) {
    // Measured once for the section and added to the caption width of each row, also to rows with
    // a width of their own, so that columns designed to line up still do.
    const int growth = std::max(0, captionGrowth(QFontMetrics(section->font()), def.rows, def.captionWidth));
    for (const RowDef& r : def.rows) {
        auto* row = makeRow(section, r.height);
        auto* layout = HBox(row);
        const int captionWidth = (r.captionWidth ? r.captionWidth : def.captionWidth) + growth;
        switch (r.kind) {
        case catalogue::Row::Gap4:
        // A gap is the empty row itself with the height from the table. The continue goes on to
        // the next table entry; the break of a Value row leaves just the switch.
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
        // The field is the colour of the mark, 0 meaning that there is none. The 10-pixel square
        // sits in the middle of a 20-pixel cell: 5 + 10 + 5.
        if (r.indicator) {
            auto* cell = new QWidget(row);
            cell->setFixedSize(20, 20);
            auto* square = new QFrame(cell);
            square->setGeometry(5, 5, 10, 10);
            setFixedSurface(square, r.indicator);
            layout->addWidget(cell);
        }
        QLabel* caption = addCaption(row, QString::fromUtf8(r.caption), captionWidth, r.captionName,
                                     r.captionName != nullptr);
        if (auto* rewritten = qobject_cast<ValueLabel*>(caption)) {
            // An input or output row's caption ("Дискретный 7:", "Дискретный Выход [МD] 7:"):
            // a narrow column cuts the type name, never the row's own part and number.
            static const QRegularExpression rowPart(QStringLiteral("(Выход \\[\\S+\\] )?\\d+:$"));
            // The tail kept for "Дискретный 7:" is "7:", and for "Дискретный Выход [МД] 7:" it is
            // "Выход [МД] 7:". Without it two rows of the same type could look alike in a narrow
            // column.
            rewritten->setKeptTail(rowPart);
        }
        layout->addSpacing(kRowGap);
        if (r.fieldKind == Field::ReadOnlyEdit) {
            auto* edit = new ValueEdit(QStringLiteral("---"), row);
            edit->setFrame(false);
            QPalette pal = edit->palette();
            // An edit paints its background in the Base colour, so that is the role to change
            // here, not the window colour.
            pal.setColor(QPalette::Base, QColor::fromRgb(kLightGrey));
            edit->setPalette(pal);
            registerControl(edit, r.field);
            edit->setCaption(caption);
            addValueField(edit, r.clearedByReset);
            layout->addWidget(edit);
            continue;
        }
        if (r.bar == Bar::SignalLevel) {
            auto* bar = new QProgressBar(row);
            bar->setRange(0, 31);
            bar->setTextVisible(false);
            bar->setFixedHeight(15);
            bar->setMinimumWidth(8);
            // The bar gives way: it ignores its own width and takes what the caption and the value
            // leave, while the value keeps room for its text at the right edge.
            bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // The name is fixed and not taken from the table, so one row at most may ask for this
            // bar. resetWidgets() fetches it by the same name and uses it unchecked.
            registerControl(bar, "SB_ML");
            bar->setAccessibleName(nameOfCaption(caption->text()));
            layout->addWidget(bar, 1);
            layout->addSpacing(kRowGap);
            ValueLabel* value = addValueLabel(row, r.field, r.clearedByReset);
            value->setCaption(caption);
            value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            continue;
        }
        ValueLabel* value = addValueLabel(row, r.field, r.clearedByReset);
        value->setCaption(caption);
        // Here the bar has the fixed width and follows the value. The stretch at the end holds
        // both at the left, where the signal row spreads its bar instead.
        if (r.bar == Bar::Battery) {
            value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            layout->addSpacing(kRowGap);
            auto* bar = new QProgressBar(row);
            bar->setRange(0, 4);
            bar->setTextVisible(false);
            bar->setFixedSize(39, 15);
            registerControl(bar, "SB_PB");
            bar->setAccessibleName(nameOfCaption(caption->text()));
            layout->addWidget(bar);
            layout->addStretch(1);
        }
    }
}

void LoggerPage::buildSettings(QWidget* section) {
    // The row needs its layout and its caption first, as the edit is added after what is already
    // there. The caption is made the edit's buddy and also gives the edit its accessible name.
    auto maskEdit = [&](QWidget* row, const char* name, QLabel* caption) {
        // Borderless on light grey, as the other value fields.
        auto* edit = new MaskEdit(row);
        edit->setFixedHeight(20);
        edit->setFrame(false);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, QColor::fromRgb(kLightGrey));
        edit->setPalette(pal);
        registerControl(edit, name);
        caption->setBuddy(edit);
        edit->setAccessibleName(nameOfCaption(caption->text()));
        addValueField(edit, false); // the reset leaves masked edits alone
        row->layout()->addWidget(edit);
        return edit;
    };
    const QFontMetrics fm(section->font());
    // At least 64, and otherwise the widest caption plus 4: one of 70 pixels gives 74. The
    // captions of the second set differ from these in the digit alone, so they are not measured.
    // The lambdas below use the result by reference and must be called after the loop.
    int kCaption = 64;
    for (const char* caption : {"PIN1:", "APN1:", "Логин1:", "Пароль1:"})
        kCaption = std::max(kCaption, fm.horizontalAdvance(QString::fromUtf8(caption)) + 4);
    {
        auto* row = makeRow(section, 24);
        HBox(row);
        QLabel* pin1 = addCaption(row, QStringLiteral("PIN1:"), kCaption);
        // A plain QLayout has no call for spacing, hence the spacer item, which the layout then
        // owns.
        row->layout()->addItem(new QSpacerItem(kRowGap, 0));
        // PIN edits: four optional digits, "*" shows an empty position; a received value
        // keeps its positions.
        auto pinEdit = [&](const char* name, QLabel* caption) {
            MaskEdit* edit = maskEdit(row, name, caption);
            // The mask is also what marks a PIN edit: renderValue() shows the text position by
            // position when there is one, and as it came when there is none.
            edit->setInputMask(pinInputMask.toString());
            // At least 41 wide, more in a larger font: four digits of 36 pixels together give 36 +
            // 8 = 44.
            edit->setFixedWidth(std::max(41, fm.horizontalAdvance(QStringLiteral("0000")) + 8));
        };
        pinEdit("LL_SP", pin1);
        QLabel* pin2 = addCaption(row, QStringLiteral("PIN2:"), kCaption);
        row->layout()->addItem(new QSpacerItem(kRowGap, 0));
        pinEdit("LL_SP2", pin2);
    }
    // 75 x 22 buttons under the edits; in a narrow column the indent goes first, and a
    // button never gets narrower than its text.
    // Each button: object name, action, own caption, and the name a screen reader gives it
    // (the captions "Записать" and "Прочитать" repeat from row to row).
    auto buttons = [&](std::initializer_list<std::array<const char*, 4>> list) {
        auto* row = makeRow(section, 28);
        auto* l = HBox(row, 0, 4);
        // With the Maximum policy the indent is at most as wide as the caption column and its gap,
        // and it may shrink to nothing.
        l->addItem(new QSpacerItem(kCaption + kRowGap, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
        for (const auto& b : list) {
            // The cast relies on addButtonForAction() building a QPushButton. By now the button
            // has its final text, also when that came from the action, so it can be measured
            // below.
            auto* button = static_cast<QPushButton*>(addButtonForAction(row, b[0], b[1], b[2]));
            button->setFixedHeight(22);
            button->setAccessibleName(QString::fromUtf8(b[3]));
            // A text of 40 pixels lets the button range from 52 to 75; one of 70 pixels fixes it
            // at 82, since the lower bound then passes 75.
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text()) + 12;
            button->setMinimumWidth(textWidth);
            button->setMaximumWidth(std::max(75, textWidth));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        l->addStretch(1);
    };
    // The second entry is the key for the action lookup, so it cannot be respelled here alone. A
    // null third entry takes the caption from the action.
    buttons({{{"SP_Write", "SettingsPinWrite", nullptr, "Записать PIN1"}},
             {{"SP_Read", "SettingsPinRead", nullptr, "Прочитать PIN1 и PIN2"}},
             {{"SP_Write2", "SettinsPinWrite2", nullptr, "Записать PIN2"}}});
    {
        auto* row = makeRow(section, 6);
        auto* l = HBox(row);
        l->addSpacing(kCaption + kRowGap);
        l->addWidget(bevelLine(row));
    }
    // Passing showName is what makes the row a password row: the edit starts hidden and gets a
    // button, registered under that name, to uncover it.
    auto editRow = [&](const char* caption, const char* name, const char* showName = nullptr) {
        auto* row = makeRow(section, 24);
        HBox(row);
        QLabel* label = addCaption(row, QString::fromUtf8(caption), kCaption);
        row->layout()->addItem(new QSpacerItem(kRowGap, 0));
        MaskEdit* edit = maskEdit(row, name, label);
        if (showName) {
            // A password shows as dots, and as it is while its button is down (a click, the
            // space bar or a screen reader's press toggles it); what is written to the
            // tracker is the text either way.
            edit->setEchoMode(QLineEdit::Password);
            auto* show = new QToolButton(row);
            show->setAutoRaise(true);
            show->setCheckable(true);
            show->setFixedSize(20, 20);
            show->setIcon(eyeIcon());
            show->setIconSize(QSize(16, 16));
            show->setToolTip(QStringLiteral("Показать или скрыть пароль"));
            show->setAccessibleName(QStringLiteral("Показать ") + nameOfCaption(label->text()));
            registerControl(show, showName);
            connect(show, &QToolButton::toggled, edit, [edit](bool shown) {
                edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            });
            row->layout()->addWidget(show);
        }
    };
    // In these edit names the first digit is the field (0 APN, 1 login, 2 password) and the second
    // is the set, 1 or 2. The model's slots are bound by these names.
    editRow("APN1:", "LL_SS01");
    editRow("Логин1:", "LL_SS11");
    editRow("Пароль1:", "LL_SS21", "ShowPassword1");
    buttons({{{"Button4", "SettingsStrWrite", nullptr, "Записать APN1, Логин1, Пароль1"}},
             {{"Button5", "SettingsStrRead", nullptr, "Прочитать APN1, Логин1, Пароль1"}},
             {{"Button2", "SettingsStrAuto", "Авто", "Автоматический режим APN1"}}});
    editRow("APN2:", "LL_SS02");
    editRow("Логин2:", "LL_SS12");
    editRow("Пароль2:", "LL_SS22", "ShowPassword2");
    buttons({{{"Button3", "SettingsStrWrite2", nullptr, "Записать APN2, Логин2, Пароль2"}},
             {{"Button6", "SettingsStrRead2", nullptr, "Прочитать APN2, Логин2, Пароль2"}},
             {{"Button7", "SettingsStrAuto2", "Авто", "Автоматический режим APN2"}}});
}

void LoggerPage::buildData(QWidget* section) {
    auto* row = makeRow(section, 20);
    auto* l = HBox(row);
    // The stretch comes first and pushes the caption and the count to the right edge.
    l->addStretch(1);
    QLabel* received = addCaption(row, QStringLiteral("Получено:"), 0);
    l->addSpacing(kRowGap);
    ValueLabel* count = addValueLabel(row, "LL_PIN", true);
    count->setCaption(received);
    count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* line = bevelLine(section);
    line->setFixedHeight(2);
    section->layout()->addWidget(line);

    logView_ = new LogView(section);
    // Given an object name but not registered, so find() does not know the log; it is reached
    // through logView_.
    logView_->setObjectName("Memo");
    logView_->setAccessibleName(QStringLiteral("Лог приёма"));
    section->layout()->addWidget(logView_);
    // The rows above and below have fixed heights, so the log takes all the height that is left.
    static_cast<QBoxLayout*>(section->layout())->setStretchFactor(logView_, 1);

    auto* commandRow = makeRow(section, 26);
    HBox(commandRow, 0, 4);
    commandLine_ = new QLineEdit(QStringLiteral(">"), commandRow);
    registerControl(commandLine_, "SendBox");
    commandLine_->setAccessibleName(QStringLiteral("Команда трекеру"));
    commandRow->layout()->addWidget(commandLine_);
    addButtonForAction(commandRow, "DoCommandButton", "DoCommand", nullptr);
}

// Both kinds of row end in sensorRows_, where arrangeSensorArea() looks for open ones. Their value
// labels are entered as cleared by the reset, which is also what closes the rows again.
QWidget* LoggerPage::buildSensorRow(QWidget* parent, const SensorMember& m) {
    SensorRow* row = nullptr;
    if (m.lls) {
        auto* lls = new LlsRow(parent, m, kGray);
        registerControl(lls->caption(), m.captionName);
        for (ValueLabel* value : {lls->level(), lls->frequency(), lls->temperature()}) {
            // The row has already named its three labels; this enters them in the table under
            // those names. The temporary text lasts until the call returns, and registerControl()
            // keeps copies of it.
            registerControl(value, value->objectName().toLatin1().constData());
            addValueField(value, true);
        }
        parent->layout()->addWidget(lls);
        row = lls;
    } else {
        row = new SensorRow(parent);
        parent->layout()->addWidget(row);
        auto* layout = HBox(row);
        QLabel* caption = addCaption(row, QString::fromUtf8(m.caption), sensorCaptionWidth_, m.captionName);
        layout->addSpacing(kRowGap);
        addValueLabel(row, m.field, true)->setCaption(caption);
    }
    registerControl(row, m.panel);
    sensorRows_.push_back(row);
    return row;
}

void LoggerPage::buildSensors(QWidget* section) {
    // The caption width is settled over all groups before a row is built, because each row fixes
    // its caption at the width known at that moment. Members with lls set are left out: their rows
    // are not given this width.
    const QFontMetrics fm(section->font());
    for (const SensorGroup& g : sensorGroups())
        for (const SensorMember& m : g.members)
            if (!m.lls)
                sensorCaptionWidth_ =
                    std::max(sensorCaptionWidth_, fm.horizontalAdvance(QString::fromUtf8(m.caption)) + 4);
    sensorsNotice_ = new QLabel(QStringLiteral("Датчики не обнаружены"), section);
    registerControl(sensorsNotice_, "LabelNo");
    sensorsNotice_->setAlignment(Qt::AlignCenter);
    sensorsNotice_->setFixedHeight(20);
    setFontColor(sensorsNotice_, kGray);
    section->layout()->addWidget(sensorsNotice_);

    sensorArea_ = new QScrollArea(section);
    sensorArea_->setObjectName("scbCDat");
    sensorArea_->installEventFilter(this); // the arrangement runs on every resize of the area
    sensorArea_->setFrameShape(QFrame::NoFrame);
    sensorArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sensorArea_->setWidgetResizable(true);
    // Created without a parent; the scroll area takes ownership in setWidget().
    auto* inner = new QWidget;
    VBox(inner);
    for (const SensorGroup& g : sensorGroups()) {
        auto* header = makeRow(inner, 20);
        registerControl(header, g.header);
        // Headers are listed among the rows but not in groupOfRow_, so arrangeSensorArea() sees
        // them without taking them for a sensor of some group.
        sensorRows_.push_back(header);
        auto* l = HBox(header, 0, 6);
        l->addWidget(bevelLine(header), 1);
        auto* title = new CaptionLabel(QString::fromUtf8(g.title), header);
        title->setAlignment(Qt::AlignCenter);
        l->addWidget(title);
        l->addWidget(bevelLine(header), 1);
        if (g.titleRow) {
            auto* titles = new LlsTitleRow(inner, kGray);
            setPanelHeight(titles, 20);
            inner->layout()->addWidget(titles);
            registerControl(titles, g.titleRow);
            for (int i = 0; i < 4; ++i)
                registerControl(titles->title(i), kLlsTitles[i].name);
            sensorRows_.push_back(titles);
            llsTitles_ = titles;
        }
        // The map keeps pointers into the table of groups, which must therefore outlive the page.
        for (const SensorMember& m : g.members)
            groupOfRow_.insert(buildSensorRow(inner, m), &g);
        if (g.group == Group::OneWire || g.group == Group::Lls) {
            // Not a slot row: it never opens a header nor counts as a sensor found.
            auto* row = makeRow(inner, 20);
            registerControl(row, g.group == Group::Lls ? "UnslottedLls" : "UnslottedOneWire");
            auto* rowLayout = HBox(row);
            QLabel* caption = addCaption(row, QStringLiteral("Датчики без слота:"), sensorCaptionWidth_);
            caption->setToolTip(QStringLiteral("Все строки заняты: показания этих датчиков не выводятся "
                                               "и не передаются в тарировку"));
            rowLayout->addSpacing(kRowGap);
            // showUnslotted() finds this label as the row's ValueLabel child, so the row should
            // not get a second one.
            auto* list = new ValueLabel(QString(), row);
            list->setObjectName(QString::fromLatin1(row->objectName().toLatin1() + "List"));
            list->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            list->setCaption(caption);
            setFontColor(list, kRed);
            rowLayout->addWidget(list, 1);
            // Out of sight until showUnslotted() gets a text for it.
            row->hide();
            unslottedRows_.insert(int(g.group), row);
        }
    }
    // Takes the spare height, so that a few open rows stay at the top and are not spread over the
    // area.
    static_cast<QBoxLayout*>(inner->layout())->addStretch(1);
    sensorArea_->setWidget(inner);
    section->layout()->addWidget(sensorArea_);
    static_cast<QBoxLayout*>(section->layout())->setStretchFactor(sensorArea_, 1);
}

void LoggerPage::bindModel() {
    // Indexed by slot number, so it must be sized before the loop and bound anew should the
    // model's slots ever change.
    slotViews_.resize(size_t(model_.slotCount()));
    for (int slot = 0; slot < model_.slotCount(); ++slot) {
        SlotView& view = slotViews_[size_t(slot)];
        const char* name = model_.slotName(slot);
        view.widget = find(name);
        // For values and editors the widget's class decides how renderValue() shows the slot.
        // Captions and bars need no kind, since renderSlot() goes by the kind of slot for them.
        switch (model_.slotKind(slot)) {
        case PageModel::SlotKind::Value:
            if (qobject_cast<ValueLabel*>(view.widget)) {
                view.kind = FieldKind::Label;
                // Stays null for a label outside a sensor row; renderValue() uses it to open the
                // row when the first value comes.
                view.row = qobject_cast<SensorRow*>(rowOf(view.widget));
            } else if (qobject_cast<ValueEdit*>(view.widget)) {
                view.kind = FieldKind::Edit;
            }
            break;
        case PageModel::SlotKind::Editor:
            // What the user types reaches the model through the tracker commands' rules.
            if (qobject_cast<MaskEdit*>(view.widget)) view.kind = FieldKind::MaskEdit;
            break;
        case PageModel::SlotKind::Unslotted:
            view.widget = unslottedRows_.value(
                int(std::string_view(name) == "UnslottedLls" ? Group::Lls : Group::OneWire));
            break;
        case PageModel::SlotKind::Caption:
        case PageModel::SlotKind::Bar:
            break;
        }
        Q_ASSERT_X(view.widget, "LoggerPage", name);
    }
}

void LoggerPage::render() {
    // Showing a value may change the model again (the rules of a settings editor answer
    // the text it shows): that is shown in the same pass.
    for (int pass = 0; pass < 3 && model_.hasChanges(); ++pass) {
        // Taken first: opening a sensor row may re-enter through the layout.
        const PageModel::Changes changes = model_.takeChanges();
        // The reset comes before the items, since it would otherwise wipe the values just shown.
        if (changes.reset) resetWidgets();
        for (const PageModel::Change& change : changes.items)
            renderSlot(change.slot, change.parts);
    }
}

void LoggerPage::renderAll() {
    // Waiting changes are dropped, not shown: everything is rendered from the model's present
    // state below, and a later render() should not repeat them.
    model_.takeChanges();
    resetWidgets();
    for (int slot = 0; slot < model_.slotCount(); ++slot) {
        quint8 parts = PageModel::TextChanged | PageModel::LookChanged;
        // An editor shows a received value only: its own text stays until one comes.
        if (model_.slotKind(slot) == PageModel::SlotKind::Editor && !model_.valueAt(slot).written)
            parts = PageModel::LookChanged;
        renderSlot(slot, parts);
    }
}

void LoggerPage::renderSlot(int slot, quint8 parts) {
    QWidget* w = slotViews_[size_t(slot)].widget;
    if (!w) return;
    switch (model_.slotKind(slot)) {
    case PageModel::SlotKind::Value:
    case PageModel::SlotKind::Editor:
        renderValue(slot, parts);
        break;
    case PageModel::SlotKind::Caption:
        // Captions that may be cut are ValueLabels and must be set through setValue(); the rest
        // are plain labels. The cast decides which way to go.
        if (auto* value = qobject_cast<ValueLabel*>(w))
            value->setValue(model_.captionAt(slot));
        else
            static_cast<QLabel*>(w)->setText(model_.captionAt(slot));
        break;
    case PageModel::SlotKind::Bar:
        korvel::setBarPosition(static_cast<QProgressBar*>(w), model_.barAt(slot));
        showBarStale(static_cast<QProgressBar*>(w), model_.isBarStaleAt(slot), model_.barNoteAt(slot));
        break;
    case PageModel::SlotKind::Unslotted:
        showUnslotted(w == unslottedRows_.value(int(Group::Lls)) ? Group::Lls : Group::OneWire,
                      model_.unslottedAt(slot));
        break;
    }
}

// The parts matter to the settings editors alone. Labels and read-only edits are given text,
// colour and note together each time, as nobody types into them.
void LoggerPage::renderValue(int slot, quint8 parts) {
    const SlotView& view = slotViews_[size_t(slot)];
    const PageModel::Value& v = model_.valueAt(slot);
    switch (view.kind) {
    case FieldKind::Label: {
        auto* label = static_cast<ValueLabel*>(view.widget);
        setFontColor(label, PageModel::shownColor(v, false));
        label->setValue(v.text);
        label->setNote(v.note);
        // A sensor row opens on its first value.
        if (view.row && v.written && !view.row->isOpen()) {
            // The row is opened first because arrangeSensorArea() goes by row heights: it then
            // finds the row open and raises the header of its group.
            view.row->setOpen(true);
            sensorsNotice_->hide();
            arrangeSensorArea();
        }
        break;
    }
    case FieldKind::Edit: {
        auto* edit = static_cast<ValueEdit*>(view.widget);
        setFontColor(edit, PageModel::shownColor(v, false));
        edit->setText(v.text);
        edit->setNote(v.note);
        break;
    }
    case FieldKind::MaskEdit: {
        // The text is set only when it changed. A change of colour or note alone must not
        // overwrite what the user is typing.
        auto* edit = static_cast<MaskEdit*>(view.widget);
        // A PIN edit (the one with a mask) shows a received value position for position.
        if (parts & PageModel::TextChanged)
            edit->setText(edit->inputMask().isEmpty() ? v.text : pinDisplayText(v.text));
        if (parts & PageModel::LookChanged) {
            // Red with the problem as tooltip, or black with the note (if any).
            setFontColor(edit, PageModel::shownColor(v, true));
            // A problem takes precedence over the note, as there is room for one tooltip.
            edit->setToolTip(plainToolTip(v.problem.isEmpty() ? v.note : v.problem));
        }
        break;
    }
    case FieldKind::None:
        break;
    }
}

void LoggerPage::resetWidgets() {
    // Returns the widgets to their empty look without asking the model. Callers that want the
    // values still held there must render them afterwards, as renderAll() does.
    for (QWidget* w : clearedFields_) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            setFontColor(label, kGray);
            if (auto* value = qobject_cast<ValueLabel*>(label)) {
                value->setValue(QStringLiteral("-"));
                value->setNote(QString());
            } else {
                label->setText(QStringLiteral("-"));
            }
            if (auto* row = qobject_cast<SensorRow*>(rowOf(label))) row->setOpen(false);
        } else if (auto* edit = qobject_cast<ValueEdit*>(w)) {
            setFontColor(edit, kGray);
            edit->setText(QStringLiteral("-"));
            edit->setNote(QString());
        }
    }
    for (const char* bar : {"SB_ML", "SB_PB"}) {
        get<QProgressBar>(bar)->setValue(0);
        showBarStale(get<QProgressBar>(bar), false, {});
    }
    // The input captions return to their initial texts; the 1-wire slots and the
    // LLS slots 0 to 5 become free (":"), slots 6 to 9 keep theirs.
    for (const SectionDef& def : sections())
        for (const RowDef& r : def.rows)
            if (r.captionName) get<QLabel>(r.captionName)->setText(QString::fromUtf8(r.caption));
    for (const SensorGroup& g : sensorGroups()) {
        // For a fuel sensor, m.lls points into the array of llsSlotFields(), so the distance from
        // its start is the slot number: slot 5 is freed, slot 6 is not. Members without a caption
        // name have nothing to put back.
        for (const SensorMember& m : g.members)
            if (m.captionName && (!m.lls || (m.lls - llsSlotFields().data()) < kLlsFreedSlots))
                get<QLabel>(m.captionName)->setText(QStringLiteral(":"));
        // A height of 1 closes the header. arrangeSensorArea() raises it to 20 once a row of its
        // group is open.
        setRowHeight(find(g.header), 1);
        if (g.titleRow) setRowHeight(find(g.titleRow), 1);
        showUnslotted(g.group, {});
    }
}
// A row counts as open from a height of 20. With a header at 1, the first open sensor of its group
// raises the header and the title row to 20, and further sensors of that group find it done.
// Nothing is closed here; that is left to resetWidgets().
void LoggerPage::arrangeSensorArea() {
    bool anyOpen = false;
    for (QWidget* row : sensorRows_) {
        if (panelHeight(row) < 20) continue;
        anyOpen = true;
        const SensorGroup* group = groupOfRow_.value(row);
        if (!group) continue;
        QWidget* header = find(group->header);
        if (panelHeight(header) >= 20) continue;
        setRowHeight(header, 20);
        if (group->titleRow) setRowHeight(find(group->titleRow), 20);
    }
    sensorsNotice_->setVisible(!anyOpen);
}

// An empty text hides the row. Groups that have no such row return at once, which lets
// resetWidgets() call this for each group.
void LoggerPage::showUnslotted(Group group, const QString& text) {
    QWidget* row = unslottedRows_.value(int(group));
    if (!row) return;
    row->findChild<ValueLabel*>()->setValue(text);
    row->setVisible(!text.isEmpty());
}

void LoggerPage::placeSection(QWidget* section, QWidget* column, bool fills) {
    // In a column, a section that fills it goes below the column's stack, the others into it.
    QLayout* layout = column->layout();
    // The columns have a ColumnLayout but the strip has a plain box, so the cast is valid only
    // after the check for the strip.
    if (column != strip_ && !fills) layout = static_cast<ColumnLayout*>(layout)->stack()->layout();
    // Adding the widget also takes it out of the layout and parent it had. Changing the parent
    // hides a widget, which is why it is made visible again next.
    layout->addWidget(section);
    section->setVisible(true);
}

int LoggerPage::pageWidth() const {
    return std::max(container_->contentsRect().width(), 0);
}

void LoggerPage::showFocused(QWidget* focused) {
    // The focus watcher reports from the whole application, so widgets of other windows arrive
    // here too and are ignored.
    if (!focused || !container_->isAncestorOf(focused)) return;
    // Innermost first: the sensor area inside its section, then the column.
    for (QWidget* w = focused->parentWidget(); w && w != container_; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w);
            area && area->widget() && area->widget()->isAncestorOf(focused))
            area->ensureWidgetVisible(focused, 0, 0);
}

void LoggerPage::layoutColumns() {
    emit layingOutColumns();
    const int width = pageWidth();
    // One column per 250 pixels, within the limits: at a width of 800 that is 3 columns of 266,
    // where the limits allow 3, and the 2 pixels over go to the stretch at the end of the row.
    const int n = std::clamp(width / 250, kMinColumns, kMaxColumns);
    const int c = width / n;
    auto setWidths = [&] {
        for (int i = 0; i < 4; ++i) {
            const int w = i < n ? c : 0;
            columns_[i]->setFixedWidth(w);
            columns_[i]->setVisible(w > 0);
        }
    };
    // With the count unchanged the sections stay where they are and only the widths follow the
    // window, so a resize by dragging does not move widgets about at each step.
    if (n == lastColumnCount_) {
        setWidths();
        return;
    }
    std::vector<std::pair<Placement, const SectionDef*>> placed;
    for (const SectionDef& def : sections()) {
        if (!def.movable) continue;
        // Each movable section goes back to the strip first, so one that is hidden at the new
        // count simply stays there. The others are taken out again below.
        placeSection(find(def.panel), strip_, def.fillsColumn);
        // A section has one placement per column count, the first being for kMinColumns.
        const Placement& p = def.placement[n - kMinColumns];
        if (p.column != kHidden) placed.push_back({p, &def});
    }
    setWidths();
    // Sections are appended to their columns in this order, so the rank becomes the position from
    // the top. The stable sort keeps sections of equal rank in table order.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.column, a.first.rank) < std::pair(b.first.column, b.first.rank);
    });
    for (const auto& [p, def] : placed)
        placeSection(find(def->panel), columns_[p.column], def->fillsColumn);
    lastColumnCount_ = n;
    // Tab follows the layout, so the order is rebuilt after the last section has moved.
    orderTabs();
}

void LoggerPage::orderTabs() {
    QList<QWidget*> stops;
    for (QWidget* column : columns_)
        collectTabStops(column, stops);
    collectTabStops(strip_, stops); // out of sight: never reached, kept after the columns
    // Each call puts a stop right after the one before it, so the pairs must run in order: A, B, C
    // are linked as A-B and then B-C. With fewer than two stops there is nothing to link.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// Takes each section to be open and does not ask isFolded(), so it belongs before any folding.
// toggleSection() uses the two glyphs made here and needs them drawn first.
void LoggerPage::drawToggleGlyphs() {
    collapsedGlyph = triangleIcon(true);
    expandedGlyph = triangleIcon(false);
    for (const SectionDef& def : sections()) {
        auto* button = get<QToolButton>(def.toggle);
        button->setIcon(expandedGlyph);
        button->setToolTip(QStringLiteral("Скрыть"));
    }
}

// Matches the button's object name with the table, so that name must not be changed after the
// section is built. The result points into the table; a button of no section gives nullptr.
const SectionDef* LoggerPage::sectionOf(const QToolButton* toggle) const {
    for (const SectionDef& s : sections())
        if (toggle->objectName() == QLatin1String(s.toggle)) return &s;
    return nullptr;
}

bool LoggerPage::isFolded(const char* panel) const {
    return panelHeight(find(panel)) == kFolded;
}

void LoggerPage::toggleSection(QToolButton* toggle) {
    const SectionDef* def = sectionOf(toggle);
    if (!def) return;
    QWidget* section = find(def->panel);
    const bool fills = def->fillsColumn;
    QWidget* body = bodies_.value(section);
    if (panelHeight(section) == kFolded) {
        body->show();
        setPanelAutoHeight(section);
        // Makes the section a filling one for ColumnLayout again, so that it gets the rest of the
        // column back.
        if (fills) section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        toggle->setToolTip(QStringLiteral("Скрыть"));
        toggle->setAccessibleName(toggleName(*def, false));
        toggle->setIcon(expandedGlyph);
    } else {
        // Only the title strip stays: the body is hidden, not squeezed under the strip.
        body->hide();
        // ColumnLayout goes by this policy. Left at Expanding, the folded section would still be
        // handed the free height of the column; as Fixed it counts as one that keeps its height.
        if (fills) section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setPanelHeight(section, kFolded);
        toggle->setToolTip(QStringLiteral("Показать"));
        toggle->setAccessibleName(toggleName(*def, true));
        toggle->setIcon(collapsedGlyph);
    }
}

// Acts only when the state differs, so repeated calls with the same value do nothing, and neither
// does an unknown panel name. The change goes through the same path as a click, which keeps glyph,
// tooltip and accessible name in step.
void LoggerPage::setFolded(const char* panel, bool folded) {
    for (const SectionDef& def : sections())
        if (QByteArray(def.panel) == panel && isFolded(panel) != folded)
            toggleSection(get<QToolButton>(def.toggle));
}

void LoggerPage::updateConnectionCaption() {
    QLabel* caption = connectionCaption_;
    // The full title needs more than 125 pixels: at 126 it is shown, at 125 the short one is.
    caption->setText(caption->width() > 125 ? caption->toolTip() : QString::fromUtf8(connectionShortTitle_));
}

void LoggerPage::updateSensorTitles() {
    // Needs a sensor group with a title row in the tables; buildSensors() sets the pointer when it
    // meets one.
    llsTitles_->updateTitles();
}

// Watches the container, the connection title and the sensor area. The widget has its new size by
// the time a resize event comes, so the handlers can read it. The event is passed on, not
// consumed.
bool LoggerPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == container_)
            layoutColumns();
        else if (watched == connectionCaption_)
            updateConnectionCaption();
        else if (watched == sensorArea_)
            arrangeSensorArea();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
