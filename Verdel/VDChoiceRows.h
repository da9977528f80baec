#pragma once

#include "Verdel/VDBinding.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tw {

class Glyph;
class VDRowButton;

// One row of VDChoiceRows.
template <typename Value> struct VDChoiceOption {
    Value value;
    QString title;
    std::optional<QString> detail;
    bool enabled = true;
};

// The kit's list of exclusive choices: full-width rows of a title over an optional detail, a check mark
// at the trailing end of the chosen one, a rule between rows. It holds no state: a row is chosen while
// the binding's value equals its option's value, and a click writes that value. An unavailable row is
// dimmed and ignores clicks. Up and down move the choice between the available rows.
class VDChoiceRows : public QWidget {
    Q_OBJECT
public:
    template <typename Value>
    VDChoiceRows(VDBinding<Value> selection, std::vector<VDChoiceOption<Value>> options,
                 QWidget* parent = nullptr)
        : VDChoiceRows(rowsOf(options), chooserOf(selection, options), parent) {}
    // Rows without detail, all available.
    template <typename Value>
    VDChoiceRows(VDBinding<Value> selection, std::vector<std::pair<Value, QString>> options,
                 QWidget* parent = nullptr)
        : VDChoiceRows(selection, recordsOf(options), parent) {}

    static constexpr qreal minHeight = 44;

    int count() const { return int(rows_.size()); }
    bool isChosen(int index) const { return chooser_.isChosen(size_t(index)); }
    VDRowButton* row(int index) const { return rows_[size_t(index)]; }
    // Shows the binding's current value again: after a change the caller made.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QString title;
        std::optional<QString> detail;
        bool enabled;
    };
    VDChoiceRows(std::vector<Row> rows, VDChoice chooser, QWidget* parent);

    template <typename Value>
    static std::vector<Row> rowsOf(const std::vector<VDChoiceOption<Value>>& options) {
        std::vector<Row> rows;
        for (const auto& option : options)
            rows.push_back({option.title, option.detail, option.enabled});
        return rows;
    }
    template <typename Value>
    static std::vector<VDChoiceOption<Value>>
    recordsOf(const std::vector<std::pair<Value, QString>>& options) {
        std::vector<VDChoiceOption<Value>> records;
        for (const auto& [value, title] : options)
            records.push_back({value, title, std::nullopt, true});
        return records;
    }
    template <typename Value>
    static VDChoice chooserOf(VDBinding<Value> selection, const std::vector<VDChoiceOption<Value>>& options) {
        std::vector<Value> values;
        for (const auto& option : options)
            values.push_back(option.value);
        return VDChoice::among(selection, std::move(values));
    }

    void choose(int index);
    void moveChoice(int step);

    VDChoice chooser_;
    std::vector<VDRowButton*> rows_;
    std::vector<Glyph*> checks_;
};

} // namespace tw
