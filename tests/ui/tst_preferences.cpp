// The preferences: the loader, the theme and chat background appliers, and
// the preferences dialog with its choosers, OK, Apply and Cancel.

#include "Gestures.h"
#include "ModalAnswerer.h"
#include "PanelHarness.h"
#include "PreferencesDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

// Drives the preferences through a main window opened by PanelHarness, with QSettings as the
// store. Before each test function, and each of its data rows, init empties the store and opens a
// new window, which reads its preferences as it starts. A test that needs a value stored
// beforehand therefore destroys that window, writes the key and opens another. Most checks then go
// through openDialog and press, and compare what the store holds, what the probe reports as loaded
// and how the chat views look.
class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the
    // slot of the same name. Helpers must stay out of this section or they would be run as tests
    // too.
    void emptyStoreGivesBuiltState();
    void everyKeyStoredAndReadBackAtNextStart_data();
    void everyKeyStoredAndReadBackAtNextStart();
    void storedValuesShownWithinRanges_data();
    void storedValuesShownWithinRanges();
    void loaderDropsUnusableColours_data();
    void loaderDropsUnusableColours();
    void backgroundAppliedToEveryChatView_data();
    void backgroundAppliedToEveryChatView();
    void storedImageWinsOverColour();
    void imagePathsWithStyleSheetSyntax_data();
    void imagePathsWithStyleSheetSyntax();
    void timestampFormatUsedByNextRow();
    void fontChosenIsKeptAfterCancel();
    void logDirectoryChooser();
    void cancelStoresNothing();
    void twoDialogsStageSeparately();
    void darkThemeLooks();
    void screenshotOfEveryPage();

private:
    PreferencesDialog* openDialog();
    static void press(PreferencesDialog* dialog, QDialogButtonBox::StandardButton which);
    // A missing key and a key holding an empty text both come back as an empty string. Where the
    // difference matters, use storedPreferenceKeys or QSettings::contains.
    static QString stored(const QString& key) { return QSettings().value(key).toString(); }
    static QStringList storedPreferenceKeys();
    static QList<QTextBrowser*> chatViews(const MainWindowProbe& probe);
    // The style sheets that give a widget its look, its own and those above it.
    static QString lookOf(const QWidget* view);
    // The colour of the view's empty part, as painted.
    static QColor backgroundShown(QTextBrowser* view);
    QString makeImage(const QString& name = QStringLiteral("background.png"));

    // Owns the window under test. Resetting it ends one program run, and making a new one stands
    // for the next start.
    std::unique_ptr<PanelHarness> h;
    // Lives as long as the test object, so images made for one test stay on disk until all tests
    // have run.
    QTemporaryDir tmp;
};

void TestPreferences::initTestCase()
{
    // A QSettings made without arguments finds its store by these two names, so they must be set
    // before init uses one.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
    QVERIFY(tmp.isValid());
}

void TestPreferences::init()
{
    // Clearing comes before the window is made, because the window reads the store at start and
    // writes the theme key itself.
    QSettings().clear();
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->open());
    // Appending to a name without a tab opens one. Together with the Server tab these two give the
    // three chat views that backgroundAppliedToEveryChatView counts.
    h->probe().append("#room", "hello", "alice");
    h->probe().append("alice", "hi", "alice");
}

void TestPreferences::cleanup()
{
    h.reset();
}

