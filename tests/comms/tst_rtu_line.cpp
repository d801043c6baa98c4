// Modbus RTU frames, the line's times and which replies a line may still carry, without a
// serial device: the times are given, in nanoseconds, as the transport's clock would give
// them.
#include "comms/IMbaxp.h"
#include "comms/RtuFrame.h"
#include "comms/RtuLine.h"
#include "comms/RtuLineGuard.h"
#include "comms/RtuPendingReplies.h"
#include "support/ModbusFrames.h"

#include <QTest>

#include <optional>

namespace {

constexpr qint64 Ms = 1000000;
constexpr qint64 Guard = qint64(RtuLineGuard::GuardMs) * Ms;
constexpr qint64 Timeout = 1040 * Ms; // a read of 12 registers at 9600 baud
constexpr qint64 ReplyLine = 33 * Ms;

QByteArray readPdu(int address, int count)
{
    QByteArray pdu(1, char(3));
    put16(pdu, quint16(address));
    put16(pdu, quint16(count));
    return pdu;
}

// The normal reply of a read of `count` registers, each word `word`.
QByteArray readReply(int unit, int count, quint16 word)
{
    QByteArray pdu(1, char(3));
    pdu.append(char(2 * count));
    for (int i = 0; i < count; ++i)
        put16(pdu, word);
    return rtuFrame(unit, pdu);
}

QByteArray exceptionReply(int unit, int function, int code)
{
    QByteArray pdu(1, char(function | 0x80));
    pdu.append(char(code));
    return rtuFrame(unit, pdu);
}

// A line opened long ago, with requests sent on it as a test says.
struct Line {
    RtuPendingReplies replies{Guard};
    qint64 now = 10000 * Ms;

    Line() { replies.opened(0); }
    void send(int unit, int count = 12) { replies.sent(unit, readPdu(100, count), now, Timeout, ReplyLine); }
    void timeOut()
    {
        now += Timeout;
        replies.timedOut(now);
    }
    RtuPendingReplies::Verdict reply(const QByteArray &frame, qint64 afterNs = 0)
    {
        now += afterNs;
        return replies.frame(frame, now);
    }
    bool mustWait(int unit, int function = 3) const { return replies.mustWait(unit, function, now); }
    void at(qint64 t)
    {
        now = t;
        replies.expire(now);
    }
};

using Verdict = RtuPendingReplies::Verdict;

// A line at 9600 baud, opened long ago, on which unit 16 has answered a read of 12
// registers; `read()` sends the next one.
struct Wire {
    RtuLine line{9600};
    qint64 now = 0;
    const qint64 silence = RtuLineGuard(9600).interFrameNs();
    const qint64 pause = RtuLineGuard(9600).frameGapNs();

    Wire()
    {
        line.opened(0);
        now = Guard;
        read();
        line.received(readReply(16, 12, 1), now += 20 * Ms);
        now += 100 * Ms;
    }
    void read() { line.sent(16, readPdu(100, 12), now, Timeout); }
    std::optional<RtuLine::Answer> in(const QByteArray &bytes, qint64 afterNs = 0)
    {
        now += afterNs;
        return line.received(bytes, now);
    }
    std::optional<RtuLine::Answer> at(qint64 t)
    {
        now = t;
        return line.tick(now);
    }
};

} // namespace

