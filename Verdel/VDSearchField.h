#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace tw {

// The sidebar's search box: a chip capsule 28 points high holding a magnifier, a borderless text field
// and, while there is any text, a small clear button ("Clear search"). The text belongs to the caller:
// the field reads it through `text` and writes every edit through `setText`.
class VDSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int fieldHeight = 28;
    static constexpr int padding = 10;
    static constexpr int spacing = 6;
    static constexpr qreal magnifierSize = 13;
    static constexpr qreal clearSize = 11;
    static const QString clearLabel;

    VDSearchField(const QString& placeholder, std::function<QString()> text,
                  std::function<void(const QString&)> setText, QWidget* parent = nullptr);

    QString placeholder() const;
    // Shows the caller's text again after it changed elsewhere.
    void refresh();

    QLineEdit* editor() const { return editor_; }
    QAbstractButton* clearButton() const { return clear_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void write(const QString& text);

    std::function<QString()> text_;
    std::function<void(const QString&)> setText_;
    QLineEdit* editor_;
    QAbstractButton* clear_;
};

} // namespace tw