// As a person does: "&Preferences..." in the menu bar.
PreferencesDialog* TestPreferences::openDialog()
{
    // The count is taken first so that a rise of exactly one proves a new dialog was made.
    // twoDialogsStageSeparately opens a second one while the first is still there, so finding some
    // dialog would not be enough.
    const int before = h->window()->findChildren<PreferencesDialog*>().size();
    QAction* action = menuAction(h->window(), QStringLiteral("&Preferences..."));
    if (!action)
        return nullptr;
    action->trigger();
    const QList<PreferencesDialog*> dialogs = h->window()->findChildren<PreferencesDialog*>();
    if (dialogs.size() != before + 1)
        return nullptr;
    // Qt lists children in the order they were added, so the last dialog is the one just opened. A
    // null result means the action was not found, no single new dialog appeared or it was not
    // exposed in time; callers check for it.
    PreferencesDialog* dialog = dialogs.last();
    return QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

// Clicks the real button, so the dialog's own button handling is tested as well. The box must
// contain the button asked for, since QDialogButtonBox::button returns null otherwise.
void TestPreferences::press(PreferencesDialog* dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(dialog->m_buttonBox->button(which), Qt::LeftButton);
}

// The application-wide preference keys present in the store (the connect
// dialog keeps its own keys beside them).
QStringList TestPreferences::storedPreferenceKeys()
{
    // A new preference needs its key here and in the expected list of
    // everyKeyStoredAndReadBackAtNextStart, which compares the number of keys found with the
    // length of that list.
    static const QStringList preferenceKeys{
        "theme", "chatFont", "timestampFormat", "emojiSize", "logEnabled", "logPath", "chatBgImage",
        "chatBgColor", "autoReconnect", "reconnectDelay", "reconnectAttempts", "pingInterval",
        "pingTimeout", "acceptInvalidSsl"};
    const QStringList present = QSettings().allKeys();
    QStringList keys;
    // Walking the fixed list rather than the store gives the result a known order and leaves out
    // keys that belong to others.
    for (const QString& key : preferenceKeys)
        if (present.contains(key))
            keys << key;
    return keys;
}

// Puts the outermost sheet first and the view's own last, the order in which nearer sheets gain
// precedence. Finding a rule in the joined text shows that it is set somewhere in the chain, not
// that it wins; backgroundShown checks the painted result.
QString TestPreferences::lookOf(const QWidget* view)
{
    QString sheets;
    for (const QWidget* w = view; w; w = w->parentWidget())
        sheets.prepend(w->styleSheet());
    return sheets;
}

QColor TestPreferences::backgroundShown(QTextBrowser* view)
{
    // The viewport is grabbed without frame or scroll bars, and text fills it from the top. With
    // only a few rows the bottom right corner stays empty, so a 400 by 300 viewport is read at
    // (398, 298).
    const QImage shown = view->viewport()->grab().toImage();
    return shown.pixelColor(shown.width() - 2, shown.height() - 2);
}

// Follows the order of the tab names and skips tabs without a chat view.
QList<QTextBrowser*> TestPreferences::chatViews(const MainWindowProbe& probe)
{
    QList<QTextBrowser*> views;
    for (const QString& name : probe.tabNames())
        if (QTextBrowser* view = probe.tab(name).chatView)
            views << view;
    return views;
}

// Saves an image of a single colour, so that however it is stretched or cropped every painted
// pixel can be compared with that colour. The result is empty if saving fails, for instance on a
// file system that refuses the name; callers must check this before using the path.
QString TestPreferences::makeImage(const QString& name)
{
    const QString path = tmp.filePath(name);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path) ? path : QString();
}

void TestPreferences::emptyStoreGivesBuiltState()
{
    MainWindowProbe& p = h->probe();
    QCOMPARE(p.preferences().timestampFormat, QStringLiteral("[HH:mm:ss]"));
    QCOMPARE(p.preferences().chatFont.family(), QStringLiteral("Monaco"));
    QCOMPARE(p.preferences().chatFont.pointSize(), 12);
    QCOMPARE(p.preferences().emojiSize, 20);
    QVERIFY(p.preferences().autoReconnect);
    QCOMPARE(p.preferences().reconnectDelay, 10);
    // Zero means no limit; the dialog shows it as "Unlimited".
    QCOMPARE(p.preferences().reconnectAttempts, 0);
    QCOMPARE(p.preferences().pingInterval, 60);
    QCOMPARE(p.preferences().pingTimeout, 45);
    QVERIFY(!p.preferences().acceptInvalidSsl);
    QVERIFY(!p.preferences().logEnabled);
    QVERIFY(p.preferences().logPath.isEmpty());
    QVERIFY(p.preferences().chatBgImage.isEmpty());
    QVERIFY(!p.preferences().chatBgColor.isValid());

    // Starting stores the theme and nothing else. The other values above are fallbacks held in
    // memory, which cancelStoresNothing also relies on.
    QCOMPARE(storedPreferenceKeys(), QStringList{"theme"});
    QCOMPARE(stored("theme"), QStringLiteral("light"));
    for (QTextBrowser* view : chatViews(p)) {
        QVERIFY(lookOf(view).contains("background-color: #ffffff;"));
        // The font preference is Monaco 12, yet the views use the user list's font.
        QCOMPARE(view->font(), p.userList()->font());
    }
}

