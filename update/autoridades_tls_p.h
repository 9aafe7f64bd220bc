#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

struct x509_st;       // OpenSSL's X509
struct x509_store_st; // OpenSSL's X509_STORE

// Certificates of authorities a deployment trusts in addition to the system's store (the
// baked MORVENA_CA_ARQUIVO), parsed once from PEM. Construction throws ErroDownload when a
// certificate in the text cannot be read, with OpenSSL's message; an empty text holds none.
class AutoridadesTls {
public:
    explicit AutoridadesTls(const QByteArray& pem);

    bool Vazia() const { return certificados_.empty(); }

    // Adds each certificate to `store`, beside what it already holds. Throws ErroDownload.
    void AcrescentarA(x509_store_st* store) const;

private:
    struct Liberar {
        void operator()(x509_st* certificado) const noexcept;
    };
    std::vector<std::unique_ptr<x509_st, Liberar>> certificados_;
};
