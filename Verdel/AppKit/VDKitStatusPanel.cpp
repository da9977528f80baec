#include "Verdel/AppKit/VDKitStatusPanel.h"

#include "Verdel/AppKit/VDKitView.h"

#include <QPointer>

namespace tw {

VDKitStatusPanel::VDKitStatusPanel(const Dispatch& dispatch, QObject* parent)
    : QObject(parent), content_(new VDKitPanelView),
      panel_(std::make_unique<VDStatusPanel>(content_, dispatch)) {
    QPointer<VDKitStatusPanel> self(this);
    // The owner's opening work comes first; the views then show what it prepared.
    panel_->onOpen = [self] {
        if (!self)
            return;
        if (self->onOpen)
            self->onOpen();
        self->rebuild();
    };
    panel_->onClose = [self] {
        if (self && self->onClose)
            self->onClose();
    };
}

VDKitStatusPanel::~VDKitStatusPanel() {
    panel_->onOpen = nullptr;
    panel_->onClose = nullptr;
}

void VDKitStatusPanel::open(VDStatusButton* button) {
    panel_->open(button);
}

void VDKitStatusPanel::close() {
    panel_->close();
}

void VDKitStatusPanel::rebuild() {
    for (const QPointer<QWidget>& view : views_)
        delete view.data();
    views_.clear();
    Views built = build ? build() : Views();
    int y = 8;
    for (std::unique_ptr<QWidget>& owned : built) {
        if (!owned)
            continue;
        // The content holds it from here on, and deletes it if the panel goes first.
        QWidget* view = owned.release();
        view->setParent(content_);
        views_.emplace_back(view);
        // Views as wide as the panel start at its edge; narrower ones are centred, as the 284-point
        // separator sits 8 points in.
        view->move((width - view->width()) / 2, y);
        view->show();
        y += view->height();
    }
    content_->resize(width, y + 8);
}

} // namespace tw