void TestPreferences::everyKeyStoredAndReadBackAtNextStart_data()
{
    QTest::addColumn<QDialogButtonBox::StandardButton>("button");
    QTest::newRow("Apply") << QDialogButtonBox::Apply;
    QTest::newRow("OK") << QDialogButtonBox::Ok;
}

void TestPreferences::everyKeyStoredAndReadBackAtNextStart()
{
    QFETCH(QDialogButtonBox::StandardButton, button);

    // OK deletes the dialog. The QPointer turns null when that happens, which the check after the
    // click waits for; a plain pointer would be left dangling.
    QPointer<PreferencesDialog> dialog = openDialog();
    QVERIFY(dialog);
    // The controls get values that differ from the fallbacks, such as 25 instead of 10 for the
    // delay, so that a value read back later cannot be a fallback mistaken for a stored one.
    dialog->tsCombo->setCurrentText("[HH:mm]");
    dialog->emojiSpin->setValue(30);
    dialog->logCheck->setChecked(true);
    // The spaces around the path are there to be trimmed: "/var/log/irc" is what must reach the
    // store.
    dialog->logPathEdit->setText("  /var/log/irc  ");
    dialog->autoReconnectCheck->setChecked(false);
    dialog->reconnectDelaySpin->setValue(25);
    dialog->reconnectAttemptsSpin->setValue(3);
    dialog->pingIntervalSpin->setValue(120);
    dialog->pingTimeoutSpin->setValue(30);
    dialog->sslCheck->setChecked(true);
    // Stages the colour without opening the chooser; backgroundAppliedToEveryChatView goes through
    // the chooser itself.
    dialog->m_selectedBgColor = QColor("#336699");
    press(dialog, button);

    // Values are compared as text, because a store kept in a text format returns strings: true and
    // "true" then match, as do 30 and "30". Theme, font and image were not touched in the dialog
    // but are written all the same.
    const QList<QPair<QString, QVariant>> expected{
        {"theme", "light"},          {"chatFont", QFont("Monaco", 12).toString()},
        {"timestampFormat", "[HH:mm]"}, {"emojiSize", 30},
        {"logEnabled", true},        {"logPath", "/var/log/irc"},
        {"chatBgImage", ""},         {"chatBgColor", "#336699"},
        {"autoReconnect", false},    {"reconnectDelay", 25},
        {"reconnectAttempts", 3},    {"pingInterval", 120},
        {"pingTimeout", 30},         {"acceptInvalidSsl", true}};
    QSettings settings;
    QCOMPARE(storedPreferenceKeys().size(), expected.size());
    for (const auto& [key, value] : expected)
        QCOMPARE(settings.value(key).toString(), value.toString());

    // OK may delete the dialog only once events are processed, hence the retry. Apply must leave
    // it open.
    if (button == QDialogButtonBox::Ok)
        QTRY_VERIFY(!dialog);
    else
        QVERIFY(dialog && dialog->isVisible());

    // The next start reads it all back.
    h.reset();
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->open());
    MainWindowProbe& p = h->probe();
    QCOMPARE(p.preferences().timestampFormat, QStringLiteral("[HH:mm]"));
    QCOMPARE(p.preferences().emojiSize, 30);
    QVERIFY(p.preferences().logEnabled);
    QCOMPARE(p.preferences().logPath, QStringLiteral("/var/log/irc"));
    QCOMPARE(p.preferences().chatBgColor, QColor("#336699"));
    QVERIFY(!p.preferences().autoReconnect);
    QCOMPARE(p.preferences().reconnectDelay, 25);
    QCOMPARE(p.preferences().reconnectAttempts, 3);
    QCOMPARE(p.preferences().pingInterval, 120);
    QCOMPARE(p.preferences().pingTimeout, 30);
    QVERIFY(p.preferences().acceptInvalidSsl);
    // The sheet shows that the rule was set, and the pixel below shows that it takes effect.
    QVERIFY(lookOf(chatViews(p).first()).contains("background-color: #336699;"));
    QCOMPARE(backgroundShown(p.tab("Server").chatView), QColor("#336699"));

    PreferencesDialog* again = openDialog();
    QVERIFY(again);
    QCOMPARE(again->tsCombo->currentText(), QStringLiteral("[HH:mm]"));
    QCOMPARE(again->pingIntervalSpin->value(), 120);
    QVERIFY(again->sslCheck->isChecked());
    // With no background chosen the preview carries a text; a colour or an image clears it.
    QCOMPARE(again->bgPreview->text(), QString());
}

