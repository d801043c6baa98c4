// What the engineer sees where it can be checked without pixels: each port's texts in
// that port's row of the overview, the warning coming and going without moving the
// page, the Single Data grids filled by their columns from the start, every control
// within reach on a small screen, every text a grid column shows uncut.
#include "CommandsTestKit.h"
#include "FormHarness.h"
#include "controls/WindowPlacement.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace TestUi;

namespace {

// Where a widget stands and how large it is, in the coordinates of `root`.
QRect Place(QWidget *widget, QWidget *root) { return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()); }

// The place of every widget on the page but `except` and what lies inside it.
QMap<QWidget *, QRect> Places(QWidget *page, QWidget *except)
{
    QMap<QWidget *, QRect> places;
    for (QWidget *w : page->findChildren<QWidget *>())
        if (w != except && !except->isAncestorOf(w))
            places.insert(w, Place(w, page));
    return places;
}

// The widgets whose place differs, by object name (or class).
QStringList Moved(const QMap<QWidget *, QRect> &before, const QMap<QWidget *, QRect> &after)
{
    QStringList moved;
    for (auto i = before.cbegin(); i != before.cend(); ++i)
        if (after.value(i.key()) != i.value())
            moved << (i.key()->objectName().isEmpty() ? QString::fromLatin1(i.key()->metaObject()->className()) : i.key()->objectName());
    return moved;
}

// The part of a widget that shows in its window: its rectangle cut by every widget it
// lies in.
QRect ShownPart(QWidget *widget)
{
    QWidget *window = widget->window();
    QRect part = Place(widget, window);
    for (QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget())
        part &= outer == window ? outer->rect() : Place(outer, window);
    return part;
}

// The nearest scroll area the widget lies in, if any.
QScrollArea *ScrollAreaOf(QWidget *widget)
{
    for (QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(outer))
            return area;
    return nullptr;
}

// Whether the operator can bring the whole widget into sight (as much of it as its
// scroll area shows at once): the page scrolled to it, it shows uncut.
bool Reachable(QWidget *widget)
{
    QSize room = widget->window()->size();
    if (QScrollArea *area = ScrollAreaOf(widget)) {
        area->ensureWidgetVisible(widget, 0, 0);
        room = area->viewport()->size();
    }
    const QSize shown = ShownPart(widget).size();
    const QSize needed = widget->size().boundedTo(room);
    return shown.width() >= needed.width() && shown.height() >= needed.height();
}

// The widgets the operator sees on a page: those shown on it, but not the parts of a
// composite widget (a grid's cells and bars, a combo box's list): those scroll with it.
QList<QWidget *> ShownWidgets(QWidget *page)
{
    QList<QWidget *> shown;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(page))
            continue;
        bool part = false;
        for (QWidget *outer = w->parentWidget(); outer != page && !part; outer = outer->parentWidget())
            part = qobject_cast<QAbstractScrollArea *>(outer) || qobject_cast<QComboBox *>(outer);
        if (!part)
            shown << w;
    }
    return shown;
}

// Every number from `from` to `to` in decimal, as the grids show words and bytes.
QStringList Numbers(int from, int to)
{
    QStringList texts;
    for (int n = from; n <= to; ++n)
        texts << QString::number(n);
    return texts;
}

// Every word as four upper-case hexadecimal digits.
QStringList HexWords()
{
    QStringList texts;
    for (int n = 0; n <= 0xFFFF; ++n)
        texts << QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0')).toUpper();
    return texts;
}

// The widest of the texts in the grid's font.
QString Widest(const TStringGrid *grid, const QStringList &texts)
{
    const QFontMetricsF metrics(grid->View()->font());
    return *std::max_element(texts.cbegin(), texts.cend(), [&](const QString &a, const QString &b) {
        return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
    });
}

