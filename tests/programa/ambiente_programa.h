#pragma once

#include "tests/support/barramento_particular.h"
#include "update/banco_dados.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// What the whole-program tests run the launcher in: a real X server, a session bus with a
// notification server of ours, the publisher's database and web server (started by CTest),
// and a program folder of its own. Setup failures throw std::runtime_error.
namespace teste {

// The folder of the test servers: the MariaDB under banco/, the nginx under web/.
QString PastaServidores();

// An Xvfb on a display number of its own, for the life of this object.
class TelaVirtual {
public:
    TelaVirtual();
    ~TelaVirtual();
    const QString& Display() const { return display_; }

private:
    QProcess xvfb_;
    QString display_;
};

// The publisher: rows of the table versao and .se files under the nginx root.
class Publicador {
public:
    Publicador();
    // Drops and recreates the table, empties the download folder.
    void Limpar();
    // Compresses `conteudo` to where the launcher fetches the row, and writes the row
    // (changed in place when it exists, so the table keeps its order).
    void Publicar(const QString& arquivo, const QString& versao, const QString& path,
                  const QByteArray& conteudo, const QString& diretorio = "Aplicacao");
    // Puts `se` as it is (any bytes) where the launcher fetches the row, and writes the row.
    void PublicarSe(const QString& arquivo, const QString& versao, const QString& path,
                    const QByteArray& se, const QString& diretorio = "Aplicacao");
    // Takes the row's file off the server: its download answers 404.
    void Retirar(const QString& arquivo, const QString& diretorio = "Aplicacao");
    // Requests for /download/ the web server has answered so far.
    qsizetype Downloads() const;
    // Where the row's file lies under the web server's root.
    QString CaminhoPublicado(const QString& arquivo, const QString& diretorio = "Aplicacao") const;

private:
    QString raiz_;
};

// How the tests reach the publisher's database, as the publisher's account (the launchers
// are built with the launcher's, which may only read).
ConfiguracaoBanco BancoDoPrograma();

// The launcher's own account, baked into the test launchers: it reads versao, and sees the
// statements of its own sessions, the launchers' among them.
ConfiguracaoBanco BancoDoLauncher();

// Runs each statement, in order, on one connection to the publisher's database.
void ExecutarSql(const QStringList& comandos);

// A program folder holding the launcher and the two companion programs, made inside `base`
// (the system's temporary folder when empty).
class Programa {
public:
    explicit Programa(const QString& launcher, const QString& base = {});
    QString Pasta() const { return pasta_.path() + u'/'; }
    QByteArray Arquivo(const QString& nome) const;
    // What a launcher built with ESTATISTICAS_BOMBEIO wrote of its pumping when it ended:
    // "bombeios", "bombeiosOcultos" and "esperasExposicao"; empty when it wrote nothing.
    QMap<QString, qint64> EstatisticasBombeio() const;
    qsizetype Inicios(const QString& companheiro) const;

private:
    QTemporaryDir pasta_;
};

// One launch of the program's launcher in the X server, with the session bus.
class Execucao {
public:
    // `variaveis` are added to the launcher's environment (a proxy, say).
    Execucao(const Programa& programa, const TelaVirtual& tela, const QString& barramento,
             const QProcessEnvironment& variaveis = {});
    ~Execucao();
    // Waits for a dialog of the launcher and presses `tecla` in it ("Return", "Escape").
    void Responder(const QString& tecla);
    // Waits for the launcher's main window to appear, then unmaps it, as a desktop does with a
    // window on another virtual desktop or behind a locked screen.
    void OcultarJanelaPrincipal();
    // Waits for the launcher to end by itself; false when it did not within the time.
    bool Terminar(int milissegundos = 60000);
    // Ends the launcher at once, as a crash or a power cut would.
    void Matar();
    // Whether the launcher is still running; notices an end that came meanwhile.
    bool Rodando();

private:
    QProcess processo_;
    QString display_;
};

} // namespace teste
