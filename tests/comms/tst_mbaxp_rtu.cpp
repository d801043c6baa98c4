// The Modbus control over Modbus RTU on a pseudo-terminal pair: against the hub
// simulator, and against a scripted unit for broken frames.
#include "MbaxpTestKit.h"

#include "support/HubSimulator.h"
#include "support/PtyPair.h"
#include "support/ReplyCheck.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ComPort = 7;

std::unique_ptr<TMbaxp> openRtu(Recorder &rec, int comPort = ComPort, int captureWords = 0, int16_t baudCode = 5)
{
    auto m = std::make_unique<TMbaxp>();
    rec.attach(*m, captureWords);
    m->Connection = comPort;
    m->BaudRate = baudCode; // 5: 9600 baud, as the window opens RTU
    m->Parity = 0;
    m->ProtocolMode = 0;
    m->OpenConnection();
    return m;
}

[[nodiscard]] auto pointComPortAt(const QString &device) { return scopedEnv("VELKARHUB_COM7", device.toLocal8Bit()); }

// The hub simulator on one end of a pseudo-terminal pair (Modbus RTU only), and COM port 7
// pointing at the other end while this lives.
struct HubOnPty {
    PtyPair pty;
    std::unique_ptr<HubSimulator> sim;
    std::optional<decltype(pointComPortAt(QString()))> restore;

    bool start(const QStringList &simulatorArgs = {})
    {
        if (!pty.start())
            return false;
        sim = std::make_unique<HubSimulator>(HubSimulator::Options{false, 0, pty.deviceB(), simulatorArgs});
        if (!sim->start())
            return false;
        restore.emplace(pointComPortAt(pty.deviceA()));
        return true;
    }
};

// A scripted unit on one end of a pseudo-terminal pair, and COM port 7 pointing at the
// other end while this lives.
struct UnitOnPty {
    PtyPair pty;
    FakeRtuUnit unit;
    std::optional<decltype(pointComPortAt(QString()))> restore;

    bool start()
    {
        if (!pty.start() || !unit.open(pty.deviceB()))
            return false;
        restore.emplace(pointComPortAt(pty.deviceA()));
        return true;
    }
};

// Two bytes that answer nothing every periodMs on a serial device, from a thread of its
// own (a stall of the test's event loop leaves no gap in them), until destroyed. A line
// that must carry no pause for a request gets them far more often than its silence between
// frames asks, so that a stall of this thread on a loaded machine leaves none either.
class Noise {
public:
    static constexpr int BusyLineMs = 5;

    explicit Noise(const QString &device, int periodMs = BusyLineMs)
        : fd_(::open(device.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY)), periodMs_(periodMs),
          thread_([this] { run(); })
    {
    }
    ~Noise()
    {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    void run()
    {
        while (!stop_) {
            if (fd_ >= 0 && ::write(fd_, "\x55\xaa", 2) != 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
        }
    }

    int fd_;
    int periodMs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A bare pseudo-terminal: the control opens the slave side; the test keeps both ends
// (the line settings the control chose are read back from the slave side).
struct Pty {
    int master = -1;
    int slave = -1;
    QString slaveName;

    bool open()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        slaveName = QString::fromLocal8Bit(name);
        return true;
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

} // namespace

class TestMbaxpRtu : public QObject {
    Q_OBJECT

private slots:
    void readAndWriteThroughTheHubSimulator();
    void lineSettingsOpenAndRun_data();
    void lineSettingsOpenAndRun();
    void noAnswerGivesTimeOutThenNextRunWorks();
    void brokenFramesGiveErrors_data();
    void brokenFramesGiveErrors();
    void deviceThatCannotBeOpenedGives13();
    void rtuOnComPortWithoutDevice_data();
    void rtuOnComPortWithoutDevice();
    void deviceThatVanishesIsReopenedWithoutAFlood();
    void lineSettingsReadBack_data();
    void lineSettingsReadBack();
    void timeOutIncludesTheLineTime_data();
    void timeOutIncludesTheLineTime();
    void timeOutOfASilentUnitWaitsForTheLineTime();
    void hubKeepsItsRateWithTheLinksSilent();
    void repliesFromAnotherAddressAreNeverDelivered();
    void lateReplyIsNeverTakenForALaterRequest_data();
    void lateReplyIsNeverTakenForALaterRequest();
    void noiseOnTheLineCostsNoRequest_data();
    void noiseOnTheLineCostsNoRequest();
    void requestNeverSentIsNoAnswerOfItsUnit();
    void writeHeldOnABusyLineAtTheCloseIsNotSent();
    void hubThatFallsBehindNeverHasItsRepliesMistaken();
    void firstRequestNeverTakesWhatWasOnTheLineBefore();
    void windowBlocksOnALineThatMisbehaves_data();
    void windowBlocksOnALineThatMisbehaves();
    void lateRepliesOfTheHubAreNeverDelivered();
    void broadcastIsDoneWithoutAReply();
};

void TestMbaxpRtu::readAndWriteThroughTheHubSimulator()
{
    HubOnPty hub;
    QVERIFY(hub.start());
    QVERIFY(hub.sim->set(19, 1000, {5, -6, 7, 8, 9, 10, 11, 12, 13}));
    Recorder rec;
    auto m = openRtu(rec, ComPort, 9);
    QTRY_VERIFY(m->IsConnected());

    m->ReadHoldingRegisters(19, 19, 999, 9, 1000);
    m->UpdateOnce(19);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(19), 1, 3000);
    QCOMPARE(rec.events[0].error, int16_t(0));
    QCOMPARE(rec.events[0].words, (std::vector<int16_t>{5, -6, 7, 8, 9, 10, 11, 12, 13}));

    m->PresetSingleRegister(0, 20, 2004, 1000);
    m->Set_Register(0, 0, 321);
    m->UpdateOnce(0);
    m->PresetMultipleRegisters(0, 17, 2010, 3, 1000);
    m->Set_Register(0, 0, 1);
    m->Set_Register(0, 1, 2);
    m->Set_Register(0, 2, -3);
    m->UpdateOnce(0);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(0), 2, 3000);
    QCOMPARE(rec.okCount(0), 2);
    QCOMPARE(hub.sim->writeLog(), (QStringList{QStringLiteral("20:2005:321"), QStringLiteral("17:2011:1,2,65533")}));

    // A repeated read goes on over the serial line too.
    m->ReadHoldingRegisters(37, 17, 3799, 100, 200);
    m->UpdateEnable(37);
    QTRY_VERIFY_WITH_TIMEOUT(rec.okCount(37) >= 3, 3000);
    QCOMPARE(rec.errorCount(37), 0);
}

void TestMbaxpRtu::lineSettingsOpenAndRun_data()
{
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("protocolMode");
    QTest::newRow("115200, even") << 9 << 2 << 0;
    QTest::newRow("300, odd") << 0 << 1 << 0;
    QTest::newRow("unknown codes behave as 9600, none, RTU") << 42 << 7 << 3;
}

void TestMbaxpRtu::lineSettingsOpenAndRun()
{
    QFETCH(int, baudCode);
    QFETCH(int, parity);
    QFETCH(int, protocolMode);
    PtyPair pty;
    QVERIFY(pty.start());
    FakeRtuUnit unit;
    QVERIFY(unit.open(pty.deviceB()));
    unit.regs[1000] = 77;
    const auto restore = pointComPortAt(pty.deviceA());
    auto m = std::make_unique<TMbaxp>();
    Recorder rec;
    rec.attach(*m, 1);
    m->Connection = ComPort;
    m->BaudRate = int16_t(baudCode);
    m->Parity = int16_t(parity);
    m->ProtocolMode = int16_t(protocolMode);
    m->OpenConnection();
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(20, 20, 1000, 1, 1000);
    m->UpdateOnce(20);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(20), 1, 3000);
    QCOMPARE(rec.events[0].error, int16_t(0));
    QCOMPARE(rec.events[0].words.at(0), int16_t(77));
    QCOMPARE(unit.requests.size(), size_t(1));
    QCOMPARE(unit.requests[0].unit, 20);
}