void TestPreferences::storedValuesShownWithinRanges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("storedBefore");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("storedAfter");

    // Each row follows one key from the store through the dialog and back. An emoji size of 100 is
    // shown as 48, the top of the range, and Apply then stores 48. Three spaces as log path are
    // shown unchanged and only trimmed on Apply, which stores an empty text. A colour leaves the
    // preview without text and is written back in lower case.
    QTest::newRow("unknown timestamp format") << "timestampFormat" << QVariant("yyyy") << "[HH:mm:ss]" << "[HH:mm:ss]";
    QTest::newRow("emoji size above range") << "emojiSize" << QVariant(100) << "48" << "48";
    QTest::newRow("delay below range") << "reconnectDelay" << QVariant(0) << "1 sec" << "1";
    QTest::newRow("timeout above range") << "pingTimeout" << QVariant(500) << "120 sec" << "120";
    QTest::newRow("no attempt limit") << "reconnectAttempts" << QVariant(0) << "Unlimited" << "0";
    QTest::newRow("log path of spaces") << "logPath" << QVariant("   ") << "   " << "";
    QTest::newRow("colour in capitals") << "chatBgColor" << QVariant("#1E1E1E") << "" << "#1e1e1e";
}

void TestPreferences::storedValuesShownWithinRanges()
{
    QFETCH(QString, key);
    QFETCH(QVariant, storedBefore);
    QFETCH(QString, shown);
    QFETCH(QString, storedAfter);

    // The window made by init has already loaded its preferences, so the key is written between
    // two windows.
    h.reset();
    QSettings().setValue(key, storedBefore);
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->open());

    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    // Every key used in the rows needs an entry here. An unknown key gives a null control and an
    // empty text, which would match a row that expects an empty text.
    const QHash<QString, QWidget*> controls{
        {"timestampFormat", dialog->tsCombo},         {"emojiSize", dialog->emojiSpin},
        {"reconnectDelay", dialog->reconnectDelaySpin}, {"pingTimeout", dialog->pingTimeoutSpin},
        {"reconnectAttempts", dialog->reconnectAttemptsSpin}, {"logPath", dialog->logPathEdit},
        {"chatBgColor", dialog->bgPreview}};
    QWidget* control = controls.value(key);
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(control))
        text = combo->currentText();
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        text = spin->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        text = edit->text();
    else if (auto* label = qobject_cast<QLabel*>(control))
        text = label->text();
    QCOMPARE(text, shown);

    press(dialog, QDialogButtonBox::Apply);
    QCOMPARE(stored(key), storedAfter);
}

void TestPreferences::loaderDropsUnusableColours_data()
{
    QTest::addColumn<QString>("storedColour");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("storeAfterStart");

    // Black counts as no colour, whether written as a number or by name, and the start also clears
    // it from the store. A usable colour is left in the store as it was written: "#1E1E1E" keeps
    // its capitals there, while the loaded colour names itself "#1e1e1e".
    QTest::newRow("black") << "#000000" << "" << "";
    QTest::newRow("black by name") << "black" << "" << "";
    QTest::newRow("no colour name") << "not-a-colour" << "" << "";
    QTest::newRow("a colour") << "#1E1E1E" << "#1e1e1e" << "#1E1E1E";
    QTest::newRow("empty") << "" << "" << "";
}

