// What the operator log records of the writes that fail, on a scripted control: every
// kind of write, failed with a time-out, a lost connection, no connection or an exception,
// gets a line naming its unit, register, code and text, and what became of it; "All
// Config" is logged as it starts; and the writes that fail while the window closes are in
// Log.txt.
#include "CommandsTestKit.h"
#include "SettingsFileTestKit.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace TestUi;
using namespace StartersTestKit;
using namespace CommandsTestKit;
using namespace RegisterMap;

namespace {

QString ErrorText(int code)
{
    static const QStringList texts = [] {
        QFile file(qEnvironmentVariable("VELKARHUB_SOURCE_DIR") + QStringLiteral("/comms/ModbusErrors.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).split(QRegularExpression("\r?\n"))
                                              : QStringList();
    }();
    return texts.value(code);
}

// The code's text and what became of the write, as a failure line ends: 17's text says
// already that the write was not sent, and is not followed by it again.
QString Ending(int code)
{
    if (code == 17)
        return ErrorText(code);
    if (code >= 1 && code <= 11)
        return ErrorText(code) + QStringLiteral(" : the hub refused it");
    return ErrorText(code) + QStringLiteral(" : it may or may not have reached the hub");
}

// The operator does one write of a kind (the command password given before); returns the
// settings file's path for the load. `another`: a group-data request of another port,
// starter and item, or the load of another file (port 3's link number 9 in place of 15).
QString DoWrite(FormHarness &h, const QString &kind, const QTemporaryDir &folder, bool another = false)
{
    TForm1 &f = h.form();
    if (kind == QLatin1String("hub settings edit")) {
        ClickTab(f, f.HubSettings->TabSheet1);
        TEdit *timeout = f.HubSettings->IPTimeout;
        timeout->Widget()->setFocus();
        timeout->LineEdit()->selectAll();
        QTest::keyClicks(timeout->Widget(), QStringLiteral("3000"));
        QTest::keyClick(timeout->Widget(), Qt::Key_Return);
    } else if (kind == QLatin1String("link setting")) {
        PortPage &page = Port(f, 3);
        ClickTab(f, page.Sheet);
        TEdit *link = f.Find<TEdit>(QStringLiteral("QVL3Link"));
        link->SetText(QStringLiteral("3"));
        TypeAndLeave(link, QStringLiteral("15"), page.LinkSettings.Port);
    } else if (kind == QLatin1String("command")) {
        ShowAndClickRow(f, 2, 8);
        Click(Port(f, 2).Commands.Open); // asks nothing
    } else if (kind == QLatin1String("counter reset")) {
        f.Button8Click(nullptr);
    } else if (kind == QLatin1String("clearing")) {
        ShowAndClickRow(f, 2, 31);
        h.dialogs.messageAnswers.push_back(TModalResult::mrYes);
        Click(Port(f, 2).ClearItems.ConfigData);
    } else if (kind == QLatin1String("group data request")) {
        const int port = another ? 2 : 1;
        ShowAndClickRow(f, port, another ? 9 : 6);
        Pick(Port(f, port).SingleData.ComboBox, another ? 4 : 3);
    } else if (kind == QLatin1String("settings file")) {
        const QString path = folder.filePath(another ? QStringLiteral("other.txt") : QStringLiteral("hub.txt"));
        QByteArray bytes = SettingsFileKit::Golden();
        if (another) {
            QStringList lines = SettingsFileKit::GoldenLines();
            lines[37] = QStringLiteral("9");
            bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) <= 0)
            qFatal("cannot write the settings file");
        file.close();
        h.dialogs.fileAnswers.push_back(path);
        Click(f.Comms->Button26);
        return path;
    } else if (kind == QLatin1String("identification text")) {
        ClickTab(f, f.Overview->TabSheet8);
        f.Overview->Edit15->SetText(QStringLiteral("Pump Hall"));
        f.Button38Click(nullptr);
    } else if (kind == QLatin1String("configuration window")) {
        ShowAndClickRow(f, 2, 8);
        ClickTab(f, f.Config->Configuration);
        Click(f.Config->Button23);
    } else if (kind == QLatin1String("starter types clearing")) {
        ClickTab(f, Port(f, 2).Sheet);
        h.dialogs.messageAnswers.push_back(TModalResult::mrYes);
        Click(Port(f, 2).ClearItems.TypeData);
    } else if (kind == QLatin1String("all ranges clearing")) {
        ClickTab(f, f.HubSettings->TabSheet1);
        Click(f.HubSettings->Button42);
    } else if (kind == QLatin1String("clock")) {
        ClickTab(f, f.HubSettings->TabSheet1);
        Click(f.HubSettings->Btn_UpdateTime);
    } else if (kind == QLatin1String("reboot request")) {
        f.Button5Click(nullptr); // the button shows only while the hub asks for it
    } else {
        qFatal("no such kind of write");
    }
    return QString();
}

// "All Config" of a port clicked on its page and confirmed (the password given before).
void StartAllConfig(FormHarness &h, int port)
{
    ClickTab(h.form(), Port(h.form(), port).Sheet);
    h.dialogs.messageAnswers.push_back(TModalResult::mrYes);
    Click(Port(h.form(), port).ClearItems.AllConfig);
}

} // namespace

class TestFormWriteFailures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::Init(); }
    void failedWriteIsLogged_data();
    void failedWriteIsLogged();
    void laterFailureNamesItsOwnWrite_data();
    void laterFailureNamesItsOwnWrite();
    void failureLineOfEachCode_data();
    void failureLineOfEachCode();
    void allConfigLoggedAsItStarts();
    void writesFailingAtTheCloseAreInLogTxt();
};