class TestRtuLine : public QObject {
    Q_OBJECT

private slots:
    void replyLengthFromTheFunctionCode_data();
    void replyLengthFromTheFunctionCode();
    void framesCarryTheirCrc();
    void lineTimes_data();
    void lineTimes();
    void bytesThatMayBeginAReply_data();
    void bytesThatMayBeginAReply();
    void requestStaysOpenAfterItsTimeout();
    void laterReplySettlesEarlierRequests();
    void hubThatFallsBehindIsGivenItsTime();
    void frameThatAnswersNothingHoldsTheLine();
    void openingHoldsTheLine();
    void strayBytesCostOnlyTheirTime_data();
    void strayBytesCostOnlyTheirTime();
    void replyFollowedByMoreIsTaken_data();
    void replyFollowedByMoreIsTaken();
    void brokenReplyFailsOnceTheLineIsQuiet_data();
    void brokenReplyFailsOnceTheLineIsQuiet();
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

void TestRtuLine::lineTimes_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("silenceNs"); // between frames: the next request waits this long
    // 3.5 characters of 11 bits; above 19200 baud a fixed 1.75 ms.
    QTest::newRow("300") << 300 << qint64(128333334);
    QTest::newRow("9600") << 9600 << qint64(4010417);
    QTest::newRow("19200") << 19200 << qint64(2005209);
    QTest::newRow("115200") << 115200 << qint64(1750000);
}

// After a byte the next request waits the silence between frames; part of a frame is
// waited for a USB adapter's pause longer; a request is held at most for the guard, a
// frame of the largest size and that pause, then fails as the line is busy.
void TestRtuLine::lineTimes()
{
    QFETCH(int, baud);
    QFETCH(qint64, silenceNs);
    RtuLineGuard line(baud);
    line.heard(5000 * Ms);
    QCOMPARE(line.interFrameNs(), silenceNs);
    QCOMPARE(line.quietAtNs() - 5000 * Ms, silenceNs);
    QCOMPARE(line.frameGapNs(), silenceNs + RtuLineGuard::FramePauseMs * Ms);
    const qint64 holdNs = qint64(line.maxHoldMs()) * Ms;
    const qint64 neededNs = Guard + RtuLineGuard::LineNs(baud, RtuFrame::MaxBytes) + line.frameGapNs();
    QVERIFY(holdNs >= neededNs);
    QVERIFY(holdNs < neededNs + Ms);
    QCOMPARE(RtuLineGuard::LineNs(9600, 256), qint64(293333334));
}

void TestRtuLine::bytesThatMayBeginAReply_data()
{
    QTest::addColumn<bool>("waiting"); // a read of unit 16 waits for its reply
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("length"); // 0: too few to tell, -1: cannot begin a reply
    // Reads have gone to units 16 and 17, a single write to unit 16: on an idle line only
    // replies to those can begin; while a request waits any frame can.
    QTest::newRow("a unit never asked") << false << QByteArray::fromHex("55") << -1;
    QTest::newRow("a unit asked, alone") << false << QByteArray::fromHex("11") << 0;
    QTest::newRow("a function never sent to that unit") << false << QByteArray::fromHex("1104") << -1;
    QTest::newRow("a read's reply, its count to come") << false << QByteArray::fromHex("1103") << 0;
    QTest::newRow("a read's reply of 12 registers") << false << QByteArray::fromHex("110318") << 29;
    QTest::newRow("an odd byte count") << false << QByteArray::fromHex("110317") << -1;
    QTest::newRow("a byte count of 0") << false << QByteArray::fromHex("110300") << -1;
    QTest::newRow("an exception reply") << false << QByteArray::fromHex("1183") << 5;
    QTest::newRow("a write echo") << false << QByteArray::fromHex("1006") << 8;
    QTest::newRow("an exception to the write") << false << QByteArray::fromHex("1086") << 5;
    QTest::newRow("waiting: a unit never asked") << true << QByteArray::fromHex("5503") << 0;
    QTest::newRow("waiting: another function") << true << QByteArray::fromHex("110402") << 7;
    QTest::newRow("waiting: unit 0 never answers") << true << QByteArray::fromHex("00") << -1;
    QTest::newRow("waiting: no reply has this function") << true << QByteArray::fromHex("5507") << -1;
    QTest::newRow("waiting: an odd byte count") << true << QByteArray::fromHex("550301") << -1;
}