// Whether the column shows all it holds uncut (as wide as the grid's own measure of its
// cells asks), and lies wholly within the grid.
QString ColumnCuts(TStringGrid *grid, int col)
{
    QAbstractItemView *view = grid->View();
    view->scrollToTop();
    const int needed = view->sizeHintForColumn(col);
    if (needed > grid->ColWidth(col))
        return QStringLiteral("%1 column %2: %3 wide, needs %4").arg(grid->Name()).arg(col).arg(grid->ColWidth(col)).arg(needed);
    const int right = grid->View()->columnViewportPosition(col) + grid->ColWidth(col);
    if (right > grid->ClientWidth())
        return QStringLiteral("%1 column %2: ends at %3 of %4").arg(grid->Name()).arg(col).arg(right).arg(grid->ClientWidth());
    return {};
}

// The window on a screen whose available area is `available`, as the program opens it
// there (without the window manager's maximizing, which the offscreen platform would
// take from its own screen), with "Allow Commands" ticked and the Diagnostics tab shown:
// every page at its tallest.
void OpenOnScreen(FormHarness &h, const QRect &available)
{
    TForm1 &f = h.form();
    const WindowPlacement place = PlaceWindow(f.Window()->size(), available, TypicalWindowFrame);
    f.Window()->setGeometry(place.geometry);
    h.Show();
    f.Label132Click(nullptr);
    CommandsTestKit::GivePassword(h);
    FormHarness::ProcessEvents();
}

// 31 words of general data whose port flags (word 12) are `flags`.
std::vector<int16_t> GeneralWithPortFlags(int16_t flags)
{
    std::vector<int16_t> words(31, 0);
    words[0] = 4;
    words[1] = 60;
    words[3] = 6;
    words[12] = flags;
    return words;
}

} // namespace

class TestFormLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::Init(); }
    void portTextsStandInTheirPortsRow();
    void warningMovesNothing();
    void singleDataColumnsFillTheGrid();
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();
    void everyControlWithinReachOnSmallScreens_data();
    void everyControlWithinReachOnSmallScreens();
    void tabScrollsTheControlIntoView();
    void starterGridShowsEveryTextUncut();
    void groupGridShowsEveryTextUncut();
    void configGridShowsEveryTextUncut();
};

void TestFormLayout::portTextsStandInTheirPortsRow()
{
    FormHarness h;
    TForm1 &f = h.form();
    QWidget *window = f.Window();
    const QRect firstMode = Place(f.Overview->PortDes[0]->Widget(), window);
    // Ports 2 and 4 without data: their texts grow ("P2 No Data").
    h.control.DeliverOk(2, GeneralWithPortFlags(0b0101));
    FormHarness::ProcessEvents();
    QCOMPARE(f.Overview->PortData[1]->Caption(), QStringLiteral("P2 No Data"));
    for (size_t n = 0; n < 4; ++n) {
        const QRect data = Place(f.Overview->PortData[n]->Widget(), window);
        const QRect mode = Place(f.Overview->PortDes[n]->Widget(), window);
        // On the port's own line, right of its data flag ...
        QVERIFY2(data.top() < mode.center().y() && mode.center().y() < data.bottom(), qPrintable(QStringLiteral("port %1").arg(n + 1)));
        QVERIFY(mode.left() > data.right());
        // ... below the port before, and in line with the other ports' protocols.
        if (n > 0)
            QVERIFY(data.top() > Place(f.Overview->PortData[n - 1]->Widget(), window).bottom());
        QCOMPARE(mode.left(), firstMode.left());
    }
}

