#include "update/autoridades_tls_p.h"

#include "update/download_erros_p.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

struct LiberarBio {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};

// OpenSSL's own description of its latest error, emptying its queue for the next call.
QString MensagemOpenSsl() {
    const unsigned long codigo = ERR_peek_last_error();
    ERR_clear_error();
    char texto[256] = {};
    ERR_error_string_n(codigo, texto, sizeof texto);
    return QString::fromUtf8(texto);
}

[[noreturn]] void Falhar(const QString& oque) {
    const QString mensagem = oque + QStringLiteral(": ") + MensagemOpenSsl();
    throw ErroDownload(mensagem, CURLE_SSL_CACERT_BADFILE, Natureza::Permanente, mensagem);
}

} // namespace

void AutoridadesTls::Liberar::operator()(x509_st* certificado) const noexcept {
    X509_free(certificado);
}

AutoridadesTls::AutoridadesTls(const QByteArray& pem) {
    if (pem.trimmed().isEmpty())
        return;
    ERR_clear_error();
    std::unique_ptr<BIO, LiberarBio> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        Falhar(QStringLiteral("Falha ao ler os certificados de autoridade embutidos"));
    while (X509* certificado = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certificados_.emplace_back(certificado);
    // The loop ends at the end of the text, which OpenSSL also reports as "no start line";
    // anything else, or no certificate at all, is a damaged text.
    const unsigned long ultimo = ERR_peek_last_error();
    if (certificados_.empty() || (ultimo != 0 && ERR_GET_REASON(ultimo) != PEM_R_NO_START_LINE))
        Falhar(QStringLiteral("Certificado de autoridade embutido ilegível"));
    ERR_clear_error();
}

void AutoridadesTls::AcrescentarA(x509_store_st* store) const {
    for (const auto& certificado : certificados_)
        // A certificate the store already holds is accepted as it is.
        if (X509_STORE_add_cert(store, certificado.get()) != 1)
            Falhar(QStringLiteral("Falha ao confiar no certificado de autoridade embutido"));
}
