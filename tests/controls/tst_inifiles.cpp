// The profile file store (letter case, trimming, UTF-7 coded values, immediate CR LF
// writes, missing folders, stored files kept as they are, changes made by others, failed
// writes, values and names that would split their line), the UTF-7 coding itself, and the saving and restoring of control values.
#include "ControlsTestKit.h"
#include "controls/IniFiles.h"
#include "support/FileSizeLimit.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; every check that uses it compares against bytes the file must hold.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Opened WriteOnly without the Text flag, so the file's old content is replaced and the bytes land
// exactly as given, with no line-end conversion. A QVERIFY failure here returns from this helper
// only, but QtTest still records the failure.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every line break of the file is CR LF, and the file ends with one.
bool AllLinesCrLf(const QByteArray &bytes)
{
    // Fails at the first LF that starts the data or follows anything but CR. For example,
    // "a\r\nb\n" fails at its last byte. A CR with no LF after it is not checked here.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    // An empty array fails here, because it does not end with CR LF.
    return bytes.endsWith("\r\n");
}

QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// The text in UTF-16 after its byte-order mark.
QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding)
{
    // WriteBom puts the mark first, in the chosen byte order. The UTF-16 rows of the stored-file
    // and line-change cases are built with it.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// The keys every stored-file case is read at, and what "-" stands for: no such key.
const std::pair<const char *, const char *> kProbes[] = {
    {"TForm1", "Edit1.Text"}, {"TForm1", "RadioButton1.Checked"}, {"Port Descriptions", "Port 1"}, {"Port Descriptions", "Port 3"}};
// Passed as the default to every probe read. No row of the tables stores "-" as a value, so a
// probe that gives it had no such key.
const QString kMissing = QStringLiteral("-");

// A store of its own on the file, read at every probe.
QStringList ReadProbes(const QString &path)
{
    // A new store on each call, so the result shows what the file itself holds and nothing a store
    // read earlier. The values come back in kProbes order, so index k lines up with probe k and
    // with the "values" column of the stored-file rows.
    TIniFileStore store;
    store.SetFileName(path);
    store.Open();
    QStringList values;
    for (const auto &[section, key] : kProbes)
        values << store.ReadString(QString::fromLatin1(section), QString::fromLatin1(key), kMissing);
    return values;
}

} // namespace

// QtTest runs each private slot as a test and feeds a slot from its "_data" slot, one run per row.
// init and cleanup run around every test function.
class TestIniFiles : public QObject {
    Q_OBJECT
private slots:
    // A new temporary folder for every test function, so each test starts with no profile file at
    // Path().
    void init();
    // Removes any guard handler a test installed, so failures of the next test do not reach it.
    void cleanup() { Guard::SetExceptionHandler(nullptr); }

    void utf7_data();
    void utf7();
    void utf7Line_data();
    void utf7Line();
    void namesMatchWithoutLetterCase_data();
    void namesMatchWithoutLetterCase();
    void readValues_data();
    void readValues();
    void writtenValues_data();
    void writtenValues();
    void everyWriteReachesFileAtOnce();
    void missingFolderThrowsAndIsNotCreated();
    void storedFilesReadAndStayAsTheyAre_data();
    void storedFilesReadAndStayAsTheyAre();
    void writeChangesOnlyItsLine_data();
    void writeChangesOnlyItsLine();
    void changesByOthersAreKept();
    void failedWriteKeepsTheFile();
    void hostileValuesReadBackAsWritten_data();
    void hostileValuesReadBackAsWritten();
    void namesThatCannotStandInTheirLineAreRefused_data();
    void namesThatCannotStandInTheirLineAreRefused();

    void restoreTrimsAndRunsHandlers();
    void restoreCheckMarks_data();
    void restoreCheckMarks();
    void restoreGoesOnAfterFailingValue();
    void saveInOrderAdded();
    void saveAndRestoreRoundTrip();
    void saveIntoMissingFolderFails();

private:
    // The same file name in each test's own folder. Tests that want a missing folder build their
    // path from dir_ instead.
    QString Path() const { return dir_->filePath(QStringLiteral("VelkarHub.ini")); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestIniFiles::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder and the
    // file written in it.
    dir_ = std::make_unique<QTemporaryDir>();
    // If init fails, QtTest skips the test function, so no test runs without a folder.
    QVERIFY(dir_->isValid());
}

// ------------------------------------------------------------ UTF-7

void TestIniFiles::utf7_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coded");
    // When encodes is false, only Decode and the round trip are checked, since Encode is free to
    // give another valid coding.
    QTest::addColumn<bool>("encodes"); // false: a valid coding, but not the one the encoder picks
    QTest::newRow("RFC example: smiley") << U("Hi Mom -\u263A-!") << "Hi Mom -+Jjo--!" << true;
    QTest::newRow("RFC example: Japanese") << U("\u65E5\u672C\u8A9E") << "+ZeVnLIqe-" << true;
    QTest::newRow("RFC example: pound sign") << U("Item 3 is \u00A31.") << "Item 3 is +AKM-1." << true;
    // The run is closed by a period, not by "-". The decoder must accept this, but the encoder's
    // own output differs, so the row is marked false.
    QTest::newRow("RFC example: run ended by a period") << U("A\u2262\u0391.") << "A+ImIDkQ." << false;
    // A plus sign on its own is written as "+-", so it cannot be taken for the start of a run.
    QTest::newRow("plus sign") << "1 + 1 = 2" << "1 +- 1 = 2" << true;
    QTest::newRow("plain text") << "Port 1 (COM3), 19200/8/N/1" << "Port 1 (COM3), 19200/8/N/1" << true;
    QTest::newRow("empty") << "" << "" << true;
    // The letter after the run could be read as part of the run, so the encoder must close the run
    // with "-" before it.
    QTest::newRow("run followed by a base64 letter") << U("\u65E5a") << "+ZeU-a" << true;
    QTest::newRow("euro sign") << U("\u20AC") << "+IKw-" << true;
    // The character must be coded by its full value, and not passed through because its low byte
    // alone is a direct character.
    QTest::newRow("letter whose low byte is a direct character") << U("\u0128") << "+ASg-" << true;
    // Both characters are put into one run, not written directly.
    QTest::newRow("backslash and tilde are coded") << "\\~" << "+AFwAfg-" << true;
    // A character beyond the basic plane goes into one run as its two UTF-16 code units.
    QTest::newRow("outside the basic plane") << U("\U0001D11E") << "+2DTdHg-" << true;
}