// Bytes that cannot begin a reply are dropped as they come.
void TestRtuLine::bytesThatMayBeginAReply()
{
    QFETCH(bool, waiting);
    QFETCH(QByteArray, start);
    QFETCH(int, length);
    Line line;
    line.send(16);
    line.reply(readReply(16, 12, 1));
    line.send(17);
    line.reply(readReply(17, 12, 1));
    const QByteArray write = QByteArray::fromHex("0600640001");
    line.replies.sent(16, write, line.now, Timeout, ReplyLine);
    line.reply(rtuFrame(16, write));
    if (waiting)
        line.send(16);
    QCOMPARE(line.replies.replyLength(start), length);
}

// A read that timed out stays open: another of the same unit and function (same size or
// not: their exception replies look alike) waits until its reply comes or its deadline
// passes; other units and functions may go at once.
void TestRtuLine::requestStaysOpenAfterItsTimeout()
{
    Line line;
    line.send(17);
    QVERIFY(line.replies.awaiting());
    QVERIFY(line.mustWait(17));
    line.timeOut();
    const qint64 timedOutAt = line.now;
    QVERIFY(!line.replies.awaiting());
    QVERIFY(line.mustWait(17));
    QVERIFY(line.mustWait(17, 3 | 0x80));
    QVERIFY(!line.mustWait(16));
    QVERIFY(!line.mustWait(17, 6));

    // Its deadline: one time-out's length and the guard after its time-out.
    line.at(timedOutAt + Timeout + Guard - 1);
    QVERIFY(line.mustWait(17));
    QCOMPARE(line.replies.nextChangeNs(line.now), timedOutAt + Timeout + Guard);
    line.at(timedOutAt + Timeout + Guard);
    QVERIFY(!line.mustWait(17));

    // Its late reply, before the deadline, is its own: thrown away, and the read may go.
    Line late;
    late.send(17);
    late.timeOut();
    QCOMPARE(late.reply(exceptionReply(17, 3, 6), 200 * Ms), Verdict::Late);
    QVERIFY(!late.mustWait(17));
    QCOMPARE(late.replies.needNs(), Timeout + 200 * Ms);
}

// The unit answers in order: a reply to a later request shows that an earlier request
// still open was lost. It settles that one, so a silent link's probe costs the hub's
// reads nothing after its time-out.
void TestRtuLine::laterReplySettlesEarlierRequests()
{
    Line line;
    line.send(17); // a silent link
    line.timeOut();
    line.send(18); // another
    line.timeOut();
    line.send(16);
    QVERIFY(line.mustWait(17) && line.mustWait(18));
    QCOMPARE(line.reply(readReply(16, 12, 7), 20 * Ms), Verdict::Awaited);
    QVERIFY(!line.mustWait(17));
    QVERIFY(!line.mustWait(18));
    QVERIFY(!line.replies.awaiting());
    QCOMPARE(line.replies.busyForNs(line.now), qint64(0));

    // The same reply once more (a hub that sends it twice) is thrown away and holds nothing.
    QCOMPARE(line.reply(readReply(16, 12, 7), Ms), Verdict::Repeat);
    QVERIFY(!line.mustWait(16));
    // Once a request has gone it is no repeat: it may be that request's reply.
    line.send(16);
    QCOMPARE(line.reply(readReply(16, 12, 7), Ms), Verdict::Awaited);
}

