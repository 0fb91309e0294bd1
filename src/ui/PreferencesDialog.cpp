/*
 * Lets the user edit the preferences held by the main window. The constructor builds three tab
 * pages whose controls start from the window's members, and saveAndApply copies values back, has
 * the window re-apply its look, and then writes the settings from those members. The chat
 * background takes a detour: the choose and reset handlers change only a staged image path and
 * colour, which updateBgPreview draws and a save hands over. The window is read during
 * construction already, so it must exist first and outlive the dialog. The dialog's own theme is
 * put on at show time and again after a save.
 */
#include "PreferencesDialog.h"

#include "DialogButtons.h"
#include "MainWindow.h"
#include "StyleSheetUrl.h"
#include "ThemeManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Family and point size with a space between, so a 10 point Sans reads "Sans 10". A font sized in
// pixels has a pointSize of -1, and that number would show.
QString fontButtonText(const QFont& font)
{
    return font.family() + QLatin1Char(' ') + QString::number(font.pointSize());
}

// The layout is installed on the page at once, so widgets added through addRow become children of
// the page. That is why the page builders create their controls without a parent.
QFormLayout* makePageLayout(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setSpacing(12);
    return form;
}

// Takes the spare width of the row while the height stays at the size hint.
void makeWide(QWidget* control)
{
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Range before value, so that a stored value outside the range shows clamped.
QSpinBox* makeSpin(int minimum, int maximum, int value, const QString& objectName)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(objectName);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

} // namespace

PreferencesDialog::PreferencesDialog(MainWindow* mainWindow)
    : QDialog(mainWindow)
    , m_main(mainWindow)
{
    setWindowTitle(tr("Preferences"));
    setMinimumSize(560, 520);
    // Closing by OK, Cancel or the title bar also deletes the dialog, so it has to live on the
    // heap, and a background staged but not applied is gone with it. A later opening starts again
    // from the window's members.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 20);
    outer->setSpacing(18);
    auto* pages = new QTabWidget;
    outer->addWidget(pages);

    // The builders read m_main and fill the control pointers that saveAndApply dereferences
    // without a check, so the three pages have to be built before a button can be pressed.
    pages->addTab(buildInterfacePage(), tr("Interface"));
    pages->addTab(buildChatPage(), tr("Chat"));
    pages->addTab(buildNetworkPage(), tr("Network"));

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply
                                       | QDialogButtonBox::Cancel);
    // Apply has neither the accept nor the reject role, so the box emits neither accepted nor
    // rejected for it and its click needs a connection of its own.
    connect(m_buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &PreferencesDialog::saveAndApply);
    // Saving comes before accept(), because accepting closes the dialog and thereby schedules its
    // deletion.
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, [this] {
        saveAndApply();
        accept();
    });
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);
    outer->addWidget(m_buttonBox);

    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);
    // Done after the pages and buttons are in, so the size hint covers them. The result, at least
    // the 560 by 520 set above, then becomes both minimum and maximum size.
    adjustSize();
    setFixedSize(size());
}

PreferencesDialog::~PreferencesDialog() = default;

// Styling waits for the show, when the constructor has finished and m_buttonBox exists; applyTheme
// needs both. A repeated show picks up the theme the window has by then.
void PreferencesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyTheme();
}