void TestIniFiles::utf7()
{
    QFETCH(QString, text);
    QFETCH(QString, coded);
    QFETCH(bool, encodes);
    // Decode is checked on every row. Encode is checked only on rows marked as its own output. The
    // round trip on the last line also covers the non-canonical rows.
    QCOMPARE(Utf7::Decode(coded), text);
    if (encodes)
        QCOMPARE(Utf7::Encode(text), coded);
    QCOMPARE(Utf7::Decode(Utf7::Encode(text)), text);
}

void TestIniFiles::utf7Line_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coded");
    QTest::newRow("plain text as it is") << "Port 1 (COM3), 19200/8/N/1" << "Port 1 (COM3), 19200/8/N/1";
    // CR and LF are coded, so the coded text stays on one line. For example, "a\r\nb" puts CR LF
    // into a single run between the two letters.
    QTest::newRow("line breaks coded") << "a\r\nb\nc" << "a+AA0ACg-b+AAo-c";
    QTest::newRow("tab coded") << "a\tb" << "a+AAk-b";
    // NUL, a C0 control, DEL and a C1 control all share one run.
    QTest::newRow("NUL and other controls coded") << QStringLiteral("a") + QChar(0) + U("\u0001\u007F\u0085") << "a+AAAAAQB/AIU-";
    QTest::newRow("a blank at the end coded") << "a " << "a+ACA-";
    // Only the last blank needs coding: "a   " becomes "a  +ACA-". The text then no longer ends in
    // a blank, so trimming at read time keeps all three.
    QTest::newRow("only the last of the trailing blanks coded") << "a   " << "a  +ACA-";
    // Leading blanks are left as they are. Only the end of the text is protected.
    QTest::newRow("leading blanks as they are") << "  a" << "  a";
    QTest::newRow("a blank alone") << " " << "+ACA-";
    QTest::newRow("outside Latin-1 coded as before") << U("\u65E5\u672C\u8A9E") << "+ZeVnLIqe-";
}

void TestIniFiles::utf7Line()
{
    QFETCH(QString, text);
    QFETCH(QString, coded);
    // EncodeLine must give exactly the expected coding, and the plain Decode must reverse it. So a
    // reader needs no decoder of its own for line-coded text.
    QCOMPARE(Utf7::EncodeLine(text), coded);
    QCOMPARE(Utf7::Decode(coded), text);
}

// ------------------------------------------------------------ the store

void TestIniFiles::namesMatchWithoutLetterCase_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("as written") << "Hub" << "UnitId";
    QTest::newRow("upper case") << "HUB" << "UNITID";
    QTest::newRow("lower case") << "hub" << "unitid";
    QTest::newRow("mixed") << "hUb" << "uNiTiD";
}

void TestIniFiles::namesMatchWithoutLetterCase()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    // [Other] holds a key of the same name with another value. A lookup that ignored the section
    // would give "1" instead of "17".
    WriteBytes(Path(), "[Other]\r\nUnitId=1\r\n\r\n[Hub]\r\nUnitId=17\r\nPort=502\r\n");
    TIniFileStore store;
    store.SetFileName(Path());
    QCOMPARE(store.ReadString(section, key, QStringLiteral("none")), QStringLiteral("17"));
    // Writing through an odd spelling must replace the existing line. The read that follows uses
    // the stored spelling.
    store.WriteString(section, key, QStringLiteral("18"));
    QCOMPARE(store.ReadString(QStringLiteral("Hub"), QStringLiteral("UnitId"), QStringLiteral("none")), QStringLiteral("18"));
    // The existing line was replaced: one section, one key, the other section untouched.
    const QString text = QString::fromLatin1(ReadBytes(Path()));
    // One [Hub] header and two UnitId lines (one in each section) show that no section and no key
    // was added.
    QCOMPARE(text.count(QStringLiteral("[hub]"), Qt::CaseInsensitive), 1);
    QCOMPARE(text.count(QStringLiteral("unitid="), Qt::CaseInsensitive), 2);
    // The other section's lines are left byte for byte, and the line after the replaced value
    // still follows it.
    QVERIFY(text.startsWith(QStringLiteral("[Other]\r\nUnitId=1\r\n")));
    QVERIFY(text.contains(QStringLiteral("=18\r\nPort=502\r\n")));
}

void TestIniFiles::readValues_data()
{
    // Each row is one line. readValues makes it the whole body of a [Main] section.
    QTest::addColumn<QByteArray>("line"); // in section [Main]
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray("Name=abc") << "abc";
    // Blanks and tabs around the value and around the key are dropped. Blanks inside the value are
    // kept, as the "inner blanks" row checks.
    QTest::newRow("blanks around the value") << QByteArray("Name=   abc   ") << "abc";
    QTest::newRow("tabs around the value") << QByteArray("Name=\tabc\t") << "abc";
    QTest::newRow("blanks around the key") << QByteArray("  Name  = abc") << "abc";
    QTest::newRow("inner blanks kept") << QByteArray("Name=  a b  c ") << "a b  c";
    // Only the first '=' ends the key; the rest belongs to the value.
    QTest::newRow("equals sign in the value") << QByteArray("Name=a=b") << "a=b";
    QTest::newRow("empty value") << QByteArray("Name=") << "";
    // A file without a byte-order mark is read as Latin-1, one character per byte.
    QTest::newRow("Latin-1 value") << QByteArray("Name=Gr\xF6\xDF" "e") << U("Gr\u00F6\u00DFe");
    // The "UTF7-coded:" prefix marks a coded value, which is decoded on read.
    QTest::newRow("UTF-7 coded") << QByteArray("Name=UTF7-coded:+ZeVnLIqe-") << U("\u65E5\u672C\u8A9E");
    // The blanks are outside the prefix and are trimmed first, so the prefix is still seen at the
    // start of the value.
    QTest::newRow("UTF-7 coded, blanks around") << QByteArray("Name=  UTF7-coded:Hi Mom -+Jjo--!  ")
                                                << U("Hi Mom -\u263A-!");
    // The line's key differs from Name, so the read falls back to the default passed in.
    QTest::newRow("missing key gives the default") << QByteArray("Other=abc") << "default";
}

void TestIniFiles::readValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    // The file is exactly the section header, the row's line and a final CR LF.
    WriteBytes(Path(), "[Main]\r\n" + line + "\r\n");
    TIniFileStore store;
    store.SetFileName(Path());
    QCOMPARE(store.ReadString(QStringLiteral("Main"), QStringLiteral("Name"), QStringLiteral("default")), value);
}

