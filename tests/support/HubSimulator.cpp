/*
 * Runs the hub simulator script as a child process and drives it through a line protocol on its
 * stdin and stdout. start launches python3 with the script and the chosen options, waits for a
 * "READY" line and takes the TCP port from it, then keeps that port in a ReservedPort so a later
 * restart can ask for it again. command writes one line, and readLine returns one answer line from
 * the buffered output in m_pending. The typed helpers build command lines and turn "OK ..."
 * answers into values, returning empty or false for anything else.
 */
#include "HubSimulator.h"

#include "ReservedPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <ctime>
#include <utility>

namespace {

// A fixed interpreter path: when it cannot be started, start() warns and returns false.
const char *const kPython = "/usr/bin/python3";

// VELKARHUB_HUBSIM, else the source tree's simulator (VELKARHUB_SOURCE_DIR, else the
// tree this was built from), so that the tools find it when started by hand.
QString scriptPath()
{
    QString path = qEnvironmentVariable("VELKARHUB_HUBSIM");
    // The check is for an empty value, so a VELKARHUB_HUBSIM that is set but empty falls through.
    // VELKARHUB_SOURCE_DIR is tested with IsSet instead: set to "/src" it gives
    // "/src/tools/hubsim.py", and set but empty it gives "/tools/hubsim.py".
    if (path.isEmpty())
        path = (qEnvironmentVariableIsSet("VELKARHUB_SOURCE_DIR") ? qEnvironmentVariable("VELKARHUB_SOURCE_DIR")
                                                                  : QStringLiteral(VELKARHUB_BUILT_SOURCE_DIR)) +
               QStringLiteral("/tools/hubsim.py");
    return path;
}

} // namespace

HubSimulator::HubSimulator(Options options)
    : m_options(std::move(options))
{
    // The simulator's diagnostics belong in the test output as they happen.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

HubSimulator::~HubSimulator()
{
    // The process is stopped before the held port is released, so the port stays reserved until
    // the simulator is gone.
    stop();
    m_heldPort.reset();
}

bool HubSimulator::start(int timeoutMs)
{
    // A running simulator is replaced, but m_heldPort survives the stop, so the port stays
    // reserved across the restart.
    stop();
    const QString script = scriptPath();
    if (script.isEmpty() || !QFileInfo::exists(script)) {
        qWarning("HubSimulator: simulator script not found (VELKARHUB_HUBSIM='%s')", qPrintable(script));
        return false;
    }
    // RTU alone is allowed (tcp false with a device set); only a request for neither transport is
    // refused.
    if (!m_options.tcp && m_options.rtuDevice.isEmpty()) {
        qWarning("HubSimulator: neither TCP nor RTU requested");
        return false;
    }

    QStringList args{script, QStringLiteral("--exit-on-eof")};
    if (m_options.tcp)
        args << QStringLiteral("--tcp-port") << QString::number(m_options.tcpPort) << QStringLiteral("--reuse-port");
    if (!m_options.rtuDevice.isEmpty())
        args << QStringLiteral("--rtu") << m_options.rtuDevice;
    args << m_options.extraArgs;

    // Leftover output from an earlier run must not be taken for this run's READY line.
    m_pending.clear();
    m_process.start(QString::fromLatin1(kPython), args);
    if (!m_process.waitForStarted(timeoutMs)) {
        qWarning("HubSimulator: %s did not start: %s", kPython, qPrintable(m_process.errorString()));
        return false;
    }

    // readLine gives an empty string on timeout or process exit, and that fails the "READY " check
    // below.
    const QString ready = readLine(timeoutMs);
    if (!ready.startsWith(QLatin1String("READY "))) {
        qWarning("HubSimulator: no READY line, got '%s'", qPrintable(ready));
        stop();
        return false;
    }
    // "READY tcp=<port or -> rtu=<device or ->"
    m_tcpPort = 0;
    // For example, "READY tcp=40123 rtu=-" sets 40123. With "tcp=-" toUShort fails and gives 0, so
    // no port is held.
    for (const QString &field : ready.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (field.startsWith(QLatin1String("tcp=")))
            m_tcpPort = field.mid(4).toUShort();
    }
    // A new ReservedPort is made only when the port differs from the one already held. Assigning
    // it destroys the old one, and a restart on the same port keeps the existing reservation.
    if (m_tcpPort != 0 && (!m_heldPort || m_heldPort->port() != m_tcpPort)) {
        m_heldPort = std::make_unique<ReservedPort>(m_tcpPort, true);
        if (!m_heldPort->isValid()) {
            qWarning("HubSimulator: cannot hold TCP port %u", unsigned(m_tcpPort));
            stop();
            return false;
        }
    }
    return true;
}

void HubSimulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The process is killed rather than asked to quit, and the wait is at most 5 s. Buffered
    // partial output of the dead process is dropped.
    m_process.kill();
    m_process.waitForFinished(5000);
    m_pending.clear();
}

