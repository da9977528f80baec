#pragma once

#include "Platform/LoginItemService.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::sim {

// The simulated login-item service. Like the real one it refuses what makes no sense (unregistering an
// item that is not registered, registering an app the system cannot find) and, when the user has not
// allowed the agent, leaves a registration waiting for approval.
class SimLoginItem : public LoginItemService {
public:
    // Texts the system gives for its refusals.
    static constexpr const char* notPermitted = "Operation not permitted";
    static constexpr const char* noSuchItem = "Invalid argument";
    static constexpr const char* appNotFound = "No such file or directory";

    explicit SimLoginItem(Dispatch& dispatch) : dispatch_(dispatch) {}

    LoginItemStatus status() const override { return status_; }
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;
    void openLoginItemsSettings() override {
        ++settingsOpened_;
        if (opened_)
            opened_();
    }
    ObserverTokenPtr observeStatusChanges(Work handler) override {
        return observers_.add(statusChanged, std::move(handler));
    }

    // --- Steering face ---
    void setStatus(LoginItemStatus status) { change(status); }
    // The user (or a policy) has not allowed the agent: a registration waits for approval. With
    // `reportsError` the registration call also reports "Operation not permitted", as the system does
    // on some versions.
    void requireApproval(bool required = true, bool reportsError = false) {
        approvalRequired_ = required;
        approvalReportsError_ = reportsError;
    }
    // The user allows the waiting item in System Settings.
    void approve();
    // The user switches the registered item off in System Settings: it waits for approval again.
    void disallow();
    // The World's wiring: told at once whenever the status changes (observers hear of it later).
    void setChangeHook(std::function<void()> hook) { changed_ = std::move(hook); }
    // The World's wiring: System Settings opens at the login items.
    void setOpenHook(std::function<void()> hook) { opened_ = std::move(hook); }
    // The next register or unregister call fails with `text` and changes nothing.
    void failNext(std::string text) { nextFailure_ = std::move(text); }

    // --- Record face ---
    enum class Call { registerItem, unregisterItem };
    const std::vector<Call>& calls() const { return calls_; }
    // How often System Settings was opened at the login items.
    int settingsOpened() const { return settingsOpened_; }
    std::size_t observerCount() const { return observers_.size(); }

private:
    void change(LoginItemStatus status);

    static constexpr const char* statusChanged = "statusChanged";
    Dispatch& dispatch_;
    ObserverList<Work> observers_;
    std::function<void()> changed_;
    std::function<void()> opened_;
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    bool approvalRequired_ = false;
    bool approvalReportsError_ = false;
    std::optional<std::string> nextFailure_;
    std::vector<Call> calls_;
    int settingsOpened_ = 0;
    LifetimeToken token_;
};

} // namespace tw::sim