void TestIniFiles::writtenValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as stored in the file
    // A value that fits Latin-1 is stored as raw 8-bit bytes. A value with any character beyond it
    // is stored whole behind the prefix. For example, "5 €" becomes "UTF7-coded:5 +IKw-", whose
    // ASCII part stays readable.
    QTest::newRow("ASCII") << "192.168.0.10" << QByteArray("Name=192.168.0.10");
    QTest::newRow("Latin-1 stays 8-bit") << U("Gr\u00F6\u00DFe 5\u00B0C") << QByteArray("Name=Gr\xF6\xDF" "e 5\xB0" "C");
    QTest::newRow("Japanese coded") << U("\u65E5\u672C\u8A9E") << QByteArray("Name=UTF7-coded:+ZeVnLIqe-");
    QTest::newRow("euro sign coded") << U("5 \u20AC") << QByteArray("Name=UTF7-coded:5 +IKw-");
    QTest::newRow("mixed text coded") << U("Hi Mom -\u263A-!") << QByteArray("Name=UTF7-coded:Hi Mom -+Jjo--!");
}

void TestIniFiles::writtenValues()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    TIniFileStore store;
    store.SetFileName(Path());
    store.WriteString(QStringLiteral("Main"), QStringLiteral("Name"), value);
    // A file made from nothing holds just the header and the line, each ended by CR LF.
    QCOMPARE(ReadBytes(Path()), "[Main]\r\n" + line + "\r\n");
    // The store that wrote the value reads it back as given.
    QCOMPARE(store.ReadString(QStringLiteral("Main"), QStringLiteral("Name"), QString()), value);
}

void TestIniFiles::everyWriteReachesFileAtOnce()
{
    // Only the writer is opened. The reader is made before the writes, so its reads show changes
    // made after it existed.
    TIniFileStore writer;
    writer.SetFileName(Path());
    writer.Open();
    TIniFileStore reader;
    reader.SetFileName(Path());
    writer.WriteString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("1"));
    // The reader sees the value straight after the write, with no Close in between.
    QCOMPARE(reader.ReadString(QStringLiteral("Main"), QStringLiteral("A"), QString()), QStringLiteral("1"));
    writer.WriteString(QStringLiteral("Ports"), QStringLiteral("P1"), QStringLiteral("COM1"));
    writer.WriteString(QStringLiteral("Main"), QStringLiteral("B"), QStringLiteral("2"));
    // The lower-case names match the existing [Main] and A, so the line is replaced. The expected
    // bytes keep the stored spellings "Main" and "A".
    writer.WriteString(QStringLiteral("main"), QStringLiteral("a"), QStringLiteral("3"));
    QCOMPARE(reader.ReadString(QStringLiteral("Main"), QStringLiteral("A"), QString()), QStringLiteral("3"));
    const QByteArray bytes = ReadBytes(Path());
    // A new key goes into its own section; nothing waits for Close().
    QCOMPARE(bytes, QByteArray("[Main]\r\nA=3\r\nB=2\r\n\r\n[Ports]\r\nP1=COM1\r\n"));
    QVERIFY(AllLinesCrLf(bytes));
    // Close is called only after the checks, so the checks show nothing depends on it.
    writer.Close();
}

void TestIniFiles::missingFolderThrowsAndIsNotCreated()
{
    // This folder is never created, so the file cannot be made in it.
    const QString folder = dir_->filePath(QStringLiteral("missing"));
    TIniFileStore store;
    store.SetFileName(folder + QStringLiteral("/VelkarHub.ini"));
    try {
        // The write throws EFCreateError. Its message names the full path and gives the system's
        // reason.
        store.WriteString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("1"));
        QFAIL("the write went through");
    } catch (const EFCreateError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot create file \"%1/VelkarHub.ini\". No such file or directory").arg(folder));
    }
    // The store does not create missing folders.
    QVERIFY(!QDir(folder).exists());
    // After the failed write, a read still gives the default. The value that could not be stored
    // is not kept by the store.
    QCOMPARE(store.ReadString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("default")), QStringLiteral("default"));
}