void TestPreferences::loaderDropsUnusableColours()
{
    QFETCH(QString, storedColour);
    QFETCH(QString, loaded);
    QFETCH(QString, storeAfterStart);

    h.reset();
    QSettings().setValue("chatBgColor", storedColour);
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->open());

    const QColor colour = h->probe().preferences().chatBgColor;
    // An invalid QColor also gives "#000000" as its name, so validity is asked first; otherwise a
    // dropped colour would look like a loaded black.
    QCOMPARE(colour.isValid() ? colour.name() : QString(), loaded);
    QCOMPARE(stored("chatBgColor"), storeAfterStart);
    // Without a usable colour the views fall back to the light theme's white.
    const QString shownColour = loaded.isEmpty() ? QStringLiteral("#ffffff") : loaded;
    for (QTextBrowser* view : chatViews(h->probe())) {
        QVERIFY(lookOf(view).contains("background-color: " + shownColour + ";"));
        // The palette must agree with the sheet, so both are checked.
        QCOMPARE(view->palette().color(QPalette::Base).name(), shownColour);
    }
}

void TestPreferences::backgroundAppliedToEveryChatView_data()
{
    // The choices are clicked in order within one dialog, and the other columns describe the state
    // after the last one. Preview and view rule are separate columns because they can differ:
    // after a reset the preview turns #f5f5f5 while the views turn #ffffff.
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("viewRule");
    QTest::addColumn<QString>("storedColour");
    QTest::addColumn<bool>("storedImage");

    QTest::newRow("colour") << QStringList{"colour"} << "background-color: #336699;"
                            << "background-color: #336699;" << "#336699" << false;
    QTest::newRow("image") << QStringList{"image"} << "border-image: url("
                           << "border-image: url(" << "" << true;
    QTest::newRow("colour after image drops the image") << QStringList{"image", "colour"}
        << "background-color: #336699;" << "background-color: #336699;" << "#336699" << false;
    // An image rule comes with a white background colour, so finding white in the views shows that
    // the colour staged first is gone.
    QTest::newRow("image after colour drops the colour") << QStringList{"colour", "image"}
        << "border-image: url(" << "background-color: white;" << "" << true;
    QTest::newRow("reset") << QStringList{"colour", "reset"} << "background-color: #f5f5f5;"
                           << "background-color: #ffffff;" << "" << false;
}

void TestPreferences::backgroundAppliedToEveryChatView()
{
    QFETCH(QStringList, choices);
    QFETCH(QString, preview);
    QFETCH(QString, viewRule);
    QFETCH(QString, storedColour);
    QFETCH(bool, storedImage);

    const QString image = makeImage();
    QVERIFY(!image.isEmpty());
    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->bgPreview->text(), QStringLiteral("None image..."));

    for (const QString& choice : choices) {
        // A new answerer for each choice ties the check at the end of the loop to that choice. The
        // answer must be queued before the click, because the chooser is opened and answered while
        // the click is being handled.
        ModalAnswerer answer;
        if (choice == "colour") {
            answer.chooseColor(QColor("#336699"));
            QTest::mouseClick(dialog->bgColorBtn, Qt::LeftButton);
            QCOMPARE(answer.initialColor(), QColor(Qt::white)); // nothing staged: starts on white
        } else if (choice == "image") {
            answer.chooseFile(image);
            QTest::mouseClick(dialog->bgImageBtn, Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->bgResetBtn, Qt::LeftButton);
        }
        QVERIFY(answer.allAnswered());
    }
    QVERIFY2(dialog->bgPreview->styleSheet().contains(preview), qPrintable(dialog->bgPreview->styleSheet()));
    // Staged only: the window changes on Apply.
    QVERIFY(!h->probe().preferences().chatBgColor.isValid());
    QVERIFY(h->probe().preferences().chatBgImage.isEmpty());

    press(dialog, QDialogButtonBox::Apply);
    QCOMPARE(stored("chatBgColor"), storedColour);
    QCOMPARE(stored("chatBgImage"), storedImage ? image : QString());
    const QList<QTextBrowser*> views = chatViews(h->probe());
    // Guards the loop below: with no views it would pass without checking anything.
    QCOMPARE(views.size(), 3);
    for (QTextBrowser* view : views) {
        QVERIFY2(lookOf(view).contains(viewRule), qPrintable(lookOf(view)));
        if (storedImage)
            QVERIFY(lookOf(view).contains(QStringLiteral("url(\"%1\")").arg(image)));
    }

    // A tab opened later gets the same background at once.
    h->probe().append("carol", "later", "carol");
    QVERIFY(lookOf(h->probe().tab("carol").chatView).contains(viewRule));
}

