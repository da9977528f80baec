#include "Hotkeys.h"

#include "Core/Log.h"

#include <stdexcept>

namespace tw {

namespace {
std::unique_ptr<Hotkeys>& instance() {
    static std::unique_ptr<Hotkeys> shared;
    return shared;
}
} // namespace

Hotkeys::Hotkeys(HotKeyService& service, const TextInputSources& layouts, const UnicodeText& unicode,
                 Dispatch& dispatch)
    : service_(service), layouts_(layouts), unicode_(unicode), dispatch_(dispatch) {}

Hotkeys::~Hotkeys() {
    removeAll();
}

Hotkeys& Hotkeys::shared() {
    if (!instance())
        throw std::logic_error("Hotkeys used before install");
    return *instance();
}

void Hotkeys::install(std::unique_ptr<Hotkeys> hotkeys) {
    instance() = std::move(hotkeys);
}

void Hotkeys::reset() {
    instance().reset();
}

void Hotkeys::installHandler() {
    Dispatch& dispatch = dispatch_;
    // Called for every hot-key press of the process. It touches no state: the id travels to the main
    // queue, where the shared registry's actions live. An unreadable event leaves the id at 0, which no
    // hot key has.
    service_.installHotKeyPressedHandler([&dispatch](const HotKeyEvent& event) {
        HotKeyID hotKeyID;
        (void)event.hotKeyID(hotKeyID);
        std::uint32_t id = hotKeyID.id;
        dispatch.async([id] {
            if (!instance())
                return;
            auto& actions = instance()->actions_;
            if (auto it = actions.find(id); it != actions.end()) {
                // A copy: the action may re-register every shortcut.
                auto action = it->second;
                action();
            }
        });
        return hotkeystatus::noErr;
    });
}

void Hotkeys::registerHotkey(const HotkeyCombo& combo, std::function<void()> action) {
    if (!handlerInstalled_) {
        handlerInstalled_ = true;
        installHandler();
    }
    std::uint32_t id = nextID_++;
    HotKeyRef ref = HotKeyRef::none;
    OSStatus status = service_.registerHotKey(combo.keyCode, combo.modifiers, {signature, id}, ref);
    if (status == hotkeystatus::noErr && ref != HotKeyRef::none) {
        refs_[id] = ref;
        actions_[id] = std::move(action);
        return;
    }
    Log::info("hotkey " + combo.display(layouts_, unicode_) + " is taken (" + std::to_string(status) + ")");
}

void Hotkeys::removeAll() {
    for (const auto& [id, ref] : refs_)
        service_.unregisterHotKey(ref);
    refs_.clear();
    actions_.clear();
}

} // namespace tw