void TestMbaxpRtu::noAnswerGivesTimeOutThenNextRunWorks()
{
    HubOnPty hub;
    QVERIFY(hub.start());
    Recorder rec;
    auto m = openRtu(rec);
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(5, 5, 999, 9, 1000); // unit 5 does not answer
    m->ReadHoldingRegisters(2, 16, 499, 31, 500);
    m->UpdateOnce(5);
    m->UpdateOnce(2);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), size_t(2), 5000);
    QCOMPARE(rec.events[0].error, MbaxpError::Timeout);
    QCOMPARE(rec.events[1].handle, int16_t(2));
    QCOMPARE(rec.events[1].error, int16_t(0));
}

void TestMbaxpRtu::brokenFramesGiveErrors_data()
{
    QTest::addColumn<bool>("badCrc");
    QTest::addColumn<int>("answerAsUnit"); // -1: the unit asked
    QTest::addColumn<QByteArray>("pdu");   // empty: the normal answer
    QTest::addColumn<int>("error");
    QTest::newRow("bad CRC") << true << -1 << QByteArray() << 15;
    QTest::newRow("answer from another unit") << false << 21 << QByteArray() << 16;
    QTest::newRow("another function code") << false << -1 << QByteArray::fromHex("0406000100020003") << 16;
    QTest::newRow("an exception from another unit") << false << 21 << QByteArray::fromHex("8302") << 16;
    QTest::newRow("fewer registers than asked") << false << -1 << QByteArray::fromHex("030400010002") << 16;
    QTest::newRow("exception 6") << false << -1 << QByteArray::fromHex("8306") << 6;
}

void TestMbaxpRtu::brokenFramesGiveErrors()
{
    QFETCH(bool, badCrc);
    QFETCH(int, answerAsUnit);
    QFETCH(QByteArray, pdu);
    QFETCH(int, error);
    UnitOnPty line;
    QVERIFY(line.start());
    FakeRtuUnit &unit = line.unit;
    unit.regs[100] = 4242;
    bool spoiled = false;
    unit.script = [&](const UnitScript::Request &r) -> std::optional<UnitScript::Answer> {
        if (spoiled)
            return std::nullopt;
        spoiled = true;
        UnitScript::Answer a = unit.normal(r);
        if (!pdu.isEmpty())
            a.pdu = pdu;
        a.badCrc = badCrc;
        a.unit = answerAsUnit;
        return a;
    };
    Recorder rec;
    auto m = openRtu(rec, ComPort, 1);
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(40, 18, 200, 3, 1000);
    m->ReadHoldingRegisters(41, 18, 100, 1, 1000);
    m->UpdateOnce(40);
    m->UpdateOnce(41);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), size_t(2), 5000);
    QCOMPARE(rec.events[0].handle, int16_t(40));
    QCOMPARE(int(rec.events[0].error), error);
    QCOMPARE(rec.events[1].handle, int16_t(41));
    QCOMPARE(rec.events[1].error, int16_t(0));
    QCOMPARE(rec.events[1].words.at(0), int16_t(4242));
}

