#pragma once

#include "KitRig.h"
#include "Verdel/KitText.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDKitFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tw::kitrig {

// A page of the sheet: paper behind whatever is placed on it.
class Page : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VD::paper.resolve(this)); }
};

// One picture per piece of the kit: the same page built in the light and the dark appearance, side by
// side, rendered at twice the size to build/pictures/<name>.png.
class Sheet {
public:
    using Build = std::function<void(QWidget* page, AppearanceName appearance)>;

    Sheet(const char* name, QSize pageSize, const Build& build) : pageSize_(pageSize) {
        VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
        const AppearanceName appearances[] = {AppearanceName::light, AppearanceName::dark};
        image_ = QImage(QSize(pageSize.width() * 2, pageSize.height()) * scale,
                        QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        QPainter painter(&image_);
        for (int i = 0; i < 2; ++i) {
            pages_[i] = std::make_unique<Page>();
            Page& page = *pages_[i];
            page.resize(pageSize);
            Appearance::set(&page, appearances[i]);
            build(&page, appearances[i]);
            page.resize(pageSize);
            page.render(&painter, QPoint(i * pageSize.width(), 0));
        }
        painter.end();
        QDir().mkpath(TW_BINARY_DIR "/pictures");
        saved_ = image_.save(QString(TW_BINARY_DIR "/pictures/") + name + ".png");
    }

    bool saved() const { return saved_; }
    // The colour at a point of the light (0) or dark (1) page.
    QColor at(int page, QPointF point) const {
        return kitrig::at(image_, point + QPointF(page * pageSize_.width(), 0));
    }

    // Where a named widget of a page was drawn, in the page's coordinates.
    QRect placeOf(int page, const char* name) const {
        auto* widget = pages_[page]->findChild<QWidget*>(name);
        return widget ? QRect(widget->mapTo(pages_[page].get(), QPoint()), widget->size()) : QRect();
    }
    QWidget* page(int page) const { return pages_[page].get(); }

    static constexpr int scale = 2;

private:
    std::unique_ptr<Page> pages_[2];
    QSize pageSize_;
    QImage image_;
    bool saved_ = false;
};

// A caption over a group of the sheet.
inline void caption(QWidget* page, const QString& text, QPoint where) {
    auto* label = new KitText(text, VDType::mono, VD::inkMuted, page);
    label->resize(label->sizeHint());
    label->move(where);
}

// A test suite over one sheet, built once for all its tests. `Page` gives `name`, `pageSize` and
// `build`.
template <typename Page> class SheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sheet = std::make_unique<Sheet>(Page::name, Page::pageSize, Page::build); }
    static void TearDownTestSuite() { sheet.reset(); }
    static inline std::unique_ptr<Sheet> sheet;
};

// A loud ground in the identity's loud colour, for what is drawn on one.
class LoudGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vdApp(this).loud().resolve(this));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A hidden page gets no event loop before it is rendered, and text that wraps learns its width only
// there: shows the page (offscreen) so that its layouts settle as a window's do.
inline void settle(QWidget* page) {
    page->resize(page->size());
    page->show();
    QCoreApplication::processEvents();
}

// Renderings placed pixel for pixel side by side (the light one first) and saved to
// build/pictures/<name>.png.
inline bool saveSideBySide(std::vector<QImage> images, const QString& name) {
    QSize size;
    for (QImage& image : images) {
        image.setDevicePixelRatio(1);
        size = QSize(size.width() + image.width(), std::max(size.height(), image.height()));
    }
    QImage sheet(size, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    int x = 0;
    for (const QImage& image : images) {
        painter.drawImage(x, 0, image);
        x += image.width();
    }
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    return sheet.save(QString(TW_BINARY_DIR "/pictures/") + name + ".png");
}

inline AppearanceName appearanceOf(int page) {
    return page == 0 ? AppearanceName::light : AppearanceName::dark;
}

} // namespace tw::kitrig
