// Developer tool: starts the hub simulator, opens the main window connected to it over
// Modbus TCP, lets it poll for a few seconds and saves a picture of every page, so that
// the layout can be checked at the window's normal size (1280 x 800).
//   page_screenshots <output folder> [seconds] [--commands] [--freeze] [--screen WxH] [--scale F]
// --commands ticks "Allow Commands" with the password, so that the command and clearing
// groups show, selects address 4 on every port page and asks for its static data, and
// reads that starter's configuration window onto the configuration page.
// --freeze stops the simulator's watchdog counter, so that the overview shows its
// warning "Watchdog Frozen - check VelkarHub".
// --screen WxH opens the window as the program does on a screen of W x H pixels (on the
// offscreen platform): within the screen, maximized where 1280 x 800 does not fit. A page
// that scrolls then gets a second picture scrolled to its far end (...-end.png).
// --scale F scales the window as QT_SCALE_FACTOR=F does (1.5: a 1920 x 1080 screen
// holds 1280 x 720 of the window's pixels).
// Runs on any Qt platform; with no display and no platform chosen it draws offscreen.
#include "HubSimulator.h"
#include "comms/TMbaxp.h"
#include "controls/Services.h"
#include "controls/Spreadsheet.h"
#include "controls/PageControl.h"
#include "mainform/MainForm.h"
#include "controls/Controls.h"
#include "controls/Grid.h"
#include "mainform/ConfigConst.h"
#include "mainform/pages/CommsPage.h"
#include "mainform/pages/ConfigurationPage.h"
#include "mainform/pages/PortPage.h"
#include "mainform/pages/WindowFrame.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
// The desktop's boxes, except that the password box answers the command password.
class PasswordDialogs : public QtDialogs {
public:
    QString InputBox(const QString &, const QString &, const QString &) override { return ConfigConst::CommandPassword; }
};

// What --commands does once the window polls: see the head of this file.
void ShowCommands(TForm1 &form)
{
    form.Comms->AllowCommands->SetChecked(true);
    for (const auto &port : form.Ports) {
        form.Frame->PageControl1->SetActivePage(port->Sheet);
        QApplication::processEvents();
        port->StringGrid->SetRow(5);
        form.StringGrid1Click(port->StringGrid);
        port->SingleData.ComboBox->SetItemIndex(0);
        form.BitBtn1Click(port->SingleData.BitBtn);
        // One request at a time: a newer one would take over the reply.
        QElapsedTimer waited;
        waited.start();
        while (!port->SingleData.GrpStat->Caption().startsWith(QStringLiteral("Returned Status: 2")) && waited.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    form.Button22Click(form.Config->Button22);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
// Takes "--name value" out of the arguments; empty when it is not there.
QString TakeOption(std::vector<QString> &args, const QString &name)
{
    for (auto i = args.begin(); i != args.end(); ++i) {
        if (*i == name && i + 1 != args.end()) {
            const QString value = *(i + 1);
            args.erase(i, i + 2);
            return value;
        }
    }
    return {};
}

// An offscreen platform whose one screen is `size` pixels: a configuration file for it.
bool ConfigureOffscreenScreen(const QString &file, const QSize &size)
{
    const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("Screen")}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0},
                             {QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson());
    return true;
}

// Saves a picture of the window showing `page`, and, when the page scrolls, one scrolled
// to its far end.
void SavePage(TForm1 &form, TTabSheet *page, const QString &stem)
{
    form.Frame->PageControl1->SetActivePage(page);
    QApplication::processEvents();
    form.Window()->grab().save(stem + QStringLiteral(".png"));
    QScrollArea *area = page->ScrollArea();
    if (area->verticalScrollBar()->maximum() == 0 && area->horizontalScrollBar()->maximum() == 0)
        return;
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    form.Window()->grab().save(stem + QStringLiteral("-end.png"));
    area->verticalScrollBar()->setValue(0);
    area->horizontalScrollBar()->setValue(0);
}
} // namespace

int main(int argc, char *argv[])
{
    // The screen options act before the application starts: they set up its platform.
    std::vector<QString> options;
    for (int i = 1; i < argc; ++i)
        options.push_back(QString::fromLocal8Bit(argv[i]));
    const QString screenOption = TakeOption(options, QStringLiteral("--screen"));
    const QString scaleOption = TakeOption(options, QStringLiteral("--scale"));
    QTemporaryDir platformFolder;
    if (!screenOption.isEmpty()) {
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(screenOption);
        const QString config = platformFolder.filePath(QStringLiteral("screen.json"));
        if (!size.hasMatch() || !ConfigureOffscreenScreen(config, QSize(size.captured(1).toInt(), size.captured(2).toInt()))) {
            std::fprintf(stderr, "page_screenshots: --screen wants WIDTHxHEIGHT, as 1366x768\n");
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    if (!scaleOption.isEmpty())
        qputenv("QT_SCALE_FACTOR", scaleOption.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The rest, without the arguments the application took for itself.
    const QStringList given = app.arguments();
    std::vector<QString> rest(given.begin() + 1, given.end());
    TakeOption(rest, QStringLiteral("--screen"));
    TakeOption(rest, QStringLiteral("--scale"));
    QStringList args(rest.begin(), rest.end());
    const bool commands = args.removeAll(QStringLiteral("--commands")) > 0;
    const bool freeze = args.removeAll(QStringLiteral("--freeze")) > 0;
    const QString out = !args.isEmpty() ? args.at(0) : QStringLiteral("screenshots");
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 4;
    QDir().mkpath(out);

    HubSimulator simulator;
    if (!simulator.start() || (freeze && !simulator.command(QStringLiteral("freeze")).startsWith(QStringLiteral("OK"))))
        return 1;
    QTemporaryDir data;
    if (!WriteTcpSettingsIni(data.path(), simulator.tcpPort(), 1000))
        return 1;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    TMbaxp control;
    PasswordDialogs dialogs;
    QtShell shell;
    SystemClock clock;
    CalcAutomation spreadsheets;
    TForm1 form(TFormEnvironment{control, dialogs, shell, clock, spreadsheets, QString()});
    if (screenOption.isEmpty())
        form.Show();
    else
        form.ShowOn(*QGuiApplication::primaryScreen());
    form.Label132Click(nullptr); // show the Diagnostics tab as well
    QTimer::singleShot(seconds * 1000, [&] {
        if (commands)
            ShowCommands(form);
        for (int i = 0; i < form.Frame->PageControl1->PageCount(); ++i) {
            TTabSheet *page = form.Frame->PageControl1->Page(i);
            SavePage(form, page, QStringLiteral("%1/%2-%3").arg(out).arg(i).arg(page->Name()));
        }
        app.quit();
    });
    return app.exec();
}
