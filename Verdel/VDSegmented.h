#pragma once

#include "Verdel/VDBinding.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace tw {

// The kit's segmented control: text segments on a capsule track, the chosen one a filled, ringed
// capsule. It holds no state: a segment is chosen while the binding's value equals its option's value,
// and a click (or an arrow key) writes that value. Fixed at its ideal size, 28 points high. It keeps its
// look when disabled, only ignoring input. Assistive tools meet a group named by `label` of one radio
// button per segment.
class VDSegmented : public QWidget {
    Q_OBJECT
public:
    template <typename Value>
    VDSegmented(const QString& label, VDBinding<Value> selection,
                std::vector<std::pair<Value, QString>> options, QWidget* parent = nullptr)
        : VDSegmented(label, titlesOf(options), chooserOf(selection, options), parent) {}

    static constexpr qreal height = 28;
    static constexpr qreal segmentHeight = 24;
    static constexpr qreal segmentPadding = 14;
    static constexpr qreal spacing = 2;
    static constexpr qreal trackPadding = 2;
    // The segments' text: the 12-point system style at medium weight.
    static QFont segmentFont();

    QString label() const { return label_; }
    int count() const { return int(titles_.size()); }
    QString title(int index) const { return titles_[size_t(index)]; }
    bool isChosen(int index) const { return chooser_.isChosen(size_t(index)); }
    // Writes the option's value, as a click on the segment does.
    void choose(int index);
    // Where segment `index` is drawn, and its capsule hit area.
    QRectF segmentRect(int index) const;
    QSizeF idealSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    VDSegmented(const QString& label, std::vector<QString> titles, VDChoice chooser, QWidget* parent);

    template <typename Value>
    static std::vector<QString> titlesOf(const std::vector<std::pair<Value, QString>>& options) {
        std::vector<QString> titles;
        for (const auto& option : options)
            titles.push_back(option.second);
        return titles;
    }
    template <typename Value>
    static VDChoice chooserOf(VDBinding<Value> selection,
                              const std::vector<std::pair<Value, QString>>& options) {
        std::vector<Value> values;
        for (const auto& option : options)
            values.push_back(option.first);
        return VDChoice::among(selection, std::move(values));
    }

    int segmentAt(QPointF point) const;
    int firstChosen() const;

    QString label_;
    std::vector<QString> titles_;
    VDChoice chooser_;
    std::vector<qreal> widths_;
    int pressed_ = -1;
};

} // namespace tw