void TestIniFiles::storedFilesReadAndStayAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("values"); // at kProbes
    // A null saved means the file must come back byte for byte as it was written.
    QTest::addColumn<QByteArray>("saved");   // the file once its values are written back; null: as it was
    const QString japanese = U("\u65E5\u672C\u8A9E");
    const QString plain = QStringLiteral("[TForm1]\r\nEdit1.Text=10\r\nRadioButton1.Checked=True\r\n\r\n"
                                         "[Port Descriptions]\r\nPort 1=Pumps\r\nPort 3=Fans\r\n");
    QTest::newRow("plain") << plain.toLatin1() << QStringList{"10", "True", "Pumps", "Fans"} << QByteArray();
    // LF line ends and no end after the last line. Writing the same values back must not add an
    // end or turn LF into CR LF.
    QTest::newRow("LF line ends, no end after the last line")
        << QByteArray("[TForm1]\nEdit1.Text=10\nRadioButton1.Checked=True\n[Port Descriptions]\nPort 1=Pumps\nPort 3=Fans")
        << QStringList{"10", "True", "Pumps", "Fans"} << QByteArray();
    // Comment lines, a padded header, names in other letter cases and quoted values. The values
    // read without their quotes, and the commented ";Port 3" line is passed over for the real one.
    QTest::newRow("Latin-1 text, blanks, quotes and comments")
        << QByteArray("; settings\r\n  [ tform1 ]  \r\n  Edit1.Text =  10  \r\nradiobutton1.checked=\"True\"\r\n"
                      "[Port Descriptions]\r\nPort 1=Gr\xF6\xDF" "e\r\n;Port 3=old\r\nPort 3='Fans'\r\n")
        << QStringList{"10", "True", U("Gr\u00F6\u00DFe"), "Fans"}
        // The padded value is stored trimmed; the quoted ones stay.
        << QByteArray("; settings\r\n  [ tform1 ]  \r\nEdit1.Text=10\r\nradiobutton1.checked=\"True\"\r\n"
                      "[Port Descriptions]\r\nPort 1=Gr\xF6\xDF" "e\r\n;Port 3=old\r\nPort 3='Fans'\r\n");
    const QString unicode = QStringLiteral("[TForm1]\r\nEdit1.Text=10\r\nRadioButton1.Checked=True\r\n[Port Descriptions]\r\n"
                                           "Port 1=%1\r\nPort 3=Fans\r\n")
                                .arg(japanese);
    // With the UTF-8 mark the bytes are decoded as UTF-8. The next two rows hold the same text in
    // UTF-16 in both byte orders.
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF" + unicode.toUtf8()) << QStringList{"10", "True", japanese, "Fans"} << QByteArray();
    QTest::newRow("UTF-16 little-endian") << Utf16(unicode, QStringConverter::Utf16LE)
                                          << QStringList{"10", "True", japanese, "Fans"} << QByteArray();
    QTest::newRow("UTF-16 big-endian") << Utf16(unicode, QStringConverter::Utf16BE)
                                       << QStringList{"10", "True", japanese, "Fans"} << QByteArray();
    // Even a plain "10" may carry the prefix. Port 3 holds a coding the encoder would not produce,
    // yet the file stays unchanged because the value read equals the value written.
    QTest::newRow("UTF-7 coded values, one coded otherwise than the coder would")
        << QByteArray("[TForm1]\r\nEdit1.Text=UTF7-coded:10\r\nRadioButton1.Checked=True\r\n[Port Descriptions]\r\n"
                      "Port 1=UTF7-coded:+ZeVnLIqe-\r\nPort 3=UTF7-coded:A+ImIDkQ.\r\n")
        << QStringList{"10", "True", japanese, U("A\u2262\u0391.")} << QByteArray();
    // [Port Descriptions] appears twice, and a key is found in either block. Edit1.Text under
    // [Other] is not taken for the one in [TForm1].
    QTest::newRow("keys in odd order, other sections between")
        << QByteArray("[Port Descriptions]\r\nPort 3=Fans\r\n[Other]\r\nEdit1.Text=99\r\n[TForm1]\r\n"
                      "RadioButton1.Checked=True\r\nEdit1.Text=10\r\n[Port Descriptions]\r\nPort 1=Pumps\r\n")
        << QStringList{"10", "True", "Pumps", "Fans"} << QByteArray();
    // The first line of a key counts, even when a later line differs in case or sits under a
    // repeated header. Saving leaves the later duplicates untouched.
    QTest::newRow("duplicate keys: the first counts")
        << QByteArray("[TForm1]\r\nEdit1.Text=10\r\nRadioButton1.Checked=True\r\nEDIT1.TEXT=11\r\n[TForm1]\r\nEdit1.Text=12\r\n"
                      "[Port Descriptions]\r\nPort 1=Pumps\r\nPort 3=Fans\r\nPort 1=Drives\r\n")
        << QStringList{"10", "True", "Pumps", "Fans"} << QByteArray();
    // Without the sections, every probe gives the "-" default.
    QTest::newRow("missing sections") << QByteArray("[Other]\r\nPort 1=Pumps\r\n")
                                      << QStringList{kMissing, kMissing, kMissing, kMissing} << QByteArray();
    QTest::newRow("missing keys") << QByteArray("[TForm1]\r\nEdit1.Text=10\r\n[Port Descriptions]\r\nPort 3=Fans\r\n")
                                  << QStringList{"10", kMissing, kMissing, "Fans"} << QByteArray();
    // A lone CR does not end a line, so Edit1.Text's value runs on to the CR LF and
    // RadioButton1.Checked is not a key. The odd trailing byte must be kept. On save, the value
    // holds a CR, so it is rewritten coded.
    QTest::newRow("CR alone inside a line, odd last byte of UTF-16")
        << QByteArray(Utf16(QStringLiteral("[TForm1]\r\nEdit1.Text=10\rRadioButton1.Checked=True\r\n"), QStringConverter::Utf16LE) + "x")
        << QStringList{"10\rRadioButton1.Checked=True", kMissing, kMissing, kMissing}
        // The CR is coded: no reader can take it for the end of the line.
        << QByteArray(Utf16(QStringLiteral("[TForm1]\r\nEdit1.Text=UTF7-coded:10+AA0-RadioButton1.Checked=True\r\n"),
                            QStringConverter::Utf16LE) + "x");
}

void TestIniFiles::storedFilesReadAndStayAsTheyAre()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, values);
    QFETCH(QByteArray, saved);
    WriteBytes(Path(), file);
    // Read first through ReadProbes' own store, before this test's store has touched the file.
    QCOMPARE(ReadProbes(Path()), values);
    // Saved unchanged: every key written back with the value it reads, a section at a time.
    // Only a line that holds its value padded or with a control character is written again.
    TIniFileStore store;
    store.SetFileName(Path());
    store.Open();
    // One WriteStrings per section, with only the keys that gave a value. Missing keys are left
    // out, so saving can add no lines.
    for (const char *section : {"TForm1", "Port Descriptions"}) {
        TIniFileStore::Values same;
        for (size_t k = 0; k < std::size(kProbes); ++k)
            if (QLatin1String(kProbes[k].first) == QLatin1String(section) && values[static_cast<int>(k)] != kMissing)
                same.emplace_back(QString::fromLatin1(kProbes[k].second), values[static_cast<int>(k)]);
        store.WriteStrings(QString::fromLatin1(section), same);
    }
    // Only the rows with a saved column expect changed bytes.
    QCOMPARE(ReadBytes(Path()), saved.isNull() ? file : saved);
    // After saving, a new store still reads the same values.
    QCOMPARE(ReadProbes(Path()), values);
}