void TestMbaxpRtu::deviceThatCannotBeOpenedGives13()
{
    const auto restoreCom9 = scopedEnv("VELKARHUB_COM9", "/nonexistent/velkarhub-tty");
    Recorder rec;
    auto m = openRtu(rec, 9);
    m->ReadHoldingRegisters(2, 16, 499, 31, 500);
    m->UpdateOnce(2);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(2), 1, 2000);
    QCOMPARE(rec.events[0].error, MbaxpError::ConnectionRefused);
    QVERIFY(!m->IsConnected());
    // A COM port with no device at all behaves the same.
    const auto restoreDevDir = scopedEnv("VELKARHUB_DEV_DIR", "/nonexistent");
    Recorder rec2;
    auto m2 = openRtu(rec2, 250);
    m2->ReadHoldingRegisters(2, 16, 499, 31, 500);
    m2->UpdateOnce(2);
    QTRY_COMPARE_WITH_TIMEOUT(rec2.count(2), 1, 2000);
    QCOMPARE(rec2.events[0].error, MbaxpError::ConnectionRefused);
}

void TestMbaxpRtu::rtuOnComPortWithoutDevice_data()
{
    QTest::addColumn<bool>("rtuChosen");
    QTest::addColumn<int>("comPort");
    QTest::newRow("RTU chosen, COM port 0") << true << 0;
    QTest::newRow("RTU chosen, COM port 250") << true << 250;
    QTest::newRow("COM port 250 alone") << false << 250;
}

void TestMbaxpRtu::rtuOnComPortWithoutDevice()
{
    QFETCH(bool, rtuChosen);
    QFETCH(int, comPort);
    const QByteArray comVariable = "VELKARHUB_COM" + QByteArray::number(comPort);
    const auto noDevices = scopedEnv("VELKARHUB_DEV_DIR", "/nonexistent");
    const auto noOverride = scopedEnv(comVariable.constData(), QByteArray());
    // A unit that answers over TCP at the address the properties name.
    FakeTcpUnit tcp;
    QVERIFY(tcp.listen());
    Recorder rec;
    TMbaxp m;
    rec.attach(m);
    tcp.attachTo(m);
    if (rtuChosen)
        m.Protocol = IMbaxp::ModbusProtocol::Rtu;
    m.Connection = comPort;
    QVERIFY(m.UsesRtu());
    m.OpenConnection();
    m.ReadHoldingRegisters(2, 16, 499, 31, 100);
    m.UpdateEnable(2);

    // Every attempt fails with 13 and the control keeps trying; nothing goes over TCP.
    QTRY_VERIFY_WITH_TIMEOUT(rec.count(2, MbaxpError::ConnectionRefused) >= 3, 5000);
    QCOMPARE(rec.count(2), rec.count(2, MbaxpError::ConnectionRefused));
    QVERIFY(!m.IsConnected());
    QCOMPARE(tcp.connections(), 0);
    QVERIFY(tcp.requests.empty());

    // The device appears: the next attempt finds it.
    PtyPair pty;
    QVERIFY(pty.start());
    FakeRtuUnit unit;
    QVERIFY(unit.open(pty.deviceB()));
    const auto device = scopedEnv(comVariable.constData(), pty.deviceA().toLocal8Bit());
    QTRY_VERIFY_WITH_TIMEOUT(rec.okCount(2) >= 2, 5000);
    QVERIFY(unit.countTo(16, 3) >= 2);
    QCOMPARE(tcp.connections(), 0);
}

void TestMbaxpRtu::deviceThatVanishesIsReopenedWithoutAFlood()
{
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(pty->start());
    auto unit = std::make_unique<FakeRtuUnit>();
    QVERIFY(unit->open(pty->deviceB()));
    const auto restore = pointComPortAt(pty->deviceA());
    Recorder rec;
    auto m = openRtu(rec);
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(27, 17, 1099, 12, 100);
    m->UpdateEnable(27);
    QTRY_VERIFY_WITH_TIMEOUT(rec.okCount(27) >= 3, 3000);

    // The USB cable is pulled: the device goes away.
    unit.reset();
    pty.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m->IsConnected(), 3000);
    QTest::qWait(1500);
    const int errors = rec.errorCount(27);
    QVERIFY(errors >= 1);
    QVERIFY2(errors <= 8, qPrintable(QString::number(errors)));

    // Plugged in again (here under a new name): polling resumes without any call.
    pty = std::make_unique<PtyPair>();
    QVERIFY(pty->start());
    unit = std::make_unique<FakeRtuUnit>();
    QVERIFY(unit->open(pty->deviceB()));
    const auto restoreAgain = pointComPortAt(pty->deviceA());
    const int ok = rec.okCount(27);
    QTRY_VERIFY_WITH_TIMEOUT(rec.okCount(27) >= ok + 3, 5000);
}