bool HubSimulator::restart(int timeoutMs)
{
    stop();
    // The port from the last start is written into the options, so this and every later start()
    // asks the simulator for that same port.
    if (m_tcpPort != 0)
        m_options.tcpPort = m_tcpPort;
    return start(timeoutMs);
}

bool HubSimulator::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

quint16 HubSimulator::tcpPort() const
{
    return m_tcpPort;
}

QString HubSimulator::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Lines already buffered are served first, so several answers that arrive in one read are
        // handed out one per call. trimmed() also drops a trailing carriage return.
        const qsizetype newline = m_pending.indexOf('\n');
        if (newline >= 0) {
            const QByteArray line = m_pending.left(newline);
            m_pending.remove(0, newline + 1);
            return QString::fromUtf8(line).trimmed();
        }
        m_pending += m_process.readAllStandardOutput();
        if (m_pending.contains('\n'))
            continue;
        // An empty string is returned only when no full line is buffered. A partial line stays in
        // m_pending and is prepended to the next answer.
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return {};
        // remainingTime() can reach 0, and the wait is kept at 1 ms or more so the loop still
        // blocks.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

QString HubSimulator::command(const QString &line, int timeoutMs)
{
    if (!isRunning()) {
        qWarning("HubSimulator: command '%s' while the simulator is not running", qPrintable(line));
        return {};
    }
    m_process.write(line.toUtf8() + '\n');
    // The write wait and the read each get the full timeout, so one command can take close to
    // twice timeoutMs.
    m_process.waitForBytesWritten(timeoutMs);
    const QString answer = readLine(timeoutMs);
    if (answer.isEmpty())
        qWarning("HubSimulator: no answer to '%s'", qPrintable(line));
    return answer;
}

QVector<quint16> HubSimulator::get(int unit, int reg, int count)
{
    const QString answer = command(QStringLiteral("get %1 %2 %3").arg(unit).arg(reg).arg(count));
    const QStringList words = answer.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The answer must hold exactly count values after "OK". For example, "get 16 500 4" answered
    // "OK 4 60 2 6" gives {4, 60, 2, 6}.
    if (words.value(0) != QLatin1String("OK") || words.size() != count + 1) {
        qWarning("HubSimulator: get %d %d %d failed: %s", unit, reg, count, qPrintable(answer));
        return {};
    }
    QVector<quint16> values;
    values.reserve(count);
    for (qsizetype i = 1; i < words.size(); ++i)
        values.append(words.at(i).toUShort());
    return values;
}

bool HubSimulator::set(int unit, int reg, const QVector<int> &values)
{
    QString line = QStringLiteral("set %1 %2").arg(unit).arg(reg);
    for (int value : values)
        line += QLatin1Char(' ') + QString::number(value);
    const QString answer = command(line);
    if (answer != QLatin1String("OK")) {
        qWarning("HubSimulator: '%s' failed: %s", qPrintable(line), qPrintable(answer));
        return false;
    }
    return true;
}

