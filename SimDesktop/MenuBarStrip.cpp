/*
 * Simulates a desktop menu bar: a frameless dock window along the top of the screen holds one
 * child Button per status item. The buttons are placed right to left from the screen's edge in the
 * order the places store ranks them. The strip owns each item through an Entry. Items report
 * changes through itemChanged, which renames the stored place, resyncs the button and lays the
 * strip out again. Buttons turn mouse presses and releases into the item's action or its menu,
 * while the strip tracks held buttons and open menus to draw the pressed plate. click, render,
 * screenRect and the lookups let callers drive and inspect the strip from outside.
 */
#include "SimDesktop/MenuBarStrip.h"

#include "Verdel/Appearance.h"
#include "Verdel/KeyEventCombo.h"
#include "Verdel/KitImage.h"
#include "Verdel/KitText.h"
#include "Verdel/VDColor.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <ranges>

namespace tw::sim {

namespace {

// Inside an item, left and right of its content.
constexpr int padding = 6;
// Between the rightmost item and the screen's edge.
constexpr int margin = 8;
// The pressed look: a rounded plate this far inside the strip's height, with these corners.
constexpr qreal plateInset = 2;
constexpr qreal plateRadius = 4;

// The size is rounded to whole pixels with a floor of one, e.g. 13.6 gives 14 and 0.3 gives 1; the
// rest of the application font is kept.
QFont titleFont(const StatusFont& font) {
    QFont result = QApplication::font();
    // The desktop's points are Qt's logical pixels.
    result.setPixelSize(std::max(1, qRound(font.pointSize)));
    switch (font.weight) {
    case StatusFont::Weight::regular:
        result.setWeight(QFont::Normal);
        break;
    case StatusFont::Weight::medium:
        result.setWeight(QFont::Medium);
        break;
    case StatusFont::Weight::semibold:
        result.setWeight(QFont::DemiBold);
        break;
    case StatusFont::Weight::bold:
        result.setWeight(QFont::Bold);
        break;
    }
    return result;
}

// A title cut into runs of digits and of everything else, so that digits can be given equal cells.
struct TitleRun {
    QString text;
    bool digits;
};

// Only ASCII 0 to 9 count as digits, e.g. "12:05 PM" becomes "12", ":", "05" and " PM".
std::vector<TitleRun> runs(const QString& text) {
    std::vector<TitleRun> result;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        if (result.empty() || result.back().digits != digit)
            result.push_back({{}, digit});
        result.back().text += c;
    }
    return result;
}

// The widest of the ten digit advances; every digit gets this cell, so a changing number keeps the
// title's width.
qreal digitCell(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
}

// With monospaced digits and a cell of 8 and a colon of 4, "12:05" measures 8·2 + 4 + 8·2 = 36.
// This must agree with drawTitle, which lays out the same runs.
qreal titleWidth(const QString& text, const StatusFont& font) {
    const QFontMetricsF metrics(titleFont(font));
    if (!font.monospacedDigits)
        return metrics.horizontalAdvance(text);
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    for (const auto& run : runs(text))
        width += run.digits ? cell * run.text.size() : metrics.horizontalAdvance(run.text);
    return width;
}

// Drawn as plain text: a title is never read as markup.
void drawTitle(QPainter& painter, const QString& text, const StatusFont& font, QPointF baseline) {
    const QFont qfont = titleFont(font);
    painter.setFont(qfont);
    const QFontMetricsF metrics(qfont);
    // drawText with a QString draws it as plain text.
    if (!font.monospacedDigits) {
        painter.drawText(baseline, text);
        return;
    }
    const qreal cell = digitCell(metrics);
    qreal x = baseline.x();
    for (const auto& run : runs(text)) {
        if (!run.digits) {
            painter.drawText(QPointF(x, baseline.y()), run.text);
            x += metrics.horizontalAdvance(run.text);
            continue;
        }
        for (const QChar d : run.text) {
            // Each digit is centred in its cell, e.g. a digit of advance 6 in a cell of 8 starts 1
            // to the right.
            painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(d)) / 2, baseline.y()),
                             QString(d));
            x += cell;
        }
    }
}

// An unknown name gives a null icon, which makes imageSide zero, so no room is kept for it.
QIcon iconOf(const StatusImage& image) {
    // Black, as the items ask; a template takes the menu bar's ink instead.
    if (image.kind == StatusImage::Kind::glyph) {
        if (auto glyph = GlyphName::fromRawValue(image.name))
            return KitImage::glyph(*glyph, image.size, Qt::black, image.isTemplate, image.lineWidth);
    } else if (auto app = VDApp::fromRawValue(image.name)) {
        return KitImage::mark(*app, image.size, Qt::black, image.isTemplate);
    }
    return {};
}

} // namespace

