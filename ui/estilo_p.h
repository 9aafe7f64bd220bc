#pragma once

#include <QMargins>
#include <QRgb>
#include <QString>

class QLabel;
class QWidget;

// The look both windows share: the panel inset in the translucent window and the light
// status texts on it.
namespace estilo {

// Wider on the right and bottom, where a drop shadow falls, so it stays inside the window.
constexpr QMargins kMargensPainel{9, 9, 15, 15};
constexpr QRgb kCorTexto = 0xFFDDDDDD;

// A centred text of the panel, in the window's font family at a pixel size, that lets
// mouse clicks through.
QLabel* CriarTexto(QWidget* pai, const QString& texto, int tamanhoPixels, bool negrito);

} // namespace estilo