// A reply that comes after its time-out shows the hub has fallen behind: the request sent
// after it waits in the hub's queue. No request goes until that one is settled or the hub
// has had the time it showed it needs after the late reply; the request itself is kept
// open at least as long.
void TestRtuLine::hubThatFallsBehindIsGivenItsTime()
{
    for (const bool answered : {true, false}) {
        Line line;
        const qint64 start = line.now;
        line.send(17);
        line.timeOut();
        line.send(16, 31); // goes while 17's request is still worked on
        const qint64 lateAt = start + 1300 * Ms;
        line.now = lateAt;
        QCOMPARE(line.reply(readReply(17, 12, 1)), Verdict::Late);
        const qint64 need = 1300 * Ms;
        QCOMPARE(line.replies.needNs(), need);
        // Held for every request, whatever its unit.
        QVERIFY(line.mustWait(18));
        QVERIFY(line.mustWait(20, 6));
        // Unit 16's read times out in the hub's queue: nothing goes until its turn.
        line.at(start + 2 * Timeout);
        line.replies.timedOut(line.now);
        const qint64 turn = lateAt + need + ReplyLine + Guard;
        line.at(turn - Ms);
        QVERIFY(line.mustWait(16));
        QVERIFY(line.mustWait(18));
        if (answered) {
            // Its reply comes: the queue is empty, every request may go.
            QCOMPARE(line.reply(readReply(16, 31, 2)), Verdict::Late);
            QVERIFY(!line.mustWait(16));
            QVERIFY(!line.mustWait(18));
            continue;
        }
        // It never comes: the other units may go at its turn; it is kept to its deadline,
        // counted from its time-out with the time the hub showed it needs.
        line.at(turn);
        QVERIFY(!line.mustWait(18));
        QVERIFY(line.mustWait(16));
        line.at(start + 2 * Timeout + need + Guard);
        QVERIFY(!line.mustWait(16));
    }
}

// A frame that answers no request open (the reply to one given up long ago, another master)
// holds every request for the guard from its end; the request on the line goes on waiting.
void TestRtuLine::frameThatAnswersNothingHoldsTheLine()
{
    Line line;
    line.send(16);
    QCOMPARE(line.reply(readReply(17, 12, 1), 10 * Ms), Verdict::Unknown);
    QVERIFY(line.replies.awaiting());
    QVERIFY(line.replies.holding(line.now + Guard - 1));
    QVERIFY(!line.replies.holding(line.now + Guard));
    QVERIFY(line.replies.mustWait(18, 3, line.now + Guard - 1));
    QCOMPARE(line.replies.nextChangeNs(line.now), line.now + Guard);
    QCOMPARE(line.reply(readReply(16, 12, 1), 10 * Ms), Verdict::Awaited);
}

// After the line is opened, a reply to whoever used it before may still come: nothing goes
// for the guard, and no byte may begin a reply before a request has gone.
void TestRtuLine::openingHoldsTheLine()
{
    RtuPendingReplies replies(Guard);
    replies.opened(100 * Ms);
    QVERIFY(replies.mustWait(16, 3, 100 * Ms + Guard - 1));
    QVERIFY(!replies.mustWait(16, 3, 100 * Ms + Guard));
    QCOMPARE(replies.replyLength(readReply(16, 12, 1)), -1);
}

void TestRtuLine::strayBytesCostOnlyTheirTime_data()
{
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<bool>("mayBeginAReply"); // then it is waited for a frame's pause
    QTest::newRow("bytes no reply begins with") << QByteArray::fromHex("55aa37") << false;
    QTest::newRow("a unit's id, alone") << QByteArray::fromHex("5510") << true;
    QTest::newRow("a unit's id and function, alone") << QByteArray::fromHex("1003") << true;
}

// Bytes on an idle line (noise on a pair or adapter) cost their own time and the silence
// between frames, never a request: the line is not held for them, and a request that
// waits for its reply behind them gets it.
void TestRtuLine::strayBytesCostOnlyTheirTime()
{
    QFETCH(QByteArray, stray);
    QFETCH(bool, mayBeginAReply);
    Wire w;
    QVERIFY(!w.in(stray));
    const qint64 strayAt = w.now;
    QVERIFY(!w.line.mustWait(16, 3, w.now));
    QCOMPARE(w.line.readyAtNs() - strayAt, mayBeginAReply ? w.pause : w.silence);
    if (mayBeginAReply) {
        QCOMPARE(w.line.nextTickNs(w.now), strayAt + w.pause);
        QVERIFY(!w.at(strayAt + w.pause));
        QVERIFY(w.line.readyAtNs() <= w.now);
    }
    // A request goes; noise comes before its reply, and in the same read.
    w.now += 200 * Ms;
    w.read();
    QVERIFY(!w.in(stray, 2 * Ms));
    const std::optional<RtuLine::Answer> a = w.in(stray + readReply(16, 12, 4242), 10 * Ms);
    QVERIFY(a);
    QCOMPARE(a->error, int16_t(0));
    QCOMPARE(a->pdu, readReply(16, 12, 4242).mid(1, 2 + 24));
}

