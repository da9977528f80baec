#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

struct HttpRequest {
    // Absolute, with its query already percent-encoded.
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 60;
    bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
    // The transport error's description; none when the server answered.
    std::optional<std::string> error;
    // The HTTP status, or none when there was no HTTP answer.
    std::optional<int> status;
    // At most `HttpClient::maxAnswerBytes`; a longer answer is a transport error.
    std::string body;
};

// Sends requests over HTTP(S) in the background.
class HttpClient {
public:
    static constexpr std::size_t maxAnswerBytes = 1 << 20;
    using Completion = std::function<void(HttpResponse response)>;

    virtual ~HttpClient() = default;
    // Starts the request and returns at once; `completion` runs later on the main queue, never within
    // this call. Main thread only.
    virtual void send(HttpRequest request, Completion completion) = 0;
};

} // namespace tw
