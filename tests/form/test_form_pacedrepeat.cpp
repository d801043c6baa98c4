// The repeat of a read whose reply said busy: when it may start, that one waits at a
// time, and how a new request and the end of an exchange drop it. Each case is a script
// of steps on a clock in ms from an arbitrary start:
//   "R" a request, "S" a read started, "B@t" a busy reply at t, "E" a reply that ends,
//   "W@t=n" a repeat waits and may start n ms after t, "-" no repeat waits.
#include "mainform/PacedRepeat.h"

#include <QtTest>

class TestPacedRepeat : public QObject {
    Q_OBJECT
private slots:
    void script_data();
    void script();
};

void TestPacedRepeat::script_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("nothing before a busy reply") << "R S -";
    QTest::newRow("busy: 500 ms after the reply") << "R S B@40 W@40=500 W@80=460 W@539=1 W@540=0 W@9000=0";
    QTest::newRow("a start serves the repeat") << "R S B@0 W@500=0 S - B@600 W@600=500";
    QTest::newRow("a slow reply: 500 ms after it") << "R S B@1300 W@1300=500 W@1800=0";
    QTest::newRow("busy twice: one repeat, after the last") << "R S B@0 B@200 W@300=400 S -";
    QTest::newRow("a request drops the repeat") << "R S B@0 R - B@10 -";
    QTest::newRow("the request's read opens it again") << "R S B@0 R B@10 - S B@700 W@700=500";
    QTest::newRow("a request before any read") << "R B@0 -";
    QTest::newRow("an end drops it") << "R S B@0 E - B@100 W@100=500";
    QTest::newRow("the clock set back: one interval from then") << "R S B@10000 W@4000=500 W@4499=1 W@4500=0";
}

void TestPacedRepeat::script()
{
    QFETCH(QString, steps);
    const QDateTime zero(QDate(2024, 3, 1), QTime(12, 0));
    PacedRepeat repeat(500);
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QRegularExpression(QStringLiteral("[@=]")));
        const QDateTime at = parts.size() > 1 ? zero.addMSecs(parts[1].toInt()) : zero;
        switch (step.at(0).toLatin1()) {
        case 'R': repeat.Requested(); break;
        case 'S': repeat.Started(); break;
        case 'B': repeat.Busy(at); break;
        case 'E': repeat.Ended(); break;
        case '-': QVERIFY2(!repeat.Waiting(), qPrintable(step)); break;
        case 'W':
            QVERIFY2(repeat.Waiting(), qPrintable(step));
            QCOMPARE(repeat.WaitMs(at), parts[2].toInt());
            break;
        default: QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

QTEST_GUILESS_MAIN(TestPacedRepeat)
#include "test_form_pacedrepeat.moc"
