#pragma once
// Modbus RTU on a serial device (QSerialPort), with the framing of our own.
//
// Requests go out as unit id, PDU and CRC. What the line makes of the bytes that come, and
// when a request may go, are RtuLine's rules: no reply is ever taken for a request it does
// not answer (a request whose reply could be mistaken for that of a request still open
// waits: see mustWait), and bytes that answer nothing cost only their own time. A request
// handed over goes on the line once no byte has come for the silence between frames, no
// frame is coming in and the line is not held; a line that stays busy longer than
// maxHoldMs() fails it with LineBusy, not sent. Its time-out counts from when it goes on
// the line; a broadcast (unit 0) is done once it has had its time on the line and the
// units BroadcastTurnaroundMs to act on it.
//
// The device that fails (unplugged: a read or write error) is closed at once, the request
// waiting fails with ConnectionLost, and the change is told once.
#include "comms/ModbusTransport.h"
#include "comms/RtuLine.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

#include <optional>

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
    int maxHoldMs() const override { return line_.guard().maxHoldMs(); }
    bool mustWait(int unit, int function) const override;
    int busyForMs() const override;

private:
    enum class Stage : quint8 { None, Held, OnLine };

    qint64 now() const { return clock_.nsecsElapsed(); }
    void readWaiting();
    void tryToSend();
    bool putOnLine();
    void onReadyRead();
    void onReplyTimer();
    void onWake();
    void settle(const std::optional<RtuLine::Answer> &a);
    void schedule();
    void ready();
    void endRequest(const Answer &a);
    void onPortError(QSerialPort::SerialPortError error);
    void lost(bool waiting);
    void shut();

    int baud_;
    QSerialPort port_;
    QElapsedTimer clock_;
    RtuLine line_;
    QTimer holdTimer_;
    QTimer replyTimer_;
    QTimer wakeTimer_;
    bool shutting_ = false;    // closing the port (which may report errors of its own)
    bool inCall_ = false;      // inside a call of the interface: nothing is told from there
    bool readyPosted_ = false; // onReady is on its way

    // The request, held or on the line.
    Stage stage_ = Stage::None;
    int unit_ = 0;
    QByteArray pdu_;
    QByteArray frame_; // as it goes out
    int timeoutMs_ = 0;
    qint64 heldSinceNs_ = 0;
};
