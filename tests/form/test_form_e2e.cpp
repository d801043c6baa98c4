// The window with the real communications control against the hub simulator over
// Modbus TCP on loopback: polling, the lamp, the overview, the supervision when the
// simulator's watchdog freezes or the simulator stops and comes back, and connection
// settings that cannot be used (stored at the last close, or applied).
#include "LiveForm.h"

#include <QRegularExpression>
#include <QtTest>
#include <set>

class TestFormE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::Init(); }
    void pollsEveryBlockAndRecovers();
    void overviewFollowsTheHub();
    void frozenWatchdog();
    void identTextOfABusyHub_data();
    void identTextOfABusyHub();
    void identTextOfAnotherHubOnTheSameAddress();
    void rtuOnComPortZeroLeavesTheTcpHub();
    void badStoredTimeoutThenApplied();
};

void TestFormE2e::pollsEveryBlockAndRecovers()
{
    LiveForm live;
    QVERIFY(live.Start());
    TForm1 &f = *live.form;
    // Every cyclic block of the table, and the once-read hub blocks.
    std::set<int> expected{1, 2, 3, 9, 10};
    for (int first : {17, 27, 37, 47, 57, 67, 77})
        for (int l = 0; l < 4; ++l)
            expected.insert(first + l);
    QTRY_VERIFY_WITH_TIMEOUT(live.AllCompleted(expected), 5000);
    QVERIFY(f.Frame->ILLed1->Value());
    QCOMPARE(f.Comms->Label4->Caption(), QStringLiteral("No Issues"));
    QCOMPARE(f.Comms->Label125->Caption(), QStringLiteral("Data Size: 109"));

    // The hub goes away: a connection error is shown and the lamp goes off.
    live.simulator.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!f.Frame->ILLed1->Value(), 5000);
    QVERIFY2(f.Comms->Label4->Caption().startsWith("13 : ") || f.Comms->Label4->Caption().startsWith("14 : ") ||
                 f.Comms->Label4->Caption().startsWith("17 : "),
             qPrintable(f.Comms->Label4->Caption()));
    // It comes back: polling resumes with no operator action.
    QVERIFY(live.simulator.restart());
    live.results.clear();
    QTRY_VERIFY_WITH_TIMEOUT(f.Frame->ILLed1->Value() && live.results.count(2) && live.results.count(37), 10000);
}

void TestFormE2e::overviewFollowsTheHub()
{
    LiveForm live;
    QVERIFY(live.Start());
    TForm1 &f = *live.form;
    QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Label8->Caption(), QStringLiteral("4:60:2:6"), 5000);
    QCOMPARE(f.Overview->Label11->Caption(), QStringLiteral("305446639 (1234BEEF)"));
    QCOMPARE(f.Overview->Label48->Caption(), QStringLiteral("00:1A:2B:3C:4D:5E"));
    QTRY_VERIFY_WITH_TIMEOUT(f.Overview->Label12->Caption().startsWith("Number of Transmissions: "), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Edit15->Text(), QStringLiteral("VelkarHub Sim  "), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(f.Comms->UnitAddressEdits[0]->Text(), QStringLiteral("127"), 3000);
    // Counters move.
    const QString before = f.Overview->Label18->Caption();
    QTRY_VERIFY_WITH_TIMEOUT(f.Overview->Label18->Caption() != before, 3000);
    // The supervision sees the counter move at its next tick (under load the first
    // statistics can come after the 2 s in which a still counter counts as frozen).
    QTRY_VERIFY_WITH_TIMEOUT(!f.Overview->Label88->Visible(), 1000);

    // The simulator stops: once the age passes 4999 ms the warning reads communications
    // error and the lamps are grey.
    live.simulator.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!f.CommsDandy, 7000);
    QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Label88->Caption(), QStringLiteral("Communications error - check VelkarHub"), 2000);
    QVERIFY(f.Overview->Label88->Visible());
    for (TILLed *lamp : {f.Overview->ILLed2, f.Overview->LinkLamps[0], f.Overview->LinkLamps[1], f.Overview->LinkLamps[2], f.Overview->LinkLamps[3]})
        QCOMPARE(lamp->Color(), 0xFF808080u);
    // It comes back: the warning clears.
    QVERIFY(live.simulator.restart());
    QTRY_VERIFY_WITH_TIMEOUT(!f.Overview->Label88->Visible(), 10000);
    QVERIFY(f.CommsDandy && f.WDogDanndy);
}

