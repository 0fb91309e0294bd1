/*
 * Builds the form in which one server profile is edited and gives the result back as plain values.
 * The constructor fills the fields from a ServerConfig and a "host:port" string; getConfig() and
 * fullAddress() rebuild both from whatever the fields hold when they are called. The password may
 * arrive after the form is on screen: fillPassword() and passwordEdited() both rest on the line
 * edit's modified flag, which decides whether the keyring's answer or the user's typing counts.
 * Save goes through accept(), which keeps the dialog open while nicknamesProblem() has something
 * to report.
 */
#include "ServerEditDialog.h"

#include "ConnectDialog.h"
#include "DialogButtons.h"
#include "NicknameRule.h"
#include "ProfileHelpers.h"
#include "ThemeManager.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ProfileHelpers;

// Checks the main nickname first and stops at the first problem, so with two bad names the user
// hears of the alternative one after the main one is corrected.
QString ProfileHelpers::nicknamesProblem(const QString& nick, const QString& altNick)
{
    // An empty name is turned into an empty reason without asking NicknameRule, which is how a
    // blank field passes.
    if (const QString why = nick.isEmpty() ? QString() : NicknameRule::problem(nick); !why.isEmpty())
        return QObject::tr("The nickname is not usable. %1").arg(why);
    if (const QString why = altNick.isEmpty() ? QString() : NicknameRule::problem(altNick); !why.isEmpty())
        return QObject::tr("The alternative nickname is not usable. %1").arg(why);
    return {};
}

// The texts are also the stored values: getConfig() returns the chosen one and the constructor
// looks it up again by exact match. Rewording or translating an entry makes profiles saved with
// the old text fall back to the default. The default has to stay at index 2, the fallback index
// the constructor passes.
QStringList ServerEditDialog::authMethods()
{
    return {QStringLiteral("None"),
            QStringLiteral("Server Password (PASS)"),
            ServerConfig::DefaultAuthMethod,
            QStringLiteral("NickServ (/msg NickServ IDENTIFY)"),
            QStringLiteral("SASL PLAIN"),
            QStringLiteral("SASL EXTERNAL")};
}

// Stored and matched by full text, just like the auth methods. The default comes first because the
// constructor falls back to index 0.
QStringList ServerEditDialog::encodings()
{
    return {ServerConfig::DefaultEncoding,
            QStringLiteral("ISO-8859-1 (Latin-1)"),
            QStringLiteral("ISO-8859-2 (Central European)"),
            QStringLiteral("ISO-8859-5 (Cyrillic)"),
            QStringLiteral("ISO-8859-7 (Greek)"),
            QStringLiteral("ISO-8859-15 (Latin-9)"),
            QStringLiteral("Windows-1251 (Cyrillic)"),
            QStringLiteral("Windows-1252 (Western)"),
            QStringLiteral("KOI8-R"),
            QStringLiteral("KOI8-U"),
            QStringLiteral("GBK (Chinese)"),
            QStringLiteral("Shift-JIS (Japanese)"),
            QStringLiteral("EUC-KR (Korean)")};
}

namespace {

// Selects `wanted` (or `fallbackText` when it is empty) by exact match, else the given index.
void selectExact(QComboBox* combo, const QString& wanted, const QString& fallbackText, int fallbackIndex)
{
    // findText gives -1 when nothing matches. A stored "sasl plain" differs in case from "SASL
    // PLAIN", so for the auth combo found is -1 and index 2, the default method, is selected.
    const int found = combo->findText(wanted.isEmpty() ? fallbackText : wanted,
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found >= 0 ? found : fallbackIndex);
}

// Template for applyComboBoxStyles(): %1 is the border, %2 the background, %3 the text, %4 the
// accent and %5 the arrow image. On focus the border grows from 1px to 2px while the padding
// shrinks from 8px 12px to 7px 11px, so the content does not move.
const char* ComboSheet =
    "QComboBox { border: 1px solid %1; border-radius: 6px; padding: 8px 12px; font-size: 14px; "
    "background: %2; color: %3; }"
    "QComboBox:focus { border: 2px solid %4; padding: 7px 11px; }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 30px; "
    "border-left: 1px solid %1; border-top-right-radius: 6px; border-bottom-right-radius: 6px; "
    "background: transparent; }"
    "QComboBox::down-arrow { image: url(%5); width: 12px; height: 12px; background: transparent; }"
    "QComboBox QAbstractItemView { background: %2; color: %3; selection-background-color: %4; "
    "selection-color: white; border: 1px solid %1; outline: none; }"
    "QComboBox QAbstractItemView::item { padding: 6px 12px; }"
    "QComboBox QAbstractItemView::item:hover { background: %4; color: white; }"
    "QComboBox QAbstractItemView::item:selected { background: %4; color: white; }";

} // namespace

