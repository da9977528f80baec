#pragma once

#include "Verdel/VDApp.h"
#include "Verdel/VDSettingsPage.h"

#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace tw {

class KitText;
class VDLabel;
class VDSearchField;
class VDSidebarItem;

// The whole content of a settings window, 620 points wide: on the left a sunk card with the search
// field, one row per page the search leaves and a footer with the mark and the version; on the right the
// current page under its numbered kicker and its title. Neither side scrolls: the view is as tall as the
// page needs, never below 410, and tells `onIdealHeight` each time that height changes.
class VDSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 620;
    static constexpr int minimumHeight = 410;
    static constexpr int sidebarCardWidth = 178;
    static constexpr int sidebarMargin = 8;
    static constexpr qreal cardRadius = 22;

    // `selection` reads the id of the page shown; `setSelection` is what a row click writes. The search
    // starts empty.
    VDSettingsView(VDApp app, const QString& version, std::vector<VDSettingsPage> pages,
                   std::function<QString()> selection, std::function<void(const QString&)> setSelection,
                   QWidget* parent = nullptr);

    // The pages the sidebar lists for a search text: all of them for a query of blanks, else those whose
    // title or a keyword contains the trimmed, lower-cased query, in page order.
    static std::vector<const VDSettingsPage*> shown(const std::vector<VDSettingsPage>& pages,
                                                    const QString& search);
    // The page named by `selection`, else the first; none for no pages.
    static const VDSettingsPage* current(const std::vector<VDSettingsPage>& pages, const QString& selection);
    // The current page's place in the full list, from 1.
    static int headerNumber(const std::vector<VDSettingsPage>& pages, const QString& selection);
    // "Settings · 03".
    static QString kicker(int number);

    VDApp app() const { return app_; }
    QString search() const { return search_; }
    void setSearch(const QString& search);
    // Shows the selection again after it changed elsewhere.
    void refresh();

    // The height the current page needs at the view's width, at least the minimum.
    int idealHeight() const;
    // Told each new ideal height.
    std::function<void(int)> onIdealHeight;

    VDSearchField* searchField() const { return searchField_; }
    // The row of a page, shown or not.
    VDSidebarItem* row(const QString& id) const;
    // The body of the page shown.
    QWidget* pageContent() const { return content_; }
    QString kickerText() const;
    QString titleText() const;
    QString footerText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Card;

    void showCurrent();
    void filterRows();
    void reportHeight();

    VDApp app_;
    QString version_;
    std::vector<VDSettingsPage> pages_;
    std::function<QString()> selection_;
    std::function<void(const QString&)> setSelection_;
    QString search_;

    VDSearchField* searchField_ = nullptr;
    std::vector<VDSidebarItem*> rows_;
    VDLabel* footer_ = nullptr;
    VDLabel* kicker_ = nullptr;
    KitText* title_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    const VDSettingsPage* shownPage_ = nullptr;
    int reported_ = 0;
};

} // namespace tw