QWidget* PreferencesDialog::buildInterfacePage()
{
    auto* page = new QWidget;
    QFormLayout* form = makePageLayout(page);

    fontBtn = new QPushButton(fontButtonText(m_main->m_chatFont));
    fontBtn->setObjectName(QStringLiteral("prefsFontButton"));
    makeWide(fontBtn);
    connect(fontBtn, &QPushButton::clicked, this, &PreferencesDialog::chooseFont);
    form->addRow(tr("Chat font:"), fontBtn);

    tsCombo = new QComboBox;
    tsCombo->setObjectName(QStringLiteral("prefsWideCombo"));
    makeWide(tsCombo);
    tsCombo->setEditable(false);
    tsCombo->addItems({QStringLiteral("[HH:mm:ss]"), QStringLiteral("[hh:mm:ss AP]"),
                       QStringLiteral("[HH:mm]"), QStringLiteral("hh:mm")});
    // findText gives -1 for a format that is not in the list, and qMax turns that into 0, so such
    // a format shows as "[HH:mm:ss]" and the next save stores that one. A listed "[HH:mm]" gives
    // index 2 and stays.
    tsCombo->setCurrentIndex(qMax(0, tsCombo->findText(m_main->m_timestampFormat)));
    form->addRow(tr("Timestamp:"), tsCombo);

    // The clamped value is also what a save writes back: a stored size of 60 shows as 48, and OK
    // then stores 48.
    emojiSpin = makeSpin(12, 48, m_main->m_emojiSize, QStringLiteral("prefsSpinBox"));
    form->addRow(tr("Emoji size:"), emojiSpin);

    openNewTabCheck = new QCheckBox(tr("Switch to new tabs automatically"));
    openNewTabCheck->setChecked(true);
    form->addRow(openNewTabCheck);

    form->addRow(new QLabel(tr("Chat background:")));

    bgImageBtn = new QPushButton(tr("Choose Image..."));
    bgImageBtn->setObjectName(QStringLiteral("prefsBgButton"));
    bgColorBtn = new QPushButton(tr("Solid Color..."));
    bgColorBtn->setObjectName(QStringLiteral("prefsBgButton"));
    bgResetBtn = new QPushButton(tr("Reset"));
    bgResetBtn->setObjectName(QStringLiteral("prefsDeleteButton"));
    auto* bgButtons = new QHBoxLayout;
    bgButtons->addWidget(bgImageBtn);
    bgButtons->addWidget(bgColorBtn);
    bgButtons->addWidget(bgResetBtn);
    bgButtons->addStretch();
    form->addRow(bgButtons);

    bgPreview = new QLabel;
    bgPreview->setMinimumHeight(60);
    bgPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bgPreview->setAlignment(Qt::AlignCenter);
    bgPreview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    form->addRow(bgPreview);

    // The staged pair starts as a copy of what the window uses now, so a save without a new choice
    // writes the same background back. The preview label must exist before updateBgPreview runs.
    m_selectedBgImage = m_main->m_chatBgImage;
    m_selectedBgColor = m_main->m_chatBgColor;
    updateBgPreview();
    connect(bgImageBtn, &QPushButton::clicked, this, &PreferencesDialog::chooseBgImage);
    connect(bgColorBtn, &QPushButton::clicked, this, &PreferencesDialog::chooseBgColor);
    connect(bgResetBtn, &QPushButton::clicked, this, &PreferencesDialog::resetBackground);
    return page;
}

QWidget* PreferencesDialog::buildChatPage()
{
    auto* page = new QWidget;
    QFormLayout* form = makePageLayout(page);

    completionSuffixEdit = new QLineEdit(QStringLiteral(":"));
    makeWide(completionSuffixEdit);
    completionSuffixEdit->setMaxLength(3);
    form->addRow(tr("Nick completion suffix:"), completionSuffixEdit);

    completionMinSpin = makeSpin(1, 10, 1, QStringLiteral("prefsSpinBox"));
    form->addRow(tr("Min prefix length:"), completionMinSpin);

    logCheck = new QCheckBox(tr("Enable logging"));
    logCheck->setChecked(m_main->m_logEnabled);
    form->addRow(logCheck);

    // May also be typed by hand; the path is not checked here, and a save strips the spaces around
    // it.
    logPathEdit = new QLineEdit(m_main->m_logPath);
    logPathEdit->setPlaceholderText(tr("Log directory path..."));
    auto* browseBtn = new QPushButton(QStringLiteral("..."));
    browseBtn->setObjectName(QStringLiteral("prefsBgButton"));
    connect(browseBtn, &QPushButton::clicked, this, &PreferencesDialog::chooseLogDirectory);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(logPathEdit);
    logRow->addWidget(browseBtn);
    form->addRow(tr("Log path:"), logRow);

    highlightCheck = new QCheckBox(tr("Highlight when your nick is mentioned"));
    highlightCheck->setChecked(true);
    form->addRow(highlightCheck);

    soundCheck = new QCheckBox(tr("Play sound on highlight"));
    soundCheck->setChecked(false);
    form->addRow(soundCheck);

    userSortCombo = new QComboBox;
    userSortCombo->setObjectName(QStringLiteral("prefsWideCombo"));
    makeWide(userSortCombo);
    userSortCombo->addItems({tr("Alphabetical"), tr("By status then alpha")});
    form->addRow(tr("User list sorting:"), userSortCombo);
    return page;
}

