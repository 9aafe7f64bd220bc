#pragma once

class QCoreApplication;

// Installs Qt's own Brazilian Portuguese texts (the standard buttons, the text fields' menus)
// in `aplicacao` for its whole life, whatever language the system speaks. False when the
// translation file is missing or unreadable: Qt's own texts then stay in English.
bool CarregarTraducoesDoQt(QCoreApplication& aplicacao);
