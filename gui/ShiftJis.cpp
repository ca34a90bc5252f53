#include "gui/ShiftJis.h"

#include <QStringDecoder>
#include <QStringEncoder>

const char* const ShiftJisEncoding = "windows-31j";

std::string FromShiftJis(std::string_view bytes) {
    QStringDecoder decoder(ShiftJisEncoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return text.toStdString();
}

std::string ToShiftJis(std::string_view utf8) {
    QStringEncoder encoder(ShiftJisEncoding, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return bytes.toStdString();
}
