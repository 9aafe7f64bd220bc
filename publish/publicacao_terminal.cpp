/*
 * Asks for a password on the terminal. PerguntarSenha checks that stdin is a terminal, writes the
 * question to stderr, and reads bytes one at a time while SemEco keeps echo off for just that
 * block.
 */
#include "publish/publicacao_terminal.h"

#include "base/erros.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Turns the terminal's echo off for its lifetime.
class SemEco {
public:
    // ativo_ is true only if reading the current settings worked and then, below, setting the
    // echo-less copy worked; only then does the destructor restore them.
    SemEco() : ativo_(tcgetattr(STDIN_FILENO, &antes_) == 0) {
        termios sem = antes_;
        sem.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before the change.
        ativo_ = ativo_ && tcsetattr(STDIN_FILENO, TCSAFLUSH, &sem) == 0;
    }
    ~SemEco() {
        if (ativo_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes_);
    }
    SemEco(const SemEco&) = delete;
    SemEco& operator=(const SemEco&) = delete;

private:
    termios antes_{};
    bool ativo_;
};

} // namespace

bool EntradaEhTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

QByteArray PerguntarSenha(const QString& pergunta) {
    if (!EntradaEhTerminal())
        throw Erro(QStringLiteral("não há terminal para perguntar: %1").arg(pergunta));
    std::fputs(pergunta.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QByteArray senha;
    {
        const SemEco semEco;
        char letra = 0;
        // Stops at the newline, which is not kept, or when read returns 0 at end of input or -1 on
        // error.
        while (read(STDIN_FILENO, &letra, 1) == 1 && letra != '\n')
            senha.append(letra);
        if (letra != '\n')
            throw Erro(QStringLiteral("a entrada terminou antes da senha"));
    }
    // Enter was not echoed, so the line break is written here.
    std::fputs("\n", stderr);
    return senha;
}