void TestFormE2e::frozenWatchdog()
{
    LiveForm live;
    QVERIFY(live.Start());
    TForm1 &f = *live.form;
    QTRY_VERIFY_WITH_TIMEOUT(f.CommsDandy && f.WDogDanndy, 5000);
    QCOMPARE(live.simulator.command("freeze"), QStringLiteral("OK"));
    QElapsedTimer frozen;
    frozen.start();
    QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Label88->Caption(), QStringLiteral("Watchdog Frozen - check VelkarHub"), 4000);
    QVERIFY(f.Overview->Label88->Visible());
    qInfo("watchdog warning after %lld ms", static_cast<long long>(frozen.elapsed()));
    QCOMPARE(f.Overview->Label18->FontColor(), QColor(255, 0, 0));
    QCOMPARE(live.simulator.command("unfreeze"), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.Overview->Label88->Visible(), 3000);
    QCOMPARE(f.Overview->Label18->FontColor(), QColor(0, 0, 128));
}

void TestFormE2e::identTextOfABusyHub_data()
{
    QTest::addColumn<int>("busyReads");
    QTest::addColumn<bool>("answered");
    QTest::newRow("busy at the first read") << 1 << true;
    QTest::newRow("busy at every read") << 1000000 << false;
}

void TestFormE2e::identTextOfABusyHub()
{
    // The hub answers the reads of its identification text with "busy" (exception 6): the
    // first one, or every one.
    QFETCH(int, busyReads);
    QFETCH(bool, answered);
    LiveForm live({QStringLiteral("--busy-reads"), QStringLiteral("16:9000:%1").arg(busyReads)});
    QVERIFY(live.Start());
    TForm1 &f = *live.form;
    const auto identReads = [&] { return live.simulator.command(QStringLiteral("reads 16 9000")).mid(3).toInt(); };
    if (answered) {
        // Asked again after the refusal, and shown.
        QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Edit15->Text(), QStringLiteral("VelkarHub Sim  "), 5000);
        QVERIFY(identReads() >= 2);
    } else {
        // Asked again and again; the edit holds nothing of the hub's.
        QTRY_VERIFY_WITH_TIMEOUT(identReads() >= 3, 5000);
        QCOMPARE(f.Overview->Edit15->Text(), QString());
    }
    QVERIFY(live.errors[6] >= 1);
    const QVector<quint16> text = live.simulator.get(16, 9000, 15);

    // The close writes back exactly the text the hub gave, or nothing.
    live.form.reset();
    QStringList expected;
    if (answered) {
        QStringList words;
        for (const quint16 w : text)
            words << QString::number(w);
        expected << QStringLiteral("16:9000:") + words.join(QLatin1Char(','));
    }
    QCOMPARE(live.simulator.writeLog().filter(QRegularExpression(QStringLiteral("^16:9000:"))), expected);
    QCOMPARE(live.simulator.get(16, 9000, 15), text);
}