void TestFormWriteFailures::failedWriteIsLogged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QString>("written"); // the line the write itself logs; empty: none
    QTest::addColumn<QString>("target");  // the failure line up to " failed: "; %path: the file
    QTest::addColumn<int>("code");
    struct Kind {
        const char *kind;
        int handle;
        const char *written;
        const char *target;
    };
    const Kind kinds[] = {
        {"hub settings edit", 0, "Controlling device timeout written to VKH station 16 Address: 110 Val: 3000",
         "Write to VKH station 16 Address: 110 (4x111) Val: 3000"},
        {"link setting", 0, "Link number written to VKH Port 3: 15", "Write to VKH station 19 Address: 1000 (4x1001) Val: 15"},
        {"command", 0, "Send Open Command: 0 To: 18 : 2007", "Write to VKH station 18 Address: 2006 (4x2007) Val: 0"},
        {"counter reset", 0, "", "Write to VKH station 16 Address: 599 (4x600) Count: 8 Val: 0,0,0,0,0,0,0,0"},
        {"clearing", 0, "Clear Config Data in VKH",
         "Write to VKH station 18 Address: 5029 (4x5030) Count: 120 (Clear Config Data in VKH)"},
        {"group data request", 5, "", "Write to VKH station 17 Address: 1302 (4x1303) Count: 2 Val: 5,3 (group data request)"},
        // The load's blocks wait on their own handles with the identification text's
        // write on handle 0 behind them; each result names its own handle's write.
        {"settings file", 116, "", "Write to VKH station 16 Address: 105 (4x106) Count: 103 (settings file %path)"},
        {"settings file", 119, "", "Write to VKH station 19 Address: 1000 (4x1001) Count: 8 Val: 15,384,10,99,2,0,1,3 (settings file %path)"},
        {"settings file", 0, "", "Write to VKH station 16 Address: 8999 (4x9000) Count: 15 (identification text)"},
        {"identification text", 0, "", "Write to VKH station 16 Address: 8999 (4x9000) Count: 15 (identification text)"},
        // Two by two on the same registers: only the description tells them apart.
        {"configuration window", 0, "Send Config Data to VKH",
         "Write to VKH station 18 Address: 5006 (4x5007) Count: 120 (Send Config Data to VKH)"},
        {"starter types clearing", 0, "Reset QV Type Data in VKH",
         "Write to VKH station 18 Address: 5999 (4x6000) Count: 100 (Reset QV Type Data in VKH)"},
        {"all ranges clearing", 0, "", "Write to VKH station 16 Address: 125 (4x126) Count: 81 (Clear All Ranges)"},
        {"clock", 0, "Update time PC -> VKH",
         "Write to VKH station 16 Address: 99 (4x100) Count: 6 Val: 7,3,26,14,5,9 (Update time PC -> VKH)"},
        {"reboot request", 0, "", "Write to VKH station 16 Address: 99 (4x100) Count: 6 Val: 82,69,66,79,79,84 (Reboot Required)"},
    };
    // A time-out, the connection lost, no connection, an exception from the hub.
    for (const Kind &k : kinds)
        for (const int code : {12, 14, 17, 2})
            QTest::addRow("%s (handle %d), error %d", k.kind, k.handle, code)
                << k.kind << k.handle << k.written << k.target << code;
}

