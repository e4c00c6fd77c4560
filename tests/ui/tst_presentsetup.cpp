/*
 * Drives the presentation setup dialog and the experimental presentation settings dialog with
 * simulated keystrokes and mouse clicks, then checks what reaches the in-memory settings and the
 * settings file on disk. Every test starts from a fresh test home with the core started, a
 * "church" dataset folder made current, and a message recorder that captures shown messages and
 * supplies confirmation answers. Modal choosers (file, colour, font) are answered by a
 * setDialogRunner callback installed before the click that opens them. Helpers find controls by
 * object name, retype line edits and read files back, so a test can compare settings-file bytes
 * before and after.
 */
#include "ui/present/altpresentsettings.h"
#include "ui/present/presentsetupform.h"

#include "core/present/presentscreen.h"
#include "core/present/presentsetup.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "ui/present/slideviewer.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A missing or unreadable file yields an empty array, so a byte-snapshot comparison fails instead
// of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opens and every byte is written; WriteOnly truncates an existing
// file, so old content never lingers past the new bytes.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Looks up a descendant of type T by object name. A miss logs a warning naming the control and
// returns null, so the caller's dereference or QVERIFY fails with the name already in the log.
template <typename T> T *child(QWidget *dialog, const QString &name)
{
    T *w = dialog->findChild<T *>(name);
    if (!w)
        qWarning("no child %s", qPrintable(name));
    return w;
}

