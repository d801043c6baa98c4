#include "comms/ModbusRtuTransport.h"

#include "comms/IMbaxp.h"
#include "comms/ModbusPdu.h"
#include "comms/RtuFrame.h"

#include <QModbusPdu>
#include <QScopedValueRollback>

#include <algorithm>
#include <limits>

#include <sys/ioctl.h>

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 Never = std::numeric_limits<qint64>::max();

int ceilMs(qint64 ns) { return int((std::max<qint64>(ns, 0) + NsPerMs - 1) / NsPerMs); }

} // namespace

ModbusRtuTransport::ModbusRtuTransport(const QString &device, int baud, QSerialPort::Parity parity, QObject *parent)
    : ModbusTransport(parent), baud_(baud), port_(this), line_(baud), holdTimer_(this), replyTimer_(this),
      wakeTimer_(this)
{
    clock_.start();
    port_.setPortName(device);
    port_.setBaudRate(baud);
    port_.setParity(parity);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    for (QTimer *t : {&holdTimer_, &replyTimer_, &wakeTimer_}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(&holdTimer_, &QTimer::timeout, this, &ModbusRtuTransport::tryToSend);
    connect(&replyTimer_, &QTimer::timeout, this, &ModbusRtuTransport::onReplyTimer);
    connect(&wakeTimer_, &QTimer::timeout, this, &ModbusRtuTransport::onWake);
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
    // What the device held from before is nobody's reply.
    port_.clear();
    line_.opened(now());
    schedule();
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

bool ModbusRtuTransport::mustWait(int unit, int function) const { return line_.mustWait(unit, function, now()); }

int ModbusRtuTransport::busyForMs() const { return ceilMs(line_.busyForNs(now())); }

bool ModbusRtuTransport::send(int unit, const QModbusRequest &request, int timeoutMs)
{
    if (!port_.isOpen())
        return false;
    abandon();
    const QScopedValueRollback<bool> call(inCall_, true);
    pdu_ = ModbusPdu::Bytes(request);
    unit_ = unit;
    frame_ = RtuFrame::Of(unit, pdu_);
    timeoutMs_ = timeoutMs;
    stage_ = Stage::Held;
    heldSinceNs_ = now();
    readWaiting();
    if (now() >= line_.readyAtNs()) {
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
    if (stage_ == Stage::OnLine) {
        line_.abandoned(now());
        schedule();
    }
    stage_ = Stage::None;
    holdTimer_.stop();
    replyTimer_.stop();
}

// Bytes the port holds are taken now; bytes still in the driver come through readyRead,
// and until then the line is not quiet. No request is on the line while this is called.
void ModbusRtuTransport::readWaiting()
{
    if (port_.bytesAvailable() > 0)
        line_.received(port_.readAll(), now());
    int inDriver = 0;
    if (::ioctl(port_.handle(), FIONREAD, &inDriver) == 0 && inDriver > 0)
        line_.heard(now());
    // What is due now (part of a frame given up, a hold over) is done before asking when
    // the line is ready.
    line_.tick(now());
    schedule();
}

// The held request goes on the line once it is quiet, or fails when it stays busy.
void ModbusRtuTransport::tryToSend()
{
    if (stage_ != Stage::Held)
        return;
    readWaiting();
    const qint64 t = now();
    const qint64 readyAt = line_.readyAtNs();
    if (t >= readyAt) {
        if (!putOnLine()) {
            shut();
            lost(true);
        }
        return;
    }
    const qint64 holdEndNs = heldSinceNs_ + qint64(line_.guard().maxHoldMs()) * NsPerMs;
    if (t >= holdEndNs) {
        // Bytes kept coming without a pause: something else uses the line.
        Answer a;
        a.error = MbaxpError::LineBusy;
        endRequest(a);
        return;
    }
    holdTimer_.start(std::max(1, ceilMs(std::min(readyAt, holdEndNs) - t)));
}

bool ModbusRtuTransport::putOnLine()
{
    if (port_.write(frame_) != frame_.size())
        return false;
    stage_ = Stage::OnLine;
    line_.sent(unit_, pdu_, now(), qint64(timeoutMs_) * NsPerMs);
    replyTimer_.start(unit_ == 0 ? ceilMs(RtuLineGuard::LineNs(baud_, int(frame_.size()))) + BroadcastTurnaroundMs
                                 : timeoutMs_);
    schedule();
    return true;
}

void ModbusRtuTransport::onReadyRead()
{
    settle(line_.received(port_.readAll(), now()));
}

void ModbusRtuTransport::onReplyTimer()
{
    if (stage_ != Stage::OnLine)
        return;
    settle(line_.timedOut(now()));
}

// Something happens by itself: part of a frame is given up, a request open is given up, a
// hold ends, a broken reply's line has fallen quiet.
void ModbusRtuTransport::onWake()
{
    settle(line_.tick(now()));
}

// The line may have ended the request on it, and requests that waited may go now.
void ModbusRtuTransport::settle(const std::optional<RtuLine::Answer> &a)
{
    if (a && stage_ == Stage::OnLine)
        endRequest(*a);
    ready();
    schedule();
}

void ModbusRtuTransport::schedule()
{
    const qint64 t = now();
    const qint64 next = line_.nextTickNs(t);
    if (next == Never)
        wakeTimer_.stop();
    else
        wakeTimer_.start(ceilMs(next - t));
}

// The control may send what waited (see mustWait): told from the event loop.
void ModbusRtuTransport::ready()
{
    if (readyPosted_)
        return;
    readyPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readyPosted_ = false;
            if (onReady)
                onReady();
        },
        Qt::QueuedConnection);
}

void ModbusRtuTransport::endRequest(const Answer &a)
{
    stage_ = Stage::None;
    holdTimer_.stop();
    replyTimer_.stop();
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
    wakeTimer_.stop();
    if (port_.isOpen())
        port_.close();
    shutting_ = false;
}
