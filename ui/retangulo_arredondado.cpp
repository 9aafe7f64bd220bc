#include "ui/retangulo_arredondado_p.h"

#include <QPainter>
#include <QPen>

RetanguloArredondado::RetanguloArredondado(QWidget* pai) : QWidget(pai) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RetanguloArredondado::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(Qt::white, kEspessuraBorda));
    pintor.setBrush(QColor::fromRgba(kPreenchimento));
    // The border is drawn inside the bounds, so it is never clipped by the window's edge.
    const qreal meia = kEspessuraBorda / 2;
    pintor.drawRoundedRect(QRectF(rect()).adjusted(meia, meia, -meia, -meia), kRaio, kRaio);
}
