#pragma once

#include <QByteArrayView>
#include <QString>

// How the stored bytes of an archive entry's name become text. A plain function, any thread.

// The name whose bytes are `bruto`: UTF-8 when the entry carries the UTF-8 flag (bit 11 of its
// general-purpose flags) or when the bytes are valid UTF-8 anyway; otherwise CP850, the OEM code
// page in which Windows tools in Brazil write names.
QString DecodificarNomeEntrada(QByteArrayView bruto, bool marcadoUtf8);
