// The pages: page changes and their gates, port names, the connection choices, the USB
// serial ports, the About page and help.
#include "mainform/MainForm.h"

#include "comms/SerialPorts.h"
#include "controls/Controls.h"
#include "controls/PageControl.h"
#include "mainform/PortNames.h"
#include "mainform/pages/AboutPage.h"
#include "mainform/pages/CommsPage.h"
#include "mainform/pages/ConfigurationPage.h"
#include "mainform/pages/DiagnosticsPage.h"
#include "mainform/pages/HubSettingsPage.h"
#include "mainform/pages/OverviewPage.h"
#include "mainform/pages/PortPage.h"
#include "mainform/pages/WindowFrame.h"

#include <QUrl>

using namespace ConfigConst;

// Runs on every page change. PortTab is cleared first and set again only when the new page is one
// of the four port sheets. ActiveQuorvane then numbers the link's selected address across the
// links, 100 per link: port 3 with address 5 gives 5 + 100 × 2 = 205.
void TForm1::PageControl1Change(TComponent *)
{
    PortTab = false;
    TTabSheet *page = Frame->PageControl1->ActivePage();
    for (int n = 1; n <= 4; ++n) {
        if (page != Ports[static_cast<size_t>(n - 1)]->Sheet)
            continue;
        const int16_t a = ActiveQuorvaneinLink[static_cast<size_t>(n - 1)];
        ActiveQuorvane = static_cast<int16_t>(a + 100 * (n - 1));
        SetCaption(QStringLiteral("Quorvane Selected: %1 Link: %2 Address: %3").arg(ActiveQuorvane).arg(n).arg(a));
        // Label61 moves onto whichever port page is shown, so one label serves all four pages.
        PortCommon->Label61->SetParent(page);
        PortCommon->Label61->SetCaption(QStringLiteral("Quorvane Selected: %1 : %2").arg(n).arg(a));
        PortTab = true;
    }
    if (page == Config->Configuration)
        PortCommon->Label61->SetParent(Config->Configuration);
    // Opening this page starts the identification read at the page's own rate.
    if (page == Overview->TabSheet8) {
        RegisterMap::Read read = ReadOf(RegisterMap::Handle::IdentText);
        read.rate = IdentRateFromPage;
        DefineRead(read);
        StartIdentRead();
    }
    SettingRange = false;
    // VKHSettingsTab is true only while the hub settings page is shown.
    VKHSettingsTab = page == HubSettings->TabSheet1;
}

void TForm1::PageControl1MouseDown(TComponent *, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    const int index = Frame->PageControl1->ActivePageIndex();
    // Page indexes 2 to 5 are the port pages, so index 2 maps to Ports[0]. Any other button or
    // page does nothing.
    if (Button != Qt::RightButton || index < 2 || index > 5)
        return;
    const auto n = static_cast<size_t>(index - 2);
    const QString answer = PortNames::FromAnswer(InputBox(
        QStringLiteral("EnterDescription"), QStringLiteral("What do you want the port to be called?"), Ports[n]->Sheet->Caption()));
    // The name is stored before the save. All four descriptions are then written again under "Port
    // Descriptions", keyed "Port 1" to "Port 4".
    PortTabDesc[n] = answer;
    Ports[n]->Sheet->SetCaption(answer);
    TIniFileStore::Values names;
    for (int i = 1; i <= 4; ++i)
        names.emplace_back(QStringLiteral("Port %1").arg(i), PortTabDesc[static_cast<size_t>(i - 1)]);
    OvcIniFileStore1.WriteStrings(QStringLiteral("Port Descriptions"), names);
}

void TForm1::RadioButton1Click(TComponent *)
{
    // The USB port list is refreshed at every choice, whichever button was clicked.
    ListUsbSerialPorts();
    const bool unit1 = Comms->RadioButton1->Checked();
    const bool unit2 = Comms->RadioButton3->Checked();
    const bool rtu = Comms->RadioButton2->Checked();
    for (TControl *c : std::initializer_list<TControl *>{Comms->Edit1, Comms->Edit2, Comms->Edit3, Comms->Edit4, Comms->Edit16, Comms->Label95})
        c->SetVisible(unit1);
    // Edit5 and Label2 are shared by both unit choices, so they are hidden only for the RTU
    // choice.
    Comms->Edit5->SetVisible(unit1 || unit2);
    Comms->Label2->SetVisible(unit1 || unit2);
    for (TControl *c : std::initializer_list<TControl *>{Comms->Edit7, Comms->Edit8, Comms->Edit9, Comms->Edit10, Comms->Edit25, Comms->Label96})
        c->SetVisible(unit2);
    for (TControl *c : std::initializer_list<TControl *>{Comms->Edit6, Comms->Label3, Comms->Memo2, Comms->Label59, Comms->Label62})
        c->SetVisible(rtu);
}

void TForm1::ListUsbSerialPorts()
{
    Comms->Memo2->Clear();
    for (const QString &port : SerialPorts::UsbSerialComPorts())
        Comms->Memo2->Add(port);
}

void TForm1::Memo2DblClick(TComponent *)
{
    const int line = Comms->Memo2->CaretLine();
    // A caret outside the list gives an empty text, so Edit6 is cleared rather than left
    // unchanged.
    const QString text = line >= 0 && line < Comms->Memo2->Count() ? Comms->Memo2->Lines().at(line) : QString();
    // Drops the port prefix that each listed line starts with, leaving the rest for Edit6.
    Comms->Edit6->SetText(text.mid(ComPortPrefixLength));
}

// Each click flips the tab's visibility, so a second click hides it again.
void TForm1::Label132Click(TComponent *) { Diagnostics->TabSheet2->SetTabVisible(!Diagnostics->TabSheet2->TabVisible()); }

void TForm1::Label52Click(TComponent *) { shell_.Open(About->Label52->Caption()); }

void TForm1::ShowHelp(int HelpContext, const QString &HelpKeyword)
{
    QUrl url = QUrl::fromLocalFile(HelpFile);
    // With no keyword, the context number becomes the anchor: context 12 opens the help file at
    // "#context-12".
    url.setFragment(HelpKeyword.isEmpty() ? QStringLiteral("context-%1").arg(HelpContext) : HelpKeyword);
    shell_.Open(url.toString());
}
