// Where the main window opens: at its own size where that fits the screen's available
// area with the window frame, otherwise maximized, its client area inside that area.
#include "ControlsTestKit.h"
#include "controls/WindowPlacement.h"

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void opensWithinTheAvailableArea_data();
    void opensWithinTheAvailableArea();
};

void TestPlacement::opensWithinTheAvailableArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QSize>("size");

    // Every row asks for a 1280 x 800 client area; this frame adds 8 pixels across and 40 down, so
    // 1288 x 840 is the smallest area in which the window opens unmaximized.
    const QSize wanted(1280, 800);
    const QMargins frame(4, 36, 4, 4);
    QTest::newRow("1920 x 1080, panel at the top") << QRect(0, 32, 1920, 1048) << frame << false << wanted;
    QTest::newRow("just room with the frame") << QRect(0, 0, 1288, 840) << frame << false << wanted;
    // When maximized, the rows expect the area less the frame, capped at the wanted size: here
    // 1288 - 8 = 1280 wide and 839 - 40 = 799 high.
    QTest::newRow("one pixel short in height") << QRect(0, 0, 1288, 839) << frame << true << QSize(1280, 799);
    QTest::newRow("one pixel short in width") << QRect(0, 0, 1287, 840) << frame << true << QSize(1279, 800);
    // Width 1366 - 8 = 1358 is held to the wanted 1280, while height 740 - 40 = 700 is taken as it
    // is.
    QTest::newRow("1366 x 768, panel at the bottom") << QRect(0, 0, 1366, 740) << frame << true << QSize(1280, 700);
    QTest::newRow("1920 x 1080 at scale 1.5") << QRect(0, 0, 1280, 720) << frame << true << QSize(1272, 680);
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1366, 768) << frame << true << QSize(1280, 728);
    QTest::newRow("no frame known") << QRect(0, 0, 1280, 800) << QMargins() << false << wanted;
    // Both sides go negative after the frame (6 - 8, 30 - 40) and are expected clamped to zero;
    // the containment check is skipped for this empty size.
    QTest::newRow("area smaller than the frame") << QRect(0, 0, 6, 30) << frame << true << QSize(0, 0);
}

void TestPlacement::opensWithinTheAvailableArea()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(bool, maximized);
    QFETCH(QSize, size);

    const WindowPlacement place = PlaceWindow(QSize(1280, 800), available, frame);
    QCOMPARE(place.maximized, maximized);
    QCOMPARE(place.geometry.size(), size);
    // Where the window is placed, the window with its frame lies within the area.
    if (place.maximized && !size.isEmpty())
        QVERIFY2(available.contains(place.geometry.marginsAdded(frame)), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(place.geometry.x()).arg(place.geometry.y()).arg(place.geometry.width()).arg(place.geometry.height())));
}

// Runs every data row with the given arguments and returns the QTest result, nonzero when any row
// fails.
int RunPlacementTests(int argc, char **argv)
{
    TestPlacement tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_placement.moc"
