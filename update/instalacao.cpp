#include "update/instalacao.h"

#include "codec/codec_se.h"
#include "codec/erros.h"
#include "update/janela_atualizacao.h"
#include "update/zip_extracao.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

const QString kAplicacao = QStringLiteral("Aplicacao");
const QString kExtensaoZip = QStringLiteral(".zip");

// Rows come from a database we do not control: a name that could climb out of the program
// folder is refused outright.
void ExigirNomeSimples(const QString& nome, const QString& campo) {
    if (!NomeSimplesSeguro(nome))
        throw ErroNomeInseguro(QStringLiteral("O %1 \"%2\" sairia da pasta do programa")
                                   .arg(campo, nome)
                                   .toStdString());
}

// Something that appeared there meanwhile is left for ExigirPastaReal to judge.
void CriarPasta(const QString& pasta) {
    std::error_code erro;
    std::filesystem::create_directory(QFile::encodeName(pasta).toStdString(), erro);
    if (erro && erro != std::errc::file_exists)
        throw ErroArquivo(QStringLiteral("Falha ao criar a pasta \"%1\": %2")
                              .arg(pasta, QString::fromLocal8Bit(erro.message())),
                          QFileDevice::OpenError);
}

// A link in the program folder may point anywhere: nothing is written through it.
void ExigirPastaReal(const QString& pasta) {
    switch (plataforma::TipoSemSeguir(pasta)) {
    case plataforma::TipoEntrada::Pasta:
        return;
    case plataforma::TipoEntrada::Link:
        throw ErroArquivo(
            QStringLiteral("A pasta \"%1\" é um link: nada é instalado através dele").arg(pasta));
    default:
        throw ErroArquivo(
            QStringLiteral("A pasta \"%1\" não pôde ser criada: já existe algo com esse nome")
                .arg(pasta));
    }
}

QString TextoDoCampo(const TabelaVersoes& tabela, qsizetype linha, const QString& campo) {
    const qsizetype indice = tabela.IndiceCampo(campo);
    return indice < 0 ? QString() : tabela.linhas.value(linha).value(indice).toString();
}

// Deletes a file when it goes out of scope, also when an exception passes.
struct ApagarAoSair {
    const QString& caminho;
    ~ApagarAoSair() { plataforma::RemoverSemSeguir(caminho); }
};

bool InstalarOuFalhar(const LinhaVersao& linha, const QString& pastaPrograma,
                      JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) {
    const QString extensao = ExtensaoPath(linha.path);
    const QString nome = linha.arquivo + extensao;
    ExigirNomeSimples(linha.arquivo, QStringLiteral("arquivo"));
    ExigirNomeSimples(nome, QStringLiteral("arquivo"));
    const QString destino = pastaPrograma + PastaDestino(pastaPrograma, linha.diretorio) + nome;
    // A large file takes seconds to inflate and to reach the disk: the window is pumped all along.
    DescompactarArquivo(pastaPrograma + QStringLiteral("Temp/") + NomeBase(linha.arquivo) +
                            QStringLiteral(".se"),
                        destino, {reserva, NomeExecutavel(nome), [&janela] { janela.Bombear(); }});
    if (extensao != kExtensaoZip)
        return true;
    const QString pastaBase =
        linha.diretorio == kAplicacao ? pastaPrograma : pastaPrograma + linha.diretorio;
    const ApagarAoSair apagar{destino};
    // An archive that stopped, or left a file entry behind, left the product partly old: the
    // row must be offered again.
    return ExtrairArquivoZip(destino, pastaBase, janela, reserva) == FimExtracao::Completa;
}

} // namespace

LinhaVersao LinhaVersao::DaTabela(const TabelaVersoes& tabela, qsizetype linha) {
    return {TextoDoCampo(tabela, linha, campos_versao::kArquivo),
            TextoDoCampo(tabela, linha, campos_versao::kPath),
            TextoDoCampo(tabela, linha, campos_versao::kDiretorio)};
}

QString PastaDestino(const QString& pastaPrograma, const QString& diretorio) {
    if (diretorio == kAplicacao)
        return {};
    ExigirNomeSimples(diretorio, QStringLiteral("diretorio"));
    const QString pasta = pastaPrograma + diretorio;
    if (plataforma::TipoSemSeguir(pasta) == plataforma::TipoEntrada::Nenhuma)
        CriarPasta(pasta);
    ExigirPastaReal(pasta);
    return diretorio + u'/';
}

void ZipMasterProgress(JanelaAtualizacao& janela) {
    janela.Bombear();
    janela.DefinirTextoStatus(QStringLiteral("Instalando"));
    janela.DefinirTextoDownload(QStringLiteral("..."));
}

bool InstalarArquivo(const LinhaVersao& linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) noexcept {
    try {
        return InstalarOuFalhar(linha, pastaPrograma, janela, reserva);
    } catch (...) {
        // The update run goes on with the next row and leaves this one unapplied.
        return false;
    }
}

bool InstalarArquivo(const TabelaVersoes& tabela, qsizetype linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) noexcept {
    try {
        return InstalarArquivo(LinhaVersao::DaTabela(tabela, linha), pastaPrograma, janela,
                               reserva);
    } catch (...) {
        return false;
    }
}
