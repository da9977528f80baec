#pragma once

#include "Platform/Dispatch.h"
#include "Platform/HotKeyService.h"
#include "Shared/HotkeyCombo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tw {

class TextInputSources;
class UnicodeText;

// The agent's system-wide shortcuts: each registered combination runs its action on the main queue when
// pressed, from whichever application is in front.
class Hotkeys {
public:
    // "TNWL": the identity's signature of every hot key of ours.
    static constexpr std::uint32_t signature = fourCC("TNWL");

    // The platform interfaces must outlive the instance.
    Hotkeys(HotKeyService& service, const TextInputSources& layouts, const UnicodeText& unicode,
            Dispatch& dispatch);
    ~Hotkeys();
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    // The one instance. Throws std::logic_error until one is installed.
    static Hotkeys& shared();
    static void install(std::unique_ptr<Hotkeys> instance);
    static void reset();

    // A combination another application holds is logged and does nothing.
    void registerHotkey(const HotkeyCombo& combo, std::function<void()> action);
    // Unregisters every hot key of this registry; ids keep counting.
    void removeAll();

private:
    void installHandler();

    HotKeyService& service_;
    const TextInputSources& layouts_;
    const UnicodeText& unicode_;
    Dispatch& dispatch_;
    std::map<std::uint32_t, HotKeyRef> refs_;
    std::map<std::uint32_t, std::function<void()>> actions_;
    std::uint32_t nextID_ = 1;
    bool handlerInstalled_ = false;
};

} // namespace tw