void TestFormLayout::warningMovesNothing()
{
    // Shown only once its 100 ms supervision is stopped: the test ticks it.
    FormHarness::Options options;
    options.show = false;
    FormHarness h(options);
    TForm1 &f = h.form();
    f.Frame->Timer2->SetEnabled(false);
    h.Show();
    QWidget *page = f.Overview->TabSheet8->Widget();
    QWidget *banner = f.Overview->Label88->Widget();
    QVERIFY(!banner->isVisible());
    const QMap<QWidget *, QRect> calm = Places(page, banner);
    auto tick = [&](bool healthy) {
        h.clock.Advance(100);
        if (healthy)
            f.LastCommsRec = h.clock.now.addMSecs(-100);
        f.Timer2Timer(f.Frame->Timer2);
        FormHarness::ProcessEvents();
    };

    // No reply yet: the communications warning.
    tick(false);
    QVERIFY(banner->isVisible());
    QCOMPARE(f.Overview->Label88->Caption(), QStringLiteral("Communications error - check VelkarHub"));
    QCOMPARE(Moved(calm, Places(page, banner)), QStringList());
    // Replies, but a watchdog counter that stands still.
    for (int k = 0; k < 20; ++k)
        tick(true);
    QVERIFY(banner->isVisible());
    QCOMPARE(f.Overview->Label88->Caption(), QStringLiteral("Watchdog Frozen - check VelkarHub"));
    QCOMPARE(Moved(calm, Places(page, banner)), QStringList());
    // The counter moves again: the warning goes.
    f.Stats_WDCount = 5;
    tick(true);
    QVERIFY(!banner->isVisible());
    QCOMPARE(Moved(calm, Places(page, banner)), QStringList());
}

void TestFormLayout::singleDataColumnsFillTheGrid()
{
    FormHarness h;
    TForm1 &f = h.form();
    for (auto &port : f.Ports) {
        ClickTab(f, port->Sheet);
        FormHarness::ProcessEvents();
        TStringGrid *grid = port->SingleData.GroupGrid;
        QTableView *view = grid->View();
        // Before any group data: the widths of creation, filling the grid.
        QCOMPARE(grid->ColWidth(0), 155);
        QCOMPARE(grid->ColWidth(1), 70);
        QCOMPARE(grid->ColWidth(0) + grid->ColWidth(1), grid->ClientWidth());
        // Every row in sight, no scroll bar.
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QVERIFY(view->rowViewportPosition(SingleDataGroup::Rows) + view->rowHeight(SingleDataGroup::Rows) <= view->viewport()->height());
        // Static data asked for: the columns still fill the grid, which keeps its size.
        const QRect place = Place(view, f.Window());
        auto *combo = static_cast<QComboBox *>(port->SingleData.ComboBox->Widget());
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        FormHarness::ProcessEvents();
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("Status"));
        QCOMPARE(grid->ColWidth(0) + grid->ColWidth(1), grid->ClientWidth());
        QCOMPARE(Place(view, f.Window()), place);
    }
}

void TestFormLayout::opensWithinTheScreen_data()
{
    QTest::addColumn<QRect>("whole");     // the screen
    QTest::addColumn<QRect>("available"); // the screen less the desktop's panels
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRect>("geometry"); // the window's client area when not maximized
    const QMargins frame = TypicalWindowFrame;
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080 - 28) << false << QRect();
    QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 768 - 28) << true
                                << QRect(frame.left(), frame.top(), 1280, 768 - 28 - frame.top() - frame.bottom());
    // The window with its frame fits the screen, not what the panels leave of it.
    QTest::newRow("1290 x 860, a panel at the top") << QRect(0, 0, 1290, 860) << QRect(0, 40, 1290, 860 - 40) << true
                                                    << QRect(frame.left(), 40 + frame.top(), 1280, 860 - 40 - frame.top() - frame.bottom());
}

void TestFormLayout::opensWithinTheScreen()
{
    QFETCH(QRect, whole);
    QFETCH(QRect, available);
    QFETCH(bool, maximized);
    QFETCH(QRect, geometry);
    // A screen as the program asks it for its areas.
    struct Screen {
        QRect whole;
        QRect available;
        QRect geometry() const { return whole; }
        QRect availableGeometry() const { return available; }
    };
    FormHarness::Options options;
    options.show = false;
    FormHarness h(options);
    QWidget *window = h.form().Window();
    h.form().ShowOn(Screen{whole, available});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->isMaximized(), maximized);
    if (maximized)
        QCOMPARE(window->normalGeometry(), geometry);
    else
        QCOMPARE(window->size(), QSize(1280, 800));
}

void TestFormLayout::everyControlWithinReachOnSmallScreens_data()
{
    QTest::addColumn<QRect>("available");
    // A panel takes a strip of the screen; the window manager's frame comes off the rest.
    QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768 - 28);
    QTest::newRow("1920 x 1080 at scale 1.5") << QRect(0, 24, 1280, 720 - 24);
    QTest::newRow("1024 x 600") << QRect(0, 0, 1024, 600 - 28);
}

