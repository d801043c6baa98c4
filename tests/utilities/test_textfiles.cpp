// Saving text files: a save that fails leaves the old file whole and no temporary file
// beside it, and its failure names the file and gives the system's reason (a write cut
// short by a file size limit, a missing folder), never "Unknown error"; creating the
// data folder likewise.
#include "support/FileSizeLimit.h"
#include "utilities/Exceptions.h"
#include "utilities/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTextFiles : public QObject {
    Q_OBJECT
private slots:
    void failedSaveGivesTheSystemsReason_data();
    void failedSaveGivesTheSystemsReason();
    void makeFolder_data();
    void makeFolder();
};

void TestTextFiles::failedSaveGivesTheSystemsReason_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("file"); // relative to the folder
    QTest::addColumn<int>("replace");
    QTest::addColumn<QString>("reason");
    for (const auto &[name, replace] : {std::pair{"atomic", TextFiles::Replace::Atomic}, std::pair{"direct allowed", TextFiles::Replace::AllowDirect}}) {
        // The limit lets part of the file be written: the write is cut short, as on a
        // disk that fills up within the file.
        QTest::addRow("lines, file size limit, %s", name) << "lines" << "Log.txt" << int(replace) << "File too large";
        QTest::addRow("bytes, file size limit, %s", name) << "bytes" << "Log.txt" << int(replace) << "File too large";
        QTest::addRow("lines, missing folder, %s", name) << "lines" << "gone/Log.txt" << int(replace) << "No such file or directory";
    }
}

void TestTextFiles::failedSaveGivesTheSystemsReason()
{
    QFETCH(QString, how);
    QFETCH(QString, file);
    QFETCH(int, replace);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(file);
    const QByteArray old = "first\r\nsecond\r\n";
    if (!file.contains(QLatin1Char('/'))) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1 of the new file").arg(i);
    try {
        FileSizeLimit limit(1000);
        if (how == QLatin1String("lines"))
            TextFiles::Save(path, lines, QStringConverter::Latin1, false, TextFiles::Replace(replace));
        else
            TextFiles::SaveBytes(path, lines.join(QStringLiteral("\r\n")).toLatin1(), TextFiles::Replace(replace));
        QFAIL("the save went through");
    } catch (const EFCreateError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
    // The old file is whole, and nothing is left beside it.
    if (!file.contains(QLatin1Char('/'))) {
        QCOMPARE(ReadBytes(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    } else {
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    }
    // Without the limit the same save goes through.
    TextFiles::Save(dir.filePath(QStringLiteral("Other.txt")), lines, QStringConverter::Latin1, false, TextFiles::Replace(replace));
    QCOMPARE(TextFiles::Load(dir.filePath(QStringLiteral("Other.txt"))).lines, lines);
}

void TestTextFiles::makeFolder_data()
{
    QTest::addColumn<QString>("folder");   // relative to a temporary folder
    QTest::addColumn<QString>("blocker");  // a file made there first, when not empty
    QTest::addColumn<QString>("reason");   // empty: made
    QTest::newRow("made") << "Data" << "" << "";
    QTest::newRow("already there") << "Data" << "Data/Log.txt" << "";
    QTest::newRow("only the last level is made") << "Missing/Data" << "" << "No such file or directory";
    QTest::newRow("a file in its place") << "Data" << "Data" << "File exists";
    QTest::newRow("a file in its parent's place") << "Parent/Data" << "Parent" << "Not a directory";
}

void TestTextFiles::makeFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, blocker);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!blocker.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(blocker)).absolutePath()));
        QFile f(dir.filePath(blocker));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString path = dir.filePath(folder);
    try {
        TextFiles::MakeFolder(path);
        QVERIFY2(reason.isEmpty(), "the folder was made");
        QVERIFY(QFileInfo(path).isDir());
    } catch (const EInOutError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot create folder \"%1\". %2").arg(path, reason));
        QVERIFY(!QFileInfo(path).isDir());
    }
}

QTEST_GUILESS_MAIN(TestTextFiles)
#include "test_textfiles.moc"
