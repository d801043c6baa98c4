// The program itself (its binary, beside this test) against the hub simulator over
// Modbus TCP on loopback, ended by a signal as a logout, kill or Ctrl+C in a terminal
// would: it closes as its close button does, saving its settings and its operator log and
// writing the identification text to the hub, and ends with exit code 0. When its files
// cannot be written at the close (a full disk, a file size limit), it says so on stderr,
// naming each file and the system's reason, and leaves the old files whole.
#include "support/FileSizeLimit.h"
#include "support/HubSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the program on a small file system of its own: a tmpfs mounted over
// data/disk in a private mount namespace, holding a copy of data/VelkarHubProjects. A
// SIGTERM to this wrapper fills that file system up and then passes the signal on; once
// the program has ended, what it left there is copied back over data's folders, and the
// wrapper ends with the program's exit status. It runs as the first process of a private
// PID namespace, under unshare --kill-child: should the test end unshare early, the
// wrapper and the program end with it.
const char *const kOwnFileSystem = R"sh(
data=$1; shift
disk="$data/disk"
mkdir -p "$disk" && mount -t tmpfs -o size=8m velkarhub-test "$disk" || exit 97
cp -R "$data/VelkarHubProjects" "$disk/"
export XDG_DATA_HOME="$disk"
"$@" &
pid=$!
trap 'dd if=/dev/zero of="$disk/filler" bs=64k 2>/dev/null; kill -TERM $pid' TERM
while :; do
    wait $pid
    status=$?
    # A wait cut short by the trap: the program still runs.
    if [ $status -gt 128 ] && kill -0 $pid 2>/dev/null; then continue; fi
    break
done
cp -R "$disk/VelkarHubProjects" "$disk/VelkarHubData" "$data/"
exit $status
)sh";

QStringList OwnNamespaces()
{
    return {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--pid"),
            QStringLiteral("--fork"), QStringLiteral("--kill-child")};
}

// The one child of a process (0 when there is none).
qint64 ChildOf(qint64 parent)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            return entry.toLongLong();
    }
    return 0;
}

// Whether this machine lets a test mount a tmpfs in a private mount namespace; why not
// when it does not.
bool OwnFileSystemPossible(QString *why)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    QTemporaryDir dir;
    if (unshare.isEmpty() || !dir.isValid()) {
        *why = QStringLiteral("no unshare program");
        return false;
    }
    QProcess probe;
    probe.start(unshare, OwnNamespaces() + QStringList{QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                         QStringLiteral("-o"), QStringLiteral("size=64k"),
                                                         QStringLiteral("velkarhub-probe"), dir.path()});
    if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return true;
    *why = QStringLiteral("cannot mount a tmpfs in a private mount namespace here: ") +
           QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    return false;
}

// The program started on a fresh data folder whose settings connect it to the simulator,
// once it polls the hub and has read the identification text.
struct RunningProgram {
    // Where the program writes its files: the data folder as it is, with a limit on the
    // size of every file it writes (that of the settings file it starts with), or on a
    // small file system of its own that fills up when it is told to end.
    enum class Disk { Plain, FileSizeLimit, OwnFileSystem };

    HubSimulator simulator;
    QTemporaryDir data;
    QProcess process;
    QByteArray iniWritten;
    QString home; // the data folder as the program sees it (XDG_DATA_HOME)
    bool wrapped = false; // run by the wrapper of its own file system, under unshare
    static QByteArray ReadFile(const QString &path) { return ::ReadFile(path); }

    QString IniPath() const { return data.path() + QStringLiteral("/VelkarHubProjects/Settings.ini"); }

    bool Start(Disk disk = Disk::Plain)
    {
        if (!simulator.start() || !data.isValid() || !WriteTcpSettingsIni(data.path(), simulator.tcpPort(), 1000))
            return false;
        iniWritten = ReadFile(IniPath());
        home = disk == Disk::OwnFileSystem ? data.path() + QStringLiteral("/disk") : data.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/VelkarHubInterface");
        if (disk == Disk::OwnFileSystem) {
            process.setProgram(QStandardPaths::findExecutable(QStringLiteral("unshare")));
            process.setArguments(OwnNamespaces() + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                               QString::fromLatin1(kOwnFileSystem), QStringLiteral("own-file-system"),
                                                               data.path(), program});
            wrapped = true;
        } else {
            process.setProgram(program);
        }
        if (disk == Disk::FileSizeLimit)
            process.setChildProcessModifier([limit = static_cast<rlim_t>(iniWritten.size())] { LimitFileSize(limit); });
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        const auto reads = [this](const char *what) { return simulator.command(QString::fromLatin1(what)).mid(3).toInt(); };
        if (!QTest::qWaitFor([&] { return reads("reads 16 9000") > 0; }, 20000))
            return false;
        // Two general-data reads later the program has taken in the identification text.
        const int general = reads("reads 16 500");
        return QTest::qWaitFor([&] { return reads("reads 16 500") >= general + 2; }, 20000);
    }

    // The last line of the operator log file.
    QString LastLogLine() const
    {
        const QList<QByteArray> lines = ReadFile(data.path() + QStringLiteral("/VelkarHubData/Log.txt")).trimmed().split('\n');
        return QString::fromLatin1(lines.last()).trimmed();
    }

    // Only to the program (or its wrapper) while it runs (a pid of 0 would signal this
    // test's own group). unshare does not pass signals on: the wrapper is its child.
    void Signal(int number) const
    {
        const qint64 pid = wrapped ? ChildOf(process.processId()) : process.processId();
        if (pid > 0 && process.state() == QProcess::Running)
            ::kill(pid_t(pid), number);
    }

    // The identification text writes the simulator received.
    QStringList IdentWrites() { return simulator.writeLog().filter(QRegularExpression(QStringLiteral("^16:9000:"))); }
};

} // namespace