void TestMbaxpRtu::lineSettingsReadBack_data()
{
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("oddBefore"); // PARODD as the device had it before
    QTest::addColumn<int>("speed");      // termios speed constant
    const int speeds[] = {B300, B600, B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200};
    const int names[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (int code = 0; code < 10; ++code)
        QTest::addRow("baud code %d: %d", code, names[code]) << code << 0 << false << speeds[code];
    QTest::newRow("baud code 10: 9600") << 10 << 0 << false << int(B9600);
    QTest::newRow("baud code -1: 9600") << -1 << 0 << false << int(B9600);
    QTest::newRow("parity 1: odd") << 5 << 1 << false << int(B9600);
    QTest::newRow("parity 2: even") << 5 << 2 << true << int(B9600);
    QTest::newRow("parity 0: none, was odd") << 5 << 0 << true << int(B9600);
    QTest::newRow("parity 3: none") << 5 << 3 << false << int(B9600);
    QTest::newRow("parity -1: none, was odd") << 5 << -1 << true << int(B9600);
    QTest::newRow("115200, odd") << 9 << 1 << false << int(B115200);
    QTest::newRow("300, even") << 0 << 2 << true << int(B300);
}

// A pseudo-terminal ignores the line settings for its data but keeps them, except that
// it clears PARENB and forces 8 data bits itself: PARODD tells odd parity from even, and
// no parity leaves it as it was.
void TestMbaxpRtu::lineSettingsReadBack()
{
    QFETCH(int, baudCode);
    QFETCH(int, parity);
    QFETCH(bool, oddBefore);
    QFETCH(int, speed);
    Pty pty;
    QVERIFY(pty.open());
    // Start from other settings, so that nothing passes by default.
    termios t{};
    QCOMPARE(::tcgetattr(pty.slave, &t), 0);
    t.c_cflag = (t.c_cflag & ~PARODD) | (oddBefore ? PARODD : 0) | CSTOPB;
    const speed_t other = speed == B1200 ? B2400 : B1200;
    ::cfsetospeed(&t, other);
    ::cfsetispeed(&t, other);
    QCOMPARE(::tcsetattr(pty.slave, TCSANOW, &t), 0);

    const auto restore = scopedEnv("VELKARHUB_COM7", pty.slaveName.toLocal8Bit());
    Recorder rec;
    auto m = std::make_unique<TMbaxp>();
    rec.attach(*m);
    m->Connection = ComPort;
    m->BaudRate = int16_t(baudCode);
    m->Parity = int16_t(parity);
    m->ProtocolMode = 0;
    m->OpenConnection();
    QTRY_VERIFY(m->IsConnected());
    QCOMPARE(::tcgetattr(pty.slave, &t), 0);
    QCOMPARE(int(::cfgetospeed(&t)), speed);
    QCOMPARE(int(::cfgetispeed(&t)), speed);
    const bool odd = parity == 1 || (parity != 2 && oddBefore);
    QCOMPARE(bool(t.c_cflag & PARODD), odd);
    QCOMPARE(int(t.c_cflag & CSTOPB), 0); // one stop bit
    QCOMPARE(rec.events.size(), size_t(0));
}

void TestMbaxpRtu::timeOutIncludesTheLineTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("timeoutMs");
    // A read of n registers: 8 bytes out, 5 + 2n back; 11 bits a character, rounded up.
    QTest::newRow("300 baud, 1 register") << 300 << 15 << TMbaxp::RtuReplyTimeoutMs + 550;
    QTest::newRow("9600 baud, 100 registers") << 9600 << 213 << TMbaxp::RtuReplyTimeoutMs + 245;
    QTest::newRow("9600 baud, 9 registers") << 9600 << 31 << TMbaxp::RtuReplyTimeoutMs + 36;
    QTest::newRow("115200 baud, a single write") << 115200 << 16 << TMbaxp::RtuReplyTimeoutMs + 2;
}

void TestMbaxpRtu::timeOutIncludesTheLineTime()
{
    QFETCH(int, baud);
    QFETCH(int, frameBytes);
    QFETCH(int, timeoutMs);
    QCOMPARE(TMbaxp::RtuTimeoutMs(baud, frameBytes), timeoutMs);
}

// At 300 baud a one-register read takes 550 ms on the line: its time-out comes no sooner
// than that after the reply time-out.
void TestMbaxpRtu::timeOutOfASilentUnitWaitsForTheLineTime()
{
    Pty pty; // nothing answers on the other side
    QVERIFY(pty.open());
    const auto restore = scopedEnv("VELKARHUB_COM7", pty.slaveName.toLocal8Bit());
    Recorder rec;
    auto m = std::make_unique<TMbaxp>();
    rec.attach(*m);
    m->Connection = ComPort;
    m->BaudRate = 0; // 300 baud
    m->OpenConnection();
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(2, 16, 499, 1, 60000);
    QElapsedTimer sent;
    sent.start();
    m->UpdateOnce(2);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(2), 1, 10000);
    QCOMPARE(rec.events[0].error, MbaxpError::Timeout);
    const qint64 waited = sent.elapsed();
    // 1550 ms expected; without the line time it would be 1000 ms.
    QVERIFY2(waited >= TMbaxp::RtuTimeoutMs(300, 15) - 100, qPrintable(QString::number(waited)));
}