// The Entry is held by unique_ptr, so its address stays fixed for the Button that points at it.
// placedName is the autosave name the key was last renamed to. The QPointer empties itself once
// the button widget is deleted. menuOpen runs from openMenu until the popup's closing callback.
struct MenuBarStrip::Entry {
    std::shared_ptr<StatusItem> item;
    StatusItemPlaces::Key key;
    std::size_t serial = 0; // creation order, for items sharing a place
    std::string placedName;
    QPointer<Button> button;
    bool menuOpen = false;
};

// The strip's window: the bar's ground and hairline; the items are child buttons.
class MenuBarStrip::Window : public QWidget {
public:
    explicit Window(MenuBarStrip& strip)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          strip_(strip) {
        setObjectName(QStringLiteral("menuBarStrip"));
        // A dock: window managers keep it in place and reserve its room; it never takes the activation,
        // so a click on it does not count as a click in another program.
        setAttribute(Qt::WA_X11NetWmWindowTypeDock);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The ground and hairline colours resolve at paint time, so an appearance change only
        // needs a repaint.
        connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), VD::paper.resolve(this));
        // A one-pixel line along the bottom edge.
        painter.fillRect(QRectF(0, height() - 1, width(), 1), VD::line.resolve(this));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Items are placed from the right edge, so a new width moves them all.
        strip_.layout();
    }

private:
    MenuBarStrip& strip_;
};

// One item's button: draws the item and turns mouse events into its action or its menu.
class MenuBarStrip::Button : public QWidget {
public:
    Button(MenuBarStrip& strip, Entry& entry, QWidget* parent)
        : QWidget(parent), strip_(strip), entry_(&entry) {
        // Takes the item's current state at once; later changes arrive through itemChanged.
        sync();
    }

    // held_ is the mouse button being held, or NoButton when none is.
    bool held() const { return held_ != Qt::NoButton; }
    // The item was removed; the button waits to be deleted and does nothing more.
    void orphan() {
        entry_ = nullptr;
        hide();
        deleteLater();
    }

    // Takes the item's name, tool tip, accessibility and visibility.
    void sync() {
        const StatusItem& item = *entry_->item;
        setObjectName(
            QString::fromStdString(item.autosaveName().empty() ? item.identifier() : item.autosaveName()));
        setToolTip(plainToolTip(QString::fromStdString(item.toolTip())));
        // The image's accessibility description is used only when the item has no label and does
        // have an image.
        const std::string& label = item.accessibilityLabel().empty() && item.image()
                                       ? item.image()->accessibilityDescription
                                       : item.accessibilityLabel();
        setAccessibleName(QString::fromStdString(label));
        icon_ = item.image() ? iconOf(*item.image()) : QIcon();
        setVisible(item.isVisible());
        update();
    }

    // A square item is exactly the strip's thickness. Otherwise the width is content plus padding,
    // rounded up, e.g. an 18-wide image and a 36.4-wide title give 12 + 18 + 36.4 = 66.4, so 67.
    int preferredWidth() const {
        const StatusItem& item = *entry_->item;
        if (item.length() == StatusItem::Length::square)
            return thickness;
        return qCeil(2 * padding + imageSide() +
                     titleWidth(QString::fromStdString(item.title()), item.font()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // An orphaned button draws nothing.
        if (!entry_)
            return;
        const StatusItem& item = *entry_->item;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (strip_.drawsPressed(item)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(VD::lineStrong.resolve(this));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0, plateInset, 0, -plateInset), plateRadius,
                                    plateRadius);
        }
        const QString title = QString::fromStdString(item.title());
        const qreal image = imageSide();
        const qreal text = titleWidth(title, item.font());
        // The content is centred, e.g. a width of 67, an image of 18 and a text of 36.4 give x =
        // 6.3. A leading image then sits at 6.3 with the text at 24.3, and a trailing one sits at
        // 42.7.
        qreal x = (width() - image - text) / 2;
        const bool leading = item.imagePosition() == StatusImagePosition::imageLeading;
        const qreal imageX = leading ? x : x + text;
        const qreal textX = leading ? x + image : x;
        if (image > 0)
            icon_.paint(&painter, QRectF(imageX, (height() - image) / 2, image, image).toRect(),
                        Qt::AlignCenter, item.appearsDisabled() ? QIcon::Disabled : QIcon::Normal);
        if (!title.isEmpty()) {
            QColor ink = VD::ink.resolve(this);
            if (item.appearsDisabled())
                ink.setAlphaF(ink.alphaF() * 0.4f);
            painter.setPen(ink);
            const QFontMetricsF metrics(titleFont(item.font()));
            // Puts the middle of the ascent-to-descent span on the vertical centre of the button.
            const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
            drawTitle(painter, title, item.font(), QPointF(textX, baseline));
        }
        painter.end();
        // The hook runs once per paint, after the painter is closed, so it can inspect the
        // finished item.
        if (strip_.itemDrawn)
            strip_.itemDrawn(item);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Only left and right presses count, and a second press while one button is held is
        // ignored.
        const auto type = typeOf(event->button(), true);
        if (!entry_ || !type || held())
            return;
        held_ = event->button();
        openedMenu_ = false;
        // The copy keeps the item alive even if its action removes it from the strip.
        auto item = entry_->item; // the action may remove the item
        if (item->menu()) {
            // An item with a menu opens it on the press and sends no action; the release then
            // returns early because of openedMenu_.
            openedMenu_ = true;
            strip_.openMenu(*entry_);
            return;
        }
        update();
        // The action goes on the press only if the item asks for this down type.
        if (contains(item->sendActionOn(), *type))
            item->sendAction(StatusEvent{*type, carbonModifiers(event->modifiers())});
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the release of the held button is handled. That button is always left or right, so
        // typeOf below always has a value.
        if (event->button() != held_)
            return;
        held_ = Qt::NoButton;
        update();
        const auto type = typeOf(event->button(), false);
        // A release away from the button takes the click back.
        if (!entry_ || openedMenu_ || !rect().contains(event->position().toPoint()))
            return;
        auto item = entry_->item;
        if (contains(item->sendActionOn(), *type))
            item->sendAction(StatusEvent{*type, carbonModifiers(event->modifiers())});
    }

private:
    static std::optional<StatusEventType> typeOf(Qt::MouseButton button, bool down) {
        if (button == Qt::LeftButton)
            return down ? StatusEventType::leftMouseDown : StatusEventType::leftMouseUp;
        if (button == Qt::RightButton)
            return down ? StatusEventType::rightMouseDown : StatusEventType::rightMouseUp;
        return std::nullopt;
    }