void TestIniFiles::writeChangesOnlyItsLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    // Port 1 holds a character beyond Latin-1, stored directly in the UTF-16 rows built from this
    // text.
    const QString fans = U("[Port Descriptions]\r\nPort 1=\u65E5\r\nPort 2=Fans\r\n");
    // The section is named "a" and the key "X", yet " x = 1" is matched and becomes "x=5". The
    // stored key spelling is kept, its padding is dropped, and the LF ends stay.
    QTest::newRow("LF ends stay, the key keeps its spelling")
        << QByteArray("[A]\n x = 1\nY=2\n\n[B]\nZ=3\n") << "a" << "X" << "5" << QByteArray("[A]\nx=5\nY=2\n\n[B]\nZ=3\n");
    // The new key goes right after the section's last key line, before the comment, and uses the
    // file's LF line end.
    QTest::newRow("a new key takes the file's line end")
        << QByteArray("[A]\nX=1\n; end of A\n[B]\nZ=3\n") << "A" << "W" << "4"
        << QByteArray("[A]\nX=1\nW=4\n; end of A\n[B]\nZ=3\n");
    // The last line gets its CR LF before a blank line and the new section, so no key is glued
    // onto "X=1".
    QTest::newRow("a new section after a last line without end")
        << QByteArray("[A]\r\nX=1") << "B" << "W" << "4" << QByteArray("[A]\r\nX=1\r\n\r\n[B]\r\nW=4\r\n");
    // Y exists only in the second block named A, so it is written there and is not added to the
    // first block.
    QTest::newRow("the key in the second section of its name")
        << QByteArray("[A]\r\nX=1\r\n[B]\r\n[a]\r\nY=2\r\n") << "A" << "Y" << "3" << QByteArray("[A]\r\nX=1\r\n[B]\r\n[a]\r\nY=3\r\n");
    // In a file with the UTF-8 mark, the new value is written as UTF-8 bytes. Line Y holds bytes
    // that are not UTF-8 and stays byte for byte.
    QTest::newRow("UTF-8: bytes that are no UTF-8 stay on the other lines")
        << QByteArray("\xEF\xBB\xBF[A]\r\nX=1\r\nY=Gr\xF6\xDF" "e\r\n") << "A" << "X" << U("\u00E9")
        << QByteArray("\xEF\xBB\xBF[A]\r\nX=\xC3\xA9\r\nY=Gr\xF6\xDF" "e\r\n");
    // The file stays UTF-16. The euro sign is still given the prefix and coded, while Port 1's
    // stored character is left as it is.
    QTest::newRow("UTF-16 little-endian stays UTF-16; outside Latin-1 UTF-7 coded")
        << Utf16(fans, QStringConverter::Utf16LE) << "Port Descriptions" << "Port 2" << U("\u20AC")
        << Utf16(U("[Port Descriptions]\r\nPort 1=\u65E5\r\nPort 2=UTF7-coded:+IKw-\r\n"), QStringConverter::Utf16LE);
    // The new key goes at the end of its section, which here is also the end of the file.
    QTest::newRow("UTF-16 big-endian, a new key")
        << Utf16(fans, QStringConverter::Utf16BE) << "Port Descriptions" << "Port 3" << "Drives"
        << Utf16(fans + QStringLiteral("Port 3=Drives\r\n"), QStringConverter::Utf16BE);
}

void TestIniFiles::writeChangesOnlyItsLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    WriteBytes(Path(), file);
    TIniFileStore store;
    store.SetFileName(Path());
    store.WriteString(section, key, value);
    QCOMPARE(ReadBytes(Path()), expected);
    // A second store reads the written value, as a new start of the program would.
    TIniFileStore reader;
    reader.SetFileName(Path());
    QCOMPARE(reader.ReadString(section, key, QString()), value);
}

void TestIniFiles::changesByOthersAreKept()
{
    WriteBytes(Path(), "[TForm1]\r\nEdit1.Text=10\r\n");
    TIniFileStore store;
    store.SetFileName(Path());
    // The store has opened and read the file before the other store writes.
    store.Open();
    QCOMPARE(store.ReadString(QStringLiteral("TForm1"), QStringLiteral("Edit1.Text"), QString()), QStringLiteral("10"));
    // Another program (another copy of this one) writes the file meanwhile, twice within
    // the same second and at the same length.
    TIniFileStore other;
    other.SetFileName(Path());
    other.WriteString(QStringLiteral("Port Descriptions"), QStringLiteral("Port 1"), QStringLiteral("Pumps"));
    other.WriteString(QStringLiteral("TForm1"), QStringLiteral("Edit1.Text"), QStringLiteral("11"));
    // The open store gives the other store's new value, not the one it read before.
    QCOMPARE(store.ReadString(QStringLiteral("TForm1"), QStringLiteral("Edit1.Text"), QString()), QStringLiteral("11"));
    // A write of this store keeps what the other wrote.
    store.WriteStrings(QStringLiteral("TForm1"), {{QStringLiteral("Edit2.Text"), QStringLiteral("2")}});
    QCOMPARE(ReadBytes(Path()), QByteArray("[TForm1]\r\nEdit1.Text=11\r\nEdit2.Text=2\r\n\r\n[Port Descriptions]\r\nPort 1=Pumps\r\n"));
}

void TestIniFiles::failedWriteKeepsTheFile()
{
    // 200 lines of at least 47 bytes each make the file over 9400 bytes. Half its size is
    // therefore far too small for a rewritten file of about the same length.
    QByteArray file = "[TForm1]\r\nEdit1.Text=10\r\n[Other]\r\n";
    for (int k = 0; k < 200; ++k)
        file += "Key" + QByteArray::number(k) + "=" + QByteArray(40, 'v') + "\r\n";
    WriteBytes(Path(), file);
    TIniFileStore store;
    store.SetFileName(Path());
    store.Open();
    {
        // The new file cannot be written whole (as on a full disk).
        FileSizeLimit limit(static_cast<rlim_t>(file.size() / 2));
        // Both keys go in one call and fail together.
        QVERIFY_THROWS_EXCEPTION(EFCreateError, store.WriteStrings(QStringLiteral("TForm1"), {{QStringLiteral("Edit1.Text"), QStringLiteral("11")},
                                                                                             {QStringLiteral("Edit2.Text"), QStringLiteral("2")}}));
    }
    // The old file is left byte for byte.
    QCOMPARE(ReadBytes(Path()), file);
    // No temporary or partial file is left beside it.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("VelkarHub.ini")});
    // The failure gives the system's reason, not "Unknown error".
    {
        FileSizeLimit limit(static_cast<rlim_t>(file.size() / 2));
        try {
            store.WriteString(QStringLiteral("TForm1"), QStringLiteral("Edit1.Text"), QStringLiteral("11"));
            QFAIL("the write went through");
        } catch (const EFCreateError &e) {
            // The message ends with the system's reason for the failed write.
            QCOMPARE(e.Message(), QStringLiteral("Cannot create file \"%1\". File too large").arg(Path()));
        }
    }
    QCOMPARE(ReadBytes(Path()), file);
    // The store reads what the file holds, and a later write goes through.
    QCOMPARE(store.ReadString(QStringLiteral("TForm1"), QStringLiteral("Edit1.Text"), QString()), QStringLiteral("10"));
    store.WriteString(QStringLiteral("TForm1"), QStringLiteral("Edit1.Text"), QStringLiteral("12"));
    // The check covers only the start, where the edited key sits. The 200 other lines are not
    // compared here.
    QVERIFY(ReadBytes(Path()).startsWith("[TForm1]\r\nEdit1.Text=12\r\n[Other]\r\n"));
}

