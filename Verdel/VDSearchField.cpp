#include "Verdel/VDSearchField.h"

#include "Verdel/FocusRing.h"
#include "Verdel/Glyph.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDType.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QtMath>

namespace tw {

const QString VDSearchField::clearLabel = QStringLiteral("Clear search");

namespace {

// A plain text field: no frame or fill of its own, ink text, the prompt in inkMuted, in the appearance
// of the tree it sits in.
class PlainEditor : public QLineEdit {
public:
    explicit PlainEditor(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        setAttribute(Qt::WA_TranslucentBackground);
        setFont(VDType(VDType::text).trackedFont());
        setTextMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The colours follow the appearance, which an ancestor may change at any time.
        const AppearanceName appearance = Appearance::of(this);
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, VD::ink.resolve(appearance));
        colours.setColor(QPalette::PlaceholderText, VD::inkMuted.resolve(appearance));
        colours.setColor(QPalette::Highlight, VD::lineStrong.resolve(appearance));
        colours.setColor(QPalette::HighlightedText, VD::ink.resolve(appearance));
        if (colours != palette())
            setPalette(colours);
        QLineEdit::paintEvent(event);
    }
};

// The clear button: the close glyph at 11 points in inkMuted, no bezel.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(VDSearchField::clearLabel);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::ArrowCursor);
        setFixedSize(qCeil(VDSearchField::clearSize), qCeil(VDSearchField::clearSize));
        followAppearance(this);
        // The glyph fills the button: the ring keeps a little way off it.
        new FocusRing(this, FocusRing::Placement::outside, [this] {
            QPainterPath circle;
            circle.addEllipse(QRectF(rect()).adjusted(-2, -2, 2, 2));
            return circle;
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = VDSearchField::clearSize;
        KitPainter::glyph(painter, GlyphName::close,
                          QRectF(QRectF(rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                          VD::inkMuted.resolve(this));
    }
};

} // namespace

VDSearchField::VDSearchField(const QString& placeholder, std::function<QString()> text,
                             std::function<void(const QString&)> setText, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), setText_(std::move(setText)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);

    editor_ = new PlainEditor(this);
    editor_->setPlaceholderText(placeholder);
    editor_->setAccessibleName(placeholder);
    clear_ = new ClearButton(this);

    auto* row = new QHBoxLayout(this);
    // The magnifier is drawn with the capsule, in the margin before the text: a widget of its own would
    // cost more than it draws.
    row->setContentsMargins(padding + qCeil(magnifierSize) + spacing, 0, padding, 0);
    row->setSpacing(spacing);
    row->addWidget(editor_, 1, Qt::AlignVCenter);
    row->addWidget(clear_, 0, Qt::AlignVCenter);

    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& edited) { write(edited); });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        editor_->clear();
        write(QString());
    });
    refresh();
}

QString VDSearchField::placeholder() const {
    return editor_->placeholderText();
}

void VDSearchField::write(const QString& text) {
    if (setText_)
        setText_(text);
    refresh();
}

void VDSearchField::refresh() {
    const QString current = text_ ? text_() : QString();
    if (editor_->text() != current)
        editor_->setText(current);
    // Any character, a blank too, can be cleared.
    clear_->setVisible(!current.isEmpty());
}

QSize VDSearchField::sizeHint() const {
    return QSize(2 * padding + qCeil(magnifierSize) + spacing + editor_->sizeHint().width(), fieldHeight);
}

QSize VDSearchField::minimumSizeHint() const {
    return QSize(2 * padding + qCeil(magnifierSize), fieldHeight);
}

void VDSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    KitPainter::fill(painter, KitPainter::capsule(QRectF(rect())), VD::chip.resolve(this));
    // Centred as the row's layout would centre a widget of its size; not dimmed with the capsule.
    const int side = qCeil(magnifierSize);
    painter.setOpacity(1);
    Glyph::paint(painter, GlyphName::search, magnifierSize,
                 QRectF(padding, (height() - side) / 2, side, side), VD::inkMuted.resolve(this));
}

} // namespace tw