QWidget* PreferencesDialog::buildNetworkPage()
{
    auto* page = new QWidget;
    QFormLayout* form = makePageLayout(page);

    autoReconnectCheck = new QCheckBox(tr("Auto-reconnect on disconnect"));
    autoReconnectCheck->setChecked(m_main->m_autoReconnect);
    // From 1 to 300 seconds. The suffix is only for display: value() still returns the bare
    // number.
    reconnectDelaySpin = makeSpin(1, 300, m_main->m_reconnectDelay, QStringLiteral("prefsWideSpin"));
    reconnectDelaySpin->setSuffix(tr(" sec"));
    makeWide(reconnectDelaySpin);
    reconnectAttemptsSpin = makeSpin(0, 100, m_main->m_reconnectAttempts,
                                     QStringLiteral("prefsWideSpin"));
    // A spin box shows its special text in place of its minimum, so 0 reads "Unlimited" while
    // value() returns 0 and 0 is what gets stored.
    reconnectAttemptsSpin->setSpecialValueText(tr("Unlimited"));
    makeWide(reconnectAttemptsSpin);
    form->addRow(autoReconnectCheck);
    form->addRow(tr("Reconnect delay:"), reconnectDelaySpin);
    form->addRow(tr("Max attempts:"), reconnectAttemptsSpin);

    pingIntervalSpin = makeSpin(10, 600, m_main->m_pingInterval, QStringLiteral("prefsWideSpin"));
    pingIntervalSpin->setSuffix(tr(" sec"));
    makeWide(pingIntervalSpin);
    form->addRow(tr("PING interval:"), pingIntervalSpin);

    pingTimeoutSpin = makeSpin(5, 120, m_main->m_pingTimeout, QStringLiteral("prefsWideSpin"));
    pingTimeoutSpin->setSuffix(tr(" sec"));
    makeWide(pingTimeoutSpin);
    form->addRow(tr("PONG timeout:"), pingTimeoutSpin);

    sslCheck = new QCheckBox(tr("Accept invalid SSL certificates"));
    sslCheck->setChecked(m_main->m_acceptInvalidSSl);
    form->addRow(sslCheck);

    authCombo = new QComboBox;
    authCombo->setObjectName(QStringLiteral("prefsWideCombo"));
    makeWide(authCombo);
    authCombo->addItems({tr("Server password"), tr("SASL PLAIN"), tr("SASL EXTERNAL")});
    form->addRow(tr("Auth method:"), authCombo);
    return page;
}

// The font is not staged: it goes into the main window at once, so a later
// Cancel keeps it and the next OK or Apply of any dialog stores it.
void PreferencesDialog::chooseFont()
{
    QFontDialog dialog(m_main->m_chatFont, this);
    if (DialogButtons::exec(dialog) != QDialog::Accepted)
        return;
    const QFont font = dialog.selectedFont();
    // Only the member changes here. The chat takes on the font when saveAndApply calls
    // applyChatFont, while the button shows the new choice right away.
    m_main->m_chatFont = font;
    fontBtn->setText(fontButtonText(font));
}

