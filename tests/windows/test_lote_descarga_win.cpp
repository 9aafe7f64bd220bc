/*
 * Tests LoteDescarga, which gathers ArquivoNovo objects holding new content for destinations and
 * replaces those destinations when Concluir is called. Novo builds one such file with its content
 * already written. The tests check that a held destination is the only failure while the others
 * are replaced. They check that more files than kMaximoAbertos, and a repeated destination, still
 * end with the last content. They also check that destroying the batch before Concluir removes the
 * working files and leaves the destinations as they were.
 */
#include "platform/windows/lote_descarga_win.h"

#include "platform/windows/texto_win.h"
#include "tests/windows/apoio_arquivos_win.h"
#include "tests/windows/apoio_processos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>

namespace plataforma::win {
namespace {

using namespace std::chrono_literals;
using teste::Escrever;
using teste::Ler;
using teste::PastaTemporaria;

// Builds an ArquivoNovo for destino with a default ReservaDoVolume, writes all of conteudo to it,
// and hands ownership to the caller for the batch.
std::unique_ptr<ArquivoNovo>
Novo(const std::wstring& destino, const std::string& conteudo,
     ArquivoNovo::Descarga descarga = ArquivoNovo::Descarga::Sincronizar) {
    auto arquivo = std::make_unique<ArquivoNovo>(destino, ReservaDoVolume{}, descarga);
    arquivo->Gravar(conteudo.data(), conteudo.size());
    return arquivo;
}

// preso.bin is held by Segurador and Concluir gets no wait, so only index 1 may fail. The other
// three destinations get their new content, and no extra name is left in the folder.
TEST(LoteDescargaWin, DestinoPresoEhAUnicaFalhaEOsOutrosChegam) {
    const PastaTemporaria pasta;
    const std::wstring nomes[] = {L"a.bin", L"preso.bin", L"b.bin", L"c.bin"};
    for (const std::wstring& nome : nomes)
        Escrever(pasta.Em(nome), "antigo");
    teste::Segurador segurador(pasta.Em(L"preso.bin"));
    LoteDescarga lote;
    for (const std::wstring& nome : nomes)
        lote.Acrescentar(Novo(pasta.Em(nome), "novo " + Utf8(nome)));
    EXPECT_EQ(lote.Arquivos(), 4u);
    // "novo " is 5 bytes; "a.bin", "b.bin" and "c.bin" are 5 each and "preso.bin" is 9, giving 10,
    // 14, 10 and 10.
    EXPECT_EQ(lote.Bytes(), 10 + 14 + 10 + 10); // "novo " and each name
    OpcoesSubstituicao semEspera;
    // With espera at zero, the held destination does not make the test wait.
    semEspera.espera = 0ms;

    const std::vector<LoteDescarga::Falha> falhas = lote.Concluir(semEspera);

    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0].indice, 1u);
    EXPECT_EQ(falhas[0].destino, pasta.Em(L"preso.bin"));
    EXPECT_NE(falhas[0].codigo.value(), 0);
    EXPECT_EQ(falhas[0].mensagem.rfind("Falha ao substituir \"", 0), 0u) << falhas[0].mensagem;
    EXPECT_NE(falhas[0].mensagem.find("preso.bin\": "), std::string::npos) << falhas[0].mensagem;
    for (const wchar_t* nome : {L"a.bin", L"b.bin", L"c.bin"})
        EXPECT_EQ(Ler(pasta.Em(nome)), "novo " + Utf8(nome));
    EXPECT_EQ(pasta.Nomes(), std::set<std::wstring>(std::begin(nomes), std::end(nomes)));
    EXPECT_EQ(lote.PastasRecebidas(), std::vector<std::wstring>{pasta.Caminho()});
    // After Concluir, the batch holds no files, and PastasRecebidas lists the single folder that
    // received them.
    EXPECT_EQ(lote.Arquivos(), 0u);
    segurador.Encerrar();
    EXPECT_EQ(Ler(pasta.Em(L"preso.bin")), "antigo");
}

// Past kMaximoAbertos the open files are flushed and closed early, those that dispense with the
// flush among them; a later file for the same target still wins.
TEST(LoteDescargaWin, MaisArquivosQueOMaximoAbertoEDestinoRepetidoFicaComOUltimo) {
    const PastaTemporaria pasta;
    LoteDescarga lote;
    lote.Acrescentar(Novo(pasta.Em(L"repetido.bin"), "primeiro"));
    std::set<std::wstring> esperados = {L"repetido.bin"};
    for (std::size_t i = 1; i < LoteDescarga::kMaximoAbertos + 5; ++i) {
        // Before each add, the batch holds i files: repetido.bin plus i - 1 others. Cheio is
        // therefore expected only when that count equals kMaximoAbertos, and false again once the
        // early flush has run. Odd i dispense with the flush.
        EXPECT_EQ(lote.Cheio(), i == LoteDescarga::kMaximoAbertos) << i;
        const std::wstring nome = L"f" + std::to_wstring(i) + L".bin";
        lote.Acrescentar(
            Novo(pasta.Em(nome), std::to_string(i),
                 i % 2 ? ArquivoNovo::Descarga::Dispensar : ArquivoNovo::Descarga::Sincronizar));
        esperados.insert(nome);
    }
    lote.Acrescentar(Novo(pasta.Em(L"repetido.bin"), "último"));

    EXPECT_TRUE(lote.Concluir().empty());

    EXPECT_EQ(Ler(pasta.Em(L"repetido.bin")), "último");
    EXPECT_EQ(Ler(pasta.Em(L"f1.bin")), "1");
    EXPECT_EQ(Ler(pasta.Em(L"f68.bin")), "68");
    EXPECT_EQ(pasta.Nomes(), esperados);
}

// DescarregarAbertos runs before destruction, yet without Concluir a.bin keeps its old content and
// b.bin never appears.
TEST(LoteDescargaWin, DestruidoAntesDeConcluirApagaOsArquivosDeTrabalho) {
    const PastaTemporaria pasta;
    Escrever(pasta.Em(L"a.bin"), "antigo");
    {
        LoteDescarga lote;
        lote.Acrescentar(Novo(pasta.Em(L"a.bin"), "novo"));
        lote.Acrescentar(Novo(pasta.Em(L"b.bin"), "novo"));
        lote.DescarregarAbertos();
    }
    EXPECT_EQ(pasta.Nomes(), std::set<std::wstring>{L"a.bin"});
    EXPECT_EQ(Ler(pasta.Em(L"a.bin")), "antigo");
}

} // namespace
} // namespace plataforma::win
