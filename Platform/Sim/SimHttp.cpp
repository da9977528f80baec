#include "Platform/Sim/SimHttp.h"

namespace tw::sim {

void SimHttp::send(HttpRequest request, Completion completion) {
    if (answers_.empty() && network_) {
        requests_.push_back(request);
        ++pending_;
        network_->send(std::move(request), [this, alive = token_.weak(),
                                            completion = std::move(completion)](HttpResponse response) {
            if (!LifetimeToken::alive(alive))
                return;
            --pending_;
            completion(std::move(response));
        });
        return;
    }
    Scripted scripted{{timedOut, std::nullopt, {}}, request.timeoutSeconds};
    if (!answers_.empty()) {
        scripted = std::move(answers_.front());
        answers_.pop_front();
    }
    // An answer slower than the request's time-out never arrives.
    if (scripted.seconds > request.timeoutSeconds)
        scripted = {{timedOut, std::nullopt, {}}, request.timeoutSeconds};
    // As the real client does, an answer too large to read is a transport error, not a body.
    if (scripted.response.body.size() > maxAnswerBytes)
        scripted.response = {"The answer is too large.", std::nullopt, {}};
    requests_.push_back(std::move(request));
    ++pending_;
    dispatch_.after(scripted.seconds, [this, alive = token_.weak(), response = std::move(scripted.response),
                                       completion = std::move(completion)]() mutable {
        if (!LifetimeToken::alive(alive))
            return;
        --pending_;
        completion(std::move(response));
    });
}

} // namespace tw::sim
