/*
 * Builds a local https server for tests: the constructor makes a fresh self-signed identity with
 * OpenSSL, hands it to a QSslServer listening on a loopback port, and wires each accepted socket
 * to answer. answer waits for a full request head, records its path in requests_, looks the path
 * up in bodies_ (filled by serve), writes a 200 or 404 reply and closes the connection. pem turns
 * OpenSSL objects into PEM text, which is how the key and certificate reach Qt. serve must be
 * called before the client asks for a path, or that request gets 404.
 */
#include "tests/host/TlsTestServer.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace tw::host::test {

namespace {
// Binds an OpenSSL free function as the unique_ptr deleter, so every object is released on each
// throw path below.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// write must return 1 on success, as the PEM_write_bio functions do; any other result, or a failed
// BIO, throws.
QByteArray pem(const std::function<int(BIO*)>& write) {
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        throw std::runtime_error("cannot write PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so QByteArray copies it before bio is freed on
    // return.
    long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

// A P-256 key and a certificate for 127.0.0.1 and localhost, valid for a day, signed by itself.
std::pair<QSslCertificate, QSslKey> makeIdentity() {
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("cannot make a key");
    // Version value 2 means X.509 v3, which the subjectAltName extension below needs.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour before now to a day after, so the certificate is already in force when
    // checked.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equals subject, making the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> names(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
    if (!names || X509_add_ext(cert.get(), names.get(), -1) != 1 ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("cannot sign the certificate");
    auto certPem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    auto keyPem = pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    // QSsl::Ec matches the P-256 key made above.
    return {QSslCertificate(certPem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}
} // namespace

TlsTestServer::TlsTestServer() {
    // Each server gets its own identity, so a certificate trusted in one test does not carry over
    // to another.
    std::tie(certificate_, key_) = makeIdentity();
    auto config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate_);
    config.setPrivateKey(key_);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    server_.setSslConfiguration(config);
    // One signal may cover several queued connections, so the loop drains them all.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            // The head may arrive in pieces; each readyRead retries answer until it is complete.
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { answer(socket); });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // Covers data already buffered before the readyRead connection existed.
            answer(socket);
        }
    });
    // Port 0 lets the system pick a free port, which url() reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen: " + server_.errorString().toStdString());
}

std::string TlsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
}

void TlsTestServer::serve(const std::string& path, std::string body) {
    bodies_[path] = std::move(body);
}

void TlsTestServer::answer(QSslSocket* socket) {
    // peek leaves a partial head buffered so the next readyRead sees it whole.
    auto head = socket->peek(64 * 1024);
    if (!head.contains("\r\n\r\n"))
        return;
    // Discards the request, including any body, once the head is complete.
    socket->readAll();
    // For "GET /a.zip HTTP/1.1" the second token is "/a.zip".
    auto line = head.left(head.indexOf("\r\n")).split(' ');
    std::string path = line.size() >= 2 ? line[1].toStdString() : std::string();
    requests_.push_back(path);
    auto it = bodies_.find(path);
    std::string status = it == bodies_.end() ? "404 Not Found" : "200 OK";
    std::string body = it == bodies_.end() ? std::string() : it->second;
    // Connection: close and the disconnect below keep it to one request per connection.
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->disconnectFromHost();
}

} // namespace tw::host::test
