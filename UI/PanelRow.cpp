#include "UI/PanelRow.h"

#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/VDDisc.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace tw {

namespace {

// A line feed in the text starts a new line; the text layout knows only the Unicode line separator.
QString withLineSeparators(QString text) {
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Lays the text out at `width` and returns each line's start and length.
template <class Visit> void layOut(const QString& text, const QFont& font, qreal width, Visit visit) {
    QTextLayout layout(withLineSeparators(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        visit(line);
    }
    layout.endLayout();
}

// Lays its items out left to right and starts a new line where the next one would not fit; each line's
// items are centred on the line.
class WrapLayout : public QLayout {
public:
    WrapLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~WrapLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_ << item; }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        // All on one line.
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : shown()) {
            width += (width ? spacing_ : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return QSize(width, height);
    }
    QSize minimumSize() const override {
        // One button to a line at least.
        QSize size;
        for (QLayoutItem* item : shown())
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

    // The items shown, line by line, at `width`.
    QList<QList<QLayoutItem*>> lines(int width) const {
        QList<QList<QLayoutItem*>> result;
        int x = 0;
        for (QLayoutItem* item : shown()) {
            const int w = item->sizeHint().width();
            if (result.isEmpty() || (x > 0 && x + spacing_ + w > width)) {
                result.emplaceBack();
                x = 0;
            } else if (x > 0) {
                x += spacing_;
            }
            result.last() << item;
            x += w;
        }
        return result;
    }

private:
    QList<QLayoutItem*> shown() const {
        QList<QLayoutItem*> out;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty())
                out << item;
        return out;
    }
    int arrange(const QRect& rect, bool place) const {
        int y = rect.y();
        bool first = true;
        for (const QList<QLayoutItem*>& line : lines(rect.width())) {
            int height = 0;
            for (QLayoutItem* item : line)
                height = std::max(height, item->sizeHint().height());
            y += first ? 0 : spacing_;
            first = false;
            int x = rect.x();
            for (QLayoutItem* item : line) {
                // A button wider than the whole line is cut to it.
                const QSize hint = item->sizeHint();
                const int w = std::min(hint.width(), rect.width());
                if (place)
                    item->setGeometry(QRect(x, y + (height - hint.height()) / 2, w, hint.height()));
                x += w + spacing_;
            }
            y += height;
        }
        return y - rect.y();
    }

    QList<QLayoutItem*> items_;
    int spacing_;
};

} // namespace

RowActions::RowActions(const QList<RowAction*>& actions, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // As wide as the row gives, so that the lines break at the row's width.
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    new WrapLayout(this, spacing);
    for (RowAction* action : actions)
        addAction(action);
}

void RowActions::addAction(RowAction* action) {
    layout()->addWidget(action);
    fitHeight();
}

void RowActions::fitHeight() {
    auto* wrap = static_cast<WrapLayout*>(layout());
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : wrap->sizeHint().width();
    const int needed = wrap->heightForWidth(width);
    if (needed != minimumHeight() || needed != maximumHeight())
        setFixedHeight(needed);
}

void RowActions::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

bool RowActions::event(QEvent* event) {
    // A button shown, hidden or retitled changes the lines.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QWidget::event(event);
}

QList<QList<RowAction*>> RowActions::lines() const {
    QList<QList<RowAction*>> result;
    for (const auto& line : static_cast<WrapLayout*>(layout())->lines(width())) {
        result.emplaceBack();
        for (QLayoutItem* item : line)
            result.last() << static_cast<RowAction*>(item->widget());
    }
    return result;
}

WrappedText::WrappedText(const QString& text, VDType style, const VDColor& color, QWidget* parent)
    : QWidget(parent), text_(text), style_(style), color_(color) {
    setFont(style.trackedFont());
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
    installKitAccessibility();
    fitHeight();
}

void WrappedText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    fitHeight();
    updateGeometry();
    update();
    // A text that is not on screen is read afresh when it shows.
    if (isVisible() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QStringList WrappedText::lines(int width) const {
    QStringList result;
    const QString shown = withLineSeparators(text_);
    layOut(text_, font(), width, [&](const QTextLine& line) {
        result << shown.mid(line.textStart(), line.textLength()).trimmed();
    });
    return result;
}

int WrappedText::heightForWidth(int width) const {
    qreal height = 0;
    layOut(text_, font(), width, [&](const QTextLine& line) { height += line.height(); });
    return qCeil(height);
}

int WrappedText::idealWidth() const {
    return qCeil(KitPainter::textWidth(text_, font()));
}

void WrappedText::fitHeight() {
    // The height follows the width the layout gives: a fixed height for the width of the moment, so
    // that every layout above makes room for all the lines. Before the first layout, one line per line
    // feed. The width never depends on the height, so a second pass settles it.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : idealWidth();
    const int needed = heightForWidth(width);
    if (needed != minimumHeight() || needed != maximumHeight())
        setFixedHeight(needed);
}

QSize WrappedText::sizeHint() const {
    return QSize(idealWidth(), minimumHeight());
}

QSize WrappedText::minimumSizeHint() const {
    return QSize(0, minimumHeight());
}

void WrappedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.resolve(this));
    QTextLayout layout(withLineSeparators(text_), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width()));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

