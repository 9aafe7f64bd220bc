#include "update/banco_tls_p.h"

#include "platform/arquivos.h"
#include "update/banco_dados.h"

#include <errmsg.h>
#include <mysql.h>
#include <openssl/x509.h>

#include <system_error>

namespace {

void Definir(MYSQL* mysql, mysql_option opcao, const void* valor) {
    if (mysql_options(mysql, opcao, valor) != 0)
        throw ErroBanco(QStringLiteral("Falha ao configurar o TLS da conexão com o banco de "
                                       "dados: ") +
                            QString::fromUtf8(mysql_error(mysql)),
                        mysql_errno(mysql));
}

} // namespace

TlsBanco::TlsBanco(MYSQL* mysql, const QByteArray& autoridadesExtras) {
    const my_bool sim = 1;
    Definir(mysql, MYSQL_OPT_SSL_ENFORCE, &sim);
    Definir(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &sim);
    // OpenSSL's folder of the system's authorities, which Connector/C reads beside the file
    // below; without it, giving that file would replace the system's store.
    Definir(mysql, MYSQL_OPT_SSL_CAPATH, X509_get_default_cert_dir());
    if (autoridadesExtras.trimmed().isEmpty())
        return;
    // A private folder of the system's temporary space, not the program folder: whoever may
    // write there must not get to swap the authorities between this write and the handshake.
    pasta_.emplace();
    if (!pasta_->isValid())
        throw ErroBanco(QStringLiteral("Falha ao criar a pasta dos certificados do banco de "
                                       "dados: ") +
                            pasta_->errorString(),
                        CR_UNKNOWN_ERROR);
    const QString caminho = pasta_->filePath(QStringLiteral("autoridades.pem"));
    try {
        plataforma::ArquivoNovo arquivo(caminho, {}, plataforma::ArquivoNovo::Descarga::Dispensar);
        arquivo.Gravar(autoridadesExtras.constData(), autoridadesExtras.size());
        arquivo.Confirmar();
    } catch (const std::system_error& erro) {
        throw ErroBanco(QStringLiteral("Falha ao gravar os certificados do banco de dados: ") +
                            QString::fromLocal8Bit(erro.what()),
                        CR_UNKNOWN_ERROR);
    }
    Definir(mysql, MYSQL_OPT_SSL_CA, caminho.toLocal8Bit().constData());
}
