#pragma once

#include "Platform/Dispatch.h"
#include "Platform/HttpClient.h"

#include <deque>
#include <vector>

namespace tw::sim {

// The network as the simulated Mac sees it: every request is recorded, and answered after a while with
// the next scripted answer. A request with nothing scripted goes unanswered until its time-out passes,
// then ends with the transport error "The request timed out.", unless the network is connected to a real
// client.
class SimHttp : public HttpClient {
public:
    static constexpr const char* timedOut = "The request timed out.";

    explicit SimHttp(Dispatch& dispatch) : dispatch_(dispatch) {}

    void send(HttpRequest request, Completion completion) override;

    // --- Steering face ---
    // The next request is answered after `seconds` with this status and body.
    void answer(int status, std::string body, double seconds = 0.5) {
        answers_.push_back({{std::nullopt, status, std::move(body)}, seconds});
    }
    // The next request fails after `seconds` with this transport error and no HTTP answer.
    void fail(std::string error, double seconds = 0.5) {
        answers_.push_back({{std::move(error), std::nullopt, {}}, seconds});
    }

    // Requests with no scripted answer go out through `network` (a real client to a server in the test)
    // instead of timing out.
    void connectTo(HttpClient& network) { network_ = &network; }

    // --- Record face ---
    const std::vector<HttpRequest>& requests() const { return requests_; }
    // Requests sent whose completion has not yet run.
    int pending() const { return pending_; }

private:
    struct Scripted {
        HttpResponse response;
        double seconds;
    };

    Dispatch& dispatch_;
    std::deque<Scripted> answers_;
    std::vector<HttpRequest> requests_;
    int pending_ = 0;
    HttpClient* network_ = nullptr;
    LifetimeToken token_;
};

} // namespace tw::sim
