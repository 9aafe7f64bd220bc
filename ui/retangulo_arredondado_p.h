#pragma once

#include <QColor>
#include <QWidget>

// The rounded panel behind both windows' content: a translucent fill with a white border.
// It ignores the mouse, so clicks reach the controls placed on it.
class RetanguloArredondado : public QWidget {
public:
    explicit RetanguloArredondado(QWidget* pai = nullptr);

    static constexpr QRgb kPreenchimento = 0xDC065B79; // dark teal at alpha 220
    static constexpr qreal kEspessuraBorda = 3.0;
    static constexpr qreal kRaio = 9.0;

protected:
    void paintEvent(QPaintEvent* evento) override;
};
