// Saving the operator log and the fault log into a data folder that cannot be written:
// each failure is reported once, not at every line or fault that follows, and again only
// after a save has worked; the memo and the fault log keep everything, and the first save
// that works once the folder can be written again writes it all.
#include "FormHarness.h"
#include "support/FileSizeLimit.h"
#include "utilities/Exceptions.h"
#include "utilities/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString LogPath() { return TestEnvironment::DataFolder() + "/VelkarHubData/Log.txt"; }
QString FaultLogPath() { return TestEnvironment::DataFolder() + "/VelkarHubData/FaultLog.txt"; }

QStringList FileLines(const QString &path)
{
    try {
        return TextFiles::Load(path).lines;
    } catch (const std::exception &) {
        return {};
    }
}

// A regular file where the logs' folder should be: neither log can be written.
void BlockLogFolder()
{
    QDir(TestEnvironment::DataFolder() + "/VelkarHubData").removeRecursively();
    QFile blocker(TestEnvironment::DataFolder() + "/VelkarHubData");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void UnblockLogFolder() { QVERIFY(QFile::remove(TestEnvironment::DataFolder() + "/VelkarHubData")); }

// The fault log's entries that report a failed save of the operator log.
qsizetype LogSaveReports(const TForm1 &f)
{
    return f.FaultLog->filter(QStringLiteral(" - Exception: EInOutError : Cannot create folder")).size();
}

// What this process writes to stderr while the object lives, up to a pipe's capacity.
// A pipe, not a file: a limit on the size of files (FileSizeLimit) does not cut it short.
class CapturedStderr {
public:
    CapturedStderr()
    {
        if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
            return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        Restore();
        for (int fd : pipe_)
            if (fd >= 0)
                ::close(fd);
    }
    // The lines the program wrote ("VelkarHub: ..."), leaving out others' (Qt's warnings).
    QStringList ProgramLines()
    {
        Restore();
        QByteArray text;
        char buffer[4096];
        for (ssize_t n; pipe_[0] >= 0 && (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        return QString::fromLocal8Bit(text).split(QLatin1Char('\n')).filter(QRegularExpression("^VelkarHub: "));
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

FormHarness::Options Hidden()
{
    FormHarness::Options options;
    options.show = false;
    return options;
}

} // namespace

class TestFormLogSaves : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::Init(); }
    void operatorLogSaveFailureReportedOnce();
    void faultLogSaveFailureReportedOnce();
    void closeSavesEveryLine_data();
    void closeSavesEveryLine();
    void closeTellsFilesNotSaved_data();
    void closeTellsFilesNotSaved();
    void closeSavesFaultLogEntriesLeftUnsaved();
};

void TestFormLogSaves::operatorLogSaveFailureReportedOnce()
{
    FormHarness h(Hidden());
    TForm1 &f = h.form();
    BlockLogFolder();
    h.Show(); // the activation's 26th line tries the first save
    QCOMPARE(LogSaveReports(f), 1);
    QVERIFY2(f.Comms->Label93->Caption().startsWith(QStringLiteral("Exception: EInOutError : Cannot create folder")),
             qPrintable(f.Comms->Label93->Caption()));
    QCOMPARE(f.About->Label130->Caption(), QStringLiteral("Exception in App Events"));

    // Every further line tries the save again, and reports nothing more.
    for (int i = 0; i < 300; ++i)
        f.LogMessage(QStringLiteral("while blocked %1").arg(i));
    QCOMPARE(LogSaveReports(f), 1);
    QCOMPARE(f.FaultLog->size(), 1);
    const QStringList memo = f.Diagnostics->Memo4->Lines();
    QCOMPARE(memo.size(), 36 + 300);

    // Once the folder can be made, the next line writes every line of the memo, and the
    // fault log that could not be written goes with it.
    UnblockLogFolder();
    f.LogMessage(QStringLiteral("writable again"));
    QCOMPARE(FileLines(LogPath()), f.Diagnostics->Memo4->Lines());
    QCOMPARE(FileLines(LogPath()).mid(0, memo.size()), memo);
    QCOMPARE(FileLines(FaultLogPath()), *f.FaultLog);

    // A later failure, after that save worked, is reported again: at the 26th line.
    BlockLogFolder();
    for (int i = 1; i <= 25; ++i)
        f.LogMessage(QStringLiteral("after %1").arg(i));
    QCOMPARE(LogSaveReports(f), 1);
    f.LogMessage(QStringLiteral("after 26"));
    QCOMPARE(LogSaveReports(f), 2);
    for (int i = 0; i < 50; ++i)
        f.LogMessage(QStringLiteral("blocked again %1").arg(i));
    QCOMPARE(LogSaveReports(f), 2);
    QCOMPARE(f.Diagnostics->Memo4->Count(), 36 + 300 + 1 + 26 + 50);
}

void TestFormLogSaves::faultLogSaveFailureReportedOnce()
{
    FormHarness h(Hidden());
    TForm1 &f = h.form();
    BlockLogFolder();

    f.ApplicationEvents1Exception(&f, EConvertError(QStringLiteral("first")));
    QCOMPARE(f.About->Label130->Caption(), QStringLiteral("Exception in App Events"));
    // Shown again only after a save has worked: the label is left as it is meanwhile.
    f.About->Label130->SetCaption(QStringLiteral("seen"));
    f.ApplicationEvents1Exception(&f, EConvertError(QStringLiteral("second")));
    QCOMPARE(f.About->Label130->Caption(), QStringLiteral("seen"));
    // Each failure itself is shown and kept.
    QCOMPARE(f.Comms->Label93->Caption(), QStringLiteral("Exception: EConvertError : second"));
    QCOMPARE(f.FaultLog->size(), 2);
    QVERIFY(!QFile::exists(FaultLogPath()));

    // The next failure once the folder can be written saves every entry.
    UnblockLogFolder();
    f.ApplicationEvents1Exception(&f, ERangeError(QStringLiteral("third")));
    QCOMPARE(f.About->Label130->Caption(), QStringLiteral("seen"));
    const QStringList saved = FileLines(FaultLogPath());
    QCOMPARE(saved, *f.FaultLog);
    QCOMPARE(saved.size(), 3);
    QVERIFY(saved[0].endsWith(QStringLiteral(" - Exception: EConvertError : first")));
    QVERIFY(saved[2].endsWith(QStringLiteral(" - Exception: ERangeError : third")));

    // After that save, a failed one is reported again.
    BlockLogFolder();
    f.ApplicationEvents1Exception(&f, EConvertError(QStringLiteral("fourth")));
    QCOMPARE(f.About->Label130->Caption(), QStringLiteral("Exception in App Events"));

    // With no further fault, the operator log's next save writes the waiting entries.
    UnblockLogFolder();
    for (int i = 0; i < 30 && !QFile::exists(LogPath()); ++i)
        f.LogMessage(QStringLiteral("line"));
    QCOMPARE(f.Diagnostics->Memo4->Count(), 26);
    QCOMPARE(FileLines(FaultLogPath()), *f.FaultLog);
    QCOMPARE(f.FaultLog->size(), 4);
}

void TestFormLogSaves::closeSavesEveryLine_data()
{
    QTest::addColumn<bool>("iniWritable");
    QTest::addColumn<bool>("logWritable");
    // The close's last line is saved with the rest.
    QTest::newRow("close") << true << true;
    // The settings file cannot be written: the destruction steps after it are left out,
    // "Closing Package" among them, but not the save of the log.
    QTest::newRow("settings not written") << false << true;
    // The log file cannot be written: its failure is reported in the fault log, once.
    QTest::newRow("log not written") << true << false;
}

void TestFormLogSaves::closeSavesEveryLine()
{
    QFETCH(bool, iniWritable);
    QFETCH(bool, logWritable);
    FormHarness::Options options;
    options.projectsFolder = iniWritable;
    FormHarness h(options);
    TForm1 &f = h.form();
    // Lines past the last save (every 26 lines), the last of them a write's.
    using namespace TestUi;
    ClickTab(f, f.HubSettings->TabSheet1);
    ClickItem(f.HubSettings->LEDTest, 2);
    QVERIFY(f.Diagnostics->Memo4->Lines().last().endsWith(QStringLiteral(" : LED test setting written to VKH 16:205  Val: 2")));
    QCOMPARE(h.control.Writes().size(), size_t(1));
    QVERIFY(f.LinesSinceSave > 0);
    const QStringList memo = f.Diagnostics->Memo4->Lines();
    if (!logWritable) {
        // A folder where the file should be.
        QVERIFY(QFile::remove(LogPath()));
        QVERIFY(QDir().mkpath(LogPath()));
    }
    h.Destroy();

    const QStringList faults = FileLines(FaultLogPath());
    if (!logWritable) {
        QCOMPARE(faults.size(), 1);
        QVERIFY2(faults[0].contains(QStringLiteral(" - Exception: ")) && faults[0].contains(QStringLiteral("Log.txt")), qPrintable(faults[0]));
        return;
    }
    const QStringList saved = FileLines(LogPath());
    QCOMPARE(saved.mid(0, memo.size()), memo);
    if (iniWritable) {
        QCOMPARE(saved.size(), memo.size() + 1);
        QVERIFY2(saved.last().endsWith(QStringLiteral(" : Closing Package")), qPrintable(saved.last()));
        QCOMPARE(faults, QStringList{});
    } else {
        QCOMPARE(saved.size(), memo.size());
        QCOMPARE(faults.size(), 1);
        QVERIFY2(faults[0].contains(QStringLiteral(" - Exception: EFCreateError : ")), qPrintable(faults[0]));
    }
}

void TestFormLogSaves::closeTellsFilesNotSaved_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("told"); // the files told on stderr, and the failures' texts after the path
    // Every file that the close writes, cut short by the largest file the program may
    // write, as on a full disk; each told once, however often the fault log fails.
    QTest::newRow("file size limit") << "limit"
                                     << QStringList{"Settings.ini", "File too large", "FaultLog.txt", "File too large",
                                                    "Log.txt", "File too large"};
    QTest::newRow("settings folder missing") << "no settings folder"
                                             << QStringList{"Settings.ini", "No such file or directory"};
    QTest::newRow("a file where the log folder should be")
        << "log folder blocked" << QStringList{"Log.txt", "File exists", "FaultLog.txt", "File exists"};
    QTest::newRow("nothing fails") << "" << QStringList{};
}

void TestFormLogSaves::closeTellsFilesNotSaved()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, told);
    FormHarness::Options options;
    options.projectsFolder = failure != QLatin1String("no settings folder");
    if (options.projectsFolder)
        options.settingsIni = "[TForm1]\r\nEdit1.Text=127\r\nEdit5.Text=1000\r\n";
    FormHarness h(options);
    TForm1 &f = h.form();
    // The operator changed a connection setting, which only the close saves.
    f.Comms->Edit5->SetText(QStringLiteral("2500"));
    const QString iniPath = TestEnvironment::DataFolder() + "/VelkarHubProjects/Settings.ini";
    const QByteArray ini = ReadBytes(iniPath);
    const QByteArray log = ReadBytes(LogPath());
    QVERIFY(!log.isEmpty()); // saved at the activation's 26th line
    if (failure == QLatin1String("log folder blocked"))
        BlockLogFolder();
    CapturedStderr errors;
    {
        std::optional<FileSizeLimit> limit;
        if (failure == QLatin1String("limit"))
            limit.emplace(static_cast<rlim_t>(ini.size()));
        h.Destroy();
    }
    QStringList expected;
    for (qsizetype i = 0; i < told.size(); i += 2) {
        const QString path = told[i] == QLatin1String("Settings.ini") ? iniPath
                             : told[i] == QLatin1String("Log.txt")    ? LogPath()
                                                                      : FaultLogPath();
        const QString what = told[i + 1] == QLatin1String("File exists")
                                 ? QStringLiteral("Cannot create folder \"%1\"").arg(QFileInfo(path).absolutePath())
                                 : QStringLiteral("Cannot create file \"%1\"").arg(path);
        expected << QStringLiteral("VelkarHub: %1 not saved at close: %2. %3").arg(told[i], what, told[i + 1]);
    }
    QCOMPARE(errors.ProgramLines(), expected);
    // The old files are whole.
    if (failure == QLatin1String("limit")) {
        QCOMPARE(ReadBytes(iniPath), ini);
        QCOMPARE(ReadBytes(LogPath()), log);
    } else if (failure.isEmpty()) {
        QVERIFY(ReadBytes(iniPath).contains("Edit5.Text=2500\r\n"));
    }
}

void TestFormLogSaves::closeSavesFaultLogEntriesLeftUnsaved()
{
    FormHarness h;
    TForm1 &f = h.form();
    BlockLogFolder();
    f.ApplicationEvents1Exception(&f, EConvertError(QStringLiteral("while blocked")));
    QVERIFY(!QFile::exists(FaultLogPath()));
    UnblockLogFolder();
    // No line of the log saves it before the close, which saves it once more.
    h.Destroy();
    const QStringList saved = FileLines(FaultLogPath());
    QCOMPARE(saved.size(), 1);
    QVERIFY2(saved[0].endsWith(QStringLiteral(" - Exception: EConvertError : while blocked")), qPrintable(saved[0]));
}

QTEST_MAIN(TestFormLogSaves)
#include "test_form_logsaves.moc"