// Choosing one kind of background in the dialog drops the other, so both keys are written to the
// store directly to get them side by side.
void TestPreferences::storedImageWinsOverColour()
{
    const QString image = makeImage();
    QVERIFY(!image.isEmpty());
    h.reset();
    QSettings().setValue("chatBgImage", image);
    QSettings().setValue("chatBgColor", "#336699");
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->open());

    QCOMPARE(h->probe().preferences().chatBgColor, QColor("#336699")); // kept, not shown
    for (QTextBrowser* view : chatViews(h->probe())) {
        QVERIFY(lookOf(view).contains(QStringLiteral("border-image: url(\"%1\")").arg(image)));
        QVERIFY(lookOf(view).contains("background-color: white;"));
    }
    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->bgPreview->styleSheet().startsWith("border-image: url("));
    QVERIFY(dialog->bgPreview->text().isEmpty());
}

void TestPreferences::imagePathsWithStyleSheetSyntax_data()
{
    QTest::addColumn<QString>("name");
    // The names hold characters that mean something in a style sheet: quotes end a string, a
    // parenthesis ends url( and a backslash starts an escape. The "sheet text" row would, if taken
    // as syntax, close the rule and set the scroll bars to 30px. File systems that forbid quotes
    // or newlines in names cannot hold these files, and the test then fails at makeImage.
    QTest::newRow("double quote") << QStringLiteral("just\"quote.png");
    QTest::newRow("quoted word") << QStringLiteral("my \"best\" background.png");
    QTest::newRow("quote and parenthesis") << QStringLiteral("a\").png");
    QTest::newRow("sheet text") << QStringLiteral("x\") 0 0 0 0; } QScrollBar { width: 30px; } y.png");
    QTest::newRow("newline") << QStringLiteral("two\nlines.png");
    QTest::newRow("backslash and parenthesis") << QStringLiteral("back\\ground (1).png");
    QTest::newRow("closing parenthesis and apostrophe") << QStringLiteral("it's a) b.png");
}

// A path is file-name text: it must not end the sheet's url(...) early. The
// views and the dialog's preview show the image, and their scroll-bar rules
// still hold. With VELKORO_SCREENSHOT_DIR set the view is saved there.
void TestPreferences::imagePathsWithStyleSheetSyntax()
{
    QFETCH(QString, name);
    const QString image = makeImage(name);
    QVERIFY(!image.isEmpty());
    // Qt only warns about a sheet it cannot parse and then ignores it. The warning is made a
    // failure before the new window is built, so the sheets set during its start are covered.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Could not parse")));
    h.reset();
    QSettings().setValue("chatBgImage", image);
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->open());
    // The tabs opened in init went away with the first window.
    h->probe().append("#room", "hello", "alice");

    // Read from the saved file, so the comparison holds for whatever colour makeImage uses.
    const QColor shown = QImage(image).pixelColor(0, 0);
    QTextBrowser* view = h->probe().tab("#room").chatView;
    QVERIFY(view);
    // Only the current tab's page is visible, and a hidden view would never count as exposed.
    h->probe().makeCurrent("#room");
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QImage grabbed = view->grab().toImage();
    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // The row's name becomes part of the file name: "quoted word" is saved as
        // background-quoted-word.png.
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(grabbed.save(QStringLiteral("%1/background-%2.png").arg(dir, tag)));
    }
    // The middle, ten pixels above the bottom, lies below the single row of text and inside the
    // frame.
    QCOMPARE(grabbed.pixelColor(grabbed.width() / 2, grabbed.height() - 10), shown);
    // The scroll bar rule gives a width of 8. A sheet cut short by the path would lose it, and the
    // "sheet text" row would give 30.
    QCOMPARE(view->verticalScrollBar()->sizeHint().width(), 8);

    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    const QImage preview = dialog->bgPreview->grab().toImage();
    QCOMPARE(preview.pixelColor(preview.width() / 2, preview.height() / 2), shown);

}

