// The presentation window and its control window, on two offscreen monitors.
#include "support/datasetfixture.h"
#include "support/uitest.h"

#include "core/present/songlist.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/present/presentation.h"
#include "ui/present/presentcontrolform.h"
#include "ui/present/presentform.h"
#include "ui/sets/setform.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/findsongform.h"
#include "ui/songs/songform.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>

namespace {

// Geometry of the two offscreen monitors that main writes into the platform config file; window
// geometry is compared against these.
const QRect MainScreen(0, 0, 1280, 800);
const QRect Projector(1280, 0, 1024, 768);

// Pixels of image that are not colour, on a coarse grid.
int pixelsOtherThan(const QImage &image, QColor colour)
{
    // Samples only every second pixel in each direction, so n counts about a quarter of the pixels
    // at most; callers only test it for zero or more than zero.
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += image.pixelColor(x, y).rgb() != colour.rgb() ? 1 : 0;
    return n;
}

QColor backColour()
{
    // BackColor is stored as 0x00BBGGRR.
    const qint32 c = settings().presentation.backColor;
    // The low byte is red, the next green and the third blue; for example 0x00FF8000 gives red
    // 0x00, green 0x80 and blue 0xFF.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// What the composed image shows: "black", "white", "hidden" (the background
// colour alone) or "text" (the background with words on it).
QString shown(const QImage &image)
{
    // Black and white are checked before the background colour, so a black or white background
    // reads as "black" or "white" rather than "hidden".
    if (pixelsOtherThan(image, Qt::black) == 0)
        return "black";
    if (pixelsOtherThan(image, Qt::white) == 0)
        return "white";
    return pixelsOtherThan(image, backColour()) == 0 ? "hidden" : "text";
}

void pressKeys(QWidget *target, const QString &keys)
{
    // Each space-separated token is parsed by QKeySequence as one combination; "Ctrl+B" sends B
    // with Control. Only the first combination of a token is sent.
    for (const QString &token : keys.split(' ', Qt::SkipEmptyParts)) {
        const QKeyCombination k = QKeySequence(token)[0];
        QTest::keyClick(target, k.key(), k.keyboardModifiers());
    }
}

} // namespace

// Each test builds a fresh dataset with three songs and a set holding the first two; their ids are
// kept in these fields, and log lines are collected in m_log.
class TestPresentation : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatasetFixture> m_fx;
    // Holds the MDI area that a manager form opens in; reset in cleanup.
    std::unique_ptr<QMdiArea> m_area;
    qint64 m_amazing = 0;
    qint64 m_blessed = 0;
    qint64 m_come = 0;
    qint64 m_set = 0;
    QStringList m_log;

