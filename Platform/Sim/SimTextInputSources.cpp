/*
 * Simulates keyboard layout translation. One Layout, shared by this object and every caller handed
 * it, maps key codes to the text they write and holds per-key failure statuses that take
 * precedence. setKey, failKey and resetLayout edit that same Layout, so a layout already handed
 * out sees later changes. The mode decides whether the layout is handed out at all, and the Layout
 * counts each translate call, failing ones included.
 */
#include "SimTextInputSources.h"

namespace tw::sim {

class SimTextInputSources::Layout : public KeyLayout {
public:
    Layout() { reset(); }

    // Action, modifiers and keyboard type are ignored. Output and dead-key state are cleared
    // before any return, so a failure or an unmapped key leaves an empty string and zero state.
    OSStatus translate(std::uint16_t keyCode, Action, std::uint32_t, std::uint32_t,
                       std::uint32_t& deadKeyState, std::size_t maxLength,
                       std::u16string& out) const override {
        ++translations;
        out.clear();
        deadKeyState = 0;
        if (auto f = failures.find(keyCode); f != failures.end())
            return f->second;
        auto it = keys.find(keyCode);
        if (it == keys.end())
            return 0; // a key that writes nothing
        // Length is in UTF-16 units: a two-unit text with maxLength 1 returns bufferTooSmall and
        // leaves out empty.
        if (it->second.size() > maxLength)
            return bufferTooSmall;
        out = it->second;
        return 0;
    }

    // Drops every setKey change and every failKey status, then refills the keys from the table
    // below.
    void reset() {
        keys.clear();
        failures.clear();
        // Key codes of the ANSI keyboard and what the U.S. layout writes for them.
        static const std::pair<std::uint16_t, const char16_t*> us[] = {
            {0, u"a"},      {1, u"s"},      {2, u"d"},      {3, u"f"},      {4, u"h"},      {5, u"g"},
            {6, u"z"},      {7, u"x"},      {8, u"c"},      {9, u"v"},      {10, u"§"},     {11, u"b"},
            {12, u"q"},     {13, u"w"},     {14, u"e"},     {15, u"r"},     {16, u"y"},     {17, u"t"},
            {18, u"1"},     {19, u"2"},     {20, u"3"},     {21, u"4"},     {22, u"6"},     {23, u"5"},
            {24, u"="},     {25, u"9"},     {26, u"7"},     {27, u"-"},     {28, u"8"},     {29, u"0"},
            {30, u"]"},     {31, u"o"},     {32, u"u"},     {33, u"["},     {34, u"i"},     {35, u"p"},
            {36, u"\r"},    {37, u"l"},     {38, u"j"},     {39, u"'"},     {40, u"k"},     {41, u";"},
            {42, u"\\"},    {43, u","},     {44, u"/"},     {45, u"n"},     {46, u"m"},     {47, u"."},
            {48, u"\t"},    {49, u" "},     {50, u"`"},     {51, u"\x08"},  {53, u"\x1b"},  {64, u"\x10"},
            {65, u"."},     {67, u"*"},     {69, u"+"},     {71, u"\x1b"},  {75, u"/"},     {76, u"\x03"},
            {78, u"-"},     {79, u"\x10"},  {80, u"\x10"},  {81, u"="},     {82, u"0"},     {83, u"1"},
            {84, u"2"},     {85, u"3"},     {86, u"4"},     {87, u"5"},     {88, u"6"},     {89, u"7"},
            {90, u"\x10"},  {91, u"8"},     {92, u"9"},     {96, u"\x10"},  {97, u"\x10"},  {98, u"\x10"},
            {99, u"\x10"},  {100, u"\x10"}, {101, u"\x10"}, {103, u"\x10"}, {105, u"\x10"}, {106, u"\x10"},
            {107, u"\x10"}, {109, u"\x10"}, {111, u"\x10"}, {113, u"\x10"}, {114, u"\x05"}, {115, u"\x01"},
            {116, u"\x0b"}, {117, u"\x7f"}, {118, u"\x10"}, {119, u"\x04"}, {120, u"\x10"}, {121, u"\x0c"},
            {122, u"\x10"}, {123, u"\x1c"}, {124, u"\x1d"}, {125, u"\x1f"}, {126, u"\x1e"},
        };
        for (const auto& [code, text] : us)
            keys[code] = text;
    }

    std::map<std::uint16_t, std::u16string> keys;
    std::map<std::uint16_t, OSStatus> failures;
    // Mutable so that the const translate can count its calls.
    mutable int translations = 0;
};

SimTextInputSources::SimTextInputSources() : layout_(std::make_shared<Layout>()) {}

std::shared_ptr<const KeyLayout> SimTextInputSources::currentASCIICapableLayoutData() const {
    // Both noLayout and noLayoutData answer null here.
    if (mode_ != Mode::layout)
        return nullptr;
    return layout_;
}

// Clears any failure on the key, so a key set after failKey translates again. An empty text
// removes the key, which translate then answers with status 0 and no text.
void SimTextInputSources::setKey(std::uint16_t keyCode, std::u16string text) {
    layout_->failures.erase(keyCode);
    if (text.empty())
        layout_->keys.erase(keyCode);
    else
        layout_->keys[keyCode] = std::move(text);
}

// Leaves the key's text in place; it comes back once setKey or resetLayout clears the failure.
void SimTextInputSources::failKey(std::uint16_t keyCode, OSStatus status) {
    layout_->failures[keyCode] = status;
}

void SimTextInputSources::resetLayout() {
    layout_->reset();
}

int SimTextInputSources::translations() const {
    return layout_->translations;
}

} // namespace tw::sim
