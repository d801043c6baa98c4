/*
 * Prepares a repeatable test world for the main form and drives it through real input events. A
 * process-wide temporary folder stands in for the data location, and it can be emptied between
 * tests. Log lines from the form's memo or the log file are compared without their clock stamps.
 * FormHarness writes any seed files, then builds the form with its test doubles and optionally
 * shows it.
 */
#include "FormHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace TestEnvironment {
namespace {
// Being a function-local static, the directory is created on first use and shared by every later
// call until the process ends.
QTemporaryDir &DataDir()
{
    static QTemporaryDir dir;
    return dir;
}
} // namespace

void Init()
{
    // Must run before anything reads the common data path; the debug assertion below checks that
    // this path now resolves to the temporary folder.
    qputenv("XDG_DATA_HOME", DataDir().path().toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Q_ASSERT(TUtilities::CommonAppDataPath() == DataDir().path());
}

QString DataFolder() { return DataDir().path(); }

QString ResetDataFolder(bool withProjectsFolder)
{
    QDir dir(DataFolder());
    for (const QString &entry : dir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden)) {
        QFileInfo info(dir.filePath(entry));
        // Owner permissions are restored first so that a directory made read-only can still be
        // emptied; a symlink is removed as a link, leaving its target untouched.
        if (info.isDir() && !info.isSymLink()) {
            QFile::setPermissions(info.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(info.filePath()).removeRecursively();
        } else {
            QFile::remove(info.filePath());
        }
    }
    if (withProjectsFolder)
        dir.mkdir(QStringLiteral("VelkarHubProjects"));
    return DataFolder();
}

namespace {
QStringList WithoutStamps(const QStringList &lines)
{
    // Strips one leading stamp such as 12:34:56.789 followed by " : "; lines without a stamp pass
    // through unchanged.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{1,3} : "));
    QStringList texts;
    for (QString line : lines)
        texts << line.remove(stamp);
    return texts;
}
} // namespace

QStringList LogTexts(const TForm1 &form) { return WithoutStamps(form.Diagnostics->Memo4->Lines()); }

QStringList LogFileTexts()
{
    QFile file(DataFolder() + QStringLiteral("/VelkarHubData/Log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing log file yields an empty list; the text is split on CRLF with empty pieces
    // dropped, so a trailing line break adds no entry.
    return WithoutStamps(QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
}
} // namespace TestEnvironment

namespace TestUi {
void ClickTab(TForm1 &form, TTabSheet *page, Qt::MouseButton button)
{
    QTabBar *bar = form.Frame->PageControl1->Tabs()->tabBar();
    // Clicks the centre of the page's tab, as a user would, rather than selecting the page
    // directly.
    QTest::mouseClick(bar, button, {}, bar->tabRect(page->PageIndex()).center());
}

void Click(TControl *control, Qt::MouseButton button)
{
    QTest::mouseClick(control->Widget(), button, {}, QPoint(8, control->Widget()->height() / 2));
}

void ClickItem(TRadioGroup *group, int index)
{
    // The item is found by object name, so for index 2 the name is the group's name followed by
    // _item2.
    auto *item = group->Widget()->findChild<QRadioButton *>(group->Name() + QStringLiteral("_item%1").arg(index));
    Q_ASSERT(item);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
}

void TypeAndLeave(TEdit *edit, const std::optional<QString> &typed, TControl *next)
{
    // Moving focus in and then out to next lets the edit's exit handling run; with no text given,
    // the field is left unchanged.
    edit->Widget()->setFocus();
    if (typed) {
        edit->LineEdit()->selectAll();
        QTest::keyClick(edit->Widget(), Qt::Key_Delete);
        QTest::keyClicks(edit->Widget(), *typed);
    }
    next->Widget()->setFocus();
    FormHarness::ProcessEvents();
}
} // namespace TestUi

FormHarness::FormHarness() : FormHarness(Options{}) {}

FormHarness::FormHarness(const Options &options)
{
    if (options.resetDataFolder)
        TestEnvironment::ResetDataFolder(options.projectsFolder);
    if (!options.settingsIni.isEmpty()) {
        // If the projects folder does not exist, opening fails and nothing is written.
        QFile ini(TestEnvironment::DataFolder() + QStringLiteral("/VelkarHubProjects/Settings.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(options.settingsIni.toLatin1());
    }
    // Text given here replaces ModbusErrors.txt; otherwise the file is copied from the source tree
    // named by VELKARHUB_SOURCE_DIR.
    if (options.modbusErrors && !options.modbusErrorsText.isEmpty()) {
        QFile errors(programFolder.path() + QStringLiteral("/ModbusErrors.txt"));
        if (errors.open(QIODevice::WriteOnly))
            errors.write(options.modbusErrorsText.toUtf8());
    } else if (options.modbusErrors)
        QFile::copy(qEnvironmentVariable("VELKARHUB_SOURCE_DIR") + QStringLiteral("/comms/ModbusErrors.txt"),
                    programFolder.path() + QStringLiteral("/ModbusErrors.txt"));
    if (!options.faultsQV2Text.isEmpty()) {
        QFile faults(programFolder.path() + QStringLiteral("/FaultsQV2.txt"));
        if (faults.open(QIODevice::WriteOnly))
            faults.write(options.faultsQV2Text.toUtf8());
    }
    form_ = std::make_unique<TForm1>(TFormEnvironment{control, dialogs, shell, clock, spreadsheets, programFolder.path() + QLatin1Char('/')});
    if (options.show)
        Show();
}

// Resetting the form in the body ensures it is destroyed before the doubles it was given, whatever
// order the members are declared in.
FormHarness::~FormHarness() { Destroy(); }

void FormHarness::Show()
{
    form_->Show();
    // A window that is never exposed only logs a warning, and the test carries on.
    if (!QTest::qWaitForWindowExposed(form_->Window()))
        qWarning("window not exposed");
    ProcessEvents();
}

void FormHarness::Destroy() { form_.reset(); }

void FormHarness::ProcessEvents()
{
    // Repeated passes also run events that were posted while earlier ones were being handled.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