RowAction::RowAction(const QString& title, std::function<void()> action, QWidget* parent)
    : VDButton(
          title, VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::xs, false),
          [this] {
              if (action_)
                  action_();
          },
          parent),
      action_(std::move(action)) {}

void RowAction::setTitle(const QString& title) {
    if (title == text())
        return;
    setText(title);
    updateGeometry();
}

PanelRow::PanelRow(GlyphName glyph, const QString& title, const std::optional<QString>& detail, bool on,
                   bool highlighted, const QList<QWidget*>& trailing, QWidget* below, QWidget* parent)
    : QWidget(parent), disc_(new VDDisc(glyph, false, on)),
      title_(new KitText(title, VDType::textStrong, VD::ink)),
      detail_(new WrappedText(QString(), VDType::caption, VD::inkMuted)), line_(new QHBoxLayout),
      belowSlot_(new QWidget(this)), highlighted_(highlighted) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(minimumRowHeight);
    followAppearance(this);

    // The title takes the remaining width and truncates; the detail below it wraps.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* texts = new QWidget;
    texts->setAttribute(Qt::WA_TranslucentBackground);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* textStack = new QVBoxLayout(texts);
    textStack->setContentsMargins(0, 0, 0, 0);
    textStack->setSpacing(1);
    textStack->addWidget(title_);
    textStack->addWidget(detail_);

    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(10);
    line_->addWidget(disc_, 0, Qt::AlignVCenter);
    line_->addWidget(texts, 1, Qt::AlignVCenter);
    for (QWidget* widget : trailing)
        addTrailing(widget);

    belowSlot_->setAttribute(Qt::WA_TranslucentBackground);
    auto* belowLayout = new QHBoxLayout(belowSlot_);
    belowLayout->setContentsMargins(belowInset, 0, 0, 0);
    belowLayout->setSpacing(0);

    // Spacers take no spacing, so the 6 points fall only between the title line and a shown view below;
    // the stretches centre the content in a row taller than it.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 6, 8, 6);
    stack->setSpacing(6);
    stack->addStretch(1);
    stack->addLayout(line_);
    stack->addWidget(belowSlot_);
    stack->addStretch(1);

    setDetail(detail);
    setBelow(below);
    showBelowSlot();
}

QString PanelRow::title() const {
    return title_->text();
}

std::optional<QString> PanelRow::detail() const {
    if (detail_->text().isEmpty())
        return std::nullopt;
    return detail_->text();
}

bool PanelRow::on() const {
    return disc_->on();
}

GlyphName PanelRow::glyph() const {
    return disc_->glyph();
}

void PanelRow::setGlyph(GlyphName glyph) {
    disc_->setGlyph(glyph);
}

void PanelRow::setTitle(const QString& title) {
    if (title == title_->text())
        return;
    title_->setText(title);
    title_->updateGeometry();
}

void PanelRow::setDetail(const std::optional<QString>& detail) {
    // An empty detail is no detail: no line, no spacing.
    const bool shown = detail && !detail->isEmpty();
    // Gone before its words go, so that nothing announces the empty text.
    if (!shown)
        detail_->hide();
    detail_->setText(shown ? *detail : QString());
    detail_->setVisible(shown);
}

void PanelRow::setOn(bool on) {
    disc_->setOn(on);
}

void PanelRow::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    update();
}

void PanelRow::addTrailing(QWidget* control) {
    line_->addWidget(control, 0, Qt::AlignVCenter);
}

void PanelRow::setBelow(QWidget* below) {
    if (below == below_)
        return;
    if (below_) {
        below_->removeEventFilter(this);
        delete below_;
    }
    below_ = below;
    if (below_) {
        // A view that cannot grow keeps its width at the leading edge.
        const bool grows = below_->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
        static_cast<QBoxLayout*>(belowSlot_->layout())
            ->addWidget(below_, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
        below_->installEventFilter(this);
    }
    showBelowSlot();
}

void PanelRow::showBelowSlot() {
    // A child that was never shown or hidden counts as shown: it shows with its row.
    const bool hidden = below_ && below_->isHidden() && below_->testAttribute(Qt::WA_WState_ExplicitShowHide);
    belowSlot_->setVisible(below_ && !hidden);
}

bool PanelRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == below_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        showBelowSlot();
    return QWidget::eventFilter(watched, event);
}

QString PanelRow::accessibleLabel() const {
    return title_->text();
}

void PanelRow::paintEvent(QPaintEvent*) {
    if (!highlighted_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainter::fill(painter, KitPainter::roundedRect(rect(), cornerRadius, CornerStyle::continuous),
                     VD::chip.resolve(this));
}

} // namespace tw
