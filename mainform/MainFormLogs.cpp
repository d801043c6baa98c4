// The operator log (Diagnostics page and Log.txt) and the fault log (FaultLog.txt).
#include "mainform/MainForm.h"

#include "controls/Controls.h"
#include "mainform/pages/AboutPage.h"
#include "mainform/pages/CommsPage.h"
#include "mainform/pages/DiagnosticsPage.h"
#include "utilities/Convert.h"
#include "utilities/Exceptions.h"
#include "utilities/TextFiles.h"

#include <QFileInfo>
#include <QLocale>

#include <cstdio>

using namespace ConfigConst;

QString TForm1::DataFolder() const { return TUtilities::CommonAppDataPath() + ConfigConst::DataFolder; }

void TForm1::SaveReportingOnce(bool &failing, const QString &path, const std::function<void()> &save,
                               const std::function<void(const std::exception &)> &report)
{
    // A folder that stays unwritable is reported once, not at every try; the next failure
    // after a save that worked is reported again.
    try {
        save();
        failing = false;
    } catch (const std::exception &e) {
        TellUnsavedAtClose(path, e);
        if (failing)
            return;
        failing = true;
        report(e);
    }
}

void TForm1::TellUnsavedAtClose(const QString &path, const std::exception &e)
{
    const QString name = QFileInfo(path).fileName();
    if (!Closing || ToldUnsavedAtClose.contains(name))
        return;
    ToldUnsavedAtClose << name;
    TellAtClose(QStringLiteral("%1 not saved at close: %2").arg(name, ExceptionMessage(e)));
}

void TForm1::TellAtClose(const QString &text)
{
    std::fprintf(stderr, "VelkarHub: %s\n", qPrintable(text));
    std::fflush(stderr);
}

void TForm1::MakeDataFolder() const { TextFiles::MakeFolder(DataFolder()); }

void TForm1::SaveLogFile()
{
    MakeDataFolder();
    TextFiles::Save(TUtilities::CommonAppDataPath() + LogFile, Diagnostics->Memo4->Lines());
}

void TForm1::SaveOperatorLog()
{
    // A log file that cannot be written must not stop the caller (the activation
    // registers the link blocks between its log lines): the failure is reported like any
    // other, once.
    SaveReportingOnce(
        LogSaveFailed, TUtilities::CommonAppDataPath() + LogFile,
        [this] {
            SaveLogFile();
            LinesSinceSave = 0;
        },
        [this](const std::exception &e) { ApplicationEvents1Exception(this, e); });
}

void TForm1::SaveLogAtClose()
{
    LogSavedAtClose = true;
    SaveOperatorLog();
}

void TForm1::SaveFaultLog()
{
    // The entries stay in the list when the file cannot be written; the next save that
    // works writes them all.
    SaveReportingOnce(
        FaultLogSaveFailed, TUtilities::CommonAppDataPath() + FaultLogFile,
        [this] {
            MakeDataFolder();
            TextFiles::Save(TUtilities::CommonAppDataPath() + FaultLogFile, *FaultLog,
                            FaultLogEncoding.value_or(QStringConverter::Latin1), FaultLogEncoding.has_value());
        },
        [this](const std::exception &) {
            if (About->Label130)
                About->Label130->SetCaption(QStringLiteral("Exception in App Events"));
        });
}

void TForm1::SaveFaultLogAtClose()
{
    if (FaultLog && FaultLogSaveFailed)
        SaveFaultLog();
}

void TForm1::LogMessage(const QString &Text)
{
    const QDateTime now = clock_.Now();
    if (Diagnostics->Memo4->Count() > OperatorLogMaxLines - 1)
        Diagnostics->Memo4->Delete(0);
    Diagnostics->Memo4->Add(QLocale().toString(now.time(), Convert::LongTimeFormat()) + QLatin1Char('.') +
               QString::number(now.time().msec()) + QStringLiteral(" : ") + Text);
    ++LinesSinceSave;
    if (LinesSinceSave > OperatorLogSaveEvery - 1) {
        // Tried again at the next line when it fails.
        SaveOperatorLog();
        // A fault log that could not be saved goes with it once the folder can be written.
        if (FaultLogSaveFailed && FaultLog)
            SaveFaultLog();
    }
}

void TForm1::ApplicationEvents1Exception(TComponent *, const std::exception &E)
{
    QString text;
    try {
        text = QStringLiteral("Exception: ") + ExceptionClassName(E) + QStringLiteral(" : ") + ExceptionMessage(E);
        Comms->Label93->SetVisible(true);
        Comms->Label93->SetCaption(text);
    } catch (...) {
        if (About->Label130)
            About->Label130->SetCaption(QStringLiteral("Exception in App Events"));
        return;
    }
    AddFaultLogLine(text);
}

void TForm1::AddFaultLogLine(const QString &text)
{
    try {
        if (!FaultLog)
            throw EListError(QStringLiteral("The fault log does not exist"));
        FaultLog->append(Convert::DateTimeToStr(clock_.Now()) + QStringLiteral(" - ") + text);
        if (FaultLog->size() > FaultLogMaxLines)
            FaultLog->removeFirst();
    } catch (...) {
        if (About->Label130)
            About->Label130->SetCaption(QStringLiteral("Exception in App Events"));
        return;
    }
    SaveFaultLog();
}
