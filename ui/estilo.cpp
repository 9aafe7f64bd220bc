/*
 * Builds a centred label owned by pai, at the given pixel size and weight, in the shared light
 * text colour and letting mouse events through to what lies beneath.
 */
#include "ui/estilo_p.h"

#include <QLabel>

namespace estilo {

QLabel* CriarTexto(QWidget* pai, const QString& texto, int tamanhoPixels, bool negrito) {
    auto* rotulo = new QLabel(texto, pai);
    // Starts from the label's own font, so only its size and weight change.
    QFont fonte = rotulo->font();
    fonte.setPixelSize(tamanhoPixels);
    fonte.setBold(negrito);
    rotulo->setFont(fonte);
    QPalette paleta = rotulo->palette();
    paleta.setColor(QPalette::WindowText, QColor::fromRgba(kCorTexto));
    rotulo->setPalette(paleta);
    rotulo->setAlignment(Qt::AlignCenter);
    rotulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    return rotulo;
}

} // namespace estilo
