/*
 * Builds the LLS slot rows and the title row above them so that their columns line up. Both lay
 * out the same sequence: a fixed caption cell, three cells each preceded by a gap, and a right
 * margin. On resize each passes its own width to one shared formula for level and frequency, while
 * temperature stretches over the remainder. Titles and values therefore align only while both rows
 * are equally wide.
 */
#include "display/SensorRows.h"

#include <QBoxLayout>
#include <QLabel>

namespace korvel {

namespace {

constexpr int kGap = 8;
constexpr int kRightMargin = 16;
// Must equal the fixed widths and spacings both constructors add, or the computed cells no longer
// fit the row.
constexpr int kFixedParts = catalogue::kLlsCaptionWidth + 3 * kGap + kRightMargin; // 80

// RowLayout skips invalidation while a value label takes a text needing the same room, so frequent
// new values don't lay the row out again.
QHBoxLayout* bareRow(QWidget* w) {
    auto* l = new RowLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

} // namespace

// Rounds down, and the temperature cell absorbs the remainder: a 336 px row gives 256 / 3 = 85
// here and leaves 86. Below 80 px the result is held at 0, as a widget's width can't be negative.
int llsCellWidth(int rowWidth) {
    return std::max((rowWidth - kFixedParts) / 3, 0);
}

LlsRow::LlsRow(QWidget* parent, const catalogue::SensorMember& member, QRgb captionColor)
    : SensorRow(parent) {
    auto* layout = bareRow(this);
    caption_ = new CaptionLabel(QString::fromUtf8(member.caption), this);
    caption_->setObjectName(QString::fromLatin1(member.captionName));
    caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption_->setFixedWidth(catalogue::kLlsCaptionWidth);
    setFontColor(caption_, captionColor);
    layout->addWidget(caption_);
    ValueLabel** cells[] = {&level_, &frequency_, &temperature_};
    const char* names[] = {member.lls->level, member.lls->frequency, member.lls->temperature};
    // One index ties member, object name and title together; titles are shifted by one because
    // column 0 heads the captions. Level comes first, so it becomes the caption's buddy if none is
    // set.
    for (int i = 0; i < 3; ++i) {
        layout->addSpacing(kGap);
        auto* value = new ValueLabel(QStringLiteral("---"), this);
        value->setObjectName(QString::fromLatin1(names[i]));
        value->setAlignment(Qt::AlignCenter);
        if (i < 2) value->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); // width set on resize
        layout->addWidget(value, i == 2 ? 1 : 0);
        // Named by the slot caption and the column: "7:" and "уровень" read "7, уровень".
        value->setCaption(caption_, QString::fromUtf8(catalogue::kLlsTitles[i + 1].text));
        *cells[i] = value;
    }
    layout->addSpacing(kRightMargin);
}

void LlsRow::resizeEvent(QResizeEvent* event) {
    SensorRow::resizeEvent(event);
    const int cell = llsCellWidth(width());
    level_->setFixedWidth(cell);
    frequency_->setFixedWidth(cell);
    // The cells may be hidden (closed row): place them again with their new widths.
    layout()->invalidate();
}

LlsTitleRow::LlsTitleRow(QWidget* parent, QRgb captionColor) : Panel(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* cells = new QWidget(this);
    auto* h = bareRow(cells);
    v->addWidget(cells, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(4);
    v->addWidget(line);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) h->addSpacing(kGap);
        auto* t = new CaptionLabel(QString::fromUtf8(catalogue::kLlsTitles[i].text), cells);
        t->setTextFormat(Qt::PlainText);
        t->setObjectName(QString::fromLatin1(catalogue::kLlsTitles[i].name));
        t->setAlignment(i == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
        setFontColor(t, captionColor);
        if (i < 3) {
            t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            if (i == 0) t->setFixedWidth(catalogue::kLlsCaptionWidth);
        } else if (i == 3) {
            // The temperature title takes what is left; it never asks for more.
            t->setMinimumWidth(0);
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        h->addWidget(t, i == 3 ? 1 : 0);
        titles_[i] = t;
    }
    h->addSpacing(kRightMargin);
}

void LlsTitleRow::updateTitles() {
    // At 336 px the temperature title is left 336 - 80 - 2 * 85 = 86 px, and that width picks the
    // long or short wording.
    const int cell = llsCellWidth(width());
    titles_[1]->setFixedWidth(cell);
    titles_[2]->setFixedWidth(cell);
    const int temperature = width() - kFixedParts - 2 * cell;
    titles_[3]->setText(QString::fromUtf8(temperature < catalogue::kLlsTemperatureMinWidth
                                              ? catalogue::kLlsTemperatureShort
                                              : catalogue::kLlsTemperatureTitle));
    // The titles sit in the inner cells widget, so its layout is the one to refresh, not this
    // row's vertical one.
    titles_[0]->parentWidget()->layout()->invalidate();
}

void LlsTitleRow::resizeEvent(QResizeEvent* event) {
    Panel::resizeEvent(event);
    updateTitles();
}

} // namespace korvel