// The hub answers, its four links do not: once they are set aside, the general data
// (500 ms) never waits more than one probe's time-out, so the window's watchdog check
// (2 s) never raises a false alarm.
void TestMbaxpRtu::hubKeepsItsRateWithTheLinksSilent()
{
    HubOnPty hub;
    QVERIFY(hub.start({QStringLiteral("--silent"), QStringLiteral("17,18,19,20")}));
    Recorder rec;
    auto m = openRtu(rec); // 9600 baud, as the window opens it
    QTRY_VERIFY(m->IsConnected());
    startWindowBlocks(*m, rec);
    QTRY_VERIFY_WITH_TIMEOUT(allDemoted(*m, 17, 20), 60000);
    const size_t from = rec.events.size();
    constexpr int WindowMs = 10000;
    QElapsedTimer window;
    window.start();
    QTest::qWait(WindowMs);
    const qint64 windowMs = window.elapsed();
    qint64 previous = -1, longestGap = 0;
    int runs = 0;
    for (size_t k = from; k < rec.events.size(); ++k) {
        const auto &e = rec.events[k];
        if (e.handle != 2)
            continue;
        QCOMPARE(e.error, int16_t(0));
        if (previous >= 0)
            longestGap = std::max(longestGap, e.atMs - previous);
        previous = e.atMs;
        ++runs;
    }
    // The bound is the watchdog check's own: one probe's time-out with the line's quiet
    // time after it (about 1.5 s at 9600 baud) stays below it.
    QVERIFY2(longestGap < 2000, qPrintable(QStringLiteral("general data %1 ms apart").arg(longestGap)));
    QVERIFY2(runs >= windowMs / 1000, qPrintable(QStringLiteral("%1 runs in %2 ms").arg(runs).arg(windowMs)));
}

// Every third reply comes from another address with a CRC right for it: Qt's client
// discards it and waits out the time-out, and the run fails as an invalid reply.
void TestMbaxpRtu::repliesFromAnotherAddressAreNeverDelivered()
{
    HubOnPty hub;
    QVERIFY(hub.start());
    Recorder rec;
    auto m = openRtu(rec, ComPort, 100);
    QTRY_VERIFY(m->IsConnected());
    readWhileOtherUnitsAnswer(*m, rec, *hub.sim, 3, 15, 2 * TMbaxp::RtuReplyTimeoutMs);
}

void TestMbaxpRtu::lateReplyIsNeverTakenForALaterRequest_data()
{
    QTest::addColumn<int>("laterDelayMs"); // how late the second request is answered; -1: as late as the first
    QTest::addColumn<int>("splitDelayMs"); // the late reply comes in two parts this far apart (0: whole)
    QTest::newRow("the later request answered in time") << 200 << 0;
    QTest::newRow("the late reply in two parts") << 200 << 150;
    QTest::newRow("every request answered late") << -1 << 0;
}

// Two reads of the same unit, function and size, with words of their own: the unit answers
// the first a little after its time-out, while the second waits. That late reply is thrown
// away: the second run gets its own words, or fails, never the first one's.
void TestMbaxpRtu::lateReplyIsNeverTakenForALaterRequest()
{
    QFETCH(int, laterDelayMs);
    QFETCH(int, splitDelayMs);
    UnitOnPty line;
    QVERIFY(line.start());
    FakeRtuUnit &unit = line.unit;
    constexpr int Count = 9;
    std::vector<int16_t> first, second;
    for (int i = 0; i < Count; ++i) {
        first.push_back(int16_t(unit.regs[size_t(100 + i)] = quint16(1000 + i)));
        second.push_back(int16_t(unit.regs[size_t(200 + i)] = quint16(2000 + i)));
    }
    const int timeoutMs = TMbaxp::RtuTimeoutMs(9600, 8 + 5 + 2 * Count);
    unit.script = [&](const UnitScript::Request &r) -> std::optional<UnitScript::Answer> {
        UnitScript::Answer a = unit.normal(r);
        const bool isFirst = r.address() == 100;
        a.delayMs = isFirst || laterDelayMs < 0 ? timeoutMs + 60 : laterDelayMs;
        if (isFirst && splitDelayMs > 0) {
            a.delayMs = timeoutMs + 30;
            a.splitAt = 7;
            a.splitDelayMs = splitDelayMs;
        }
        return a;
    };
    Recorder rec;
    auto m = openRtu(rec, ComPort, Count);
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(50, 17, 100, Count, 60000);
    m->ReadHoldingRegisters(51, 17, 200, Count, 60000);
    m->UpdateOnce(50);
    m->UpdateOnce(51);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), size_t(2), 4 * timeoutMs + 3000);
    // The second's own late reply, if any, comes meanwhile and finds no request.
    QTest::qWait(laterDelayMs < 0 ? 200 : 0);
    QCOMPARE(rec.events.size(), size_t(2));
    QCOMPARE(rec.events[0].handle, int16_t(50));
    QCOMPARE(rec.events[0].error, MbaxpError::Timeout);
    QCOMPARE(rec.events[1].handle, int16_t(51));
    if (laterDelayMs < 0) {
        QCOMPARE(rec.events[1].error, MbaxpError::Timeout);
    } else {
        QCOMPARE(rec.events[1].error, int16_t(0));
        QCOMPARE(rec.events[1].words, second);
    }
    QCOMPARE(unit.requests.size(), size_t(2));
}

void TestMbaxpRtu::noiseOnTheLineCostsNoRequest_data()
{
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("noiseMs");
    QTest::addColumn<int>("error"); // of the read started in the noise
    QTest::addColumn<bool>("sentInNoise"); // else the line has no pause for a request
    // Two bytes every 40 ms leave pauses longer than the silence between frames at 9600
    // baud (4 ms): the read goes out in one and gets its reply.
    QTest::newRow("9600 baud: pauses between the bytes") << 5 << 1500 << 0 << true;
    // At 300 baud the silence between frames is 128 ms: the line has no pause for a request
    // while the noise lasts. It is held (up to some 9.8 s at that speed: the largest frame's
    // time on the line) and goes out once the noise stops.
    QTest::newRow("300 baud: noise for 4 s") << 0 << 4000 << 0 << false;
    // At 600 baud a request is held at most some 5 s: it fails without being sent.
    QTest::newRow("600 baud: noise longer than a request is held") << 1 << 8000 << int(MbaxpError::LineBusy)
                                                                     << false;
}