    // Presents the set through PresentSet and returns the single presentation window; calling it
    // while a presentation is open returns the same window.
    TPresentForm *presentSet()
    {
        PresentSet(nullptr, m_set);
        return TPresentForm::instance();
    }

private slots:
    void initTestCase()
    {
        // The offscreen platform took the two monitors from main().
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), Projector);
    }

    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        // Points native user-scope QSettings into the fixture's home so the tests keep their
        // configuration there.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_fx->home().path() + "/config");
        // Presentation settings go back to their defaults before every test, with monitor 1, the
        // projector, as the target.
        settings().presentation = Settings::Presentation();
        settings().presentation.monitorNr = 1;
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        // The roadmap orders the sections V1, C, V2, C, so this song has four screens with the
        // chorus twice, as controlWindowShowsTheSet expects.
        m_amazing = postSong({ { "TITLE", "Amazing" }, { "ROADMAP", "V1,C,V2,C" },
            { "LYRICS2", "[V1]\r\nAmazing grace\r\n[C]\r\nMy chains are gone\r\n[V2]\r\nTwas grace\r\n" } });
        // Without a roadmap the two sections give two screens in their written order.
        m_blessed = postSong({ { "TITLE", "Blessed" },
            { "LYRICS2", "[Verse]\r\nEvery blessing\r\n[Chorus]\r\nBlessed be the name\r\n" } });
        // With no section marker this song has a single screen; it is outside the set and is added
        // by the Add a New Song and Ctrl+F tests.
        m_come = postSong({ { "TITLE", "Come Now" }, { "LYRICS2", "Come now is the time\r\n" } });
        QVERIFY(m_amazing && m_blessed && m_come);
        auto sets = *dmSets()->NewSetsTable();
        m_set = postRecord(*sets, { { "SETDATE", QDate(2026, 3, 1) }, { "DESCR", "Easter" } }, "SETID");
        auto items = *dmSets()->NewSetSongsTable();
        // LISTPOS fixes the set's order as Amazing first, then Blessed.
        QVERIFY(postRecord(
            *items, { { "SETID", m_set }, { "LISTPOS", 1 }, { "SONGID", m_amazing } }, "SETSNGID"));
        QVERIFY(postRecord(
            *items, { { "SETID", m_set }, { "LISTPOS", 2 }, { "SONGID", m_blessed } }, "SETSNGID"));
        // The log observer captures lines for the out-of-range and video tests.
        InstallPresentation();
        m_log.clear();
        SetLogObserver([this](const QString &line) { m_log << line; });
    }

    void cleanup()
    {
        // The windows close through the event loop; QTRY_VERIFY waits until both instances are
        // gone, and qWait(0) lets deferred deletions run before the dataset is torn down.
        ClosePresentation();
        QTRY_VERIFY(!TPresentForm::instance() && !TPresentControlForm::instance());
        QTest::qWait(0);
        SetLogObserver({});
        m_area.reset();
        // Runners and hooks that tests install are cleared so they cannot act in the next test.
        setDialogRunner({});
        setManagerHooks() = SetManagerHooks();
        songManagerPresentHook() = nullptr;
        m_fx.reset();
    }

    // Multi-monitor off, or a monitor number past the last screen, falls back to the main screen.
    void coversItsMonitor_data()
    {
        QTest::addColumn<bool>("multiMon");
        QTest::addColumn<int>("monitor");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("one monitor") << false << 1 << MainScreen;
        QTest::newRow("projector") << true << 1 << Projector;
        QTest::newRow("first monitor") << true << 0 << MainScreen;
        QTest::newRow("no such monitor") << true << 5 << MainScreen;
    }
    void coversItsMonitor()
    {
        QFETCH(bool, multiMon);
        QFETCH(int, monitor);
        QFETCH(QRect, expected);
        settings().presentation.useMultiMon = multiMon;
        settings().presentation.monitorNr = monitor;
        // Built directly with a single song instead of through PresentSet.
        auto *form = new TPresentForm;
        QVERIFY(form->addSongById(m_come));
        QVERIFY(form->start());
        QVERIFY(form->isVisible());
        QCOMPARE(form->geometry(), expected);
        QCOMPARE(form->windowTitle(), QString("Cantora"));
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form->cursor().shape(), Qt::BlankCursor);
        // The composed image has the window's size, so its pixels are what the monitor shows.
        QCOMPARE(form->composed().size(), expected.size());
        QCOMPARE(shown(form->composed()), QString("text"));
    }

    // From the first screen of the set; item and screen counted from 0.
    void keysMoveAndHide_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("display");
        QTest::newRow("space") << "Space Space" << 0 << 2 << "text";
        QTest::newRow("space across items") << "Space Space Space Space" << 1 << 0 << "text";
        QTest::newRow("back into the last screen") << "Ctrl+Down Up" << 0 << 3 << "text";
        QTest::newRow("nothing before the first") << "PgUp Left" << 0 << 0 << "text";
        // Movement stops at both ends of the list instead of wrapping.
        QTest::newRow("nothing after the last") << "Ctrl+PgDown Right Right Down" << 1 << 1 << "text";
        QTest::newRow("black") << "Ctrl+B" << 0 << 0 << "black";
        QTest::newRow("black twice") << "Ctrl+B Ctrl+B" << 0 << 0 << "black";
        // Any other key, here X, brings the words back without moving.
        QTest::newRow("any key restores") << "Ctrl+B X" << 0 << 0 << "text";
        // After white, a navigation key both restores the words and moves.
        QTest::newRow("navigation restores") << "Ctrl+W Right" << 0 << 1 << "text";
        QTest::newRow("white") << "Ctrl+W" << 0 << 0 << "white";
        // Return shows the background colour with no words, while Ctrl+B gives black and Ctrl+W
        // white; a second Ctrl+B stays black instead of toggling.
        QTest::newRow("enter hides the text") << "Return" << 0 << 0 << "hidden";
        QTest::newRow("type-ahead") << "C" << 0 << 1 << "text";
        // Type-ahead jumps to the first screen whose section label starts with the typed letters:
        // C gives screen 1, and V then 2 gives V2 at screen 2.
        QTest::newRow("type-ahead two letters") << "V 2" << 0 << 2 << "text";
        QTest::newRow("type-ahead in the second item") << "Ctrl+Right C H O R U S" << 1 << 1 << "text";
    }
    void keysMoveAndHide()
    {
        QFETCH(QString, keys);
        QFETCH(int, item);
        QFETCH(int, position);
        QFETCH(QString, display);
        TPresentForm *form = presentSet();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->songList().count(), 2);
        pressKeys(form, keys);
        QCOMPARE(form->songList().currentIndex(), item);
        QCOMPARE(form->songList().current()->position, position);
        QCOMPARE(shown(form->composed()), display);
    }

    // The buffer empties on its own; the 2.5 s timeout leaves room over the one second the test
    // name gives.
    void typeAheadForgetsAfterASecond()
    {
        TPresentForm *form = presentSet();
        pressKeys(form, "V");
        QCOMPARE(form->songList().typeAheadBuffer(), QString("V"));
        QTRY_COMPARE_WITH_TIMEOUT(form->songList().typeAheadBuffer(), QString(), 2500);
    }

    void escapeOrCtrlQCloses_data()
    {
        QTest::addColumn<bool>("multiMon");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::newRow("Esc on the presentation") << false << "presentation"
                                                 << "Esc";
        QTest::newRow("Ctrl+Q on the presentation") << false << "presentation"
                                                    << "Ctrl+Q";
        QTest::newRow("Esc on the presentation, with control") << true << "presentation"
                                                               << "Esc";
        QTest::newRow("Esc on the control") << true << "control"
                                            << "Esc";
        QTest::newRow("Ctrl+Q from the control") << true << "control"
                                                 << "Ctrl+Q";
    }
    // The instance accessors must be empty right after the key, while the QPointers show that the
    // widgets themselves are deleted later.
    void escapeOrCtrlQCloses()
    {
        QFETCH(bool, multiMon);
        QFETCH(QString, window);
        QFETCH(QString, key);
        settings().presentation.useMultiMon = multiMon;
        TPresentForm *form = presentSet();
        QVERIFY(form);
        QCOMPARE(TPresentControlForm::instance() != nullptr, multiMon);
        QPointer<QWidget> presentation(form);
        QPointer<QWidget> control(TPresentControlForm::instance());
        // Keys meant for the control window are sent to its tree widget.
        pressKeys(
            window == "control" ? static_cast<QWidget *>(TPresentControlForm::instance()->tree()) : form,
            key);
        QVERIFY(!TPresentForm::instance());
        QVERIFY(!TPresentControlForm::instance());
        QTRY_VERIFY(!presentation && !control);
        // The next Present builds a new window.
        QVERIFY(presentSet());
    }

    // Presenting again while a presentation is open keeps the same window, its two items and the
    // screen that nextScreen reached.
    void secondPresentChangesNothing()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        form->nextScreen();
        QCOMPARE(presentSet(), form);
        QCOMPARE(form->songList().count(), 2);
        QCOMPARE(form->songList().current()->position, 1);
    }

    void controlWindowShowsTheSet()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        TPresentControlForm *control = TPresentControlForm::instance();
        QVERIFY(control && control->isVisible());
        QCOMPARE(control->windowTitle(), QString("Presentation Control Panel"));
        QVERIFY(control->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The control panel stays on the main screen while the presentation fills the projector.
        QVERIFY(MainScreen.contains(control->geometry()));
        QCOMPARE(form->geometry(), Projector);
        QTreeWidget *tree = control->tree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("Amazing"));
        QStringList screens;
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            screens << tree->topLevelItem(0)->child(i)->text(0);
        // Each child shows the section label, a dash and the section's first line, one child per
        // roadmap entry.
        QCOMPARE(screens,
            QStringList({ "V1 - Amazing grace", "C - My chains are gone", "V2 - Twas grace",
                "C - My chains are gone" }));
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(0));
        QVERIFY(control->sourceText()->toPlainText().startsWith("[V1]\nAmazing grace"));
        for (const char *hint : { "Previous Song", "Previous Verse", "Next Verse", "Next Song", "Expand All",
                 "Collapse All", "Add a New Song", "Toggle background only (no lyrics)", "Close", "Help" })
            QVERIFY2(control->button(hint), hint);
        // The preview is 280 x 210, smaller than the projector's image.
        QCOMPARE(control->preview().size(), QSize(280, 210));
        QCOMPARE(shown(control->preview()), QString("text"));

        QTest::mouseClick(control->button("Next Song"), Qt::LeftButton);
        QCOMPARE(form->songList().currentIndex(), 1);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1)->child(0));
        QVERIFY(control->sourceText()->toPlainText().startsWith("[Verse]"));
        // The toggle hides the words on the projector, and a second press shows them again.
        QTest::mouseClick(control->button("Toggle background only (no lyrics)"), Qt::LeftButton);
        QCOMPARE(shown(form->composed()), QString("hidden"));
        QTest::mouseClick(control->button("Toggle background only (no lyrics)"), Qt::LeftButton);
        QCOMPARE(shown(form->composed()), QString("text"));
    }

    // Clicking a song node changes only the source text; clicking a screen node moves the
    // projection.
    void choosingInTheTree()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        QTreeWidget *tree = TPresentControlForm::instance()->tree();
        tree->expandAll();
        const QImage before = form->composed();
        // A title shows the song's text, the projection stays.
        QTest::mouseClick(
            tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(1)).center());
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1));
        QCOMPARE(form->songList().currentIndex(), 0);
        // An identical image proves that the title click left the projection alone.
        QCOMPARE(form->composed(), before);
        QVERIFY(TPresentControlForm::instance()->sourceText()->toPlainText().startsWith("[Verse]"));
        // The third screen's node projects that screen.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
            tree->visualItemRect(tree->topLevelItem(0)->child(2)).center());
        QCOMPARE(form->songList().currentIndex(), 0);
        QCOMPARE(form->songList().current()->position, 2);
        QCOMPARE(form->songList().current()->screenLines, QStringList({ "Twas grace" }));
        QVERIFY(form->composed() != before);
        // The source text follows the projected song again.
        QVERIFY(TPresentControlForm::instance()->sourceText()->toPlainText().startsWith("[V1]"));
    }

    void spaceInTheControlMovesTheTree()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        QTreeWidget *tree = TPresentControlForm::instance()->tree();
        tree->setFocus();
        pressKeys(tree, "Space");
        // Space in the tree moves the projection, and the tree follows it; three more Spaces pass
        // the fourth screen and land on the second song's first screen.
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(1));
        pressKeys(tree, "Space Space Space");
        QCOMPARE(form->songList().currentIndex(), 1);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1)->child(0));
        QVERIFY(TPresentControlForm::instance()->sourceText()->toPlainText().startsWith("[Verse]"));
        // Arrows move the projection once, not the tree a second time.
        pressKeys(tree, "Down");
        QCOMPARE(form->songList().current()->position, 1);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1)->child(1));
    }

    void addANewSong()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        TPresentControlForm *control = TPresentControlForm::instance();
        // The find dialog's answer is queued before the button is pressed; it picks the entry
        // starting with Come Now.
        onNextModalOf<TFindSongForm>([](TFindSongForm *find) {
            find->songBox()->setCurrentIndex(find->songBox()->findText("Come Now", Qt::MatchStartsWith));
            find->accept();
        });
        QTest::mouseClick(control->button("Add a New Song"), Qt::LeftButton);
        // The new song is appended, becomes current, and gets its own node in the tree with its
        // first screen selected.
        QCOMPARE(form->songList().count(), 3);
        QCOMPARE(form->songList().currentIndex(), 2);
        QCOMPARE(form->songList().current()->screenLines, QStringList({ "Come now is the time" }));
        QCOMPARE(control->tree()->topLevelItemCount(), 3);
        QCOMPARE(control->tree()->topLevelItem(2)->text(0), QString("Come Now"));
        QCOMPARE(control->tree()->currentItem(), control->tree()->topLevelItem(2)->child(0));
        QCOMPARE(shown(form->composed()), QString("text"));
    }

    // On one monitor the presentation covers the control window's monitor:
    // after "Add a New Song" the keys and the top belong to the control
    // window again, its tree focused, whichever monitor projects.
    void addANewSongKeepsTheControlWindow_data()
    {
        QTest::addColumn<int>("monitor");
        QTest::newRow("one monitor") << 0;
        QTest::newRow("projector") << 1;
    }
    void addANewSongKeepsTheControlWindow()
    {
        QFETCH(int, monitor);
        settings().presentation.useMultiMon = true;
        settings().presentation.monitorNr = monitor;
        TPresentForm *form = presentSet();
        TPresentControlForm *control = TPresentControlForm::instance();
        QVERIFY(form && control);
        QWidget *dialogOwner = nullptr;
        onNextModalOf<TFindSongForm>([&dialogOwner](TFindSongForm *find) {
            // Records the top-level window that owns the dialog, which must be the control window.
            dialogOwner = find->parentWidget() ? find->parentWidget()->window() : nullptr;
            find->songBox()->setCurrentIndex(find->songBox()->findText("Come Now", Qt::MatchStartsWith));
            find->accept();
        });
        QTest::mouseClick(control->button("Add a New Song"), Qt::LeftButton);
        QCOMPARE(form->songList().count(), 3);
        QCOMPARE(dialogOwner, static_cast<QWidget *>(control));
        // Activation arrives through the event loop, hence QTRY_COMPARE; after that, focus must be
        // on the tree.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(control));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(control->tree()));
        QCOMPARE(control->tree()->currentItem(), control->tree()->topLevelItem(2)->child(0));
    }

    void ctrlBFromTheControlLeavesThePreview()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        TPresentControlForm *control = TPresentControlForm::instance();
        // Ctrl+B sent to the control window blacks out only the projector while the preview keeps
        // the words; Return likewise hides them on the projector alone.
        pressKeys(control->tree(), "Ctrl+B");
        QCOMPARE(shown(form->composed()), QString("black"));
        QCOMPARE(shown(control->preview()), QString("text"));
        pressKeys(control->tree(), "Return");
        QCOMPARE(shown(form->composed()), QString("hidden"));
        QCOMPARE(shown(control->preview()), QString("text"));
    }

    void outOfRangeScreenIsLogged()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        QTreeWidget *tree = TPresentControlForm::instance()->tree();
        // A node the item no longer has (the tree is stale).
        new QTreeWidgetItem(tree->topLevelItem(1), { "X - gone" });
        tree->setCurrentItem(tree->topLevelItem(1)->child(2));
        // The request is logged, and the song stays selected at its first screen because screen 2
        // does not exist.
        QCOMPARE(form->songList().currentIndex(), 1);
        QCOMPARE(form->songList().current()->position, 0);
        QVERIFY(m_log.contains("Changing presentation display SongIndex=1 SegIndex=2"));
    }

    void setManagerPresents()
    {
        // The form opens inside m_area, which lets closeAllSubWindows close it below.
        TSetForm *f = openManager<TSetForm>(m_area);
        QVERIFY(f);
        QVERIFY(f->presentAction()->isEnabled());
        f->presentAction()->trigger();
        TPresentForm *form = TPresentForm::instance();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->songList().count(), 2);
        // Closing the Set Manager ends the presentation.
        m_area->closeAllSubWindows();
        QVERIFY(!TPresentForm::instance());
    }

    void songManagerPresents()
    {
        TSongForm *f = openManager<TSongForm>(m_area);
        QVERIFY(f);
        QVERIFY(f->locateSong(m_blessed));
        QVERIFY(f->presentAction()->isEnabled());
        // The area is made active and the title edit focused before F5 is sent, so the key reaches
        // the Song Manager.
        QApplication::setActiveWindow(m_area.get());
        f->titleEdit()->setFocus();
        QTest::keyClick(f->titleEdit(), Qt::Key_F5);
        TPresentForm *form = TPresentForm::instance();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->songList().count(), 1);
        QCOMPARE(form->songList().current()->title, QString("Blessed"));
        // An open presentation takes the next song and shows it.
        QVERIFY(f->locateSong(m_come));
        // Presenting from the Song Manager while a presentation is open appends the song to that
        // window instead of opening a new one.
        f->presentAction()->trigger();
        QCOMPARE(TPresentForm::instance(), form);
        QCOMPARE(form->songList().count(), 2);
        QCOMPARE(form->songList().currentIndex(), 1);
        QCOMPARE(form->songList().current()->title, QString("Come Now"));
    }

    // The song's own picture, larger than the window: prepared once for
    // the window, stretched over the whole screen under the words.
    void pictureUnderTheWords()
    {
        // A 2048 x 1000 red picture, larger than the 1024 x 768 projector in both directions.
        const QString file = m_fx->home().path() + "/sky.png";
        QImage sky(2048, 1000, QImage::Format_RGB32);
        sky.fill(Qt::red);
        QVERIFY(sky.save(file));
        QVERIFY(m_fx->db()
                    ->exec("UPDATE KLSongs SET BACKGROUND=:File WHERE SONGID=:Id",
                        { { "File", file }, { "Id", m_amazing } })
                    .ok());
        settings().presentation.useMultiMon = true;
        auto *form = new TPresentForm;
        QVERIFY(form->addSongById(m_amazing));
        QVERIFY(form->start());
        // picture(0) is the background prepared for item 0, scaled to the window size.
        const QImage fitted = form->picture(0);
        QCOMPARE(fitted.size(), QSize(1024, 768));
        // The pixel at (5, 700) lies near the lower-left corner, where the picture shows.
        QCOMPARE(form->composed().pixelColor(5, 700), QColor(Qt::red));
        QVERIFY(pixelsOtherThan(form->composed(), Qt::red) > 0); // the words
        pressKeys(form, "Space");
        // The same bits after a screen change show that the prepared picture is reused, not scaled
        // again.
        QCOMPARE(form->picture(0).constBits(), fitted.constBits());
        pressKeys(form, "Ctrl+B");
        // Black covers the picture as well.
        QCOMPARE(shown(form->composed()), QString("black"));
    }

    // Ctrl+F on the presentation itself also reaches the control window.
    void findSongOnThePresentation()
    {
        settings().presentation.useMultiMon = true;
        TPresentForm *form = presentSet();
        TPresentControlForm *control = TPresentControlForm::instance();
        onNextModalOf<TFindSongForm>([](TFindSongForm *find) {
            find->songBox()->setCurrentIndex(find->songBox()->findText("Come Now", Qt::MatchStartsWith));
            find->accept();
        });
        pressKeys(form, "Ctrl+F");
        QCOMPARE(form->songList().currentIndex(), 2);
        QCOMPARE(control->tree()->topLevelItemCount(), 3);
        QCOMPARE(control->tree()->currentItem(), control->tree()->topLevelItem(2)->child(0));
        QVERIFY(control->sourceText()->toPlainText().startsWith("Come now"));
    }

    void videoBackgroundFailures()
    {
        // Settings are changed through a reference before the form is built.
        auto &p = settings().presentation;
        p.useVideoBackground = true;
        p.videoBackgroundFile = m_fx->home().path() + "/missing.mp4";
        // A missing file is reported while the form is being built.
        auto *form = new TPresentForm;
        QVERIFY(p.useVideoBackground); // the stored choice stays for the next presentation
        QCOMPARE(m_fx->recorder().messages,
            QStringList({ "Disabling video background because video background file cannot be found" }));
        delete form;

        // A file the player refuses: said once, and the words are drawn
        // without a video.
        m_fx->recorder().messages.clear();
        p.useVideoBackground = true;
        p.videoBackgroundFile = m_fx->home().path() + "/broken.mp4";
        // Writes a file whose contents are not a video.
        QFile file(p.videoBackgroundFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video");
        file.close();
        form = new TPresentForm;
        QVERIFY(form->addSongById(m_come));
        QVERIFY(form->start());
        // The failure is reported after start returns, so the test waits up to ten seconds for
        // exactly one message.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->recorder().messages.size(), 1, 10000);
        QVERIFY(m_fx->recorder().messages.at(0).startsWith("Unable to launch presentation window\r\n"));
        QVERIFY(!form->videoRunning());
        QVERIFY(form->isVisible());
        QCOMPARE(shown(form->composed()), QString("text"));
        // The log shows that each setup step was reached before the failure.
        for (const char *line : { "Creating FilterGraph...", "Overlaying bitmap...", "Starting video..." })
            QVERIFY2(m_log.contains(line), line);
        QVERIFY(m_log.contains("Rendering " + p.videoBackgroundFile + "..."));
    }

    // A looping video under the words: each frame gets the words drawn
    // over it, and the end starts the file again.
    void videoUnderTheWords()
    {
        // A short red clip in the raw YUV4MPEG format: 64 x 48, 5 frames.
        const QString clip = m_fx->home().path() + "/red.y4m";
        // The header gives 64 x 48 pixels at 25 frames per second, progressive, square pixels and
        // 4:2:0 chroma; each frame after "FRAME" holds a full-size Y plane of 64*48 bytes and two
        // chroma planes of 32*24 bytes.
        QFile file(clip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg\n");
        for (int f = 0; f < 5; ++f) {
            file.write("FRAME\n");
            file.write(QByteArray(64 * 48, char(81)));
            file.write(QByteArray(32 * 24, char(90)));
            file.write(QByteArray(32 * 24, char(240)));
        }
        file.close();
        auto &p = settings().presentation;
        p.useVideoBackground = true;
        p.videoBackgroundFile = clip;
        p.lyricFont.color = 0xFFFFFF; // white words
        auto *form = new TPresentForm;
        QVERIFY(form->addSongById(m_come));
        QVERIFY(form->start());
        QVERIFY(form->videoRunning());
        // Samples the same lower-left pixel as the picture test and accepts a range of values,
        // because decoded video frames are not an exact red.
        auto reddish = [form] {
            const QColor c = form->composed().pixelColor(5, 700);
            return c.red() > 180 && c.green() < 80 && c.blue() < 80;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reddish(), 10000);
        // Some pixel differs from the background, so words are drawn over the frame.
        QVERIFY(pixelsOtherThan(form->composed(), form->composed().pixelColor(5, 700)) > 0);
        QVERIFY(form->composed().pixelColor(5, 5) != QColor(128, 0, 128));
        // Five frames last 0.2 s: after a second it still plays.
        QTest::qWait(1000);
        QVERIFY(form->videoRunning());
        QVERIFY(reddish());
        // An empty message list means nothing was reported while the clip looped.
        QVERIFY2(m_fx->recorder().messages.isEmpty(), qPrintable(m_fx->recorder().messages.join('\n')));
    }
};

// The platform config must exist before QApplication is constructed; the file name carries the
// process id so that concurrent runs use separate files.
int main(int argc, char **argv)
{
    // Two monitors side by side: the offscreen platform reads them from a
    // file named before the application starts.
    const QString config = QDir::temp().filePath(
        QStringLiteral("tst_presentation-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(
        R"({"screens":[)"
        R"({"name":"Main","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"Projector","x":1280,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    // offscreen:configfile= makes the offscreen platform take its screens from the JSON written
    // above.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("KL_SILENT_VIDEO", "1");
    int rc = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestPresentation test;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&test, argc, argv);
    }
    QFile::remove(config);
    return rc;
}

#include "tst_presentation.moc"