    // The icon is non-null only if the item had an image at the last sync.
    qreal imageSide() const { return icon_.isNull() ? 0 : entry_->item->image()->size; }

    MenuBarStrip& strip_;
    Entry* entry_;
    QIcon icon_;
    Qt::MouseButton held_ = Qt::NoButton;
    bool openedMenu_ = false;
};

MenuBarStrip::MenuBarStrip(std::optional<std::filesystem::path> placesFile)
    : places_(std::move(placesFile)), window_(std::make_unique<Window>(*this)) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to 800×600 when no screen is available; the strip spans the full width at the
    // strip's thickness.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    window_->setGeometry(area.x(), area.y(), area.width(), thickness);
    window_->show();
}

MenuBarStrip::~MenuBarStrip() {
    // Items are detached first, so they stop reporting to the strip. The buttons are children of
    // the window and go with it.
    for (auto& entry : entries_)
        detach(*entry->item);
    window_.reset();
}

std::shared_ptr<StatusItem> MenuBarStrip::statusItem(StatusItem::Length length) {
    auto entry = std::make_unique<Entry>();
    entry->item = std::make_shared<StatusItem>(length);
    entry->key = places_.addUnnamed();
    // One past the last serial rather than the count keeps serials unique after removals, e.g.
    // after serials 0, 1 and 2 with 1 removed, the next is 3.
    entry->serial = entries_.empty() ? 0 : entries_.back()->serial + 1;
    // The item starts in an unnamed place; itemChanged moves it to a named one when it gets an
    // autosave name.
    attach(*entry->item);
    entry->button = new Button(*this, *entry, window_.get());
    entries_.push_back(std::move(entry));
    layout();
    return entries_.back()->item;
}

void MenuBarStrip::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    // An item the strip does not hold is ignored.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->item == item; });
    if (it == entries_.end())
        return;
    detach(*item);
    places_.forget((*it)->key);
    // The button may be in the middle of its own click.
    if (Button* button = (*it)->button)
        button->orphan();
    entries_.erase(it);
    layout();
}

QWidget* MenuBarStrip::window() const {
    return window_.get();
}

std::filesystem::path MenuBarStrip::defaultPlacesFile() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(config.toStdString()) / "tonwell" / "status-items.json";
}

std::vector<std::shared_ptr<StatusItem>> MenuBarStrip::items() const {
    // Includes hidden items; the result runs left to right, with the highest rank first.
    std::vector<const Entry*> sorted;
    for (const auto& entry : entries_)
        sorted.push_back(entry.get());
    // Right to left by place, then reversed.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry* a, const Entry* b) {
        const auto ra = places_.rank(a->key), rb = places_.rank(b->key);
        return ra != rb ? ra < rb : a->serial < b->serial;
    });
    std::vector<std::shared_ptr<StatusItem>> result;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        result.push_back((*it)->item);
    return result;
}

