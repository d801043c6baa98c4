#pragma once
// Modbus RTU on a serial device (QSerialPort), with the framing of our own.
//
// A request goes out as unit id, PDU and CRC, only onto a quiet line (RtuLineGuard): after
// a reply, once the 3.5 characters' silence between frames has passed; after a request
// that ended without a reply it could take, after opening the line and after bytes that
// no request asked for, once the line has been quiet for the guard. Meanwhile the request
// is held (at most maxHoldMs(); a line that stays busy that long fails it with
// CrcOrFraming without sending it), and what arrives is thrown away. Its time-out counts
// from when it goes on the line.
//
// A reply is delimited by its function code (RtuFrame::ReplyLength) and checked by its
// CRC. A frame of the unit asked with the request's function (or it with bit 7 set: an
// exception) is handed on; the control checks the rest. A frame from another unit or with
// another function, with a correct CRC, is discarded and the request goes on waiting; at
// its time-out it fails with InvalidReply. A frame with a wrong CRC, or a function code
// that no reply has, breaks the framing: everything up to the time-out is thrown away and
// the request fails with CrcOrFraming then. A reply that comes after its time-out meets
// the guard and is thrown away. A broadcast (unit 0) gets no reply: it is done once it has
// had the time to go out and for the units to act on it.
//
// The device that fails (unplugged: a read or write error) is closed at once, the request
// waiting fails with ConnectionLost, and the change is told once.
#include "comms/ModbusTransport.h"
#include "comms/RtuLineGuard.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

class ModbusRtuTransport final : public ModbusTransport {
public:
    // After a broadcast, how long the units are given to act on it before the next request.
    static constexpr int BroadcastTurnaroundMs = 100;

    // 8 data bits, 1 stop bit.
    ModbusRtuTransport(const QString &device, int baud, QSerialPort::Parity parity, QObject *parent = nullptr);

    bool open() override;
    void close() override;
    QModbusDevice::State state() const override;
    bool send(int unit, const QModbusRequest &request, int timeoutMs) override;
    void abandon() override;
    int maxHoldMs() const override { return guard_.maxHoldMs(); }

private:
    enum class Stage : quint8 { None, Held, OnLine };

    qint64 now() const { return clock_.nsecsElapsed(); }
    bool lineHasBytes();
    void tryToSend();
    bool putOnLine();
    void onReadyRead();
    void takeFrames();
    void onReplyTimer();
    void onPortError(QSerialPort::SerialPortError error);
    void endRequest(const Answer &a);
    void lost(bool waiting);
    void shut();

    int baud_;
    QSerialPort port_;
    QElapsedTimer clock_;
    RtuLineGuard guard_;
    QTimer holdTimer_;
    QTimer replyTimer_;
    bool shutting_ = false; // closing the port (which may report errors of its own)
    bool inCall_ = false;   // inside a call of the interface: nothing is told from there

    // The request, held or on the line.
    Stage stage_ = Stage::None;
    int unit_ = 0;
    int function_ = 0;
    QByteArray frame_;     // as it goes out
    int timeoutMs_ = 0;
    qint64 heldSinceNs_ = 0;
    // Its reply as it comes in; whether the framing broke (the rest is thrown away); the
    // worst the frames discarded for it gave (CrcOrFraming over InvalidReply), or 0.
    QByteArray reply_;
    bool broken_ = false;
    int16_t discarded_ = 0;
};
