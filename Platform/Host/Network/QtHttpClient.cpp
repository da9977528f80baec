/*
 * Sends one request through the client's network manager and reports it to its completion once,
 * always later on the event loop. A malformed URL is reported through a zero-delay timer;
 * otherwise the report comes when the reply finishes. The progress handler and the finished
 * handler share a flag, so an answer aborted for its size is reported as too large rather than
 * with the abort's transport error.
 */
#include "Platform/Host/Network/QtHttpClient.h"

#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <memory>

namespace tw::host {

void QtHttpClient::send(HttpRequest request, Completion completion) {
    QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        // Deferring keeps the completion from running inside send, as with every other outcome.
        // The manager as context drops the call if the client is destroyed first.
        QTimer::singleShot(0, &manager_, [completion = std::move(completion)] {
            completion({"unsupported URL", std::nullopt, {}});
        });
        return;
    }
    QNetworkRequest qRequest(url);
    for (const auto& [name, value] : request.headers)
        qRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Seconds become whole milliseconds, e.g. 2.5 becomes 2500.
    qRequest.setTransferTimeout(static_cast<int>(std::lround(request.timeoutSeconds * 1000)));
    QNetworkReply* reply = manager_.sendCustomRequest(qRequest, QByteArray::fromStdString(request.method),
                                                      QByteArray::fromStdString(request.body));

    // The answer is read only up to its limit; a longer one ends the request.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge](qint64 received, qint64) {
                         if (received > static_cast<qint64>(maxAnswerBytes) && !*tooLarge) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, tooLarge, completion = std::move(completion)] {
                         reply->deleteLater();
                         HttpResponse response;
                         QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         if (*tooLarge) {
                             response.error = "The answer is too large.";
                         } else if (status.isValid()) {
                             response.status = status.toInt();
                             // Reading one byte past the limit shows whether the body runs over it
                             // even when no progress signal caught the excess.
                             response.body = reply->read(maxAnswerBytes + 1).toStdString();
                             if (response.body.size() > maxAnswerBytes)
                                 response = {"The answer is too large.", std::nullopt, {}};
                         } else {
                             response.error = reply->errorString().toStdString();
                         }
                         completion(std::move(response));
                     });
}

} // namespace tw::host
