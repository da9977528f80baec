/*
 * Records startup and wakeup timing only when an environment variable names a writable file. An
 * application-wide event filter timestamps each timer and queued-call event and keeps them in
 * memory until destruction writes them out. The first-draw time and each changed snapshot of the
 * visible items' looks are written and flushed as they happen. That drawing signal comes from the
 * strip's itemDrawn hook, or from a widget's first paint when there is no strip. Receivers are
 * stored as description strings, so each event holds only a small index. look and applyLook turn
 * an item's look into the JSON of the items line and back.
 */
#include "SimDesktop/BenchProbe.h"

#include "SimDesktop/MenuBarStrip.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <cstdlib>

namespace tw::sim {

namespace {

// System clock rather than steady clock, so the microsecond values count from the common epoch and
// can be set beside times taken by other processes.
std::int64_t wallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A receiver as "Class/objectName<Parent/objectName", so that a timer tells whose it is.
std::string describe(const QObject* object) {
    // Only one parent level is added and empty object names drop their slash part, e.g. a QTimer
    // named "poll" under an unnamed QWidget gives "QTimer/poll<QWidget".
    std::string text = object->metaObject()->className();
    if (!object->objectName().isEmpty())
        text += "/" + object->objectName().toStdString();
    if (const QObject* parent = object->parent()) {
        text += std::string("<") + parent->metaObject()->className();
        if (!parent->objectName().isEmpty())
            text += "/" + parent->objectName().toStdString();
    }
    return text;
}

const char* weightName(StatusFont::Weight weight) {
    switch (weight) {
    case StatusFont::Weight::regular:
        return "regular";
    case StatusFont::Weight::medium:
        return "medium";
    case StatusFont::Weight::semibold:
        return "semibold";
    case StatusFont::Weight::bold:
        return "bold";
    }
    // Reached only for a value outside the four cases.
    return "regular";
}

// Regular is left out of the loop because it is the answer for any unmatched name anyway, e.g.
// "heavy" or an empty string both give regular.
StatusFont::Weight weightNamed(const std::string& name) {
    for (auto weight : {StatusFont::Weight::medium, StatusFont::Weight::semibold, StatusFont::Weight::bold})
        if (name == weightName(weight))
            return weight;
    return StatusFont::Weight::regular;
}

} // namespace

// The hook is installed only once a file is open, so an inactive probe leaves the strip's
// itemDrawn untouched.
BenchProbe::BenchProbe(MenuBarStrip& strip) : strip_(&strip) {
    open();
    if (file_)
        strip_->itemDrawn = [this](const StatusItem&) { drawn(); };
}

BenchProbe::BenchProbe() {
    open();
}

// An unset or empty variable, or a file that cannot be opened, leaves the probe inert: the filter
// is installed only after fopen succeeds, and "w" truncates any earlier contents.
void BenchProbe::open() {
    const char* path = std::getenv(variable);
    if (!path || !*path)
        return;
    file_ = std::fopen(path, "w");
    if (!file_)
        return;
    QCoreApplication::instance()->installEventFilter(this);
}

// The hook is cleared and the filter removed before anything is written, so no paint or event can
// reach the probe while it is being torn down; events come out in arrival order, each index
// resolved through receivers_.
BenchProbe::~BenchProbe() {
    if (!file_)
        return;
    if (strip_)
        strip_->itemDrawn = nullptr;
    QCoreApplication::instance()->removeEventFilter(this);
    for (const Event& event : events_)
        std::fprintf(file_, "%s %lld %s\n", event.timer ? "timer" : "posted",
                     static_cast<long long>(event.time), receivers_[event.receiver].c_str());
    if (dropped_)
        std::fprintf(file_, "dropped %zu\n", dropped_);
    std::fclose(file_);
}

// The "image" key is present only when the item has an image.
nlohmann::json BenchProbe::look(const StatusItem& item) {
    nlohmann::json out = {{"name", item.autosaveName()},
                          {"square", item.length() == StatusItem::Length::square},
                          {"title", item.title()},
                          {"font",
                           {{"size", item.font().pointSize},
                            {"weight", weightName(item.font().weight)},
                            {"monospacedDigits", item.font().monospacedDigits}}},
                          {"imageTrailing", item.imagePosition() == StatusImagePosition::imageTrailing},
                          {"disabled", item.appearsDisabled()},
                          {"highlighted", item.isHighlighted()}};
    if (const auto& image = item.image())
        out["image"] = {{"kind", image->kind == StatusImage::Kind::glyph ? "glyph" : "mark"},
                        {"name", image->name},
                        {"size", image->size},
                        {"lineWidth", image->lineWidth},
                        {"template", image->isTemplate}};
    return out;
}

// Missing keys fall back to defaults, but "font" and "image" are applied only when present, so
// without them the item keeps its current font and image; "square" is not read, and the item's
// length stays as created.
void BenchProbe::applyLook(StatusItem& item, const nlohmann::json& look) {
    item.setAutosaveName(look.value("name", std::string()));
    item.setTitle(look.value("title", std::string()));
    if (const auto font = look.find("font"); font != look.end() && font->is_object())
        item.setFont({font->value("size", 14.0), weightNamed(font->value("weight", std::string())),
                      font->value("monospacedDigits", false)});
    item.setImagePosition(look.value("imageTrailing", false) ? StatusImagePosition::imageTrailing
                                                             : StatusImagePosition::imageLeading);
    item.setAppearsDisabled(look.value("disabled", false));
    item.setHighlighted(look.value("highlighted", false));
    if (const auto image = look.find("image"); image != look.end() && image->is_object()) {
        StatusImage value;
        // Any kind other than "mark", including a missing one, becomes a glyph.
        value.kind = image->value("kind", std::string()) == "mark" ? StatusImage::Kind::mark
                                                                   : StatusImage::Kind::glyph;
        value.name = image->value("name", std::string());
        value.size = image->value("size", 18.0);
        value.lineWidth = image->value("lineWidth", 2.0);
        value.isTemplate = image->value("template", true);
        item.setImage(value);
    }
}

// Every event passes on unchanged because this always returns false. Without a strip, the first
// paint of any widget counts as drawn; QEvent::MetaCall is the event a queued call arrives as.
bool BenchProbe::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::Paint && !strip_ && !firstDrawn_ && watched->isWidgetType())
        drawn();
    if (type != QEvent::Timer && type != QEvent::MetaCall)
        return false;
    // Past the cap, events are only counted, and the count appears as the "dropped" line.
    if (events_.size() >= maxEvents) {
        ++dropped_;
        return false;
    }
    events_.push_back({wallMicroseconds(), type == QEvent::Timer, receiverIndex(watched)});
    return false;
}