class TestAppSignals : public QObject {
    Q_OBJECT
private slots:
    void endingSignalClosesTheWindow_data();
    void endingSignalClosesTheWindow();
    void secondSignalDuringTheCloseChangesNothing();
    void closeTellsFilesNotSaved_data();
    void closeTellsFilesNotSaved();
};

void TestAppSignals::endingSignalClosesTheWindow_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestAppSignals::endingSignalClosesTheWindow()
{
    QFETCH(int, number);
    RunningProgram program;
    QVERIFY(program.Start());
    QCOMPARE(program.simulator.command(QStringLiteral("clearlog")), QStringLiteral("OK"));
    program.Signal(number);
    QVERIFY(program.process.waitForFinished(30000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    // The settings were saved: every stored control, not only those written before.
    const QByteArray ini = program.ReadFile(program.IniPath());
    QVERIFY2(ini != program.iniWritten && ini.contains("Edit6.Text="), ini.constData());
    QVERIFY(ini.contains("Edit16.Text=" + QByteArray::number(program.simulator.tcpPort())));
    // The identification text was written to the hub, once.
    QCOMPARE(program.IdentWrites().size(), qsizetype(1));
    // The operator log was saved with its last line.
    QVERIFY2(program.LastLogLine().endsWith(QStringLiteral(" : Closing Package")), qPrintable(program.LastLogLine()));
}

void TestAppSignals::secondSignalDuringTheCloseChangesNothing()
{
    // The hub answers slowly, so that the close waits for the identification text's write
    // when the second signal comes: the close goes on, once, to its end.
    RunningProgram program;
    QVERIFY(program.Start());
    QVERIFY(program.simulator.delayReplies(400, {16}));
    QCOMPARE(program.simulator.command(QStringLiteral("clearlog")), QStringLiteral("OK"));
    program.Signal(SIGTERM);
    QTest::qWait(150);
    program.Signal(SIGTERM);
    program.Signal(SIGINT);
    QVERIFY(program.process.waitForFinished(30000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(program.IdentWrites().size(), qsizetype(1));
    QVERIFY(program.ReadFile(program.IniPath()).contains("Edit6.Text="));
    QVERIFY2(program.LastLogLine().endsWith(QStringLiteral(" : Closing Package")), qPrintable(program.LastLogLine()));
    const QByteArray errors = program.process.readAllStandardError();
    QVERIFY2(errors.contains("VelkarHub: closing already"), errors.constData());
}

void TestAppSignals::closeTellsFilesNotSaved_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << int(RunningProgram::Disk::FileSizeLimit) << "File too large";
    QTest::newRow("full disk") << int(RunningProgram::Disk::OwnFileSystem) << "No space left on device";
}

void TestAppSignals::closeTellsFilesNotSaved()
{
    QFETCH(int, disk);
    QFETCH(QString, reason);
    if (QString why; RunningProgram::Disk(disk) == RunningProgram::Disk::OwnFileSystem && !OwnFileSystemPossible(&why))
        QSKIP(qPrintable(why));
    RunningProgram program;
    QVERIFY(program.Start(RunningProgram::Disk(disk)));
    program.Signal(SIGTERM);
    QVERIFY(program.process.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(program.process.readAllStandardError());
    // The window was closed as asked: the exit status is that of a close.
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.process.exitCode() == 0, qPrintable(errors));
    // Each file the close could not save is told, with the system's reason.
    for (const char *file : {"/VelkarHubProjects/Settings.ini", "/VelkarHubData/Log.txt", "/VelkarHubData/FaultLog.txt"}) {
        const QString path = program.home + QString::fromLatin1(file);
        const QString told = QStringLiteral("VelkarHub: %1 not saved at close: Cannot create file \"%2\". %3\n")
                                 .arg(QFileInfo(path).fileName(), path, reason);
        QVERIFY2(errors.count(told) == 1, qPrintable(errors));
    }
    QVERIFY2(!errors.contains(QStringLiteral("Unknown error")), qPrintable(errors));
    // The settings file the program started with is whole, and nothing lies beside it.
    QCOMPARE(program.ReadFile(program.IniPath()), program.iniWritten);
    QCOMPARE(QDir(program.data.path() + QStringLiteral("/VelkarHubProjects")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Settings.ini")});
}

QTEST_MAIN(TestAppSignals)
#include "test_app_signals.moc"