void TestFormLayout::everyControlWithinReachOnSmallScreens()
{
    QFETCH(QRect, available);
    FormHarness::Options options;
    options.show = false;
    FormHarness h(options);
    TForm1 &f = h.form();
    OpenOnScreen(h, available);
    QWidget *window = f.Window();

    // The window with its frame within the area, the lamp in sight below the pages.
    QVERIFY2(available.contains(window->geometry().marginsAdded(TypicalWindowFrame)),
             qPrintable(QStringLiteral("window %1 x %2").arg(window->width()).arg(window->height())));
    QWidget *lamp = f.Frame->ILLed1->Widget();
    QVERIFY(lamp->isVisible());
    QCOMPARE(ShownPart(lamp), Place(lamp, window));
    QVERIFY(f.Ports[0]->Commands.Box->Visible());

    TPageControl *pages = f.Frame->PageControl1;
    for (int i = 0; i < pages->PageCount(); ++i) {
        TTabSheet *page = pages->Page(i);
        pages->SetActivePage(page);
        FormHarness::ProcessEvents();
        QStringList outOfReach;
        for (QWidget *w : ShownWidgets(page->Widget()))
            if (!Reachable(w))
                outOfReach << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        QVERIFY2(outOfReach.isEmpty(), qPrintable(page->Name() + QStringLiteral(": ") + outOfReach.join(QStringLiteral(", "))));
        // The lamp stays where it is whatever the page shows.
        QCOMPARE(ShownPart(lamp), Place(lamp, window));
    }
}

void TestFormLayout::tabScrollsTheControlIntoView()
{
    FormHarness::Options options;
    options.show = false;
    FormHarness h(options);
    TForm1 &f = h.form();
    // A screen on which the page scrolls whatever the fonts.
    OpenOnScreen(h, QRect(0, 0, 1024, 600 - 28));
    TTabSheet *page = f.Ports[0]->Sheet;
    TestUi::ClickTab(f, page);
    FormHarness::ProcessEvents();
    QScrollArea *area = ScrollAreaOf(page->Widget());
    QVERIFY2(area, "the page does not scroll");
    area->verticalScrollBar()->setValue(0);
    area->horizontalScrollBar()->setValue(0);
    FormHarness::ProcessEvents();

    // The first control in the order of Tab that lies out of sight, and the one before it
    // (a control that Tab leaves: not a grid, where Tab moves between cells).
    auto tabStop = [&](QWidget *w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && page->Widget()->isAncestorOf(w);
    };
    QWidget *before = nullptr;
    QWidget *hidden = nullptr;
    QWidget *w = page->Widget();
    for (int steps = 0; steps < 1000 && !hidden; ++steps) {
        w = w->nextInFocusChain();
        if (!tabStop(w))
            continue;
        if (ShownPart(w) != Place(w, f.Window()) && before && !qobject_cast<QAbstractItemView *>(before))
            hidden = w;
        else
            before = w;
    }
    QVERIFY2(hidden, "the page shows every control at once at this size");

    before->setFocus();
    FormHarness::ProcessEvents();
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    QTest::keyClick(before, Qt::Key_Tab);
    FormHarness::ProcessEvents();
    QCOMPARE(QApplication::focusWidget(), hidden);
    QCOMPARE(ShownPart(hidden), Place(hidden, f.Window()));
    // The window followed the operator into the control.
    QCOMPARE(f.ActiveControl(), f.ControlForWidget(hidden));
}