void TestRtuLine::replyFollowedByMoreIsTaken_data()
{
    QTest::addColumn<QByteArray>("after"); // what follows the reply
    QTest::addColumn<qint64>("afterNs");   // this long after it (0: in the same read)
    QTest::newRow("a stray byte in the same read") << QByteArray::fromHex("9c") << qint64(0);
    QTest::newRow("a stray byte 2 ms later") << QByteArray::fromHex("9c") << 2 * Ms;
    QTest::newRow("a unit's id 2 ms later") << QByteArray::fromHex("10") << 2 * Ms;
    QTest::newRow("the reply again, in the same read") << readReply(16, 12, 4242) << qint64(0);
    QTest::newRow("the reply again, 2 ms later") << readReply(16, 12, 4242) << 2 * Ms;
}

// A good reply followed by a stray byte, or sent twice, is taken once, and the next
// request may follow after the silence between frames (after the pause of a frame, for a
// byte that may begin one): the line is not held.
void TestRtuLine::replyFollowedByMoreIsTaken()
{
    QFETCH(QByteArray, after);
    QFETCH(qint64, afterNs);
    Wire w;
    w.read();
    std::optional<RtuLine::Answer> a;
    if (afterNs == 0) {
        a = w.in(readReply(16, 12, 4242) + after, 10 * Ms);
    } else {
        a = w.in(readReply(16, 12, 4242), 10 * Ms);
        QVERIFY(!w.in(after, afterNs));
    }
    QVERIFY(a);
    QCOMPARE(a->error, int16_t(0));
    QVERIFY(!w.line.onLine());
    QVERIFY(!w.line.mustWait(16, 3, w.now));
    const qint64 last = w.now;
    const qint64 ready = w.line.readyAtNs();
    QVERIFY(ready == last + w.silence || ready == last + w.pause);
    QVERIFY(!w.at(ready));
    QVERIFY(w.line.readyAtNs() <= w.now);
    QVERIFY(!w.line.mustWait(16, 3, w.now));
}

void TestRtuLine::brokenReplyFailsOnceTheLineIsQuiet_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("cutShort"); // its last part never comes
    QByteArray badCrc = readReply(16, 12, 4242);
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x5A);
    QTest::newRow("a bad CRC") << badCrc << false;
    QByteArray badException = exceptionReply(16, 3, 6);
    badException[3] = char(badException.at(3) ^ 0x01);
    QTest::newRow("an exception reply with a bad CRC") << badException << false;
    QTest::newRow("cut short") << readReply(16, 12, 4242).left(20) << true;
}

// A reply to the request on the line that came broken fails it with 15 as soon as the line
// is quiet, long before its time-out; the next request may follow at once.
void TestRtuLine::brokenReplyFailsOnceTheLineIsQuiet()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, cutShort);
    Wire w;
    w.read();
    QVERIFY(!w.in(reply, Ms));
    const qint64 quietAt = w.now + (cutShort ? w.pause : w.silence);
    QCOMPARE(w.line.nextTickNs(w.now), quietAt);
    QVERIFY(!w.at(quietAt - 1));
    const std::optional<RtuLine::Answer> a = w.at(quietAt);
    QVERIFY(a);
    QCOMPARE(a->error, MbaxpError::CrcOrFraming);
    QVERIFY(!w.line.onLine());
    QVERIFY(w.line.readyAtNs() <= w.now);
    QVERIFY(!w.line.mustWait(16, 3, w.now));
}

QTEST_GUILESS_MAIN(TestRtuLine)
#include "tst_rtu_line.moc"
