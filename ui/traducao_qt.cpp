#include "ui/traducao_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

bool CarregarTraducoesDoQt(QCoreApplication& aplicacao) {
    auto traducao = std::make_unique<QTranslator>();
    // The file by its full name: a translator picked by the system's locale would leave an
    // English or unset system in English.
    if (!traducao->load(QStringLiteral("qtbase_pt_BR"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(traducao.get()))
        return false;
    traducao.release()->setParent(&aplicacao);
    return true;
}