// Called on every item paint. Only the first call writes "drawn". An "items" line is written only
// when the serialized snapshot differs from the last one, so repaints of an unchanged look add
// nothing. Each call flushes, so the lines are in the file before destruction.
void BenchProbe::drawn() {
    const auto now = wallMicroseconds();
    if (!firstDrawn_) {
        firstDrawn_ = true;
        std::fprintf(file_, "drawn %lld\n", static_cast<long long>(now));
    }
    if (!strip_) {
        std::fflush(file_);
        return;
    }
    // Visible items only, in the strip's left-to-right order.
    auto items = nlohmann::json::array();
    for (const auto& item : strip_->items())
        if (item->isVisible())
            items.push_back(look(*item));
    std::string text = items.dump();
    if (text != lastItems_) {
        std::fprintf(file_, "items %s\n", text.c_str());
        lastItems_ = std::move(text);
    }
    std::fflush(file_);
}

// Keyed by description, so distinct objects that describe alike share one index. A new index is
// receivers_.size() before the push, so receivers_[i] always holds the text of index i.
std::uint32_t BenchProbe::receiverIndex(const QObject* receiver) {
    std::string text = describe(receiver);
    auto [it, added] = receiverIndices_.emplace(std::move(text), receivers_.size());
    if (added)
        receivers_.push_back(it->first);
    return it->second;
}

} // namespace tw::sim