void TestPreferences::timestampFormatUsedByNextRow()
{
    // This row is written before the change and must keep its seconds, since a new format applies
    // only to rows appended later.
    h->probe().append("Server", "before");
    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    dialog->tsCombo->setCurrentText("[HH:mm]");
    press(dialog, QDialogButtonBox::Apply);
    h->probe().append("Server", "after");

    const QString text = h->probe().chat("Server").text();
    QVERIFY2(text.contains(QRegularExpression(R"(\[\d\d:\d\d:\d\d\]\s*before)")), qPrintable(text));
    // The closing bracket directly after the minutes keeps this pattern from matching a time with
    // seconds.
    QVERIFY2(text.contains(QRegularExpression(R"(\[\d\d:\d\d\]\s*after)")), qPrintable(text));
}

// The font differs from the other settings: the chooser changes the loaded preference at once, and
// Cancel does not take it back. It reaches the store only on OK or Apply, so the next dialog shows
// the font even though the store has no key for it yet.
void TestPreferences::fontChosenIsKeptAfterCancel()
{
    const QFont chosen(QStringLiteral("DejaVu Sans"), 15);
    QPointer<PreferencesDialog> dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fontBtn->text(), QStringLiteral("Monaco 12"));

    ModalAnswerer answer;
    answer.then<QFontDialog>([&](QFontDialog* fonts) {
        fonts->setCurrentFont(chosen);
        fonts->accept();
    });
    QTest::mouseClick(dialog->fontBtn, Qt::LeftButton);
    QVERIFY(answer.allAnswered());
    const QFont taken = h->probe().preferences().chatFont;
    // Family and size are compared rather than the whole font, because the font dialog may fill in
    // further attributes. Later checks compare with the font actually taken.
    QCOMPARE(taken.family(), chosen.family());
    QCOMPARE(taken.pointSize(), 15);
    QCOMPARE(dialog->fontBtn->text(), QStringLiteral("DejaVu Sans 15"));

    press(dialog, QDialogButtonBox::Cancel);
    QTRY_VERIFY(!dialog);
    QCOMPARE(h->probe().preferences().chatFont, taken);
    QVERIFY(!QSettings().contains("chatFont"));

    PreferencesDialog* next = openDialog();
    QVERIFY(next);
    QCOMPARE(next->fontBtn->text(), QStringLiteral("DejaVu Sans 15"));
    press(next, QDialogButtonBox::Apply);
    QCOMPARE(stored("chatFont"), taken.toString());
    // Stored, not shown: the views keep the user list's font.
    for (QTextBrowser* view : chatViews(h->probe()))
        QCOMPARE(view->font(), h->probe().userList()->font());
}

void TestPreferences::logDirectoryChooser()
{
    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    // An existing directory, so that a chooser opened on the typed path would really start there
    // and be noticed below.
    dialog->logPathEdit->setText("/usr/share");
    QPushButton* browse = nullptr;
    // The button is found by its text, so changing the "..." label breaks this search.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == "...")
            browse = button;
    QVERIFY(browse);

    ModalAnswerer answer;
    answer.chooseFile(tmp.path());
    QTest::mouseClick(browse, Qt::LeftButton);
    QVERIFY(answer.allAnswered());
    const QString startedIn = answer.fileDialogDirectory();
    QVERIFY(!startedIn.isEmpty());
    QVERIFY(startedIn != "/usr/share"); // the default directory, not the typed path
    // Both paths are normalised, so a trailing slash makes no difference.
    QCOMPARE(QDir(dialog->logPathEdit->text()).absolutePath(), QDir(tmp.path()).absolutePath());
}

