/*
 * Builds and checks RTU frames: the CRC-16, the frame of a PDU for a unit, and reply lengths told
 * from the first bytes or from the request.
 */
#include "comms/RtuFrame.h"

namespace RtuFrame {

quint16 Crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // Each bit shifts the CRC right; when the dropped bit was set, the reflected polynomial is
        // folded in.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray Of(int unit, const QByteArray &pdu)
{
    QByteArray frame(1, char(quint8(unit)));
    frame += pdu;
    const quint16 crc = Crc16(frame);
    // The CRC goes low byte first, as CrcOk expects.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

int ReplyLength(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 0;
    const int fc = quint8(bytes.at(1));
    if (fc & 0x80)
        return 5; // unit, function, exception code, CRC
    switch (fc) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 23:
        // unit, function, byte count, the data, CRC
        return bytes.size() < 3 ? 0 : 3 + quint8(bytes.at(2)) + 2;
    case 5:
    case 6:
    case 15:
    case 16:
        return 8; // unit, function, address, value or count, CRC
    default:
        return -1;
    }
}

int NormalReplyLength(const QByteArray &requestPdu)
{
    const int function = requestPdu.isEmpty() ? 0 : quint8(requestPdu.at(0));
    // For reads of registers, five bytes of header and CRC plus two per word, so a quantity of 10
    // gives 25.
    if ((function == 3 || function == 4) && requestPdu.size() >= 5)
        return 5 + 2 * ((quint8(requestPdu.at(3)) << 8) | quint8(requestPdu.at(4)));
    return 8;
}

bool CrcOk(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const quint16 crc = Crc16(frame.left(frame.size() - 2));
    return quint8(frame.at(frame.size() - 2)) == (crc & 0xFF) && quint8(frame.at(frame.size() - 1)) == (crc >> 8);
}

} // namespace RtuFrame