void TestFormWriteFailures::failedWriteIsLogged()
{
    QFETCH(QString, kind);
    QFETCH(int, handle);
    QFETCH(QString, written);
    QFETCH(QString, target);
    QFETCH(int, code);
    FormHarness h;
    TForm1 &f = h.form();
    QTemporaryDir folder;
    GivePassword(h);
    h.control.Clear();
    const qsizetype mark = TestEnvironment::LogTexts(f).size();
    const QString path = DoWrite(h, kind, folder);
    QVERIFY(!h.control.Writes().empty());
    QVERIFY(!f.Comms->Label93->Visible());
    const QStringList before = LogSince(f, mark);
    QCOMPARE(before, written.isEmpty() ? QStringList{} : QStringList{written});

    h.control.DeliverError(static_cast<int16_t>(handle), static_cast<int16_t>(code));
    const QString line = target.replace(QStringLiteral("%path"), path) + QStringLiteral(" failed: %1 : ").arg(code) +
                         Ending(code);
    // The line the write logged stays; the failure follows it.
    QCOMPARE(LogSince(f, mark), before + QStringList{line});
    // The error label shows it as before.
    QCOMPARE(f.Comms->Label4->Caption(), QStringLiteral("%1 : %2 : %3").arg(code).arg(ErrorText(code)).arg(handle));
}

void TestFormWriteFailures::laterFailureNamesItsOwnWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QString>("target"); // the failure line up to " failed: "; %path: the file
    QTest::newRow("group data request") << "group data request" << 5
                                        << "Write to VKH station 18 Address: 1302 (4x1303) Count: 2 Val: 8,4 (group data request)";
    QTest::newRow("settings file, a link's block")
        << "settings file" << 119 << "Write to VKH station 19 Address: 1000 (4x1001) Count: 8 Val: 9,384,10,99,2,0,1,3 (settings file %path)";
    QTest::newRow("settings file, the hub's block")
        << "settings file" << 116 << "Write to VKH station 16 Address: 105 (4x106) Count: 103 (settings file %path)";
}

// A write on a handle of its own that succeeded is awaited no more: a later write on that
// handle that fails is logged with its own unit, register, values and description.
void TestFormWriteFailures::laterFailureNamesItsOwnWrite()
{
    QFETCH(QString, kind);
    QFETCH(int, handle);
    QFETCH(QString, target);
    FormHarness h;
    TForm1 &f = h.form();
    QTemporaryDir folder;
    h.control.Clear();
    DoWrite(h, kind, folder);
    for (const ScriptedMbaxp::Start &write : h.control.Writes())
        h.control.DeliverOk(write.handle);
    h.control.Clear();
    const qsizetype mark = TestEnvironment::LogTexts(f).size();
    const QString path = DoWrite(h, kind, folder, true);
    h.control.DeliverError(static_cast<int16_t>(handle), MbaxpError::Timeout);
    QCOMPARE(LogSince(f, mark), QStringList{target.replace(QStringLiteral("%path"), path) + QStringLiteral(" failed: 12 : ") +
                                            Ending(12)});
}