void TestFormLayout::starterGridShowsEveryTextUncut()
{
    FormHarness h;
    TForm1 &f = h.form();
    QStringList faults = Numbers(0, 63) << QStringLiteral("Not Read");
    for (int code = 0; code <= 255; ++code)
        for (int severity = 0; severity <= 255; ++severity)
            faults << TForm1::FaultSeverityPrefix(static_cast<int16_t>(code), static_cast<int16_t>(severity)) + QString::number(code);
    QStringList types;
    for (int type = -32768; type <= 32767; ++type)
        types << TForm1::StarterTypeText(static_cast<int16_t>(type));
    // The four grids have the same font.
    TStringGrid *grid = f.Ports[0]->StringGrid;
    const QString word = Widest(grid, Numbers(-32768, 32767));
    // Column, and every text its decoder can put there (the titles are in row 0).
    const std::vector<std::pair<int, QStringList>> columns = {
        {0, Numbers(0, 99)},
        {1, HexWords() << word},
        {2, {word, QStringLiteral("Not Read")}},
        {3, faults},
        {4, types},
        {5, {word}},
    };
    std::vector<std::pair<int, QString>> widest;
    for (const auto &[col, texts] : columns)
        widest.emplace_back(col, Widest(grid, texts));
    for (auto &port : f.Ports) {
        ClickTab(f, port->Sheet);
        FormHarness::ProcessEvents();
        for (const auto &[col, text] : widest) {
            port->StringGrid->SetCells(col, 1, text);
            const QString cut = ColumnCuts(port->StringGrid, col);
            QVERIFY2(cut.isEmpty(), qPrintable(cut + QStringLiteral(" (\"%1\")").arg(text)));
        }
    }
}

void TestFormLayout::groupGridShowsEveryTextUncut()
{
    FormHarness h;
    TForm1 &f = h.form();
    const QString value = Widest(f.Ports[0]->SingleData.GroupGrid, Numbers(-32768, 32767));
    // The groups of both tables at the widths of creation; the static data, which widens
    // the title column to its titles; the groups again at those widths.
    std::vector<int> items;
    for (int round = 0; round < 2; ++round) {
        for (int item = 1; item <= 10; ++item)
            items.push_back(item);
        if (round == 0)
            items.push_back(0);
    }
    for (auto &port : f.Ports) {
        ClickTab(f, port->Sheet);
        FormHarness::ProcessEvents();
        TStringGrid *grid = port->SingleData.GroupGrid;
        for (int item : items) {
            for (bool newer : {false, true}) {
                port->Starters.QV4orHigher->SetChecked(newer);
                f.GR_ItemRequested = static_cast<int16_t>(item);
                f.SetGroupGridHeadings(static_cast<int16_t>(port->Unit()));
                const QString where = QStringLiteral(" (item %1, %2 table)").arg(item).arg(newer ? "newer" : "older");
                // Every row is in sight: the titles are all measured at once.
                QString cut = ColumnCuts(grid, 0);
                QVERIFY2(cut.isEmpty(), qPrintable(cut + where));
                grid->SetCells(1, 1, value);
                cut = ColumnCuts(grid, 1);
                QVERIFY2(cut.isEmpty(), qPrintable(cut + where));
            }
        }
    }
}

void TestFormLayout::configGridShowsEveryTextUncut()
{
    FormHarness h;
    TForm1 &f = h.form();
    ClickTab(f, f.Config->Configuration);
    FormHarness::ProcessEvents();
    // Column, and every text the configuration window can put there, its heading too.
    const std::vector<std::pair<int, QStringList>> columns = {
        {0, Numbers(0, 119) << QStringLiteral("Offset")},
        {1, Numbers(-32768, 32767) << QStringLiteral("Value")},
        {2, Numbers(1, 15) << QStringLiteral("Page")},
        {3, Numbers(0, 255) << QStringLiteral("High")},
        {4, Numbers(0, 255) << QStringLiteral("Low")},
        {5, HexWords() << QStringLiteral("Hex")},
    };
    TStringGrid *grid = f.Config->StringGrid5;
    for (const auto &[col, texts] : columns) {
        const QString text = Widest(grid, texts);
        grid->SetCells(col, 1, text);
        const QString cut = ColumnCuts(grid, col);
        QVERIFY2(cut.isEmpty(), qPrintable(cut + QStringLiteral(" (\"%1\")").arg(text)));
    }
}

QTEST_MAIN(TestFormLayout)
#include "test_form_layout.moc"