void TestIniFiles::hostileValuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    // Each value could break the line structure, pass for a header, a key or a comment, lose its
    // edges to trimming, or be taken for a coded value.
    const struct {
        const char *name;
        QString value;
    } values[] = {
        {"pasted lines that look like a section and a key", QStringLiteral("P3\r\n[TForm1]\r\nEdit16.Text=1")},
        {"LF alone", QStringLiteral("a\nb")},
        {"CR alone", QStringLiteral("a\rb")},
        {"line breaks at the ends", QStringLiteral("\r\nPumps\r\n")},
        {"a section header", QStringLiteral("[Port Descriptions]")},
        {"a key line", QStringLiteral("Port 1=Fans")},
        {"equals signs", QStringLiteral("==")},
        {"NUL", QString(QChar(0)) + QStringLiteral("x") + QChar(0)},
        {"tab and other controls", U("a\tb\u0001\u001B\u007F\u0085c")},
        {"leading and trailing blanks", QStringLiteral("  Pumps  ")},
        {"blanks only", QStringLiteral("   ")},
        {"no-break spaces at the ends", U("\u00A0Pumps\u00A0")},
        {"double quotes around", QStringLiteral("\"Pumps\"")},
        {"single quotes around", QStringLiteral("'Pumps'")},
        {"a quote alone", QStringLiteral("\"")},
        {"the coded prefix", QStringLiteral("UTF7-coded:+ZeVnLIqe-")},
        {"a comment sign", QStringLiteral(";Pumps")},
        {"plus signs and a line break", QStringLiteral("+1\n+-")},
        {"outside Latin-1 with a line break", U("\u65E5\n\u672C")},
        {"line separator", U("a\u2028b")},
        {"empty", QString()},
    };
    // One row per value, named by its description.
    for (const auto &v : values)
        QTest::newRow(v.name) << v.value;
}

void TestIniFiles::hostileValuesReadBackAsWritten()
{
    QFETCH(QString, value);
    // Port 3 sits between other keys of its section. Edit16.Text is the key that the first hostile
    // value mimics under a fake [TForm1].
    const QString before = QStringLiteral("[TForm1]\r\nEdit1.Text=10\r\nEdit16.Text=502\r\n\r\n"
                                          "[Port Descriptions]\r\nPort 1=Pumps\r\nPort 2=Fans\r\nPort 3=Drives\r\nPort 4=Spare\r\n");
    const std::pair<const char *, const char *> others[] = {{"TForm1", "Edit1.Text"}, {"TForm1", "Edit16.Text"},
                                                            {"Port Descriptions", "Port 1"}, {"Port Descriptions", "Port 2"},
                                                            {"Port Descriptions", "Port 4"}};
    // Each read uses a new store with "-" as the default, so a value that split its line shows up
    // as missing or changed keys.
    const auto read = [this](const char *section, const QString &key) {
        TIniFileStore reader; // a store of its own: what the next start reads
        reader.SetFileName(Path());
        return reader.ReadString(QString::fromLatin1(section), key, kMissing);
    };
    // Every value is run against a Latin-1 copy and a UTF-16 little-endian copy of the same file.
    for (const auto &[encoding, bytes] : {std::pair{"Latin-1", before.toLatin1()},
                                          std::pair{"UTF-16", Utf16(before, QStringConverter::Utf16LE)}}) {
        // Over a key that is there, and as a key that is not.
        for (const QString &key : {QStringLiteral("Port 3"), QStringLiteral("Port 5")}) {
            const QByteArray where = QByteArray(encoding) + ", " + key.toLatin1();
            WriteBytes(Path(), bytes);
            TIniFileStore store;
            store.SetFileName(Path());
            store.WriteString(QStringLiteral("Port Descriptions"), key, value);
            // The value must read back exactly, including its blanks, quotes, controls and prefix.
            QVERIFY2(read("Port Descriptions", key) == value, where.constData());
            // Every other key must still be found. A value that split into extra lines could hide
            // or shadow them.
            for (const auto &[section, other] : others)
                QVERIFY2(read(section, QString::fromLatin1(other)) != kMissing, where.constData());
            // Edit16.Text keeps 502 even after a value that holds a "[TForm1]" line and an
            // "Edit16.Text=1" line.
            QCOMPARE(read("TForm1", QStringLiteral("Edit16.Text")), QStringLiteral("502"));
            QCOMPARE(read("Port Descriptions", QStringLiteral("Port 4")), QStringLiteral("Spare"));
            // One line for the key, every other line as it was: no line break, no control
            // character and no trailing blank reach the file.
            QString text = QString::fromLatin1(ReadBytes(Path()));
            // The Latin-1 reading is replaced for the UTF-16 copy, so the lines split below are
            // text and not raw bytes.
            if (QLatin1String(encoding) == QLatin1String("UTF-16"))
                text = QStringDecoder(QStringConverter::Utf16LE)(ReadBytes(Path()));
            // Split at CR LF, before has ten parts: the header is part 0, Port 3 is part 7, and
            // the final CR LF leaves an empty last part.
            QStringList lines = text.split(QStringLiteral("\r\n"));
            QStringList expected = before.split(QStringLiteral("\r\n"));
            // QStringList::indexOf with a regular expression needs a whole-element match, so only
            // a line that begins with the key and '=' is found.
            const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral("%1=.*").arg(key))); // whole lines
            QVERIFY2(at >= 0, qPrintable(text));
            const QString line = lines.takeAt(at);
            // For Port 3 the old line at the same place, index 7, is removed from the expected
            // list. For Port 5 the written line is the only addition. Either way, the lines left
            // must equal the original file.
            if (key == QLatin1String("Port 3"))
                expected.removeAt(at);
            QCOMPARE(lines, expected);
            // The written line holds no control character and has no blank at either end.
            QVERIFY2(std::none_of(line.begin(), line.end(), [](QChar c) { return c.category() == QChar::Other_Control; }) &&
                         line == line.trimmed(),
                     qPrintable(line));
        }
    }
}

void TestIniFiles::namesThatCannotStandInTheirLineAreRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("section with a line break") << "Port\r\nDescriptions" << "Port 1";
    QTest::newRow("section with NUL") << QStringLiteral("Port") + QChar(0) << "Port 1";
    // A trailing blank would be lost when the header is read back trimmed.
    QTest::newRow("section with a blank at the end") << "TForm1 " << "Edit1.Text";
    QTest::newRow("section outside Latin-1") << U("\u65E5") << "Edit1.Text";
    QTest::newRow("key with LF") << "TForm1" << "Edit1\n.Text";
    QTest::newRow("key with a tab") << "TForm1" << "Edit1\t";
    // An '=' in the key would end the key early on reading.
    QTest::newRow("key with an equals sign") << "TForm1" << "Edit1=Text";
    QTest::newRow("key with a blank in front") << "TForm1" << " Edit1.Text";
    QTest::newRow("key that is a comment") << "TForm1" << ";Edit1.Text";
    QTest::newRow("key that opens a section") << "TForm1" << "[Edit1.Text";
    QTest::newRow("empty key") << "TForm1" << "";
}