// Replaces a line edit's text as a user would, so maxLength and edit signals see real key events
// rather than a setText call.
void retype(QWidget *dialog, const QString &name, const QString &text)
{
    auto *edit = child<QLineEdit>(dialog, name);
    edit->setFocus();
    edit->selectAll();
    // Backspace removes the whole selection; with an empty text nothing is typed afterwards and
    // the box stays empty.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void click(QWidget *dialog, const QString &name)
{
    auto *button = child<QAbstractButton>(dialog, name);
    // On failure QVERIFY returns from this helper only, and the calling test goes on to its own
    // checks.
    QVERIFY(button);
    // The click lands six pixels from the left edge, half way down: inside a push button, and on
    // the left-hand indicator side of a check box or radio button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Answers the next file chooser with file; records its title and filters.
struct FileChooserAnswer
{
    QString title;
    QStringList filters;
    // Absolute path of the folder the chooser showed, captured before any file is selected so it
    // reflects the starting folder.
    QString directory;
};

// Installs a runner that stays in place until it is replaced or cleared in cleanup, so it answers
// every later modal dialog. A file chooser gets file selected and is Accepted; any other dialog
// type is Rejected.
void answerFileChooser(const QString &file, FileChooserAnswer *seen = nullptr)
{
    setDialogRunner([file, seen](QDialog *d) {
        auto *chooser = qobject_cast<QFileDialog *>(d);
        if (!chooser)
            return int(QDialog::Rejected);
        if (seen) {
            seen->title = chooser->windowTitle();
            seen->filters = chooser->nameFilters();
            // Recorded before selectFile, which may move the chooser to the selected file's
            // folder.
            seen->directory = chooser->directory().absolutePath();
        }
        chooser->selectFile(file);
        return int(QDialog::Accepted);
    });
}

// The colour a control shows in its middle.
QColor centreColor(QWidget *dialog, const QString &name)
{
    // grab paints the control into a pixmap, so the check sees the drawn colour rather than a
    // stored property. For a 20 by 10 image the sample is taken at (10, 5).
    QWidget *w = child<QWidget>(dialog, name);
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// QtTest runs init before and cleanup after every private slot, so each test gets its own home,
// dataset and recorder. A slot ending in _data feeds rows to the slot of the same base name.
class TestPresentSetup : public QObject
{
    Q_OBJECT

private:
    // Reset in cleanup after m_said, the reverse of the creation order in init.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<MessageRecorder> m_said;
    // Path of the dataset folder; the video tests build its Media subfolder from it.
    QString m_dataset;

    QString iniPath() const { return appGlobals().settingsPath; }
    // Reads the Presentation section from the file on disk on every call, so a match proves a save
    // happened, not just an in-memory change. A load failure gives an empty string and a missing
    // key gives "<missing>"; neither can equal a stored number.
    QString iniValue(const QString &key) const
    {
        IniFile ini;
        if (!ini.load(iniPath()).ok())
            return {};
        return ini.readString(u"Presentation"_s, key, u"<missing>"_s);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The core must be started before the home can make dataset folders or supply settings
        // paths.
        m_home->startCore();
        m_dataset = m_home->newFolder(u"church"_s);
        // Made current so the experimental dialog's Media folder resolves under this dataset.
        appGlobals().currentDataset = m_dataset;
        m_said = std::make_unique<MessageRecorder>();
    }
    void cleanup()
    {
        // The runner is cleared first because some runners capture a test's locals by reference,
        // which would dangle once the test returns.
        setDialogRunner({});
        m_said.reset();
        m_home.reset();
    }

    // Core rules the dialogs are built on.
    void numberFromText_data()
    {
        // The rows show the rules: surrounding blanks are trimmed; empty, blank or partly
        // non-digit text gives the fallback; "0" is a real value, not a fallback.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << "" << 1 << 1;
        QTest::newRow("blanks") << "   " << 0 << 0;
        QTest::newRow("padded") << " 12 " << 1 << 12;
        QTest::newRow("letters") << "1a" << 4 << 4;
        QTest::newRow("zero") << "0" << 2 << 0;
    }
    void numberFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, fallback);
        QFETCH(int, expected);
        QCOMPARE(NumberFromText(text, fallback), expected);
    }

    // MonitorCaption names index 0 as Primary and others as "Secondary (n)". MonitorListIndex
    // keeps an in-range number, maps an out-of-range or negative number to count minus 1, and
    // gives -1 when there are no screens.
    void monitorRules()
    {
        QCOMPARE(MonitorCaption(0, true), u"Primary"_s);
        QCOMPARE(MonitorCaption(1, false), u"Secondary (1)"_s);
        QCOMPARE(MonitorCaption(2, false), u"Secondary (2)"_s);
        QCOMPARE(MonitorListIndex(1, 2), 1);
        QCOMPARE(MonitorListIndex(2, 2), 1);
        QCOMPARE(MonitorListIndex(-1, 3), 2);
        QCOMPARE(MonitorListIndex(0, 0), -1);
    }

    void captions()
    {
        TPresentSetupForm dialog;
        QCOMPARE(dialog.windowTitle(), u"Presentation Setup"_s);
        const QList<std::pair<QString, QString>> buttons { { u"useBitmap"_s, u"Use Bitmap for Background"_s },
            { u"positionStretch"_s, u"Stretch"_s }, { u"positionCenter"_s, u"Center"_s },
            { u"positionTile"_s, u"Tile"_s }, { u"alignLeft"_s, u"Left"_s },
            { u"alignCenter"_s, u"Center"_s }, { u"alignRight"_s, u"Right"_s },
            { u"centerVertically"_s, u"Center Lyrics Vertically"_s }, { u"useMultiMon"_s, u"Enabled"_s },
            { u"okButton"_s, u"OK"_s }, { u"cancelButton"_s, u"Cancel"_s }, { u"helpButton"_s, u"&Help"_s },
            { u"lyricFontButton"_s, u"Arial, 28, Bold"_s }, { u"copyFontButton"_s, u"Arial, 10"_s } };
        // Font buttons show their font as face, size and style, so those captions are the stored
        // defaults.
        for (const auto &[name, caption] : buttons)
            QCOMPARE(child<QAbstractButton>(&dialog, name)->text(), caption);
        // The defaults: centred text, stretched picture, margins 1/0/0.
        QVERIFY(child<QRadioButton>(&dialog, u"alignCenter"_s)->isChecked());
        QVERIFY(child<QRadioButton>(&dialog, u"positionStretch"_s)->isChecked());
        QCOMPARE(child<QLineEdit>(&dialog, u"topMargin"_s)->text(), u"1"_s);
        // A three-character limit keeps margins to at most three digits, 0 to 999.
        QCOMPARE(child<QLineEdit>(&dialog, u"leftMargin"_s)->maxLength(), 3);

        // Only the fourth entry's prefix and one pattern are checked, so the rest of its pattern
        // list is left unpinned.
        const QStringList filters = TPresentSetupForm::bitmapFilters();
        QCOMPARE(filters.first(), u"All image files (*.bmp *.jpg *.jpeg)"_s);
        QCOMPARE(filters.at(1), u"Bitmap image files (*.bmp)"_s);
        QCOMPARE(filters.at(2), u"JPEG image files (*.jpg *.jpeg)"_s);
        QVERIFY(filters.at(3).startsWith(u"All readable image files ("_s));
        QVERIFY(filters.at(3).contains(u"*.png"_s));
        QCOMPARE(filters.last(), u"All files (*)"_s);
    }

    void helpButtonOpensTopic()
    {
        // A page named for topic 325 is written into the program folder so the help window has a
        // file to open.
        QFile page(appGlobals().programFolder + u"help-325.html"_s);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>Presentation Setup</h1></body></html>");
        page.close();
        TPresentSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        click(&dialog, u"helpButton"_s);
        // The setup dialog stays open while help is shown.
        QVERIFY(dialog.isVisible());
        QVERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->homePage().fileName(), u"help-325.html"_s);
        // The help window is deleted so later tests do not find an instance left from this one.
        delete HelpWindow::instance();
    }

    // The list offers one entry per screen; a stored number that names no
    // screen opens the list on the last entry.
    void monitorList_data()
    {
        QTest::addColumn<int>("monitorNr");
        QTest::newRow("gone second monitor") << 1;
        QTest::newRow("negative") << -1;
        QTest::newRow("valid") << 0;
    }
    void monitorList()
    {
        // The stored number is set before construction because the dialog fills its list when it
        // is built.
        QFETCH(int, monitorNr);
        settings().presentation.monitorNr = monitorNr;
        TPresentSetupForm dialog;
        auto *monitor = child<QComboBox>(&dialog, u"monitor"_s);
        // This assumes a single-screen test run. For 1 or -1 with one screen, MonitorListIndex
        // gives 1 - 1 = 0, so Primary is selected.
        QCOMPARE(monitor->count(), 1);
        QCOMPARE(monitor->currentText(), u"Primary"_s);
    }

    void okStoresMargins_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("topValue");
        QTest::addColumn<int>("leftValue");
        QTest::addColumn<int>("rightValue");
        // Empty boxes fall back differently: top becomes 0, left and right become 1.
        QTest::newRow("empty boxes") << ""
                                     << ""
                                     << "" << 0 << 1 << 1;
        QTest::newRow("numbers") << "3"
                                 << "12"
                                 << "9" << 3 << 12 << 9;
        QTest::newRow("zeros") << "0"
                               << "0"
                               << "0" << 0 << 0 << 0;
    }
    // Both memory and file are compared, proving that OK applies the values and also saves them.
    void okStoresMargins()
    {
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, topValue);
        QFETCH(int, leftValue);
        QFETCH(int, rightValue);
        TPresentSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        retype(&dialog, u"topMargin"_s, top);
        retype(&dialog, u"leftMargin"_s, left);
        retype(&dialog, u"rightMargin"_s, right);
        click(&dialog, u"okButton"_s);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const Settings::Presentation &p = settings().presentation;
        QCOMPARE(p.topMargin, topValue);
        QCOMPARE(p.leftMargin, leftValue);
        QCOMPARE(p.rightMargin, rightValue);
        QCOMPARE(iniValue(u"TopMargin"_s), QString::number(topValue));
        QCOMPARE(iniValue(u"LeftMargin"_s), QString::number(leftValue));
        QCOMPARE(iniValue(u"RightMargin"_s), QString::number(rightValue));
    }

    // Side margins must leave a quarter of the projection monitor for the
    // words: larger values are refused with a message and the dialog stays
    // open with nothing stored.
    void okRefusesMarginsWithoutRoom_data()
    {
        QTest::addColumn<int>("extra"); // characters beyond the limit
        QTest::addColumn<bool>("onLeft");
        // At the limit itself OK is accepted; every other row is over by at least one character.
        QTest::newRow("at the limit") << 0 << true;
        QTest::newRow("one more on the left") << 1 << true;
        QTest::newRow("one more on the right") << 1 << false;
        // With extra 999, total is limit + 999; left is 1 and right is min(999, limit + 998),
        // which is 999.
        QTest::newRow("three digits") << 999 << false;
    }
    void okRefusesMarginsWithoutRoom()
    {
        QFETCH(int, extra);
        QFETCH(bool, onLeft);
        // Saved first so the settings file exists and the byte snapshot is meaningful.
        QVERIFY(SaveSettings().ok());
        const QByteArray before = readAll(iniPath());
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        // The limit comes from the same TPresentScreen rules the dialog uses, applied to the
        // primary screen width and the lyric font.
        const int unit
            = TPresentScreen::MarginUnit(TPresentScreen::ScreenQFont(settings().presentation.lyricFont));
        const int limit = TPresentScreen::MaxSideMargins(width, unit);
        // Above 2, so the repair values 1 and 1 later fit within the limit; below 99, so every
        // typed value fits in three digits.
        QVERIFY(limit > 2 && limit < 99);
        const int total = limit + extra;
        // For limit 40 and extra 1, onLeft gives left 40 and right 1; otherwise left is 1 and
        // right is 40.
        const int left = onLeft ? total - 1 : 1;
        const int right = std::min(999, total - left);

        TPresentSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        retype(&dialog, u"leftMargin"_s, QString::number(left));
        retype(&dialog, u"rightMargin"_s, QString::number(right));
        click(&dialog, u"okButton"_s);
        if (extra == 0) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(m_said->messages.isEmpty());
            QCOMPARE(settings().presentation.leftMargin, left);
            QCOMPARE(settings().presentation.rightMargin, right);
            return;
        }
        // A refusal keeps the dialog open and shows exactly one message that names the limit.
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_said->messages.size(), 1);
        QVERIFY2(m_said->messages.first().startsWith(u"The left and right margins leave too little room"_s),
            qPrintable(m_said->messages.first()));
        QVERIFY2(m_said->messages.first().contains(u"at most %1 characters"_s.arg(limit)),
            qPrintable(m_said->messages.first()));
        // Compared with a default-constructed Presentation, since the fresh home from init leaves
        // the defaults in place.
        QCOMPARE(settings().presentation.leftMargin, Settings::Presentation().leftMargin);
        QCOMPARE(settings().presentation.rightMargin, Settings::Presentation().rightMargin);
        // Identical bytes show that nothing was saved on the refused OK.
        QCOMPARE(readAll(iniPath()), before);
        // Fixing the boxes lets OK through.
        retype(&dialog, u"leftMargin"_s, u"1"_s);
        retype(&dialog, u"rightMargin"_s, u"1"_s);
        click(&dialog, u"okButton"_s);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(settings().presentation.leftMargin, 1);
    }

    // The stored face (Arial) is not installed here: the chooser opens on
    // the face the drawing uses instead, with the stored style, and an
    // unchanged choice keeps the stored name and style.
    void fontChooserKeepsFaceAndStyle()
    {
        settings().presentation.lyricFont = MakeFontSetup(u"Arial"_s, 28, true);
        // A colour is set so the test can show it survives an unchanged font choice.
        settings().presentation.lyricFont.color = 0x00FFFF;
        TPresentSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QFont opened;
        // Records the font the chooser opens with and accepts it untouched.
        setDialogRunner([&opened](QDialog *d) {
            auto *chooser = qobject_cast<QFontDialog *>(d);
            if (!chooser)
                return int(QDialog::Rejected);
            opened = chooser->currentFont();
            chooser->accept();
            return chooser->result();
        });
        click(&dialog, u"lyricFontButton"_s);
        QCOMPARE(opened.family(), u"Liberation Sans"_s);
        QVERIFY(opened.bold());
        QCOMPARE(opened.pointSize(), 28);
        // After an unchanged choice, the caption still shows the stored face rather than the
        // substitute.
        QCOMPARE(child<QPushButton>(&dialog, u"lyricFontButton"_s)->text(), u"Arial, 28, Bold"_s);
        click(&dialog, u"okButton"_s);
        const TFontSetup &stored = settings().presentation.lyricFont;
        QCOMPARE(stored.face, u"Arial"_s);
        QVERIFY(stored.bold);
        QCOMPARE(stored.size, 28);
        QCOMPARE(stored.color, 0x00FFFF);
    }

    // Every other control reaches the settings and the settings file on OK;
    // the colours are kept in the Windows layout 0x00BBGGRR.
    void okStoresEveryControl()
    {
        const QString picture = m_home->path() + u"/back.png"_s;
        // The content is not an image; only the path is stored and checked.
        QVERIFY(writeFile(picture, "not really a picture"));
        // useBitmap is toggled by one click, so the expected value is the inverse of this starting
        // value.
        const bool usedBitmap = settings().presentation.useBitmap;
        TPresentSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        FileChooserAnswer seen;
        answerFileChooser(picture, &seen);
        click(&dialog, u"fileNameButton"_s);
        QCOMPARE(seen.title, u"Select Bitmap File"_s);
        QCOMPARE(seen.filters, TPresentSetupForm::bitmapFilters());
        QCOMPARE(child<QLineEdit>(&dialog, u"fileName"_s)->text(), QDir::toNativeSeparators(picture));

        // The two colour choosers are told apart by object name: the background chooser gets red
        // and every other one gets blue.
        setDialogRunner([](QDialog *d) {
            auto *chooser = qobject_cast<QColorDialog *>(d);
            if (!chooser)
                return int(QDialog::Rejected);
            chooser->setCurrentColor(
                d->objectName() == u"backColorDialog"_s ? QColor(255, 0, 0) : QColor(0, 0, 255));
            chooser->accept();
            return chooser->result();
        });
        // The background swatch starts at the default (0, 64, 128) before any choice.
        QCOMPARE(centreColor(&dialog, u"backColorBox"_s), QColor(0, 64, 128));
        click(&dialog, u"backColorButton"_s);
        click(&dialog, u"lyricColorButton"_s);
        QCOMPARE(centreColor(&dialog, u"backColorBox"_s), QColor(255, 0, 0));
        QCOMPARE(centreColor(&dialog, u"lyricColorButton"_s), QColor(0, 0, 255));

        setDialogRunner([](QDialog *d) {
            auto *chooser = qobject_cast<QFontDialog *>(d);
            if (!chooser)
                return int(QDialog::Rejected);
            QFont font = chooser->currentFont();
            // The chooser names the style it shows; a user picking Italic
            // picks another style name.
            font.setStyleName(QString());
            font.setPointSize(14);
            font.setBold(false);
            font.setItalic(true);
            chooser->setCurrentFont(font);
            chooser->accept();
            return chooser->result();
        });
        click(&dialog, u"copyFontButton"_s);
        // The caption ends with size and style, showing the new font was taken from the chooser.
        QVERIFY(child<QPushButton>(&dialog, u"copyFontButton"_s)->text().endsWith(u", 14, Italic"_s));

        click(&dialog, u"alignRight"_s);
        click(&dialog, u"positionTile"_s);
        click(&dialog, u"useBitmap"_s);
        click(&dialog, u"centerVertically"_s);
        click(&dialog, u"useMultiMon"_s);
        click(&dialog, u"okButton"_s);

        const Settings::Presentation &p = settings().presentation;
        QCOMPARE(p.background, QDir::toNativeSeparators(picture));
        // In the BBGGRR layout, red (255, 0, 0) is 0x0000FF, stored as 255, and blue (0, 0, 255)
        // is 0xFF0000, stored as 16711680.
        QCOMPARE(p.backColor, 0x0000FF);
        QCOMPARE(p.lyricFont.color, 0xFF0000);
        QCOMPARE(p.copyFont.size, 14);
        QVERIFY(p.copyFont.italic);
        // Right alignment and Tile both store 2.
        QCOMPARE(p.textAlign, 2);
        QCOMPARE(p.bitmapPosition, 2);
        QCOMPARE(p.useBitmap, !usedBitmap);
        QVERIFY(p.centerVertically);
        QVERIFY(p.useMultiMon);
        // With one screen, Primary at index 0 is stored.
        QCOMPARE(p.monitorNr, 0);
        QCOMPARE(iniValue(u"BackColor"_s), u"255"_s);
        QCOMPARE(iniValue(u"LyricColor"_s), u"16711680"_s);
        QCOMPARE(iniValue(u"CopySize"_s), u"14"_s);
        QCOMPARE(iniValue(u"TextAlign"_s), u"2"_s);
        QCOMPARE(iniValue(u"Background"_s), QDir::toNativeSeparators(picture));
    }

    void cancelChangesNothing()
    {
        QVERIFY(SaveSettings().ok());
        const QByteArray before = readAll(iniPath());
        const Settings::Presentation kept = settings().presentation;
        TPresentSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        retype(&dialog, u"topMargin"_s, u"9"_s);
        click(&dialog, u"alignLeft"_s);
        // Green is chosen so a change that leaked past Cancel would show up in backColor.
        setDialogRunner([](QDialog *d) {
            static_cast<QColorDialog *>(d)->setCurrentColor(Qt::green);
            d->accept();
            return d->result();
        });
        click(&dialog, u"backColorButton"_s);
        click(&dialog, u"cancelButton"_s);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(settings().presentation.topMargin, kept.topMargin);
        QCOMPARE(settings().presentation.textAlign, kept.textAlign);
        QCOMPARE(settings().presentation.backColor, kept.backColor);
        // Unchanged file bytes show that Cancel neither applies nor saves anything.
        QCOMPARE(readAll(iniPath()), before);
    }

    // Experimental settings.
    void depthBoxesFollowTheStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<bool>("outline");
        QTest::newRow("None") << "None" << false << false;
        QTest::newRow("Shadow") << "Shadow" << true << false;
        QTest::newRow("Emboss") << "Emboss" << false << true;
        QTest::newRow("Engrave") << "Engrave" << false << true;
        QTest::newRow("Outline") << "Outline" << false << true;
    }
    void depthBoxesFollowTheStyle()
    {
        QFETCH(QString, style);
        QFETCH(bool, shadow);
        QFETCH(bool, outline);
        settings().presentation.fontStyle = 1; // start from Shadow
        TAltPresentationSettings dialog;
        QCOMPARE(dialog.windowTitle(), u"Experimental Presentation Settings"_s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Style radio buttons are named "fontStyle" followed by the style. Shadow depth is enabled
        // only for Shadow; outline depth only for Emboss, Engrave and Outline.
        click(&dialog, u"fontStyle"_s + style);
        QCOMPARE(child<QLineEdit>(&dialog, u"shadowDepth"_s)->isEnabled(), shadow);
        QCOMPARE(child<QLineEdit>(&dialog, u"outlineDepth"_s)->isEnabled(), outline);
    }

    void experimentalOkAndCancel()
    {
        TAltPresentationSettings dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Anti-aliasing is hidden, so no test can click it.
        QVERIFY(!child<QCheckBox>(&dialog, u"antiAlias"_s)->isVisible());
        click(&dialog, u"fontStyleOutline"_s);
        // Both depth boxes are emptied; after OK they end as 4 and 2.
        retype(&dialog, u"shadowDepth"_s, QString());
        retype(&dialog, u"outlineDepth"_s, QString());
        click(&dialog, u"useVideoBackground"_s);
        retype(&dialog, u"videoBackgroundFile"_s, u"/videos/loop.mpg"_s);
        {
            // A second, cancelled instance writes nothing, so fontStyle is still 0 while the first
            // dialog is open with unapplied changes.
            TAltPresentationSettings cancelled;
            cancelled.show();
            click(&cancelled, u"fontStyleEmboss"_s);
            click(&cancelled, u"cancelButton"_s);
            QCOMPARE(settings().presentation.fontStyle, 0);
        }
        click(&dialog, u"okButton"_s);
        const Settings::Presentation &p = settings().presentation;
        // Outline is stored as 4, matching its place after None, Shadow, Emboss and Engrave.
        QCOMPARE(p.fontStyle, 4);
        QCOMPARE(p.shadowDepth, 4);
        QCOMPARE(p.outlineDepth, 2);
        QVERIFY(p.useVideoBackground);
        QCOMPARE(p.videoBackgroundFile, u"/videos/loop.mpg"_s);
    }

    // The video chooser starts in the dataset's Media folder; a file from
    // elsewhere may be copied there (replacing one of that name), one
    // already there is taken without a question.
    void videoFile_data()
    {
        QTest::addColumn<bool>("inMedia");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("olderCopy");
        QTest::newRow("already in Media") << true << true << false;
        QTest::newRow("elsewhere, Yes") << false << true << false;
        QTest::newRow("elsewhere, Yes, replaces") << false << true << true;
        QTest::newRow("elsewhere, No") << false << false << false;
    }
    void videoFile()
    {
        QFETCH(bool, inMedia);
        QFETCH(bool, answer);
        QFETCH(bool, olderCopy);
        const QString media = m_dataset + u"/Media"_s;
        const QString outside = m_home->newFolder(u"videos"_s);
        // Media is created only when a row needs it, so the starting-folder check further down is
        // conditional.
        if (inMedia || olderCopy)
            QVERIFY(QDir().mkpath(media));
        if (olderCopy)
            QVERIFY(writeFile(media + u"/loop.mpg"_s, "old"));
        const QString video = (inMedia ? media : outside) + u"/loop.mpg"_s;
        if (!olderCopy)
            QVERIFY(writeFile(video, "frames"));
        else
            QVERIFY(writeFile(video, "new frames"));
        m_said->confirmAnswer = answer;

        TAltPresentationSettings dialog;
        // The Media path is reported even when the folder does not exist yet.
        QCOMPARE(dialog.mediaFolder(), QDir(m_dataset).filePath(u"Media"_s));
        dialog.show();
        // Captured before the click, because a Yes answer may create the folder.
        const bool mediaExisted = QFileInfo(media).isDir();
        FileChooserAnswer seen;
        answerFileChooser(video, &seen);
        click(&dialog, u"videoBackgroundButton"_s);
        QCOMPARE(seen.filters,
            (QStringList { u"MPEG files (*.mpg *.mpeg)"_s, u"Windows Media files (*.wmv *.avi)"_s,
                u"All files (*)"_s }));
        if (mediaExisted)
            QCOMPARE(seen.directory, QFileInfo(media).absoluteFilePath());
        QCOMPARE(
            child<QLineEdit>(&dialog, u"videoBackgroundFile"_s)->text(), QDir::toNativeSeparators(video));

        // A file already inside Media is taken without a question and without a copy.
        if (inMedia) {
            QVERIFY(m_said->messages.isEmpty());
            return;
        }
        QCOMPARE(m_said->messages,
            QStringList { u"Do you want to copy this file to the Media folder for this dataset?"_s });
        if (answer)
            QCOMPARE(readAll(media + u"/loop.mpg"_s), readAll(video));
        else
            QVERIFY(!QFile::exists(media + u"/loop.mpg"_s));
        // The source file is left untouched whatever the answer.
        QCOMPARE(readAll(video), olderCopy ? QByteArray("new frames") : QByteArray("frames"));
    }

    // A copy that cannot be made says so and leaves everything as it was:
    // here a file named Media stands where the folder would be.
    void failedVideoCopy()
    {
        // A plain file named Media stops the folder from being created, so the copy fails.
        QVERIFY(writeFile(m_dataset + u"/Media"_s, "in the way"));
        const QString video = m_home->newFolder(u"videos"_s) + u"/loop.mpg"_s;
        QVERIFY(writeFile(video, "frames"));
        m_said->confirmAnswer = true;
        TAltPresentationSettings dialog;
        dialog.show();
        answerFileChooser(video);
        click(&dialog, u"videoBackgroundButton"_s);
        // Two messages: the copy question first, then the failure report.
        QCOMPARE(m_said->messages.size(), 2);
        QVERIFY(m_said->messages.at(1).startsWith(u"Unable to copy "_s));
        QCOMPARE(readAll(m_dataset + u"/Media"_s), QByteArray("in the way"));
        QCOMPARE(readAll(video), QByteArray("frames"));
    }

    // The main window's three commands reach their windows; the experimental
    // settings are written to the settings file after OK.
    void mainWindowCommands()
    {
        // Shell services are reset to their defaults so that nothing from an earlier test reaches
        // the main window.
        shellServices() = ShellServices();
        settings().general.showStartChoices = false;
        settings().general.showMediaViewers = true;
        // Declared before the form, so it is destroyed after the form at the end of the test.
        auto dm = std::make_unique<TdmDatabase>();
        TMainForm form;
        QStringList opened;
        // Records the class name of each opened dialog. The experimental dialog gets shadow depth
        // 7 and OK; every other dialog is rejected.
        setDialogRunner([&opened](QDialog *d) {
            opened << QString::fromLatin1(d->metaObject()->className());
            if (auto *alt = qobject_cast<TAltPresentationSettings *>(d)) {
                alt->findChild<QLineEdit *>(u"shadowDepth"_s)->setText(u"7"_s);
                alt->accept();
                return alt->result();
            }
            return int(QDialog::Rejected);
        });
        // The View menu's dataset rule is the main window's own; here only
        // the connections count.
        auto run = [&form](Command c) {
            QVERIFY(form.commandAvailable(c));
            form.commandAction(c)->setEnabled(true);
            form.commandAction(c)->trigger();
        };
        run(Command::PresentationSetup);
        run(Command::VideoPresentationSettings);
        QCOMPARE(opened, (QStringList { u"TPresentSetupForm"_s, u"TAltPresentationSettings"_s }));
        // A file value of 7 shows that OK in the experimental dialog saves the settings file.
        QCOMPARE(iniValue(u"ShadowDepth"_s), u"7"_s);

        run(Command::PowerPointViewer);
        // A second trigger must reuse the open viewer, so only one child exists afterwards.
        run(Command::PowerPointViewer);
        const QList<TPowerPointViewer *> viewers = form.findChildren<TPowerPointViewer *>();
        QCOMPARE(viewers.size(), 1);
        QVERIFY(viewers.first()->isVisible());
        viewers.first()->close();
        // Polls up to QTRY's default timeout, since the closed viewer need not leave the children
        // list at the moment it closes.
        QTRY_VERIFY(form.findChildren<TPowerPointViewer *>().isEmpty());
        run(Command::PowerPointViewer);
        QCOMPARE(form.findChildren<TPowerPointViewer *>().size(), 1);
    }
};

// QTEST_MAIN supplies main and the application object. The moc include is needed because Q_OBJECT
// is declared in this source file.
QTEST_MAIN(TestPresentSetup)
#include "tst_presentsetup.moc"
