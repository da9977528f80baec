/*
 * Builds the settings view's two columns and keeps them in step with a selection read from outside
 * and a search text held here. The static helpers work from the page list alone. showCurrent
 * rebuilds the kicker, title and page body. filterRows marks and hides sidebar rows. Both end in
 * reportHeight, which measures the layout and calls onIdealHeight only when the height differs
 * from the last report. A row click writes through setSelection_ and then refreshes; setSearch
 * only refilters. The selected id is read through selection_ each time rather than kept.
 */
#include "Verdel/VDSettingsView.h"

#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/Mark.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDSearchField.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDType.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tw {

namespace {

// The blanks a query sheds at its ends: tabs and space separators, not line breaks.
bool isBlank(QChar c) {
    // Separator_Space covers ordinary and non-breaking spaces; a newline is a control character,
    // so "a\n" keeps it.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Trims blanks from both ends, then lower-cases: "\t Dark " gives "dark". A text of blanks only
// ends with start == end and yields an empty query, which shown treats as no filter.
QString query(const QString& search) {
    qsizetype start = 0;
    qsizetype end = search.size();
    while (start < end && isBlank(search[start]))
        ++start;
    while (end > start && isBlank(search[end - 1]))
        --end;
    return search.mid(start, end - start).toLower();
}

// A substring test on the lower-cased title, then on each keyword in order. `query` must already
// be lower-case, as query() returns it.
bool matches(const VDSettingsPage& page, const QString& query) {
    if (page.title.toLower().contains(query))
        return true;
    for (const QString& keyword : page.keywords)
        if (keyword.toLower().contains(query))
            return true;
    return false;
}

} // namespace

// The sidebar's card: sunk, with continuous corners of 22.
class VDSettingsView::Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        KitPainter::fillRounded(painter, QRectF(rect()), cardRadius, CornerStyle::continuous,
                                VD::sunk.resolve(this));
    }
};

// The pointers point into `pages` and stay valid only while that vector is unchanged. filterRows
// compares them with &pages_[i], so both must come from the same vector.
std::vector<const VDSettingsPage*> VDSettingsView::shown(const std::vector<VDSettingsPage>& pages,
                                                         const QString& search) {
    const QString q = query(search);
    std::vector<const VDSettingsPage*> result;
    for (const VDSettingsPage& page : pages)
        if (q.isEmpty() || matches(page, q))
            result.push_back(&page);
    return result;
}

// An id that names no page, including an empty one, falls back to the first page. Null is returned
// only for an empty list.
const VDSettingsPage* VDSettingsView::current(const std::vector<VDSettingsPage>& pages,
                                              const QString& selection) {
    for (const VDSettingsPage& page : pages)
        if (page.id == selection)
            return &page;
    return pages.empty() ? nullptr : &pages.front();
}

// Matches by id rather than by pointer, so with duplicate ids the first match wins, as in current.
// With ids a, b, c and selection "b", the result is 2. With no pages, page is null, the loop never
// runs, and the result is 1.
int VDSettingsView::headerNumber(const std::vector<VDSettingsPage>& pages, const QString& selection) {
    const VDSettingsPage* page = current(pages, selection);
    for (size_t i = 0; page && i < pages.size(); ++i)
        if (pages[i].id == page->id)
            return int(i) + 1;
    return 1;
}

QString VDSettingsView::kicker(int number) {
    // Zero-pads to two digits: 3 gives "Settings · 03". A number of three or more digits is not
    // cut.
    return QStringLiteral("Settings · %1").arg(number, 2, 10, QLatin1Char('0'));
}

VDSettingsView::VDSettingsView(VDApp app, const QString& version, std::vector<VDSettingsPage> pages,
                               std::function<QString()> selection,
                               std::function<void(const QString&)> setSelection, QWidget* parent)
    : QWidget(parent), app_(app), version_(version), pages_(std::move(pages)),
      selection_(std::move(selection)), setSelection_(std::move(setSelection)) {
    setVdApp(this, app);
    followAppearance(this);
    // Matches the setFixedWidth below: the view never takes a width offered by its parent.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // It paints every pixel it covers, so what lies under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* root = new QHBoxLayout(this);
    root->setSpacing(0);

    // Sidebar: the card 8 points in from the window's edges and the content column.
    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("sidebarCard"));
    card->setFixedWidth(sidebarCardWidth);
    auto* sidebar = new QVBoxLayout(card);
    sidebar->setContentsMargins(10, 44, 10, 12);
    sidebar->setSpacing(2);

    // The field reads search_ and writes through setSearch, which pushes the text back into the
    // field.
    searchField_ = new VDSearchField(
        QStringLiteral("Search"), [this] { return search_; },
        [this](const QString& text) { setSearch(text); }, card);
    sidebar->addWidget(searchField_);
    sidebar->addSpacing(8);

    // Each row captures a copy of its page's id. If setSelection_ writes to a model that calls
    // refresh itself, the second refresh finds the same page and keeps its body.
    for (const VDSettingsPage& page : pages_) {
        const QString id = page.id;
        auto* row = new VDSidebarItem(
            page.title, page.glyph, false,
            [this, id] {
                if (setSelection_)
                    setSelection_(id);
                refresh();
            },
            card);
        row->setObjectName(QStringLiteral("sidebar.") + id);
        // rows_ runs parallel to pages_, index for index; row() and filterRows depend on this.
        rows_.push_back(row);
        sidebar->addWidget(row);
    }
    sidebar->addStretch(1);
    // Subtracts the layout's own spacing, so the gap above the footer comes to 16 points.
    sidebar->addSpacing(16 - sidebar->spacing());

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(6, 0, 6, 0);
    footer->setSpacing(8);
    auto* mark = new Mark(app, 16, card);
    mark->setColor(VD::inkMuted);
    hideFromAccessibility(mark);
    // Shows the app's name when no version is given.
    footer_ = new VDLabel(version_.isEmpty() ? app.name() : QStringLiteral("Version ") + version_,
                          VDLabel::Tone::muted, true, card);
    footer->addWidget(mark, 0, Qt::AlignVCenter);
    footer->addWidget(footer_, 1, Qt::AlignVCenter);
    sidebar->addLayout(footer);

    // The card sits `sidebarMargin` in from the window's edges and from the content column: the view's
    // own margins hold it, and the content column's margins are less by as much.
    root->setContentsMargins(sidebarMargin, sidebarMargin, 0, sidebarMargin);
    root->addWidget(card);

    // Content column: kicker, title and the page's body, kept in the top-left corner.
    column_ = new QVBoxLayout();
    // The root layout already holds sidebarMargin above and below, so these margins place the text
    // 18 points from the top. The root has no spacing and no right margin, so the text sits 24
    // points from the card on the left and from the window's edge on the right.
    column_->setContentsMargins(16 + sidebarMargin, 18 - sidebarMargin, 24, 16 - sidebarMargin);
    column_->setSpacing(10);
    // The number 1 is a placeholder; showCurrent replaces it just below.
    kicker_ = new VDLabel(kicker(1), VDLabel::Tone::muted, false, this);
    title_ = new KitText(QString(), VDType::title1, VD::ink, this);
    column_->addWidget(kicker_);
    column_->addWidget(title_);
    // The stretch sits at index 2. showCurrent inserts the body there, so it lands between the
    // title and the stretch.
    column_->addStretch(1);
    root->addLayout(column_, 1);

    setFixedWidth(width);
    // onIdealHeight is still empty during construction, so neither call reports a height yet.
    showCurrent();
    filterRows();
}

