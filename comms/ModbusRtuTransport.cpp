#include "comms/ModbusRtuTransport.h"

#include "comms/IMbaxp.h"
#include "comms/ModbusPdu.h"
#include "comms/RtuFrame.h"

#include <QModbusPdu>
#include <QScopedValueRollback>

#include <algorithm>

#include <sys/ioctl.h>

namespace {

constexpr qint64 NsPerMs = 1000000;

int ceilMs(qint64 ns) { return int((std::max<qint64>(ns, 0) + NsPerMs - 1) / NsPerMs); }

} // namespace

ModbusRtuTransport::ModbusRtuTransport(const QString &device, int baud, QSerialPort::Parity parity, QObject *parent)
    : ModbusTransport(parent), baud_(baud), port_(this), guard_(baud), holdTimer_(this), replyTimer_(this)
{
    clock_.start();
    port_.setPortName(device);
    port_.setBaudRate(baud);
    port_.setParity(parity);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    for (QTimer *t : {&holdTimer_, &replyTimer_}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(&holdTimer_, &QTimer::timeout, this, &ModbusRtuTransport::tryToSend);
    connect(&replyTimer_, &QTimer::timeout, this, &ModbusRtuTransport::onReplyTimer);
    connect(&port_, &QSerialPort::readyRead, this, &ModbusRtuTransport::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &ModbusRtuTransport::onPortError);
}

bool ModbusRtuTransport::open()
{
    if (port_.isOpen())
        return true;
    const QScopedValueRollback<bool> call(inCall_, true);
    if (!port_.open(QIODevice::ReadWrite))
        return false;
    // What the device held from before is nobody's reply, nor what may still be coming.
    port_.clear();
    guard_.guard(now());
    return true;
}

void ModbusRtuTransport::close()
{
    abandon();
    shut();
}

QModbusDevice::State ModbusRtuTransport::state() const
{
    return port_.isOpen() ? QModbusDevice::ConnectedState : QModbusDevice::UnconnectedState;
}

bool ModbusRtuTransport::send(int unit, const QModbusRequest &request, int timeoutMs)
{
    if (!port_.isOpen())
        return false;
    abandon();
    const QScopedValueRollback<bool> call(inCall_, true);
    const QByteArray pdu = ModbusPdu::Bytes(request);
    unit_ = unit;
    function_ = pdu.isEmpty() ? 0 : quint8(pdu.at(0));
    frame_ = RtuFrame::Of(unit, pdu);
    timeoutMs_ = timeoutMs;
    stage_ = Stage::Held;
    heldSinceNs_ = now();
    if (!lineHasBytes() && now() >= guard_.clearAtNs()) {
        if (!putOnLine()) {
            stage_ = Stage::None;
            return false;
        }
        return true;
    }
    holdTimer_.start(0);
    return true;
}

void ModbusRtuTransport::abandon()
{
    // A request on the line may still be answered: that reply is nobody's.
    if (stage_ == Stage::OnLine && unit_ != 0)
        guard_.guard(now());
    stage_ = Stage::None;
    holdTimer_.stop();
    replyTimer_.stop();
    reply_.clear();
}

// Bytes waiting to be read (in the port's buffer or still in the driver) are nobody's:
// they are thrown away and the guard starts again.
bool ModbusRtuTransport::lineHasBytes()
{
    int inDriver = 0;
    if (::ioctl(port_.handle(), FIONREAD, &inDriver) != 0)
        inDriver = 0;
    if (port_.bytesAvailable() == 0 && inDriver == 0)
        return false;
    port_.readAll();
    guard_.guard(now());
    return true;
}

// The held request goes on the line once it is quiet, or fails when it stays busy.
void ModbusRtuTransport::tryToSend()
{
    if (stage_ != Stage::Held)
        return;
    if (!lineHasBytes() && now() >= guard_.clearAtNs()) {
        if (!putOnLine()) {
            shut();
            lost(true);
        }
        return;
    }
    const qint64 holdEndNs = heldSinceNs_ + qint64(guard_.maxHoldMs()) * NsPerMs;
    const qint64 t = now();
    if (t >= holdEndNs) {
        // The line never fell quiet: bytes nobody asked for keep coming.
        Answer a;
        a.error = MbaxpError::CrcOrFraming;
        endRequest(a);
        return;
    }
    holdTimer_.start(std::max(1, ceilMs(std::min(guard_.clearAtNs(), holdEndNs) - t)));
}

bool ModbusRtuTransport::putOnLine()
{
    if (port_.write(frame_) != frame_.size())
        return false;
    stage_ = Stage::OnLine;
    reply_.clear();
    broken_ = false;
    discarded_ = 0;
    // A broadcast is done once it has gone out and the units have had time to act on it.
    replyTimer_.start(unit_ == 0 ? ceilMs(RtuLineGuard::LineNs(baud_, int(frame_.size()))) + BroadcastTurnaroundMs
                                 : timeoutMs_);
    return true;
}

void ModbusRtuTransport::onReadyRead()
{
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty())
        return;
    const qint64 t = now();
    if (stage_ != Stage::OnLine || unit_ == 0 || broken_) {
        // No request waits for these bytes, or its framing is lost: thrown away, and the
        // line must be quiet for the guard before the next request.
        guard_.guard(t);
        return;
    }
    guard_.heard(t);
    reply_ += bytes;
    takeFrames();
}