std::shared_ptr<StatusItem> MenuBarStrip::item(const std::string& name) const {
    // Autosave names are searched across all entries before any identifier, so a name match wins
    // over an identifier match in an earlier entry.
    for (const auto& entry : entries_)
        if (entry->item->autosaveName() == name)
            return entry->item;
    for (const auto& entry : entries_)
        if (entry->item->identifier() == name)
            return entry->item;
    return nullptr;
}

bool MenuBarStrip::menuOpen(const StatusItem& item) const {
    const Entry* entry = entryOf(item);
    return entry && entry->menuOpen;
}

bool MenuBarStrip::drawsPressed(const StatusItem& item) const {
    const Entry* entry = entryOf(item);
    // Pressed while highlighted, while its menu is open, or while a mouse button is held on it.
    return entry && (item.isHighlighted() || entry->menuOpen || (entry->button && entry->button->held()));
}

bool MenuBarStrip::click(const std::string& name, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    const auto found = item(name);
    const Entry* entry = found ? entryOf(*found) : nullptr;
    // False for an unknown name, a missing button or a hidden one.
    if (!entry || !entry->button || !entry->button->isVisible())
        return false;
    QPointer<Button> target = entry->button.data();
    const QPointF local = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(local);
    // Sends a press and then a release at the button's centre, as a real click would.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, modifiers);
    QCoreApplication::sendEvent(target, &press);
    // The action may have removed the item.
    if (target) {
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(target, &release);
    }
    return true;
}

QImage MenuBarStrip::render(int scale) const {
    // The image is scaled in pixels but carries the device pixel ratio, so the window paints in
    // logical coordinates at the sharper resolution.
    QImage image(window_->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    window_->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void MenuBarStrip::itemChanged(StatusItem& item) {
    Entry* entry = entryOf(item);
    if (!entry)
        return;
    // The place is renamed only for a new non-empty name; clearing the name keeps the old place.
    if (item.autosaveName() != entry->placedName && !item.autosaveName().empty()) {
        entry->key = places_.rename(entry->key, item.autosaveName());
        entry->placedName = item.autosaveName();
    }
    if (entry->button)
        entry->button->sync();
    layout();
}

void MenuBarStrip::performClick(StatusItem& item) {
    Entry* entry = entryOf(item);
    if (!entry)
        return;
    // A programmatic click opens the menu, or else sends the action with no mouse event.
    if (item.menu())
        openMenu(*entry);
    else
        item.sendAction(std::nullopt);
}

std::optional<ScreenRect> MenuBarStrip::screenRect(const StatusItem& item) const {
    const Entry* entry = entryOf(item);
    // No rect when there is no button or the item is hidden; otherwise the button's rect in screen
    // coordinates.
    if (!entry || !entry->button || !item.isVisible())
        return std::nullopt;
    const QPoint topLeft = entry->button->mapToGlobal(QPoint(0, 0));
    return ScreenRect{topLeft.x(), topLeft.y(), entry->button->width(), entry->button->height()};
}

MenuBarStrip::Entry* MenuBarStrip::entryOf(const StatusItem& item) const {
    for (const auto& entry : entries_)
        if (entry->item.get() == &item)
            return entry.get();
    return nullptr;
}

void MenuBarStrip::openMenu(Entry& entry) {
    auto menu = entry.item->menu();
    const auto under = screenRect(*entry.item);
    // The menu opens only if the item has a menu, is on screen, and has no menu open already.
    if (!menu || !under || entry.menuOpen)
        return;
    entry.menuOpen = true;
    if (entry.button)
        entry.button->update();
    // The item may be gone by the time the menu closes.
    std::weak_ptr<StatusItem> weak = entry.item;
    // The closing callback checks the strip's lifetime token and the weak item. It then looks the
    // entry up again, because the strip, the item or its entry may be gone by then.
    menu->popUp(*under, [this, weak, alive = lifetime_.weak()] {
        if (!LifetimeToken::alive(alive))
            return;
        if (auto item = weak.lock())
            if (Entry* e = entryOf(*item)) {
                e->menuOpen = false;
                if (e->button)
                    e->button->update();
            }
    });
}

void MenuBarStrip::layout() {
    // Walks the items right to left, each placed against the previous one, e.g. a width of 800
    // gives a right edge of 792, and widths of 67 and 24 go at x = 725 and then x = 701.
    int right = window_->width() - margin;
    const auto ordered = items();
    for (const auto& item : ordered | std::views::reverse) {
        Entry* entry = entryOf(*item);
        // Hidden items and those without a button take no room.
        if (!entry->button || !item->isVisible())
            continue;
        const int width = entry->button->preferredWidth();
        right -= width;
        entry->button->setGeometry(right, 0, width, thickness);
    }
}

} // namespace tw::sim
