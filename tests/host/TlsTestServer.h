#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <map>
#include <string>
#include <vector>

namespace tw::host::test {

// An https server on 127.0.0.1 for one test, with a throwaway self-signed certificate (made afresh for
// each server) that a client trusts only when told to. Answers GET requests from a table of paths, one
// request per connection; unknown paths get 404.
class TlsTestServer {
public:
    TlsTestServer();

    const QSslCertificate& certificate() const { return certificate_; }
    // "https://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;
    void serve(const std::string& path, std::string body);
    // The paths requested so far.
    const std::vector<std::string>& requests() const { return requests_; }

private:
    void answer(QSslSocket* socket);

    QSslCertificate certificate_;
    QSslKey key_;
    QSslServer server_;
    std::map<std::string, std::string> bodies_;
    std::vector<std::string> requests_;
};

} // namespace tw::host::test
