#pragma once

#include "Platform/Accessibility.h"
#include "Platform/AudioHardware.h"
#include "Platform/Bluetooth.h"
#include "Platform/Bundle.h"
#include "Platform/Dialogs.h"
#include "Platform/Dispatch.h"
#include "Platform/EventTap.h"
#include "Platform/FileManager.h"
#include "Platform/FolderArchiver.h"
#include "Platform/HotKeyService.h"
#include "Platform/HttpClient.h"
#include "Platform/LoginItemService.h"
#include "Platform/Notifications.h"
#include "Platform/Power.h"
#include "Platform/ProcessInfo.h"
#include "Platform/ProcessLauncher.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Registry.h"
#include "Platform/Scripting.h"
#include "Platform/SoftwareUpdater.h"
#include "Platform/StatusBar.h"
#include "Platform/SystemLog.h"
#include "Platform/TextInputSources.h"
#include "Platform/UnicodeText.h"
#include "Platform/Workspace.h"

#include <string>

namespace tw {

class Settings;

// Every outside facility the agent runs over, in one place: the host's own (main queue, store through the
// settings, notifications, bundle) and the Mac's (simulated here). The program and the test rig each fill
// one; everything in it must outlive the services built over it.
struct Machine {
    Dispatch& dispatch;
    LocalNotificationCenter& local;
    DistributedNotificationCenter& distributed;
    Settings& settings;
    const Bundle& bundle;
    Bluetooth& bluetooth;
    PowerNotifications& power;
    Registry& registry;
    ProcessRunner& tools;
    AudioHardware& audio;
    EventTaps& eventTaps;
    Accessibility& accessibility;
    Workspace& workspace;
    LoginItemService& loginItem;
    const TextInputSources& textInput;
    const UnicodeText& unicodeText;
    StatusBar& statusBar;
    Dialogs& dialogs;
    const ProcessInfo& processInfo;
    FileManager& files;
    ProcessLauncher& launcher;
    SoftwareUpdateFramework& softwareUpdates;
    FolderArchiver& archiver;
    HttpClient& http;
    // The system's console, for what the kit reports there (the agent's own log is Log).
    SystemLog& systemLog;
    // The operating system's version as the system reports it.
    std::string osVersion = {};
};

} // namespace tw
