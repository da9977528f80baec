#pragma once

#include "Platform/HttpClient.h"

#include <QNetworkAccessManager>

namespace tw::host {

// HTTP over QtNetwork on the main thread's event loop. A status the server sent (500 as much as 200) is
// an answer, not a transport error. Requests still under way when the client goes are abandoned without
// their completion.
class QtHttpClient : public HttpClient {
public:
    void send(HttpRequest request, Completion completion) override;

private:
    QNetworkAccessManager manager_;
};

} // namespace tw::host