// Outside any namespace, as the resource macro needs.
static void initProfileResources()
{
    // Registers the compiled-in "profiles" resources explicitly, since a linker may drop their
    // automatic registration when they sit in a static library.
    Q_INIT_RESOURCE(profiles);
}

ServerEditDialog::ServerEditDialog(const QString& title, const QString& serverAddress,
                                   const ServerConfig& config, const QString& theme, QWidget* parent)
    : QDialog(parent)
    , m_theme(theme)
{
    // Comes before any style sheet is set, so that image paths under ":/" can be resolved by then.
    initProfileResources();
    setWindowTitle(title);
    setMinimumWidth(480);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    // Without exactly one colon the whole text stays in the host field and the port is 6667.
    // "irc.example.net:6697" gives host "irc.example.net" and port 6697, while "irc.example.net"
    // alone keeps 6667.
    QString host = serverAddress;
    int port = 6667;
    if (const auto parts = splitAddress(serverAddress)) {
        host = parts->first;
        port = parts->second;
    }

    // The edits are children of the dialog, which deletes them. The object name is what style
    // sheets and findChild() can pick a field by.
    auto makeEdit = [this](const char* name, const QString& text, const QString& placeholder) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    auto makeCombo = [this](const char* name, const QStringList& items) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->addItems(items);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return combo;
    };

    addressEdit = makeEdit("addressEdit", host, QStringLiteral("irc.example.net"));
    portEdit = makeEdit("portEdit", QString::number(port), QStringLiteral("6667"));
    portEdit->setFixedWidth(80);
    // Owned by the port field, so it goes away together with it.
    portEdit->setValidator(new QIntValidator(1, 65535, portEdit));
    nickEdit = makeEdit("nickEdit", config.nickname, tr("Type your nickname"));
    altNickEdit = makeEdit("altNickEdit", config.altNickname, tr("Alternative nickname if main is taken"));
    realNameEdit = makeEdit("realNameEdit", config.realName, tr("Type your real name (optional)"));
    authCombo = makeCombo("authCombo", authMethods());
    // Text given to the constructor leaves the modified flag off, so a password from the config
    // still counts as not edited.
    passwordEdit = makeEdit("passwordEdit", config.password, tr("Password for auth on server"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordNoteLabel = new QLabel(this);
    passwordNoteLabel->setObjectName(QStringLiteral("passwordNote"));
    passwordNoteLabel->setWordWrap(true);
    passwordNoteLabel->setStyleSheet(QStringLiteral("color: #888888; font-size: 12px;"));
    // Hidden until setPasswordNote() gets a text, so an empty note takes no room under the field.
    passwordNoteLabel->hide();
    autojoinEdit = makeEdit("autojoinEdit", config.autojoinChannels.join(QStringLiteral(", ")),
                            QStringLiteral("#help, #linux"));
    encodingCombo = makeCombo("encodingCombo", encodings());

    form->addRow(tr("IRC server:"), addressEdit);
    form->addRow(tr("Port:"), portEdit);
    form->addRow(tr("Nickname:"), nickEdit);
    form->addRow(tr("Second Name:"), altNickEdit);
    form->addRow(tr("Real Name:"), realNameEdit);
    form->addRow(tr("Auth Method:"), authCombo);
    auto* passwordColumn = new QVBoxLayout;
    passwordColumn->setSpacing(4);
    passwordColumn->addWidget(passwordEdit);
    passwordColumn->addWidget(passwordNoteLabel);
    form->addRow(tr("Password:"), passwordColumn);
    form->addRow(tr("Auto join channels:"), autojoinEdit);
    form->addRow(tr("Encoding:"), encodingCombo);

    // Runs after the combos have been filled, as the lookup searches their items. An empty stored
    // value means the default, an unknown one the given index.
    selectExact(authCombo, config.authMethod, ServerConfig::DefaultAuthMethod, 2);
    selectExact(encodingCombo, config.encoding, ServerConfig::DefaultEncoding, 0);

    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    if (QPushButton* save = buttons->button(QDialogButtonBox::Save))
        save->setObjectName(QStringLiteral("connectButton"));
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
        cancel->setObjectName(QStringLiteral("cancelButton"));
    DialogButtons::style(buttons);
    // accept is virtual, so this pointer to QDialog::accept still ends up in the override below
    // and its nickname check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    applyTheme();
    applyComboBoxStyles();
}

void ServerEditDialog::accept()
{
    // Trimmed the same way as in getConfig(), so the names judged here are the names handed out.
    // Empty ones pass.
    const QString problem = nicknamesProblem(nickEdit->text().trimmed(), altNickEdit->text().trimmed());
    if (!problem.isEmpty()) {
        DialogButtons::warning(this, tr("Invalid nickname"), problem, m_theme);
        return;
    }
    // The base call is what closes the dialog with the Accepted result; returning before it leaves
    // the form open with its contents intact.
    QDialog::accept();
}

void ServerEditDialog::setPasswordNote(const QString& note)
{
    passwordNoteLabel->setText(note);
    passwordNoteLabel->setVisible(!note.isEmpty());
}

QString ServerEditDialog::passwordNote() const
{
    return passwordNoteLabel->text();
}

void ServerEditDialog::fillPassword(const QString& password)
{
    // setText() clears the modified flag, so filling the field does not make passwordEdited()
    // true, and a later answer may still replace this one. Once the user has typed, even if only
    // to empty the field, the answer is dropped.
    if (!passwordEdit->isModified())
        passwordEdit->setText(password);
}

bool ServerEditDialog::passwordEdited() const
{
    return passwordEdit->isModified();
}

// Starts from a default ServerConfig and sets the fields this form edits. Host and port are not
// among them; they come from fullAddress().
ServerConfig ServerEditDialog::getConfig() const
{
    ServerConfig cfg;
    cfg.nickname = nickEdit->text().trimmed();
    cfg.altNickname = altNickEdit->text().trimmed();
    cfg.realName = realNameEdit->text().trimmed();
    cfg.authMethod = authCombo->currentText();
    cfg.encoding = encodingCombo->currentText();
    // Not trimmed, unlike the names, because blanks at either end can belong to a password.
    cfg.password = passwordEdit->text();
    cfg.autojoinChannels = ConnectDialog::parseChannelList(autojoinEdit->text());
    return cfg;
}

// Counterpart of the split in the constructor. The port passes through a number, so "06667" comes
// out as 6667.
QString ServerEditDialog::fullAddress() const
{
    return addressEdit->text().trimmed() + QLatin1Char(':')
           + QString::number(portEdit->text().toInt(nullptr, 10));
}

void ServerEditDialog::applyTheme()
{
    // The glass theme needs a see-through window, and filling the background would cover that up,
    // so the two settings are always opposites.
    const bool glass = m_theme == QLatin1String("glass");
    setAttribute(Qt::WA_TranslucentBackground, glass);
    setAutoFillBackground(!glass);
    setStyleSheet(ThemeManager::dialogStyleSheet(m_theme));
}

void ServerEditDialog::applyComboBoxStyles()
{
    // The combos get sheets of their own, which take precedence over the dialog's sheet for the
    // same properties.
    const ThemeManager::Palette colours = ThemeManager::palette(m_theme);
    // The arrow is drawn in the theme's text colour (#DDDDDD dark, #333333 light).
    const QString arrow = m_theme == QLatin1String("dark") ? QStringLiteral(":/icons/arrow-down-dark.svg")
                                                          : QStringLiteral(":/icons/arrow-down-light.svg");
    // The five-argument arg() replaces all markers in one pass, including those that occur several
    // times, such as %4.
    const QString sheet = QString::fromLatin1(ComboSheet)
                              .arg(colours.inputBorder, colours.inputBg, colours.textColor,
                                   colours.accent, arrow);
    authCombo->setStyleSheet(sheet);
    encodingCombo->setStyleSheet(sheet);
}