void PreferencesDialog::chooseBgImage()
{
    QFileDialog dialog(this, tr("Select Background Image"), QString(),
                       tr("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // value(0) gives an empty string for an empty list, where at(0) would assert. Cancel and an
    // empty selection thus end in the same early return, with the staged background untouched.
    const QString path = DialogButtons::exec(dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (path.isEmpty())
        return;
    // Image and colour exclude each other: staging one clears the other, with an invalid QColor
    // standing for "no colour". Without this a colour picked after an image would stay hidden,
    // since the preview looks at the image first.
    m_selectedBgImage = path;
    m_selectedBgColor = QColor();
    updateBgPreview();
}

void PreferencesDialog::chooseBgColor()
{
    // The picker opens on the staged colour, or on white when none is staged, as after choosing an
    // image.
    const QColor initial = m_selectedBgColor.isValid() ? m_selectedBgColor : QColor(Qt::white);
    const QColor color = DialogButtons::askColor(initial, this, tr("Select Background Color"));
    // An invalid colour means nothing was picked, and the staged background stays as it was.
    if (!color.isValid())
        return;
    m_selectedBgColor = color;
    m_selectedBgImage.clear();
    updateBgPreview();
}

void PreferencesDialog::resetBackground()
{
    // Both empty is the state for "no background". The window keeps its present one until OK or
    // Apply.
    m_selectedBgImage.clear();
    m_selectedBgColor = QColor();
    updateBgPreview();
}

void PreferencesDialog::chooseLogDirectory()
{
    QFileDialog dialog(this, tr("Select log directory"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The choice only fills the line edit, so a picked directory reaches the window the same way
    // as a typed one, on saving. Cancel leaves the typed text alone.
    const QString dir = DialogButtons::exec(dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (!dir.isEmpty())
        logPathEdit->setText(dir);
}

// Clears the old sheet, lets DialogButtons style the button box, and then sets the sheet for the
// window's current theme. It reads the theme from the window, so a theme change has to reach the
// window before this runs.
void PreferencesDialog::applyTheme()
{
    const QString theme = m_main->currentTheme;
    setStyleSheet(QString());
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(true);

    DialogButtons::style(m_buttonBox);

    setStyleSheet(ThemeManager::preferencesDialogStyleSheet(theme));
    updateGeometry();
    repaint();
}

// Draws the staged background, not the window's: an image comes first, then a colour, then a light
// grey with a text saying there is none. Whoever changes the staged pair has to call this
// afterwards. A staged red gives "background-color: #ff0000;" followed by the border rules.
void PreferencesDialog::updateBgPreview()
{
    QString sheet;
    // The path goes through styleSheetUrl because a quote in a file name would otherwise end the
    // url: a"b.png becomes url("a\"b.png").
    if (!m_selectedBgImage.isEmpty())
        sheet = QStringLiteral("border-image: %1 0 0 0 0 stretch stretch;").arg(styleSheetUrl(m_selectedBgImage));
    else if (m_selectedBgColor.isValid())
        sheet = QStringLiteral("background-color: %1;").arg(m_selectedBgColor.name());
    else
        sheet = QStringLiteral("background-color: #f5f5f5;");
    bgPreview->setStyleSheet(sheet + QStringLiteral(" border: 1px solid #999; border-radius: 4px;"));

    const bool nothingStaged = m_selectedBgImage.isEmpty() && !m_selectedBgColor.isValid();
    bgPreview->setText(nothingStaged ? tr("None image...") : QString());
}

// Shared by OK and Apply. The window's members are set first and the settings are written from
// them, so the store and the running window hold the same values.
void PreferencesDialog::saveAndApply()
{
    const QString newTheme = QStringLiteral("light");
    m_main->applyTheme(newTheme);
    // chooseFont has already put the font into the window, so only applying it is left.
    m_main->applyChatFont();

    m_main->m_timestampFormat = tsCombo->currentText();
    m_main->m_emojiSize = emojiSpin->value();
    m_main->m_logEnabled = logCheck->isChecked();
    m_main->m_logPath = logPathEdit->text().trimmed();
    // Both halves of the staged background go over before applyChatBackground, so that it does not
    // meet a new image beside an old colour.
    m_main->m_chatBgImage = m_selectedBgImage;
    m_main->m_chatBgColor = m_selectedBgColor;
    m_main->applyChatBackground();

    m_main->m_autoReconnect = autoReconnectCheck->isChecked();
    m_main->m_reconnectDelay = reconnectDelaySpin->value();
    m_main->m_reconnectAttempts = reconnectAttemptsSpin->value();
    m_main->m_pingInterval = pingIntervalSpin->value();
    m_main->m_pingTimeout = pingTimeoutSpin->value();
    m_main->m_acceptInvalidSSl = sslCheck->isChecked();

    // Without arguments the store is located by the application and organization names, so those
    // must be set before. The key strings are the stored format: renaming one here would leave the
    // value saved under the old key behind.
    QSettings settings;
    settings.setValue(QStringLiteral("theme"), newTheme);
    settings.setValue(QStringLiteral("chatFont"), m_main->m_chatFont.toString());
    settings.setValue(QStringLiteral("timestampFormat"), m_main->m_timestampFormat);
    settings.setValue(QStringLiteral("emojiSize"), m_main->m_emojiSize);
    settings.setValue(QStringLiteral("logEnabled"), m_main->m_logEnabled);
    settings.setValue(QStringLiteral("logPath"), m_main->m_logPath);
    settings.setValue(QStringLiteral("chatBgImage"), m_main->m_chatBgImage);
    // An invalid colour is stored as an empty string, because name() of an invalid QColor returns
    // "#000000" and would read back as a black background. A valid one is stored as #rrggbb,
    // without its alpha.
    settings.setValue(QStringLiteral("chatBgColor"),
                      m_main->m_chatBgColor.isValid() ? m_main->m_chatBgColor.name() : QString());
    settings.setValue(QStringLiteral("autoReconnect"), m_main->m_autoReconnect);
    settings.setValue(QStringLiteral("reconnectDelay"), m_main->m_reconnectDelay);
    settings.setValue(QStringLiteral("reconnectAttempts"), m_main->m_reconnectAttempts);
    settings.setValue(QStringLiteral("pingInterval"), m_main->m_pingInterval);
    settings.setValue(QStringLiteral("pingTimeout"), m_main->m_pingTimeout);
    // The key and the member differ in the case of their last letters; stored values are found
    // under the key's spelling.
    settings.setValue(QStringLiteral("acceptInvalidSsl"), m_main->m_acceptInvalidSSl);

    // Apply leaves the dialog open, so it has to restyle itself after the window's theme was
    // applied.
    applyTheme();
}