void TestPreferences::cancelStoresNothing()
{
    QPointer<PreferencesDialog> dialog = openDialog();
    QVERIFY(dialog);
    dialog->tsCombo->setCurrentText("hh:mm");
    dialog->m_selectedBgColor = QColor("#336699");
    // Escape rejects a dialog just as Cancel does; the Cancel button itself is clicked in
    // fontChosenIsKeptAfterCancel.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog);
    QCOMPARE(storedPreferenceKeys(), QStringList{"theme"});
    QCOMPARE(h->probe().preferences().timestampFormat, QStringLiteral("[HH:mm:ss]"));
    QVERIFY(!h->probe().preferences().chatBgColor.isValid());
}

void TestPreferences::twoDialogsStageSeparately()
{
    PreferencesDialog* first = openDialog();
    // The second dialog has to be open before the first one applies, so that it still holds a
    // state without a colour.
    PreferencesDialog* second = openDialog();
    QVERIFY(first && second && first != second);

    ModalAnswerer answer;
    answer.chooseColor(QColor("#336699"));
    QTest::mouseClick(first->bgColorBtn, Qt::LeftButton);
    QVERIFY(answer.allAnswered());
    QCOMPARE(second->bgPreview->text(), QStringLiteral("None image..."));

    press(first, QDialogButtonBox::Apply);
    QCOMPARE(stored("chatBgColor"), QStringLiteral("#336699"));
    // Apply writes all of a dialog's values, not just the changed ones. The second dialog has no
    // colour staged, so it replaces "#336699" in the store with an empty text.
    press(second, QDialogButtonBox::Apply); // the last one applied wins
    QCOMPARE(stored("chatBgColor"), QString());
    QVERIFY(!h->probe().preferences().chatBgColor.isValid());
}

void TestPreferences::darkThemeLooks()
{
    // Switching the theme stores it at once, without the dialog.
    h->probe().applyTheme("dark");
    QCOMPARE(stored("theme"), QStringLiteral("dark"));
    QCOMPARE(h->probe().currentTheme(), QStringLiteral("dark"));
    QCOMPARE(h->probe().userList()->styleSheet(), QStringLiteral("QListWidget { border: 1px solid #555; }"));
    QVERIFY(h->probe().tabWidget()->styleSheet().contains("background-color: #3A3A3A"));
    for (QTextBrowser* view : chatViews(h->probe())) {
        QVERIFY(lookOf(view).contains("border: 1px solid #555;"));
        // No background is chosen here, so the views take the dark theme's own colour.
        QVERIFY(lookOf(view).contains("background-color: #1e1e1e;"));
    }

    // OK and Apply always go back to the light theme.
    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    press(dialog, QDialogButtonBox::Apply);
    QCOMPARE(stored("theme"), QStringLiteral("light"));
    QVERIFY(h->probe().tabWidget()->styleSheet().contains("background-color: #F0F0F0"));
    QCOMPARE(dialog->m_buttonBox->button(QDialogButtonBox::Ok)->objectName(), QStringLiteral("connectButton"));
    QCOMPARE(dialog->m_buttonBox->button(QDialogButtonBox::Cancel)->objectName(), QStringLiteral("cancelButton"));
}

// Each page as a person sees it; with VELKORO_SCREENSHOT_DIR set (under
// xvfb-run, QT_QPA_PLATFORM=xcb) the dialog is saved there once per page.
void TestPreferences::screenshotOfEveryPage()
{
    PreferencesDialog* dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->width() >= 560 && dialog->height() >= 520);
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize()); // fixed size
    auto* pages = dialog->findChild<QTabWidget*>();
    QVERIFY(pages);
    QCOMPARE(pages->count(), 3);

    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    // The size and page checks above run in any case; only the saving is skipped, although the
    // whole test is then reported as skipped.
    if (dir.isEmpty())
        QSKIP("VELKORO_SCREENSHOT_DIR is not set");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // Lets the newly chosen page be laid out and painted before it is grabbed.
        QTest::qWait(100);
        QVERIFY(dialog->grab().save(QStringLiteral("%1/preferences-%2.png").arg(dir, pages->tabText(i).toLower())));
    }
}

// Provides main with a QApplication, which the widgets need. The moc include below is required
// because a class with Q_OBJECT is defined in a source file rather than a header.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