void TestIniFiles::namesThatCannotStandInTheirLineAreRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    // A store that wrote as it went would change this file, so the comparison after the refusal
    // can show it.
    const QByteArray file = "[TForm1]\r\nEdit1.Text=10\r\n";
    WriteBytes(Path(), file);
    TIniFileStore store;
    store.SetFileName(Path());
    // Refused before anything is written: the good key written with it is not written either.
    try {
        // The good key comes first in the list, so refusing before writing is what keeps it out of
        // the file.
        store.WriteStrings(section, {{QStringLiteral("Edit2.Text"), QStringLiteral("2")}, {key, QStringLiteral("1")}});
        QFAIL("the name was taken");
    } catch (const EIniFileException &e) {
        // The message stays on one line.
        QVERIFY2(!e.Message().contains(QLatin1Char('\n')) && !e.Message().contains(QLatin1Char('\r')) &&
                     e.Message().startsWith(QStringLiteral("Cannot write the ")),
                 qPrintable(e.Message()));
    }
    QCOMPARE(ReadBytes(Path()), file);
    // The refusal leaves the store usable. The next write adds its key at the end of [TForm1].
    store.WriteString(QStringLiteral("TForm1"), QStringLiteral("Edit2.Text"), QStringLiteral("2"));
    QCOMPARE(ReadBytes(Path()), file + "Edit2.Text=2\r\n");
}

// ------------------------------------------------------------ component state

void TestIniFiles::restoreTrimsAndRunsHandlers()
{
    // Edit1's value is padded with blanks. Edit2's coded value is padded too and must still be
    // decoded.
    WriteBytes(Path(), "[TForm1]\r\nEdit1.Text=   192.168.0.10   \r\nEdit2.Text= UTF7-coded:+ZeVnLIqe- \r\n");
    TestWindow w;
    auto *edit1 = new TEdit(&w.form, QStringLiteral("Edit1"), w.Client(), QStringLiteral("127.0.0.1"));
    auto *edit2 = new TEdit(&w.form, QStringLiteral("Edit2"), w.Client());
    auto *edit3 = new TEdit(&w.form, QStringLiteral("Edit3"), w.Client(), QStringLiteral("kept"));
    QStringList changes;
    // Each handler records the edit's text at the moment OnChange runs, so the log shows what each
    // change saw.
    for (TEdit *e : {edit1, edit2, edit3})
        e->OnChange = [&changes, e](TComponent *) { changes << e->Name() + QLatin1Char('=') + e->Text(); };
    TComponentState state;
    state.AddText(edit1);
    state.AddText(edit2);
    // The order of the Add calls decides the order of the reads.
    state.AddText(edit3); // no key: keeps its value, runs nothing
    TIniFileStore store;
    store.SetFileName(Path());
    // The section is given in lower case and still finds [TForm1].
    state.RestoreState(store, QStringLiteral("tform1"));
    QCOMPARE(edit1->Text(), QStringLiteral("192.168.0.10"));
    QCOMPARE(edit2->Text(), U("\u65E5\u672C\u8A9E"));
    QCOMPARE(edit3->Text(), QStringLiteral("kept"));
    // Only two changes are logged: one for each edit with a key. Edit3 has no key, so it runs
    // nothing.
    QCOMPARE(changes, (QStringList{QStringLiteral("Edit1=192.168.0.10"), U("Edit2=\u65E5\u672C\u8A9E")}));
}

void TestIniFiles::restoreCheckMarks_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("stored"); // null: no key
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("checked");
    const struct {
        const char *name;
        const char *stored;
        // Only True or False, in any letter case and after trimming, change the mark. Any other
        // stored text leaves start as it was.
        bool start, checked;
    } cases[] = {
        {"True", "True", false, true},
        {"true", "true", false, true},
        {"TRUE", "TRUE", false, true},
        {"blanks around True", "  True  ", false, true},
        {"False", "False", true, false},
        {"fAlSe", "fAlSe", true, false},
        {"1 is skipped", "1", false, false},
        {"0 is skipped", "0", true, true},
        {"Yes is skipped", "Yes", false, false},
        {"Tru is skipped", "Tru", true, true},
        {"empty is skipped", "", true, true},
        {"missing key keeps the mark", nullptr, true, true},
    };
    // Every case runs for the check box and again for the radio button.
    for (const char *control : {"check box", "radio button"})
        for (const auto &c : cases)
            QTest::addRow("%s, %s", control, c.name)
                << QString::fromLatin1(control) << (c.stored ? QByteArray(c.stored) : QByteArray()) << c.start << c.checked;
}

void TestIniFiles::restoreCheckMarks()
{
    QFETCH(QString, control);
    QFETCH(QByteArray, stored);
    QFETCH(bool, start);
    QFETCH(bool, checked);
    const QByteArray key = control == QLatin1String("check box") ? "CheckBox1" : "RadioButton1";
    // The Other line keeps [TForm1] in the file even in the row without the control's key.
    QByteArray file = "[TForm1]\r\nOther=1\r\n";
    if (!stored.isNull())
        file += key + ".Checked=" + stored + "\r\n";
    WriteBytes(Path(), file);
    TestWindow w;
    QButtonGroup group;
    TComponentState state;
    std::function<bool()> isChecked;
    int clicks = 0;
    if (control == QLatin1String("check box")) {
        auto *box = new TCheckBox(&w.form, QStringLiteral("CheckBox1"), w.Client(), QStringLiteral("Box"));
        box->SetChecked(start);
        // Clicks are counted only for the check box. The radio button is checked by its mark
        // alone.
        box->OnClick = [&](TComponent *) { ++clicks; };
        state.AddChecked(box);
        isChecked = [box] { return box->Checked(); };
    } else {
        auto *radio = new TRadioButton(&w.form, QStringLiteral("RadioButton1"), w.Client(), QStringLiteral("One"), &group);
        radio->SetChecked(start);
        state.AddChecked(radio);
        isChecked = [radio] { return radio->Checked(); };
    }
    TIniFileStore store;
    store.SetFileName(Path());
    state.RestoreState(store, QStringLiteral("TForm1"));
    QCOMPARE(isChecked(), checked);
    if (control == QLatin1String("check box"))
        QCOMPARE(clicks, start != checked ? 1 : 0);
}