// The line for the codes the control gives, and for a block the control does not send.
void TestFormWriteFailures::failureLineOfEachCode_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    const QString one = QStringLiteral("Write to VKH station 17 Address: 1000 (4x1001) Val: 7 failed: ");
    QTest::newRow("15 damaged reply") << 1 << 15 << "CRC" << one + "15 : CRC : it may or may not have reached the hub";
    QTest::newRow("16 reply that does not fit") << 1 << 16 << "Invalid" << one + "16 : Invalid : it may or may not have reached the hub";
    QTest::newRow("18 unit set aside") << 1 << 18 << "Aside" << one + "18 : Aside : it was not sent";
    QTest::newRow("13 unit not reached") << 1 << 13 << "Refused" << one + "13 : Refused : it was not sent";
    QTest::newRow("19 serial line busy") << 1 << 19 << "Busy line" << one + "19 : Busy line : it was not sent";
    // What became of the write is said once: not again after a text that says it, which
    // the rule finds by the fate's own words, whatever the code.
    QTest::newRow("17 whose text says it was not sent") << 1 << 17 << "Not connected: the request was not sent"
                                                        << one + "17 : Not connected: the request was not sent";
    QTest::newRow("17 whose text does not") << 1 << 17 << "Offline" << one + "17 : Offline : it was not sent";
    QTest::newRow("18 whose text says it was not sent") << 1 << 18 << "Set aside: Not sent" << one + "18 : Set aside: Not sent";
    QTest::newRow("13: \"refused\" is not a fate of a write not sent")
        << 1 << 13 << "Connection refused: the unit cannot be reached"
        << one + "13 : Connection refused: the unit cannot be reached : it was not sent";
    QTest::newRow("6 whose text says the hub refused it") << 1 << 6 << "Busy: refused" << one + "6 : Busy: refused";
    QTest::newRow("12 whose text says it may or may not have arrived")
        << 1 << 12 << "No reply: it may or may not have been done" << one + "12 : No reply: it may or may not have been done";
    QTest::newRow("12: \"not sent\" is not a fate of a write sent") << 1 << 12 << "Reply not sent in time"
                                                                << one + "12 : Reply not sent in time : it may or may not have reached the hub";
    QTest::newRow("6 busy") << 1 << 6 << "Busy" << one + "6 : Busy : the hub refused it";
    QTest::newRow("a code without text") << 1 << 40 << "" << one + "40 : it may or may not have reached the hub";
    QTest::newRow("a text holding %1") << 1 << 12 << "late %1" << one + "12 : late %1 : it may or may not have reached the hub";
    QTest::newRow("10 words shown") << 10 << 2 << "Addr"
                                    << "Write to VKH station 17 Address: 1000 (4x1001) Count: 10 Val: 7,7,7,7,7,7,7,7,7,7 (what) failed: "
                                       "2 : Addr : the hub refused it";
    QTest::newRow("11 words: the count only") << 11 << 2 << "Addr"
                                              << "Write to VKH station 17 Address: 1000 (4x1001) Count: 11 (what) failed: "
                                                 "2 : Addr : the hub refused it";
    // More than a write may carry: the control answers it itself, unsent.
    QTest::newRow("124 words refused by the control") << 124 << 3 << "Value"
                                                      << "Write to VKH station 17 Address: 1000 (4x1001) Count: 124 (what) failed: "
                                                         "3 : Value : it was not sent";
}

void TestFormWriteFailures::failureLineOfEachCode()
{
    QFETCH(int, count);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, line);
    const WriteRecord write{0, 17, 1000, std::vector<int16_t>(static_cast<size_t>(count), 7),
                            count > 1 ? QStringLiteral("what") : QString()};
    QCOMPARE(WriteFailureLine(write, static_cast<int16_t>(code), text), line);
}