void ModbusRtuTransport::takeFrames()
{
    while (stage_ == Stage::OnLine && !reply_.isEmpty()) {
        const int length = RtuFrame::ReplyLength(reply_);
        if (length == 0 || reply_.size() < length)
            return; // more to come
        if (length < 0 || !RtuFrame::CrcOk(reply_.left(length))) {
            // Where the next frame would begin cannot be told: the rest is thrown away.
            broken_ = true;
            discarded_ = MbaxpError::CrcOrFraming;
            reply_.clear();
            return;
        }
        const QByteArray frame = reply_.left(length);
        reply_.remove(0, length);
        const int unit = quint8(frame.at(0));
        const int function = quint8(frame.at(1)) & 0x7F;
        if (unit != unit_ || function != function_) {
            // Not for this request: it goes on waiting.
            if (discarded_ == 0)
                discarded_ = MbaxpError::InvalidReply;
            continue;
        }
        const qint64 t = now();
        guard_.replied(t);
        if (!reply_.isEmpty())
            guard_.guard(t); // bytes after the reply are nobody's
        Answer a;
        a.unit = unit;
        a.pdu = frame.mid(1, length - 3);
        endRequest(a);
        return;
    }
}

void ModbusRtuTransport::onReplyTimer()
{
    if (stage_ != Stage::OnLine)
        return;
    Answer a;
    if (unit_ == 0) {
        a.broadcast = true;
    } else {
        a.error = discarded_ != 0 ? discarded_ : MbaxpError::Timeout;
        // Its reply may still come, or the rest of a frame: nobody's.
        guard_.guard(now());
    }
    endRequest(a);
}

void ModbusRtuTransport::endRequest(const Answer &a)
{
    stage_ = Stage::None;
    holdTimer_.stop();
    replyTimer_.stop();
    reply_.clear();
    answer(a);
}

void ModbusRtuTransport::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || shutting_ || !port_.isOpen())
        return;
    // The device has failed (unplugged): closed at once, so that it cannot report the same
    // failure over and over.
    const bool waiting = stage_ != Stage::None;
    shut();
    if (inCall_) {
        // Inside a call of the interface: told from the event loop.
        QTimer::singleShot(0, this, [this, waiting] { lost(waiting); });
        return;
    }
    lost(waiting);
}

void ModbusRtuTransport::lost(bool waiting)
{
    if (waiting) {
        Answer a;
        a.error = MbaxpError::ConnectionLost;
        answer(a);
    }
    changed(true);
}

void ModbusRtuTransport::shut()
{
    shutting_ = true;
    stage_ = Stage::None;
    holdTimer_.stop();
    replyTimer_.stop();
    reply_.clear();
    if (port_.isOpen())
        port_.close();
    shutting_ = false;
}
