#pragma once

#include "platform/arquivos.h"
#include "update/linha_versao.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

// The installations that failed, remembered between runs in "update.falhas" beside
// "update.se" (docs/arquivo_falhas.md), so that a row that keeps failing stops asking the user
// until its `versao` changes on the server. A row is known by its `arquivo`, `path` and
// `diretorio` (a null value reads as empty). Plain data, any thread; the file functions never
// throw: remembered failures can only spare the user a question, never stop an update.
class FalhasInstalacao {
public:
    // Failed installations of one `versao` after which its row is no longer offered.
    static constexpr int kTentativas = 3;
    // The largest file the reader takes; the writer leaves out entries past it.
    static constexpr qsizetype kMaxBytes = 1024 * 1024;

    // Whether remote row `linha` failed kTentativas times with the `versao` it has now.
    bool Desistiu(const LinhaVersao& linha) const;

    // Counts one more failure of row `linha` with its `versao` (starting again at one for another
    // `versao`), or forgets the row when it was installed.
    void Registrar(const LinhaVersao& linha, bool instalou);

    // Forgets every row that no longer stands in `remotas` with the `versao` that failed.
    void Podar(const QList<LinhaVersao>& remotas);

    bool Vazia() const { return indices_.isEmpty(); }

    // The file's content: at most kMaxBytes, leaving out the last entries when they would not
    // fit (such a row just asks again).
    QByteArray Serializar() const;

    // The failures held in `dados`; none at all for anything Serializar would not have written
    // (larger than kMaxBytes, not the documented form, a count out of range). A row listed
    // twice counts by its first entry.
    static FalhasInstalacao Ler(QByteArrayView dados);

private:
    // How a row is known, whatever its `versao`.
    struct Chave {
        QString arquivo;
        QString path;
        QString diretorio;

        friend bool operator==(const Chave&, const Chave&) = default;
        friend size_t qHash(const Chave& chave, size_t semente = 0) noexcept {
            return qHashMulti(semente, chave.arquivo, chave.path, chave.diretorio);
        }
    };
    struct Falha {
        Chave chave;
        QString versao;
        int vezes = 0; // 0: forgotten, left out of the file
    };

    static Falha DaLinha(const LinhaVersao& linha);
    // The entry of the row `chave` stands for, or nullptr.
    const Falha* Procurar(const Chave& chave) const;
    // Keeps `falha` unless its row already has an entry.
    void Acrescentar(Falha falha);

    QList<Falha> falhas_;             // in the order they are written
    QHash<Chave, qsizetype> indices_; // each remembered row's place in falhas_
};

// The failures remembered in the program folder; none when the file is missing, is not a
// regular file (a link is never read through), or cannot be read as Ler reads it.
FalhasInstalacao CarregarFalhas(const QString& pastaPrograma) noexcept;

// Replaces the file atomically with `falhas`, keeping the free space `reserva`, or removes it
// when there are none. A link standing there is replaced as a link; a folder or anything else
// is first moved aside to "update.falhas.ilegivel". False when that failed.
bool GravarFalhas(const QString& pastaPrograma, const FalhasInstalacao& falhas,
                  const plataforma::ReservaDisco& reserva = {}) noexcept;