// "All Config" is logged when the operator starts it; each window that fails is logged
// on its own, and the progress label still follows every result to the end.
void TestFormWriteFailures::allConfigLoggedAsItStarts()
{
    FormHarness h;
    TForm1 &f = h.form();
    GivePassword(h);
    const qsizetype mark = TestEnvironment::LogTexts(f).size();
    StartAllConfig(h, 3);
    const QString logged = QStringLiteral("Clear all Config Data to VKH port 3 (19)");
    QCOMPARE(LogSince(f, mark), QStringList{logged});
    QStringList failures;
    for (int a = 0; a < 100; ++a) {
        const int code = a == 7 ? 2 : a == 97 ? 12 : a >= 98 ? 17 : 0;
        if (code == 0) {
            h.control.DeliverOk(Handle::Write);
            continue;
        }
        h.control.DeliverError(Handle::Write, static_cast<int16_t>(code));
        failures << QStringLiteral("Write to VKH station 19 Address: %1 (4x%2) Count: 120 (%3) failed: %4 : %5")
                        .arg(4999 + a)
                        .arg(5000 + a)
                        .arg(logged)
                        .arg(code)
                        .arg(Ending(code));
    }
    QCOMPARE(LogSince(f, mark), QStringList{logged} + failures);
    QCOMPARE(Port(f, 3).ClearItems.Progress->Caption(), QStringLiteral("Writing complete"));
}

// The window closes in the middle of "All Config": the close sends the rest, the hub stops
// answering, and the writes behind are given up. Log.txt holds the clearing, the write
// that timed out and each one not sent, before the closing line.
void TestFormWriteFailures::writesFailingAtTheCloseAreInLogTxt()
{
    FormHarness h;
    TForm1 &f = h.form();
    GivePassword(h);
    StartAllConfig(h, 3);
    for (int a = 0; a < 10; ++a)
        h.control.DeliverOk(Handle::Write);
    // A group-data request waits too, behind the clearing's writes: its result comes last.
    ShowAndClickRow(f, 1, 6);
    Pick(Port(f, 1).SingleData.ComboBox, 3);

    IMbaxp::WriteFlush flush{91, 5, 0, 1, 85, IMbaxp::FlushStop::Timeout};
    QStringList expected{QStringLiteral("Clear all Config Data to VKH port 3 (19)")};
    for (int a = 10; a < 100; ++a) {
        const int16_t code = a < 15 ? 0 : a == 15 ? MbaxpError::Timeout : MbaxpError::NotConnected;
        flush.results.push_back({Handle::Write, code});
        if (code != 0)
            expected << QStringLiteral("Write to VKH station 19 Address: %1 (4x%2) Count: 120 (Clear all Config Data to VKH port 3 (19)) "
                                       "failed: %3 : %4")
                            .arg(4999 + a)
                            .arg(5000 + a)
                            .arg(code)
                            .arg(Ending(code));
    }
    flush.results.push_back({Handle::GroupRequest, MbaxpError::NotConnected});
    expected << QStringLiteral("Write to VKH station 17 Address: 1302 (4x1303) Count: 2 Val: 5,3 (group data request) failed: 17 : ") +
                    Ending(17);
    expected << QStringLiteral("Closing Package");
    h.control.flushProgress = {flush.waiting};
    h.control.flushResult = flush;
    h.Destroy();

    const QStringList texts = TestEnvironment::LogFileTexts();
    QVERIFY(!texts.isEmpty());
    QStringList found;
    for (const QString &text : texts)
        if (expected.contains(text))
            found << text;
    QCOMPARE(found, expected);
    QCOMPARE(texts.last(), QStringLiteral("Closing Package"));
}

QTEST_MAIN(TestFormWriteFailures)
#include "test_form_writefailures.moc"