// Bytes that answer nothing keep coming (noise on a pair or adapter): each costs only its
// own time and the silence between frames. A read goes out in the first pause long enough
// and gets its reply; on a line without such a pause for longer than a request may be held
// it fails with 19, not sent. No run is given up as unanswered, nor the connection opened
// afresh, and once the line is quiet the next read gets its reply.
void TestMbaxpRtu::noiseOnTheLineCostsNoRequest()
{
    QFETCH(int, baudCode);
    QFETCH(int, noiseMs);
    QFETCH(int, error);
    QFETCH(bool, sentInNoise);
    UnitOnPty line;
    QVERIFY(line.start());
    FakeRtuUnit &unit = line.unit;
    unit.regs[100] = 4242;
    Recorder rec;
    auto m = openRtu(rec, ComPort, 1, int16_t(baudCode));
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(60, 17, 100, 1, 60000);
    m->UpdateOnce(60);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(60), 1, 3000);
    QCOMPARE(rec.events[0].error, int16_t(0));

    auto noise = std::make_unique<Noise>(line.pty.deviceB(), sentInNoise ? 40 : Noise::BusyLineMs);
    qint64 noiseEnded = -1; // on the unit's clock
    QTimer::singleShot(noiseMs, [&] {
        noise.reset();
        noiseEnded = unit.clock.elapsed();
    });
    QTest::qWait(100);
    m->UpdateOnce(60);
    QTRY_VERIFY_WITH_TIMEOUT(rec.count(60) == 2 && (sentInNoise || noiseEnded >= 0), noiseMs + 15000);
    QCOMPARE(int(rec.events[1].error), error);
    QVERIFY(m->IsConnected());
    if (error == 0) {
        QCOMPARE(rec.events[1].words.at(0), int16_t(4242));
        QCOMPARE(unit.requests.size(), size_t(2));
        if (sentInNoise)
            QVERIFY(noiseEnded < 0);
        else
            QVERIFY(unit.requests[1].atMs >= noiseEnded);
    } else {
        QCOMPARE(unit.requests.size(), size_t(1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(noiseEnded >= 0, noiseMs + 1000);

    m->UpdateOnce(60);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(60), 3, 5000);
    QCOMPARE(rec.events[2].error, int16_t(0));
    QCOMPARE(rec.events[2].words.at(0), int16_t(4242));
    QCOMPARE(rec.events.size(), size_t(3));
}

// A unit set aside is probed now and then. A probe that the busy line never let go out
// (19) is no answer from the unit: it stays set aside, and its blocks keep failing with 18
// at once instead of each waiting out a time-out.
void TestMbaxpRtu::requestNeverSentIsNoAnswerOfItsUnit()
{
    UnitOnPty line;
    QVERIFY(line.start());
    line.unit.silentUnits = {17};
    Recorder rec;
    auto m = openRtu(rec, ComPort, 0, 1); // 600 baud: a line without a pause of 64 ms is busy
    QTRY_VERIFY(m->IsConnected());
    m->ReadHoldingRegisters(80, 17, 100, 1, 200);
    m->UpdateEnable(80);
    QTRY_VERIFY_WITH_TIMEOUT(m->DemotionPeriodMs(17) > 0, 20000);
    const size_t requestsBefore = line.unit.requests.size();
    {
        Noise noise(line.pty.deviceB());
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(80, MbaxpError::LineBusy) >= 1, 40000);
        QVERIFY2(m->DemotionPeriodMs(17) > 0, "the unit was taken as answering");
        QCOMPARE(line.unit.requests.size(), requestsBefore);
    }
    m->UpdateDisable(80);
}

// A write that waits at the close on a line busy without a pause is held as long as the line
// allows, then given up as not sent (it never left), not as refused by the unit.
void TestMbaxpRtu::writeHeldOnABusyLineAtTheCloseIsNotSent()
{
    UnitOnPty line;
    QVERIFY(line.start());
    Recorder rec;
    auto m = openRtu(rec, ComPort, 0, 1); // 600 baud
    QTRY_VERIFY(m->IsConnected());
    Noise noise(line.pty.deviceB());
    m->PresetSingleRegister(0, 17, 2004, 60000);
    m->Set_Register(0, 0, 321);
    m->UpdateOnce(0);
    const IMbaxp::WriteFlush flushed = m->SendWaitingWrites({});
    QCOMPARE(flushed.waiting, 1);
    QCOMPARE(flushed.notSent, 1);
    QCOMPARE(flushed.refused, 0);
    QCOMPARE(flushed.results.size(), size_t(1));
    QCOMPARE(flushed.results[0].error, MbaxpError::LineBusy);
    QVERIFY(line.unit.requests.empty());
}