VDSidebarItem* VDSettingsView::row(const QString& id) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].id == id)
            return rows_[i];
    return nullptr;
}

// Equal text returns early, so the field's echo of its own setter does not loop.
void VDSettingsView::setSearch(const QString& search) {
    if (search == search_)
        return;
    search_ = search;
    searchField_->refresh();
    filterRows();
}

void VDSettingsView::refresh() {
    showCurrent();
    filterRows();
}

void VDSettingsView::filterRows() {
    // The selection is read once for all rows. A row is selected by id equality, so duplicate ids
    // would select several rows.
    const QString selection = selection_ ? selection_() : QString();
    const auto listed = shown(pages_, search_);
    for (size_t i = 0; i < pages_.size(); ++i) {
        rows_[i]->setSelected(pages_[i].id == selection);
        rows_[i]->setVisible(std::find(listed.begin(), listed.end(), &pages_[i]) != listed.end());
    }
    reportHeight();
}

void VDSettingsView::showCurrent() {
    const QString selection = selection_ ? selection_() : QString();
    const VDSettingsPage* page = current(pages_, selection);
    // Recomputed even when the body is kept: "SETTINGS · 03".
    kicker_->setText(kicker(headerNumber(pages_, selection)).toUpper());
    // The same page keeps its body; another page starts afresh.
    if (page == shownPage_ && (content_ || !page))
        return;
    // A page that stays the same but whose builder returned null is built again on the next call.
    shownPage_ = page;
    title_->setText(page ? page->title : QString());
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        // Deletion is deferred to the event loop. hide() removes the old body from view at once.
        content_->deleteLater();
        content_ = nullptr;
    }
    if (page && page->content) {
        // Each call builds a fresh widget. The view takes ownership through setParent. A null
        // result leaves only the kicker and the title.
        content_ = page->content();
        if (content_) {
            content_->setParent(this);
            column_->insertWidget(2, content_);
            content_->show();
        }
    }
    reportHeight();
}

QString VDSettingsView::kickerText() const {
    return kicker_->text();
}
QString VDSettingsView::titleText() const {
    return title_->text();
}
QString VDSettingsView::footerText() const {
    return footer_->text();
}

// For example, a page that needs 350 gets 410, the minimum, and one that needs 520 gets 520.
int VDSettingsView::heightForWidth(int) const {
    // The view is always its own width, whatever it is offered.
    QLayout* l = layout();
    const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    return std::max({minimumHeight, needed, l->totalMinimumSize().height()});
}

int VDSettingsView::idealHeight() const {
    return heightForWidth(width);
}

QSize VDSettingsView::sizeHint() const {
    return QSize(width, idealHeight());
}

void VDSettingsView::reportHeight() {
    // Measuring the whole page costs; with no one told, it waits for the next change.
    if (!onIdealHeight)
        return;
    // reported_ starts at 0, so the first measured height is always reported.
    const int height = idealHeight();
    if (height == reported_)
        return;
    reported_ = height;
    if (onIdealHeight)
        onIdealHeight(height);
}

bool VDSettingsView::event(QEvent* event) {
    // The base class runs first, so the layout has handled the request before it is measured.
    const bool handled = QWidget::event(event);
    // A child's hint changed (a row shown, a label rewrapped): the page may need another height.
    if (event->type() == QEvent::LayoutRequest)
        reportHeight();
    return handled;
}

void VDSettingsView::paintEvent(QPaintEvent*) {
    // Covers every pixel, as WA_OpaquePaintEvent promises.
    QPainter(this).fillRect(rect(), VD::paper.resolve(this));
}

} // namespace tw
