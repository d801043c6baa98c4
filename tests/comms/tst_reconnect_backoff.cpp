// The reconnect delay of the Modbus control: what each sequence of failed attempts, lost
// connections, answered requests and fresh openings gives as the delays before the
// attempts that follow.
#include "comms/ReconnectBackoff.h"

#include <QTest>

#include <vector>

class TestReconnectBackoff : public QObject {
    Q_OBJECT
private slots:
    void delaysOfASequence_data();
    void delaysOfASequence();
};

void TestReconnectBackoff::delaysOfASequence_data()
{
    // Steps: 'f' an attempt failed or a connection was lost (the delay it gives is
    // recorded), 'a' a request was answered, 'o' the connection was opened afresh.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<std::vector<int>>("delays");
    // A failed attempt and a connection lost before anything on it was answered are the
    // same to the policy: a hub that accepts each connection and drops it unanswered is
    // tried as seldom as one that refuses it.
    QTest::newRow("failed again and again: doubles up to the maximum, and stays")
        << "ffffff" << std::vector<int>{250, 500, 1000, 2000, 2000, 2000};
    QTest::newRow("a connection that answered, then lost: short again")
        << "ffffafff" << std::vector<int>{250, 500, 1000, 2000, 250, 500, 1000};
    QTest::newRow("answered once at the maximum, answered again before the loss")
        << "ffffffaaf" << std::vector<int>{250, 500, 1000, 2000, 2000, 2000, 250};
    QTest::newRow("opened afresh by the caller: short again")
        << "fffoff" << std::vector<int>{250, 500, 1000, 250, 500};
}

void TestReconnectBackoff::delaysOfASequence()
{
    QFETCH(QString, steps);
    QFETCH(std::vector<int>, delays);
    ReconnectBackoff backoff;
    std::vector<int> got;
    for (const QChar step : steps) {
        if (step == QLatin1Char('f'))
            got.push_back(backoff.Failed());
        else if (step == QLatin1Char('a'))
            backoff.Answered();
        else
            backoff.Reset();
    }
    QCOMPARE(got, delays);
}

QTEST_APPLESS_MAIN(TestReconnectBackoff)
#include "tst_reconnect_backoff.moc"
