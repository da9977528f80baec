/*
 * Tests the Qt-based HTTP client against a local server that sends one fixed answer and records
 * the request it got. Any status the server sends, 500 included, counts as an answer with its body
 * and no error, while an unreachable host, an unparsable URL or an answer past the size limit
 * gives an error and no status. sendAndWait drives each request to its end and returns the
 * response.
 */
#include "Platform/Host/Network/QtHttpClient.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace tw::host {
namespace {

using test::sendAndWait;

// The request goes out as given; a server's status, 500 as much as 200, is an answer with its body.
TEST(QtHttpClient, SendsTheRequestAndReturnsTheServersAnswer) {
    // A fixed raw answer with a 7-byte body, so the test reads exactly "broken!".
    tw::test::LocalHttpServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 7\r\n"
                                     "Connection: close\r\n\r\nbroken!");
    QtHttpClient client;
    auto response =
        sendAndWait(client, {"http://127.0.0.1:" + std::to_string(server.port()) + "/up?a=1%2B1&b",
                             "POST",
                             {{"Content-Type", "application/zip"}},
                             std::string("PK\0\1", 4),
                             60});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error, std::nullopt);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, "broken!");
    EXPECT_TRUE(server.head().startsWith("POST /up?a=1%2B1&b HTTP/1.1\r\n"));
    EXPECT_TRUE(server.head().contains("\r\nContent-Type: application/zip"));
    EXPECT_EQ(server.body(), QByteArray("PK\0\1", 4));
}

// No server, no valid address, an answer past the limit: a transport error and no status.
TEST(QtHttpClient, TransportFailuresHaveAnErrorAndNoStatus) {
    QtHttpClient client;
    // The probe listens on a free port and closes it when the block ends, leaving a port where
    // nothing should be listening.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    for (std::string url :
         {"http://127.0.0.1:" + std::to_string(closedPort) + "/", std::string("not a url")}) {
        auto response = sendAndWait(client, {url, "GET", {}, {}, 5});
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->error) << url;
        EXPECT_EQ(response->status, std::nullopt);
    }

    tw::test::LocalHttpServer big(
        tw::test::LocalHttpServer::ok(QByteArray(HttpClient::maxAnswerBytes + 1, 'x')));
    auto response =
        sendAndWait(client, {"http://127.0.0.1:" + std::to_string(big.port()) + "/", "GET", {}, {}, 20});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error, "The answer is too large.");
    // The refused answer carries no partial body.
    EXPECT_TRUE(response->body.empty());
}

} // namespace
} // namespace tw::host
