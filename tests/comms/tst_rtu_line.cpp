// Modbus RTU frames and the quiet line a request waits for, without a serial device: the
// times are given, in nanoseconds, as the transport's clock would give them.
#include "comms/RtuFrame.h"
#include "comms/RtuLineGuard.h"
#include "support/ModbusFrames.h"

#include <QTest>

namespace {

constexpr qint64 Ms = 1000000;

} // namespace

class TestRtuLine : public QObject {
    Q_OBJECT

private slots:
    void replyLengthFromTheFunctionCode_data();
    void replyLengthFromTheFunctionCode();
    void framesCarryTheirCrc();
    void quietLineBeforeTheNextRequest_data();
    void quietLineBeforeTheNextRequest();
    void holdCoversALateReplyOfTheLargestFrame();
};

void TestRtuLine::replyLengthFromTheFunctionCode_data()
{
    QTest::addColumn<QByteArray>("start"); // the first bytes of a reply
    QTest::addColumn<int>("length");       // 0: too few to tell, -1: no reply has this function
    QTest::newRow("nothing yet") << QByteArray() << 0;
    QTest::newRow("the unit id only") << QByteArray::fromHex("11") << 0;
    QTest::newRow("a read, no byte count yet") << QByteArray::fromHex("1103") << 0;
    QTest::newRow("a read of 3 registers") << QByteArray::fromHex("110306") << 11;
    QTest::newRow("a read of 125 registers") << QByteArray::fromHex("1103fa") << 255;
    QTest::newRow("input registers") << QByteArray::fromHex("110402") << 7;
    QTest::newRow("an exception of function 3") << QByteArray::fromHex("1183") << 5;
    QTest::newRow("noise with bit 7 set") << QByteArray::fromHex("55aa") << 5;
    QTest::newRow("a single write echo") << QByteArray::fromHex("1106") << 8;
    QTest::newRow("a multiple write echo") << QByteArray::fromHex("1110") << 8;
    QTest::newRow("function 0") << QByteArray::fromHex("1100") << -1;
    QTest::newRow("function 7") << QByteArray::fromHex("1107") << -1;
    QTest::newRow("function 43") << QByteArray::fromHex("112b") << -1;
}

void TestRtuLine::replyLengthFromTheFunctionCode()
{
    QFETCH(QByteArray, start);
    QFETCH(int, length);
    QCOMPARE(RtuFrame::ReplyLength(start), length);
}

// Checked against the test kit's own CRC, and a well-known frame: a read of 10 registers
// from address 0 of unit 1 ends in C5 CD.
void TestRtuLine::framesCarryTheirCrc()
{
    const QByteArray read = RtuFrame::Of(1, QByteArray::fromHex("030000000a"));
    QCOMPARE(read, QByteArray::fromHex("01030000000ac5cd"));
    const QByteArray reply = QByteArray::fromHex("1103060001fffe8000");
    QCOMPARE(RtuFrame::Of(0x11, reply.mid(1)), rtuFrame(0x11, reply.mid(1)));
    QVERIFY(RtuFrame::CrcOk(read));
    for (int i = 0; i < read.size(); ++i) {
        QByteArray spoiled = read;
        spoiled[i] = char(spoiled.at(i) ^ 0x01);
        QVERIFY2(!RtuFrame::CrcOk(spoiled), qPrintable(QString::number(i)));
    }
    QVERIFY(!RtuFrame::CrcOk(QByteArray::fromHex("c5cd")));
}

void TestRtuLine::quietLineBeforeTheNextRequest_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("replyTaken"); // else the request failed (time-out, broken reply)
    QTest::addColumn<qint64>("lateByteNs"); // a byte nobody asked for comes this long after; -1: none
    QTest::addColumn<qint64>("clearAfterNs"); // the next request may go this long after the end
    const qint64 guard = qint64(RtuLineGuard::GuardMs) * Ms;
    // 3.5 characters of 11 bits: 4.01 ms at 9600 baud; above 19200 baud a fixed 1.75 ms.
    QTest::newRow("9600, a reply taken") << 9600 << true << qint64(-1) << qint64(4010417);
    QTest::newRow("115200, a reply taken") << 115200 << true << qint64(-1) << qint64(1750000);
    QTest::newRow("19200, a reply taken") << 19200 << true << qint64(-1) << qint64(2005209);
    QTest::newRow("a time-out") << 9600 << false << qint64(-1) << guard;
    QTest::newRow("a time-out, a late byte within the guard") << 9600 << false << 200 * Ms << 200 * Ms + guard;
    QTest::newRow("a reply taken, then a stray byte") << 9600 << true << 50 * Ms << 50 * Ms + guard;
}

void TestRtuLine::quietLineBeforeTheNextRequest()
{
    QFETCH(int, baud);
    QFETCH(bool, replyTaken);
    QFETCH(qint64, lateByteNs);
    QFETCH(qint64, clearAfterNs);
    RtuLineGuard line(baud);
    const qint64 end = 5000 * Ms;
    line.guard(0); // the line opened
    line.heard(end - 10 * Ms);
    if (replyTaken)
        line.replied(end);
    else
        line.guard(end);
    if (lateByteNs >= 0)
        line.guard(end + lateByteNs);
    QCOMPARE(line.clearAtNs() - end, clearAfterNs);
}

// A late reply may begin up to the guard after a time-out and take the largest frame's
// time on the line; the guard follows it. A request is never held longer than that.
void TestRtuLine::holdCoversALateReplyOfTheLargestFrame()
{
    for (const int baud : {300, 9600, 115200}) {
        const RtuLineGuard line(baud);
        const qint64 frameNs = RtuLineGuard::LineNs(baud, RtuFrame::MaxBytes);
        const qint64 holdNs = qint64(line.maxHoldMs()) * Ms;
        QVERIFY(holdNs >= 2 * RtuLineGuard::GuardMs * Ms + frameNs);
        QVERIFY(holdNs < 2 * RtuLineGuard::GuardMs * Ms + frameNs + Ms);
    }
    QCOMPARE(RtuLineGuard::LineNs(9600, 256), qint64(293333334));
}

QTEST_GUILESS_MAIN(TestRtuLine)
#include "tst_rtu_line.moc"
