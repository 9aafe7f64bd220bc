#pragma once

#include <QByteArray>
#include <QString>

// Passwords typed by the publisher, never on the command line where `ps` shows them. POSIX
// terminals: the one system the publisher's tool runs on.

// Whether the standard input is a terminal, where a password can be asked.
bool EntradaEhTerminal();

// Writes `pergunta` to stderr and reads one line from the terminal on stdin, not echoed.
// Throws Erro when stdin is not a terminal or ends before the line does.
QByteArray PerguntarSenha(const QString& pergunta);
