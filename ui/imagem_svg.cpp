/*
 * Draws a loaded SVG scaled into the widget. Carregar loads and schedules a repaint, AreaDesenhada
 * computes the centred, proportion-keeping rectangle, and paintEvent renders into it. While the
 * renderer is invalid, the widget paints nothing.
 */
#include "ui/imagem_svg_p.h"

#include <QPainter>

ImagemSvg::ImagemSvg(QWidget* pai) : QWidget(pai) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool ImagemSvg::Carregar(const QString& recurso) {
    const bool carregou = renderizador_.load(recurso);
    update();
    return carregou && renderizador_.isValid();
}

void ImagemSvg::Limpar() {
    renderizador_.load(QByteArray());
    update();
}

QRectF ImagemSvg::AreaDesenhada() const {
    if (Vazia())
        return {};
    // The viewBox gives the proportions; without one, the default size is used.
    QSizeF tamanho = renderizador_.viewBoxF().size();
    if (tamanho.isEmpty())
        tamanho = renderizador_.defaultSize();
    // Example: a 200x100 picture in a 100x100 widget scales to 100x50 and is placed at (0, 25).
    tamanho.scale(size(), Qt::KeepAspectRatio);
    const QPointF canto((width() - tamanho.width()) / 2.0, (height() - tamanho.height()) / 2.0);
    return {canto, tamanho};
}

void ImagemSvg::paintEvent(QPaintEvent*) {
    if (Vazia())
        return;
    QPainter pintor(this);
    renderizador_.render(&pintor, AreaDesenhada());
}