// A hub that takes up one request at a time, in order, and is now and then slower than the
// time-out falls behind: its late replies come while later requests wait. Reads of the
// same unit, function and size (words of their own) and another unit's never get a reply
// that is not theirs, nor a stale one of their own block; and the reads answered in time
// still get their words.
void TestMbaxpRtu::hubThatFallsBehindNeverHasItsRepliesMistaken()
{
    UnitOnPty line;
    QVERIFY(line.start());
    FakeRtuUnit &unit = line.unit;
    unit.inOrder = true;
    constexpr int Count = 12;
    struct Block {
        int16_t handle, unit;
        int32_t address;
    };
    const Block blocks[] = {{50, 17, 100}, {51, 17, 200}, {52, 17, 300}, {53, 16, 400}};
    std::map<int16_t, std::vector<int16_t>> own;
    for (const Block &b : blocks)
        for (int i = 0; i < Count; ++i)
            own[b.handle].push_back(int16_t(unit.regs[size_t(b.address + i)] = quint16(100 * b.handle + i)));
    // A run counter in the last word of each read: a stale reply shows an older count.
    std::map<int, quint16> served; // address -> the count its last reply carried
    int late = 0;
    const int timeoutMs = TMbaxp::RtuTimeoutMs(9600, 8 + 5 + 2 * Count);
    // Slow now and then, by turns: in time, a little after the time-out, in time, well
    // after it.
    const int delays[] = {150, timeoutMs + 250, 300, 2000, 50, timeoutMs + 100};
    size_t turn = 0;
    unit.script = [&](const UnitScript::Request &r) -> std::optional<UnitScript::Answer> {
        const int address = r.address();
        unit.regs[size_t(address + Count - 1)] = ++served[address];
        UnitScript::Answer a = unit.normal(r);
        a.delayMs = delays[turn++ % std::size(delays)];
        late += a.delayMs > 1000;
        return a;
    };
    Recorder rec;
    auto m = openRtu(rec, ComPort, Count);
    QTRY_VERIFY(m->IsConnected());
    QStringList wrong;
    std::map<int16_t, int> lastCount;
    rec.then = [&](const Recorder::Event &e) {
        if (e.error != 0)
            return;
        const std::vector<int16_t> &want = own[e.handle];
        if (!std::equal(want.begin(), want.end() - 1, e.words.begin()))
            wrong << QStringLiteral("handle %1 got %2").arg(e.handle).arg(e.words.at(0));
        const int count = quint16(e.words.back());
        if (count <= lastCount[e.handle])
            wrong << QStringLiteral("handle %1 got a stale reply (%2 after %3)")
                         .arg(e.handle).arg(count).arg(lastCount[e.handle]);
        lastCount[e.handle] = count;
    };
    for (const Block &b : blocks) {
        m->ReadHoldingRegisters(b.handle, b.unit, b.address, Count, 300);
        m->UpdateEnable(b.handle);
    }
    QTest::qWait(20000);
    for (const Block &b : blocks)
        m->UpdateDisable(b.handle);
    int ok = 0;
    for (const Recorder::Event &e : rec.events)
        ok += e.error == 0;
    qInfo("%d results, %d of them good; the unit answered %d requests late", int(rec.events.size()), ok, late);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QVERIFY(late >= 2);
    QVERIFY(ok >= 4);
}

void TestMbaxpRtu::windowBlocksOnALineThatMisbehaves_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<bool>("hubAnswersInTime"); // else every reply may come late
    QTest::newRow("a hub that falls behind: 2000 ms a request")
        << QStringList{"--in-order", "--reply-delay", "2000"} << false;
    QTest::newRow("a hub slow now and then: 0 to 1500 ms")
        << QStringList{"--in-order", "--reply-jitter", "0:1500", "--seed", "3"} << false;
    QTest::newRow("noise, bytes after replies, replies twice, bad CRCs")
        << QStringList{"--stray-idle", "200", "--stray-after", "5", "--twice", "7", "--corrupt-every", "11"} << true;
}

// The window's blocks against the hub simulator on a line that misbehaves as measured on
// site: no result is ever another block's reply or a stale one of its own block. On the
// noisy line the hub's general data keeps coming: none of its runs fails but those whose
// reply came broken.
void TestMbaxpRtu::windowBlocksOnALineThatMisbehaves()
{
    QFETCH(QStringList, simulator);
    QFETCH(bool, hubAnswersInTime);
    HubOnPty hub;
    QVERIFY(hub.start(simulator));
    ReplyCheck check;
    QVERIFY(check.tag(*hub.sim));
    Recorder rec;
    auto m = openRtu(rec, ComPort);
    QTRY_VERIFY(m->IsConnected());
    startWindowBlocks(*m, rec);
    const auto windowThen = rec.then;
    rec.then = [&](const Recorder::Event &e) {
        if (e.error == 0)
            check.result(e.handle, [&](int i) { return m->Get_Register(e.handle, int16_t(i)); });
        windowThen(e);
    };
    QTest::qWait(25000);
    for (const WindowBlock &b : windowBlocks())
        m->UpdateDisable(b.handle);
    const QMap<QString, int> line = hub.sim->lineStats();
    int ok = 0;
    std::map<int, int> generalErrors;
    for (const Recorder::Event &e : rec.events) {
        ok += e.error == 0;
        if (e.handle == 2 && e.error != 0)
            ++generalErrors[e.error];
    }
    qInfo("%d results, %d good; the line carried %d requests and %d replies", int(rec.events.size()), ok,
          line.value(QStringLiteral("requests")), line.value(QStringLiteral("replies")));
    QVERIFY2(check.mixedUp == 0 && check.stale == 0, qPrintable(check.examples.join(QStringLiteral("; "))));
    QVERIFY(line.value(QStringLiteral("replies")) >= 10);
    if (hubAnswersInTime) {
        QVERIFY(rec.okCount(2) >= 10);
        for (const auto &[code, n] : generalErrors)
            QVERIFY2(code == MbaxpError::CrcOrFraming, qPrintable(QStringLiteral("%1 x %2").arg(n).arg(code)));
    }
}