void TestIniFiles::restoreGoesOnAfterFailingValue()
{
    WriteBytes(Path(), "[TForm1]\r\nEdit1.Text=abc\r\nCheckBox1.Checked=True\r\nEdit2.Text=def\r\n");
    TestWindow w;
    auto *edit1 = new TEdit(&w.form, QStringLiteral("Edit1"), w.Client());
    auto *box = new TCheckBox(&w.form, QStringLiteral("CheckBox1"), w.Client(), QStringLiteral("Box"));
    auto *edit2 = new TEdit(&w.form, QStringLiteral("Edit2"), w.Client());
    // Both handlers throw while the values are restored.
    edit1->OnChange = [](TComponent *) { throw EConvertError(QStringLiteral("'abc' is not a valid integer value")); };
    box->OnClick = [](TComponent *) { throw std::runtime_error("no port"); };
    TComponentState state;
    state.AddText(edit1);
    state.AddChecked(box);
    state.AddText(edit2);
    TIniFileStore store;
    store.SetFileName(Path());
    // An exception leaving RestoreState would fail the test, so reaching the checks shows the
    // handlers' failures did not stop it.
    state.RestoreState(store, QStringLiteral("TForm1"));
    // Edit2 comes after both failing controls and still gets its value. The box keeps its new mark
    // although its handler threw.
    QCOMPARE(edit2->Text(), QStringLiteral("def"));
    QVERIFY(box->Checked());
}

void TestIniFiles::saveInOrderAdded()
{
    // Left is an existing key that the save must keep, and [Other] follows the section.
    WriteBytes(Path(), "[TForm1]\r\nLeft=10\r\n\r\n[Other]\r\nX=1\r\n");
    TestWindow w;
    QButtonGroup group;
    auto *edit1 = new TEdit(&w.form, QStringLiteral("Edit1"), w.Client(), QStringLiteral("a"));
    // The padded text is saved trimmed, as "b".
    auto *edit2 = new TEdit(&w.form, QStringLiteral("Edit2"), w.Client(), QStringLiteral("  b  "));
    auto *box = new TCheckBox(&w.form, QStringLiteral("CheckBox1"), w.Client(), QStringLiteral("Box"));
    auto *radio = new TRadioButton(&w.form, QStringLiteral("RadioButton1"), w.Client(), QStringLiteral("One"), &group);
    box->SetChecked(true);
    TComponentState state;
    // The Add order differs from the creation order, and the file follows the Add order.
    state.AddText(edit2);
    state.AddChecked(box);
    state.AddText(edit1);
    state.AddChecked(radio);
    TIniFileStore store;
    store.SetFileName(Path());
    // New keys go after Left within [TForm1]. The unchecked radio button is saved as False, and
    // [Other] is untouched.
    const QByteArray expected = "[TForm1]\r\nLeft=10\r\nEdit2.Text=b\r\nCheckBox1.Checked=True\r\n"
                                "Edit1.Text=a\r\nRadioButton1.Checked=False\r\n\r\n[Other]\r\nX=1\r\n";
    state.SaveState(store, QStringLiteral("TForm1"));
    QCOMPARE(ReadBytes(Path()), expected);
    // A second save replaces the lines where they stand, so the bytes stay the same.
    state.SaveState(store, QStringLiteral("TForm1")); // saving again keeps the lines where they are
    QCOMPARE(ReadBytes(Path()), expected);
}

void TestIniFiles::saveAndRestoreRoundTrip()
{
    // The groups are declared before the windows, so each outlives its window's radio button.
    QButtonGroup groupA, groupB;
    TIniFileStore store;
    store.SetFileName(Path());
    {
        TestWindow w;
        auto *edit = new TEdit(&w.form, QStringLiteral("Edit1"), w.Client(), U("Sensor \u65E5 \u20AC"));
        auto *box = new TCheckBox(&w.form, QStringLiteral("CheckBox1"), w.Client(), QStringLiteral("Box"));
        auto *radio = new TRadioButton(&w.form, QStringLiteral("RadioButton1"), w.Client(), QStringLiteral("One"), &groupA);
        box->SetChecked(true);
        radio->SetChecked(true);
        TComponentState state;
        state.AddText(edit);
        state.AddChecked(box);
        state.AddChecked(radio);
        state.SaveState(store, QStringLiteral("TForm1"));
    }
    // A file made by SaveState uses CR LF throughout.
    QVERIFY(AllLinesCrLf(ReadBytes(Path())));
    // New controls with the same names and default values, read through the same store object.
    TestWindow w;
    auto *edit = new TEdit(&w.form, QStringLiteral("Edit1"), w.Client());
    auto *box = new TCheckBox(&w.form, QStringLiteral("CheckBox1"), w.Client(), QStringLiteral("Box"));
    auto *radio = new TRadioButton(&w.form, QStringLiteral("RadioButton1"), w.Client(), QStringLiteral("One"), &groupB);
    TComponentState state;
    state.AddText(edit);
    state.AddChecked(box);
    state.AddChecked(radio);
    state.RestoreState(store, QStringLiteral("TForm1"));
    // Text with characters beyond Latin-1 comes back whole.
    QCOMPARE(edit->Text(), U("Sensor \u65E5 \u20AC"));
    QVERIFY(box->Checked());
    QVERIFY(radio->Checked());
}

void TestIniFiles::saveIntoMissingFolderFails()
{
    TestWindow w;
    auto *edit = new TEdit(&w.form, QStringLiteral("Edit1"), w.Client(), QStringLiteral("x"));
    TComponentState state;
    state.AddText(edit);
    TIniFileStore store;
    const QString folder = dir_->filePath(QStringLiteral("gone"));
    store.SetFileName(folder + QStringLiteral("/VelkarHub.ini"));
    // SaveState passes the store's create error up to its caller.
    QVERIFY_THROWS_EXCEPTION(EFCreateError, state.SaveState(store, QStringLiteral("TForm1")));
    // The failed save leaves no folder behind.
    QVERIFY(!QDir(folder).exists());
}

int RunIniFileTests(int argc, char **argv)
{
    TestIniFiles tests;
    // qExec returns non-zero when any test of the class fails, and main counts that as one failed
    // class.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_inifiles.moc"
