#pragma once
// Modbus RTU frames (ADUs) byte by byte: unit id, PDU, CRC-16 (low byte first).
//
// A reply's length comes from its function code: an exception (function code with bit 7
// set) is 5 bytes, a read (functions 1 to 4 and 23) 3 + its byte count + 2, a write echo
// (functions 5, 6, 15 and 16) 8. Any other function code cannot be delimited: the bytes
// are not a reply the master can take.
#include <QByteArray>
#include <QtGlobal>

namespace RtuFrame {

// The largest RTU frame: unit id, 253 bytes of PDU, CRC.
constexpr int MaxBytes = 256;

// CRC-16 of Modbus (polynomial 0xA001 reflected, start 0xFFFF).
quint16 Crc16(const QByteArray &bytes);
// The frame of a PDU for a unit: unit id, PDU, CRC.
QByteArray Of(int unit, const QByteArray &pdu);
// The length of the reply frame that starts with these bytes: 0 while too few have come
// to tell, -1 when no reply has this function code.
int ReplyLength(const QByteArray &bytes);
// The length of the normal reply frame to a request PDU: a read's words, a write's echo.
int NormalReplyLength(const QByteArray &requestPdu);
// Whether a whole frame ends with the CRC of the bytes before it.
bool CrcOk(const QByteArray &frame);

} // namespace RtuFrame