// Bytes on the line when the port opens, and a reply to whoever used the line before that
// comes soon after, are nobody's: the first request gets its own reply.
void TestMbaxpRtu::firstRequestNeverTakesWhatWasOnTheLineBefore()
{
    UnitOnPty line;
    QVERIFY(line.start());
    FakeRtuUnit &unit = line.unit;
    QByteArray stale(1, char(3));
    stale.append(char(2));
    put16(stale, 1111);
    unit.put(rtuFrame(17, stale)); // waits in the device before it is opened
    unit.regs[100] = 4242;
    unit.delayAnswers(300); // the stale reply below comes first
    Recorder rec;
    auto m = openRtu(rec, ComPort, 1);
    m->ReadHoldingRegisters(60, 17, 100, 1, 60000);
    m->UpdateOnce(60);
    stale[2] = char(2222 >> 8);
    stale[3] = char(2222 & 0xFF);
    QTimer::singleShot(100, [&] { unit.put(rtuFrame(17, stale)); });
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(60), 1, 5000);
    QCOMPARE(rec.events[0].error, int16_t(0));
    QCOMPARE(rec.events[0].words.at(0), int16_t(4242));
    QCOMPARE(unit.requests.size(), size_t(1));
}

// The hub simulator answers link 1's four 100-register blocks (words of their own) a
// little after their time-out, then in time again: each result delivered carries its own
// block's words, never the late reply to the read before it.
void TestMbaxpRtu::lateRepliesOfTheHubAreNeverDelivered()
{
    HubOnPty hub;
    QVERIFY(hub.start());
    constexpr int Count = 100;
    struct Block {
        int16_t handle;
        int32_t address;
    };
    const Block blocks[] = {{37, 3799}, {47, 3899}, {57, 3999}, {67, 5999}};
    std::map<int16_t, std::vector<int16_t>> own;
    for (size_t k = 0; k < std::size(blocks); ++k) {
        QVector<int> words;
        for (int i = 0; i < Count; ++i) {
            words << int(1000 * (k + 1)) + i;
            own[blocks[k].handle].push_back(int16_t(words.back()));
        }
        QVERIFY(hub.sim->set(17, blocks[k].address + 1, words));
    }
    QVERIFY(hub.sim->delayReplies(TMbaxp::RtuTimeoutMs(9600, 8 + 5 + 2 * Count) + 60, {17}));
    Recorder rec;
    auto m = openRtu(rec, ComPort, Count);
    QTRY_VERIFY(m->IsConnected());
    int timeouts = 0;
    QStringList mixedUp;
    rec.then = [&](const Recorder::Event &e) {
        timeouts += e.error == MbaxpError::Timeout;
        if (e.error == 0 && e.words != own[e.handle])
            mixedUp << QStringLiteral("handle %1 got words from %2").arg(e.handle).arg(e.words.at(0));
    };
    for (const Block &b : blocks) {
        m->ReadHoldingRegisters(b.handle, 17, b.address, Count, 100);
        m->UpdateEnable(b.handle);
    }
    QTRY_VERIFY_WITH_TIMEOUT(timeouts >= 3 || !mixedUp.isEmpty(), 30000);
    QVERIFY2(mixedUp.isEmpty(), qPrintable(mixedUp.join(QStringLiteral("; "))));

    QVERIFY(hub.sim->delayReplies(0, {17}));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(std::begin(blocks), std::end(blocks),
                                         [&rec](const Block &b) { return rec.okCount(b.handle) >= 2; }) ||
                                 !mixedUp.isEmpty(),
                             30000);
    for (const Block &b : blocks)
        m->UpdateDisable(b.handle);
    QVERIFY2(mixedUp.isEmpty(), qPrintable(mixedUp.join(QStringLiteral("; "))));
}

// A broadcast (unit 0) gets no reply: a write is done once it has had its time on the
// line, a read has nothing to give (16). The line goes on with the next request.
void TestMbaxpRtu::broadcastIsDoneWithoutAReply()
{
    UnitOnPty line;
    QVERIFY(line.start());
    FakeRtuUnit &unit = line.unit;
    unit.regs[100] = 4242;
    // Carried out, not answered.
    unit.script = [&unit](const UnitScript::Request &r) -> std::optional<UnitScript::Answer> {
        if (r.unit != 0)
            return std::nullopt;
        unit.normal(r);
        return UnitScript::Answer{};
    };
    Recorder rec;
    auto m = openRtu(rec, ComPort, 1);
    QTRY_VERIFY(m->IsConnected());
    m->PresetSingleRegister(70, 0, 2004, 60000);
    m->Set_Register(70, 0, 321);
    m->UpdateOnce(70);
    m->ReadHoldingRegisters(71, 0, 100, 1, 60000);
    m->UpdateOnce(71);
    m->ReadHoldingRegisters(72, 17, 100, 1, 60000);
    m->UpdateOnce(72);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), size_t(3), 5000);
    QCOMPARE(rec.events[0].handle, int16_t(70));
    QCOMPARE(rec.events[0].error, int16_t(0));
    QCOMPARE(rec.events[1].handle, int16_t(71));
    QCOMPARE(rec.events[1].error, MbaxpError::InvalidReply);
    QCOMPARE(rec.events[2].handle, int16_t(72));
    QCOMPARE(rec.events[2].error, int16_t(0));
    QCOMPARE(rec.events[2].words.at(0), int16_t(4242));
    QCOMPARE(unit.requests.size(), size_t(3));
    QCOMPARE(unit.requests[0].unit, 0);
    QCOMPARE(unit.requests[0].fc(), 6);
    QCOMPARE(unit.requests[1].unit, 0);
    QCOMPARE(unit.regs[2004], quint16(321));
}

QTEST_GUILESS_MAIN(TestMbaxpRtu)
#include "tst_mbaxp_rtu.moc"