// Hub A goes away and hub B answers on the same address (the cable moved to the next hub,
// both at their factory address): B's identification text is read and shown, and the close
// never writes A's text to B.
void TestFormE2e::identTextOfAnotherHubOnTheSameAddress()
{
    const QString textA = QStringLiteral("WIREHUB HOLDOUT");
    const QString textB = QStringLiteral("SPARE HUB B 002");
    const auto words = [](const QString &text) {
        QStringList codes;
        for (const QChar c : text)
            codes << QString::number(c.unicode());
        return QStringLiteral("16:9000:") + codes.join(QLatin1Char(','));
    };
    LiveForm live({QStringLiteral("--ident"), textA});
    QVERIFY(live.Start());
    TForm1 &f = *live.form;
    QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Edit15->Text(), textA, 5000);
    live.simulator.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!live.control.IsConnected(), 5000);
    HubSimulator hubB({true, live.simulator.tcpPort(), {}, {QStringLiteral("--ident"), textB}});
    QVERIFY(hubB.start());
    QTRY_COMPARE_WITH_TIMEOUT(f.Overview->Edit15->Text(), textB, 10000);
    QVERIFY(hubB.command(QStringLiteral("reads 16 9000")).mid(3).toInt() >= 1);

    live.form.reset();
    const QStringList identWrites = hubB.writeLog().filter(QRegularExpression(QStringLiteral("^16:9000:")));
    QVERIFY2(!identWrites.contains(words(textA)), qPrintable(identWrites.join(QLatin1Char(' '))));
    QCOMPARE(identWrites, QStringList{words(textB)}); // its own text, read over its connection
    QVector<quint16> heldByB;
    for (const QChar c : textB)
        heldByB << c.unicode();
    QCOMPARE(hubB.get(16, 9000, 15), heldByB);
}

void TestFormE2e::rtuOnComPortZeroLeavesTheTcpHub()
{
    LiveForm live;
    QVERIFY(live.Start());
    TForm1 &f = *live.form;
    QTRY_VERIFY_WITH_TIMEOUT(live.results.count(2) && live.results.count(37), 5000);

    // The operator chooses RTU, enters 0 as the COM port and clicks "Apply to Port".
    TestUi::Click(f.Comms->RadioButton2);
    TestUi::TypeAndLeave(f.Comms->Edit6, QStringLiteral("0"), f.Comms->Button2);
    QTest::mouseClick(f.Comms->Button2->Widget(), Qt::LeftButton);
    // COM port 0 names no serial port: the page shows 13 and the lamp is off ...
    QTRY_VERIFY_WITH_TIMEOUT(f.Comms->Label4->Caption().startsWith(QStringLiteral("13 : ")), 5000);
    QVERIFY(!f.Frame->ILLed1->Value());
    // ... and the hub on TCP is asked nothing more (its count of requests received stands
    // still over several rounds of every block).
    const QVector<quint16> received = live.simulator.get(16, 601);
    QCOMPARE(received.size(), 1);
    live.results.clear();
    QTest::qWait(3000);
    QCOMPARE(live.simulator.get(16, 601), received);
    QVERIFY(live.results.empty());
    QVERIFY2(f.Comms->Label4->Caption().startsWith(QStringLiteral("13 : ")), qPrintable(f.Comms->Label4->Caption()));
}

void TestFormE2e::badStoredTimeoutThenApplied()
{
    LiveForm live;
    QVERIFY(live.simulator.start());
    QVERIFY(LiveForm::WriteSettings(live.TcpSettings().replace(QStringLiteral("Edit5.Text=500"), QStringLiteral("Edit5.Text=5x0"))));
    QVERIFY(live.ShowWindow());
    TForm1 &f = *live.form;
    // The window is built and says why it does not connect; the hub is asked nothing.
    QCOMPARE(f.Ports[0]->StringGrid->Cells(1, 0), QStringLiteral("Status"));
    QVERIFY(!f.Diagnostics->TabSheet2->TabVisible());
    QVERIFY2(f.Comms->Label93->Caption().startsWith(QStringLiteral("Exception: EConvertError : ")), qPrintable(f.Comms->Label93->Caption()));
    QTest::qWait(1500);
    QCOMPARE(live.simulator.command(QStringLiteral("reads 16 500")), QStringLiteral("OK 0"));
    QVERIFY(live.results.empty());

    // Corrected and applied: the hub is polled.
    TestUi::TypeAndLeave(f.Comms->Edit5, QStringLiteral("500"), f.Comms->Button2);
    QTest::mouseClick(f.Comms->Button2->Widget(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(live.results.count(2) && live.results.count(37) && f.Frame->ILLed1->Value(), 5000);
}

QTEST_MAIN(TestFormE2e)
#include "test_form_e2e.moc"
