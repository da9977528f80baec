#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tw {

// The rows of a panel section, kept across redraws by identity.
//
// The panel redraws from the services at every generation step. Building its rows afresh each time
// would throw away what the user is doing with them: a slider held mid-drag, the pointer over a row or a
// button, a row's own state (an app's last chosen gain). So a section keeps one row per identity (a
// device's address, an app's bundle identifier) and at each step hands `update` the identities it wants,
// in order. A row whose identity is still wanted is kept (the same widget, moved if the order changed)
// and the section then refreshes it in place through its setters; only identities that came get a new
// row, and only those that went lose theirs. Every keyed list in the panel goes through this one type.
template <class Row> class KeyedRows {
public:
    // The rows stack, without spacing, in a container of their own that the section places.
    explicit KeyedRows(QWidget* parent = nullptr)
        : container_(new QWidget(parent)), layout_(new QVBoxLayout(container_)) {
        container_->setAttribute(Qt::WA_TranslucentBackground);
        container_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }
    KeyedRows(const KeyedRows&) = delete;
    KeyedRows& operator=(const KeyedRows&) = delete;

    QWidget* widget() const { return container_; }

    // Makes the shown rows those of `keys`, in that order; `make(key)` builds the row of a new identity.
    // A key given twice counts once, at its first place.
    template <class Make> void update(const QStringList& keys, Make make) {
        const QSet<QString> wanted(keys.begin(), keys.end());
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (wanted.contains(it.key())) {
                ++it;
                continue;
            }
            retire(it.value());
            it = rows_.erase(it);
        }
        order_.clear();
        for (const QString& key : keys) {
            if (order_.contains(key))
                continue;
            Row*& row = rows_[key];
            if (!row)
                row = make(key);
            const int index = int(order_.size());
            if (layout_->indexOf(row) != index) {
                layout_->removeWidget(row);
                layout_->insertWidget(index, row);
            }
            order_ << key;
        }
    }

    // The row of `key`; null when it has none.
    Row* row(const QString& key) const { return rows_.value(key, nullptr); }
    // The identities shown, in order.
    const QStringList& keys() const { return order_; }
    bool empty() const { return order_.isEmpty(); }

private:
    void retire(Row* row) {
        // Late deletion: the row may be the one whose button started this redraw.
        layout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }

    QWidget* container_;
    QVBoxLayout* layout_;
    QHash<QString, Row*> rows_;
    QStringList order_;
};

} // namespace tw
