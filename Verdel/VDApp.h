#pragma once

#include "Verdel/VDColor.h"

#include <QIcon>
#include <QPainterPath>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

class QWidget;

namespace tw {

// The widget property that carries the identity down a widget tree.
inline constexpr char VDAppKey[] = "vdApp";

// An app identity: display name, accent family and mark.
class VDApp {
public:
    enum Value { tonwell, harborlift, corvale };
    static constexpr std::array<Value, 3> allCases{tonwell, harborlift, corvale};

    constexpr VDApp(Value value = tonwell) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive.
    static std::optional<VDApp> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;

    QString name() const;
    const VDColor& accent() const;
    const VDColor& onAccent() const;
    const VDColor& loud() const;
    const VDColor& onLoud() const;

    // The mark in its design space (drawing box 28..92), to be filled with the non-zero rule.
    QPainterPath markPath() const;
    // The mark filled in `color`; a template image takes its colour from the appearance instead.
    QIcon markImage(qreal size, const QColor& color, bool isTemplate) const;

private:
    Value value_;
};

// The identity a widget draws with: the nearest `vdApp` set on it or an ancestor, else `tonwell`.
VDApp vdApp(const QWidget* widget);
// Sets the identity for a widget and everything inside it.
void setVdApp(QWidget* widget, VDApp app);

} // namespace tw