QStringList HubSimulator::writeLog()
{
    QStringList words = command(QStringLiteral("log")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A bare "OK" (empty log) and a failed command both yield an empty list.
    if (words.value(0) != QLatin1String("OK"))
        return {};
    words.removeFirst();
    return words;
}

QVector<HubSimulator::TimedWrite> HubSimulator::timedWriteLog()
{
    QStringList words = command(QStringLiteral("logtimes")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) != QLatin1String("OK"))
        return {};
    words.removeFirst();
    QVector<TimedWrite> writes;
    writes.reserve(words.size());
    for (const QString &word : words) {
        // Only the first colon splits each entry. "1234.5:17:1006:25" gives atMs 1234.5 and the
        // entry "17:1006:25" with its own colons intact.
        const qsizetype colon = word.indexOf(QLatin1Char(':'));
        writes.append({word.left(colon).toDouble(), word.mid(colon + 1)});
    }
    return writes;
}

namespace {
QString withUnits(QString line, const QVector<int> &units)
{
    for (int unit : units)
        line += QLatin1Char(' ') + QString::number(unit);
    return line;
}
} // namespace

bool HubSimulator::silence(const QVector<int> &units)
{
    // The answer may carry the units now silenced after "OK", so only the prefix is checked.
    // delayReplies, by contrast, needs an exact "OK".
    return command(withUnits(QStringLiteral("silence"), units)).startsWith(QLatin1String("OK"));
}

bool HubSimulator::unsilence(const QVector<int> &units)
{
    return command(withUnits(QStringLiteral("unsilence"), units)).startsWith(QLatin1String("OK"));
}

bool HubSimulator::delayReplies(int ms, const QVector<int> &units)
{
    return command(withUnits(QStringLiteral("delay %1").arg(ms), units)) == QLatin1String("OK");
}

QMap<QString, int> HubSimulator::lineStats()
{
    QStringList words = command(QStringLiteral("linestats")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) != QLatin1String("OK"))
        return {};
    QMap<QString, int> stats;
    for (const QString &word : words.mid(1))
        stats.insert(word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1).toInt());
    return stats;
}

QVector<HubSimulator::RtuRequest> HubSimulator::rtuLog()
{
    QStringList words = command(QStringLiteral("rtulog")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) != QLatin1String("OK"))
        return {};
    QVector<RtuRequest> requests;
    for (const QString &word : words.mid(1)) {
        // UNIT:FC:REG:COUNT:ARRIVED:TAKEN:REPLIED, "-" for a time not come
        const QStringList f = word.split(QLatin1Char(':'));
        // "-" maps to -1, the RtuRequest default. A field missing from the word yields an empty
        // string and so 0, not -1.
        const auto at = [&f](int i) { return f.value(i) == QLatin1String("-") ? -1.0 : f.value(i).toDouble(); };
        requests.append({f.value(0).toInt(), f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), at(4), at(5),
                         at(6)});
    }
    return requests;
}

QString TcpSettingsIni(quint16 port, int timeoutMs)
{
    // CRLF line endings throughout. Only the port and the timeout vary: they go into the Edit16
    // and Edit5 keys.
    return QStringLiteral("[TForm1]\r\nEdit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\nEdit4.Text=1\r\nEdit16.Text=") +
           QString::number(port) + QStringLiteral("\r\nEdit5.Text=") + QString::number(timeoutMs) +
           QStringLiteral("\r\nRadioButton1.Checked=True\r\nRadioButton2.Checked=False\r\n");
}

bool WriteTcpSettingsIni(const QString &dataFolder, quint16 port, int timeoutMs)
{
    if (!QDir(dataFolder).mkpath(QStringLiteral("VelkarHubProjects")))
        return false;
    QFile ini(dataFolder + QStringLiteral("/VelkarHubProjects/Settings.ini"));
    const QByteArray text = TcpSettingsIni(port, timeoutMs).toLatin1();
    // True only when the file opened and every Latin-1 byte was written.
    return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(text) == text.size();
}

double HubSimulator::MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds and nanoseconds are combined in milliseconds. For example, 5 s plus 250000000
    // ns gives 5250.0.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
