#pragma once

#include <QSvgRenderer>
#include <QWidget>

// A picture from the program's resources, drawn whole: scaled to fit the widget with its
// proportions kept and centred. Vector artwork stays sharp at any screen scale. A picture
// that cannot be read leaves the widget empty.
class ImagemSvg : public QWidget {
public:
    explicit ImagemSvg(QWidget* pai = nullptr);

    // Loads the picture at a resource path (":/imagens/..."); false when it cannot be read.
    bool Carregar(const QString& recurso);
    void Limpar();
    bool Vazia() const { return !renderizador_.isValid(); }

    // Where the picture is drawn inside the widget.
    QRectF AreaDesenhada() const;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QSvgRenderer renderizador_;
};
