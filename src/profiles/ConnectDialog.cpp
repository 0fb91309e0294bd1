/*
 * Lets the user pick a listed server or type one, and turns the form into the profile to connect
 * with. The selected row fills the form through onServerListSelectionChanged, which ties the two
 * by setting m_currentServerId; a change of host or port clears that tie. Adding, editing and
 * deleting change the rows, the in-memory profiles and the stored settings together, then refill
 * the form from the current row. Connect checks the form, waits for the keyring if the stored
 * password is not known yet, stores a tied profile and leaves the result in m_activeConfig before
 * it accepts. Passwords arrive asynchronously, so code that needs one hands over a callback and
 * reads the origin again afterwards.
 */
#include "ConnectDialog.h"

#include "DialogButtons.h"
#include "ProfileHelpers.h"
#include "ServerEditDialog.h"
#include "ServerListDelegate.h"
#include "ThemeManager.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace ProfileHelpers;

namespace {

// The selectors go by object name, so the sheet takes effect only on a button named
// "connectButton". %1 is the fill colour; the hover and pressed colours are fixed.
const char* ErrorButtonSheet =
    "QPushButton#connectButton {  background-color: %1; color: white; border: none; "
    "border-radius: 6px;  padding: 8px 16px; font-size: 14px; font-weight: 500;}"
    "QPushButton#connectButton:hover { background-color: #0062CC; }"
    "QPushButton#connectButton:pressed { background-color: #0051AA; }";

// Placeholders: %1 is the background, %2 the text, %3 the hover fill of No and %4 the fill of Yes.
// styleDeleteBox passes its arguments in this order, and the buttons must carry the names
// "yesButton" and "noButton".
const char* DeleteBoxSheet =
    "QMessageBox { background-color: %1; }"
    "QLabel { color: %2; font-size: 13px; }"
    "QPushButton { border-radius: 6px; padding: 10px 24px; font-size: 14px; font-weight: 500; }"
    "QPushButton#yesButton { background-color: %4; color: white; border: none; }"
    "QPushButton#yesButton:hover { background-color: #0062CC; }"
    "QPushButton#yesButton:pressed { background-color: #0051AA; }"
    "QPushButton#noButton { background-color: transparent; color: #FF3B30; border: 1px solid #FF3B30; }"
    "QPushButton#noButton:hover { background-color: %3; }";

// The connect dialog's own colours; every theme but "dark" takes the light set.
struct DialogColours
{
    QString bgColor;
    QString textColor;        // labels, fields and list
    QString titleColor;
    QString inputBorder;      // fields and list
    QString inputBg;
    QString listBg;
    QString listAltBg;
    // Needed twice: by the sheet's item rule and by the row delegate, which gets it in applyTheme.
    QString listHover;
    // Used for the selected item and for the list's own selection-background-color; the two must
    // agree, since the delegate paints from the latter.
    QString listSelected;
    QString listSelectedText;
    QString cancelHover;
    QString addEditHover;
    QString deleteHover;
};

// The braces fill DialogColours by position, so both lists must follow the order of its fields: a
// field added in the middle needs a value at the same place in each, or the later colours shift by
// one.
DialogColours dialogColours(const QString& theme)
{
    if (theme == QLatin1String("dark")) {
        return {"#2E2E2E", "#DDDDDD", "#FFFFFF", "#555555", "#3E3E3E", "#1E1E1E", "#252525",
                "#3A3A3A", "#505050", "#FFFFFF", "#5F1E1E", "#1E3A5F", "#5F1E1E"};
    }
    // "light", "glass" and unknown names end up here. The selected row takes the accent colour,
    // which is why its text is white.
    return {"#FFFFFF", "#333333", "#1d1d1f", "#D1D1D6", "#FFFFFF", "#FFFFFF", "#F9F9F9",
            "#E8F0FE", ThemeManager::AccentColor, "white", "#FFE5E5", "#E5F0FF", "#FFE5E5"};
}

// Accent and destructive colours are the same in every theme.
QString dialogSheet(const DialogColours& c, const ThemeManager::Palette& p)
{
    // A pointer to the static function, to keep the long chain of rules readable. The rules that
    // name an object are more specific than the plain QPushButton rule and so override its padding
    // and font where they repeat them. Where a focus rule thickens the border, the padding makes
    // up for it: a line edit has 1 + 8 = 9 px above its text without focus and 2 + 7 = 9 px with
    // it, and Connect 0 + 10 against 2 + 8, so nothing jumps when focus moves.
    auto rule = &ThemeManager::rule;
    return rule("QDialog", {"background-color: " + c.bgColor})
        + rule("QLabel", {"color: " + c.textColor, "font-size: 13px"})
        + rule("QLabel#titleLabel", {"font-size: 22px", "font-weight: bold", "color: " + c.titleColor})
        + rule("QLineEdit", {"border: 1px solid " + c.inputBorder, "border-radius: 6px", "padding: 8px 12px",
                             "font-size: 14px", "background: " + c.inputBg, "color: " + c.textColor,
                             "selection-background-color: " + p.accent})
        + rule("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 7px 11px"})
        // The row delegate paints from the palette, which the selection
        // colours reach only as the list's own properties.
        + rule("QListWidget", {"background-color: " + c.listBg, "color: " + c.textColor,
                               "border: 1px solid " + c.inputBorder, "border-radius: 6px",
                               "alternate-background-color: " + c.listAltBg, "font-size: 14px",
                               "selection-background-color: " + c.listSelected,
                               "selection-color: " + c.listSelectedText})
        + rule("QListWidget::item:hover", {"background-color: " + c.listHover})
        + rule("QListWidget::item:selected",
               {"background-color: " + c.listSelected, "color: " + c.listSelectedText})
        // Keyboard focus: the list is framed like a focused field, buttons
        // and the check box get a ring in the text colour (seen also on the
        // accent-filled Connect), paddings shrunk to keep their size.
        + rule("QListWidget:focus", {"border: 2px solid " + p.accent})
        + rule("QPushButton", {"border-radius: 6px", "padding: 10px 24px", "font-size: 14px", "font-weight: 500"})
        + rule("QPushButton#connectButton", {"background-color: " + p.accent, "color: white", "border: none"})
        + rule("QPushButton#connectButton:hover", {"background-color: " + p.accentHover})
        + rule("QPushButton#connectButton:pressed", {"background-color: #0051AA"})
        + rule("QPushButton#connectButton:focus", {"border: 2px solid " + c.textColor, "padding: 8px 22px"})
        + rule("QPushButton#cancelButton", {"background-color: transparent", "color: " + p.destructiveColor,
                                            "border: 1px solid " + p.destructiveColor})
        + rule("QPushButton#cancelButton:hover", {"background-color: " + c.cancelHover})
        + rule("QPushButton#cancelButton:focus", {"border: 2px solid " + c.textColor, "padding: 9px 23px"})
        + rule("QPushButton#addButton, QPushButton#editButton",
               {"background-color: transparent", "color: " + p.accent, "border: 1px solid " + p.accent,
                "border-radius: 6px", "padding: 8px 16px", "font-size: 13px", "font-weight: 500"})
        + rule("QPushButton#addButton:hover, QPushButton#editButton:hover",
               {"background-color: " + c.addEditHover})
        + rule("QPushButton#addButton:focus, QPushButton#editButton:focus",
               {"border: 2px solid " + c.textColor, "padding: 7px 15px"})
        + rule("QPushButton#deleteButton",
               {"background-color: transparent", "color: " + p.destructiveColor,
                "border: 1px solid " + p.destructiveColor, "border-radius: 6px", "padding: 8px 16px",
                "font-size: 13px", "font-weight: 500"})
        + rule("QPushButton#deleteButton:hover", {"background-color: " + c.deleteHover})
        + rule("QPushButton#deleteButton:focus", {"border: 2px solid " + c.textColor, "padding: 7px 15px"})
        + rule("QCheckBox", {"border: 1px solid transparent", "border-radius: 4px", "padding: 2px"})
        + rule("QCheckBox:focus", {"border-color: " + c.textColor});
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and the server list

ConnectDialog::ConnectDialog(QWidget* parent)
    : QDialog(parent)
    , m_currentTheme(QStringLiteral("light"))
{
    setWindowTitle(tr("Connect to IRC Server"));
    setMinimumWidth(460);
    setMaximumWidth(560);
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_TranslucentBackground, false);

    // Creates the widgets and the delegate that the connections, loadSettings and applyTheme below
    // use, so it has to come first.
    buildWindow();

    // Connected before loadSettings, so that a row which becomes current while the settings load
    // also fills the form.
    connect(serverListWidget, &QListWidget::currentItemChanged, this,
            &ConnectDialog::onServerListSelectionChanged);
    connect(addBtn, &QPushButton::clicked, this, &ConnectDialog::addServer);
    connect(editBtn, &QPushButton::clicked, this, &ConnectDialog::editServer);
    connect(deleteBtn, &QPushButton::clicked, this, &ConnectDialog::deleteServer);
    // These two buttons have no member; they are found by object name, here and in
    // setWaitingForKeyring. Renaming one breaks the lookup as well as its style rules.
    auto* connectButton = findChild<QPushButton*>(QStringLiteral("connectButton"));
    auto* cancelButton = findChild<QPushButton*>(QStringLiteral("cancelButton"));
    connect(connectButton, &QPushButton::clicked, this, &ConnectDialog::onConnectClicked);
    connect(cancelButton, &QPushButton::clicked, this, &ConnectDialog::reject);
    // Any change of host or port means the form no longer shows the selected row.
    connect(serverEdit, &QLineEdit::textChanged, this, [this] { m_currentServerId.clear(); });
    // textChanged also fires for setText, so code that fills these fields must set
    // m_currentServerId afterwards.
    connect(portEdit, &QLineEdit::textChanged, this, [this] { m_currentServerId.clear(); });

    loadSettings();
    // Before the size is taken, because the sheet's fonts and paddings change the size hint.
    applyTheme();
    // The resize is bounded by the minimum and maximum width set above: a hint 400 wide gives 460,
    // one 700 wide gives 560. The next line then freezes that size.
    resize(sizeHint());
    setFixedSize(size());
    // Changing window flags hides a visible window; here the dialog has not been shown yet, so
    // this does no harm.
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint));
}

void ConnectDialog::buildWindow()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(28, 28, 28, 20);
    mainLayout->setSpacing(18);

    auto* title = new QLabel(tr("Connect to IRC"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    mainLayout->addWidget(title);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setSpacing(12);

    // The object name is what the style sheet and findChild can address the field by; the dialog
    // is the parent and deletes it.
    auto makeEdit = [this](const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };

    // The built-in default serves as a hint, not as a value: a field left alone stays empty and
    // Connect asks for a server. The result of splitAddress is used unchecked, so the default
    // address must have the form host:port.
    serverEdit = makeEdit("serverEdit", splitAddress(defaultServerAddress())->first);
    form->addRow(tr("Server:"), serverEdit);

    portEdit = makeEdit("portEdit", QStringLiteral("6667"));
    portEdit->setFixedWidth(80);
    form->addRow(tr("Port:"), portEdit);

    auto* buttonColumn = new QWidget(this);
    auto* buttonLayout = new QVBoxLayout(buttonColumn);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(4);
    // Captures the column and its layout by pointer; the buttons appear from top to bottom in the
    // order of the calls, and the stretch added after them keeps them at the top.
    auto makeButton = [buttonColumn, buttonLayout](const QString& text, const char* name) {
        auto* button = new QPushButton(text, buttonColumn);
        button->setObjectName(QLatin1String(name));
        buttonLayout->addWidget(button);
        return button;
    };
    addBtn = makeButton(tr("Add"), "addButton");
    editBtn = makeButton(tr("Edit"), "editButton");
    deleteBtn = makeButton(tr("Delete"), "deleteButton");
    buttonLayout->addStretch();

    serverListWidget = new QListWidget(this);
    serverListWidget->setObjectName(QStringLiteral("serverListWidget"));
    serverListWidget->setAlternatingRowColors(true);
    serverListWidget->setMinimumHeight(120);
    serverListWidget->setMaximumHeight(150);
    // With this policy the list emits customContextMenuRequested instead of handling the menu
    // itself; without it showServerContextMenu would not run.
    serverListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view does not take ownership of its delegate, so the dialog is its parent. The member is
    // kept for applyTheme, which hands it the hover colour.
    m_listDelegate = new ServerListDelegate(this);
    serverListWidget->setItemDelegate(m_listDelegate);
    connect(serverListWidget, &QListWidget::customContextMenuRequested, this,
            &ConnectDialog::showServerContextMenu);
    // The button column takes the place of the row's label, which puts it to the left of the list.
    form->addRow(buttonColumn, serverListWidget);

    nickEdit = makeEdit("nickEdit", tr("Type your nickname"));
    form->addRow(tr("Nickname:"), nickEdit);
    realNameEdit = makeEdit("realNameEdit", tr("Type your real name (optional)"));
    form->addRow(tr("Real name:"), realNameEdit);
    channelsEdit = makeEdit("channelsEdit", QStringLiteral("#linux, #help"));
    form->addRow(tr("Join channels:"), channelsEdit);
    mainLayout->addLayout(form);

    sslCheck = new QCheckBox(tr("Use SSL"), this);
    sslCheck->setObjectName(QStringLiteral("sslCheck"));
    // Left-aligned at its own width, so that its focus ring hugs it.
    mainLayout->addWidget(sslCheck, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* connectButton = new QPushButton(tr("Connect"), this);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    // Return in one of the fields then acts as a click on Connect.
    connectButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(connectButton);
    mainLayout->addLayout(buttons);
}
// Fills the form from the current row and ties it to that row's id. Also called directly by
// methods that change a profile without changing the current row, as no signal comes then. With no
// current row the form keeps what it shows.
void ConnectDialog::onServerListSelectionChanged()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row)
        return;
    const QString address = cleanAddress(row->text());
    const auto parts = splitAddress(address);
    // An address that cannot be split is shown whole in the server field, with port 6667. It has
    // no id, so the form stays untied and no profile is looked up.
    if (!parts) {
        serverEdit->setText(address);
        portEdit->setText(QStringLiteral("6667"));
        m_currentServerId.clear();
        return;
    }
    serverEdit->setText(parts->first);
    portEdit->setText(QString::number(parts->second));
    // Must follow both setText calls, as each change of text clears m_currentServerId. Set any
    // earlier, the id would be lost and Connect would not store the form's changes under it.
    m_currentServerId = serverId(parts->first, parts->second);
    const auto stored = m_serverConfigs.constFind(m_currentServerId);
    if (stored != m_serverConfigs.constEnd()) {
        nickEdit->setText(stored->nickname);
        realNameEdit->setText(stored->realName);
        channelsEdit->setText(stored->autojoinChannels.join(QStringLiteral(", ")));
        sslCheck->setChecked(stored->useSsl);
    } else {
        // A server without a profile gets empty fields, so that the nickname or channels of the
        // row selected before do not carry over to it.
        nickEdit->clear();
        realNameEdit->clear();
        channelsEdit->clear();
        sslCheck->setChecked(false);
    }
}

// Sorts favourites first and then by address without regard to case: a marked "b:6667" comes
// before an unmarked "a:6667". The marker in the row text decides, so the texts must be up to date
// before the call. Afterwards the same server is current again and the form has been refilled from
// its row.
void ConnectDialog::reorderServerList()
{
    // Taken before the rows are removed, because takeItem moves the current row along and the form
    // with it. Stays empty when there is no current row or its address has no id.
    std::optional<QString> rememberedId;
    if (QListWidgetItem* current = serverListWidget->currentItem())
        rememberedId = addressToId(cleanAddress(current->text()));

    QList<QListWidgetItem*> items;
    // takeItem gives the ownership to the caller; each item goes back to the list through addItem
    // below, so none is lost or deleted.
    while (serverListWidget->count() > 0)
        items << serverListWidget->takeItem(0);

    // The sort is stable, so rows that compare equal, such as two differing only in case, keep
    // their order from one call to the next.
    std::stable_sort(items.begin(), items.end(), [this](QListWidgetItem* a, QListWidgetItem* b) {
        const bool favA = a->text().startsWith(FavMarker);
        const bool favB = b->text().startsWith(FavMarker);
        if (favA != favB)
            return favA;
        return QString::compare(cleanAddress(a->text()), cleanAddress(b->text()),
                                Qt::CaseInsensitive) < 0;
    });
    for (QListWidgetItem* item : items)
        serverListWidget->addItem(item);

    if (!rememberedId) {
        serverListWidget->setCurrentItem(nullptr);
        return;
    }
    QListWidgetItem* row = findRowById(*rememberedId);
    // setCurrentItem emits nothing when the row is current already, so in that case the form has
    // to be refilled by hand.
    if (row == serverListWidget->currentItem())
        onServerListSelectionChanged();
    else
        serverListWidget->setCurrentItem(row);
}

// Call it after m_favoriteServers has changed. The text is rebuilt from the bare address, so
// repeated calls do not pile up markers. The row stays where it is; reorderServerList moves it.
void ConnectDialog::updateServerDisplayName(const QString& id)
{
    if (QListWidgetItem* row = findRowById(id))
        row->setText(rowText(cleanAddress(row->text())));
}

void ConnectDialog::updateChannelsFromCurrentServer()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row)
        return;
    const auto id = addressToId(cleanAddress(row->text()));
    if (!id)
        return;
    // Read from the settings group and not from m_serverConfigs. An empty stored list leaves the
    // field as it is.
    const QStringList channels = loadServerConfig(*id).autojoinChannels;
    if (!channels.isEmpty())
        channelsEdit->setText(channels.join(QStringLiteral(", ")));
}

// Undoes what rowText adds. Row texts have to pass through here before they are split, compared or
// turned into an id, or the marker would count as part of the host.
QString ConnectDialog::cleanAddress(const QString& text) const
{
    return text.startsWith(FavMarker) ? text.mid(FavMarker.size()) : text;
}

QString ConnectDialog::rowText(const QString& address) const
{
    const auto id = addressToId(address);
    // An address without an id is never marked, since favourites are kept by id.
    return id && m_favoriteServers.contains(*id) ? FavMarker + address : address;
}

// Compares the exact text, case included, and returns the first match or null. Adding and editing
// use it to refuse a duplicate.
QListWidgetItem* ConnectDialog::findRowByAddress(const QString& address) const
{
    for (int row = 0; row < serverListWidget->count(); ++row)
        if (cleanAddress(serverListWidget->item(row)->text()) == address)
            return serverListWidget->item(row);
    return nullptr;
}

// Compares ids instead of texts, so it still finds a row whose address is spelt differently but
// gives the same id. A row without an id matches nothing, as an empty optional is unequal to every
// string.
QListWidgetItem* ConnectDialog::findRowById(const QString& id) const
{
    for (int row = 0; row < serverListWidget->count(); ++row)
        if (addressToId(cleanAddress(serverListWidget->item(row)->text())) == id)
            return serverListWidget->item(row);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Editing the list

void ConnectDialog::showServerContextMenu(const QPoint& pos)
{
    QListWidgetItem* row = serverListWidget->itemAt(pos);
    if (!row)
        return;
    // editServer and deleteServer work on the current row, so the clicked one is made current
    // before the menu opens.
    serverListWidget->setCurrentItem(row);
    const auto id = addressToId(cleanAddress(row->text()));

    QMenu menu(this);
    QAction* editAction = menu.addAction(tr("Edit"));
    QAction* deleteAction = menu.addAction(tr("Delete"));
    menu.addSeparator();
    const bool isFavorite = id && m_favoriteServers.contains(*id);
    QAction* favoriteAction =
        menu.addAction(isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"));

    // pos is relative to the list's viewport, hence the mapping through it. A dismissed menu
    // returns null, which matches none of the actions.
    QAction* chosen = menu.exec(serverListWidget->viewport()->mapToGlobal(pos));
    if (chosen == editAction)
        editServer();
    else if (chosen == deleteAction)
        deleteServer();
    else if (chosen == favoriteAction && id)
        toggleFavorite(*id);
}

void ConnectDialog::toggleFavorite(const QString& id)
{
    // remove tells whether the id was there: if it was, the mark is gone now, otherwise it is set.
    if (!m_favoriteServers.remove(id))
        m_favoriteServers.insert(id);
    saveFavorites();
    // The marker has to be in the text before the rows are sorted, as the sort reads it from
    // there.
    updateServerDisplayName(id);
    reorderServerList();
}

void ConnectDialog::addServer()
{
    // Opens with an empty host and the usual port, over a default profile.
    ServerEditDialog editor(tr("Add IRC Server"), QStringLiteral(":6667"), ServerConfig(),
                            m_currentTheme, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    const ServerConfig profile = editor.getConfig();
    const QString address = editor.fullAddress();

    const auto id = addressToId(address);
    if (!id) {
        DialogButtons::warning(this, tr("Invalid format"), tr("Please use the format host:port"), m_currentTheme);
        return;
    }
    // Checked before anything is stored, so a duplicate leaves the existing profile untouched; its
    // row is selected instead.
    if (QListWidgetItem* existing = findRowByAddress(address)) {
        DialogButtons::information(this, tr("Add Server"), tr("This server already exists in the list."), m_currentTheme);
        serverListWidget->setCurrentItem(existing);
        return;
    }
    // Adding a built-in server again takes it off the list of deleted ones. remove returns false
    // when it was not there, and then nothing is written.
    if (isDefaultServer(*id) && m_deletedDefaultIds.remove(*id))
        saveDeletedDefaults();

    serverListWidget->addItem(address);
    // Makes the new row current, so that reorderServerList remembers it and selects it again after
    // sorting. The form is empty at this point, unless a profile for the id is in memory, and gets
    // the new values once they are stored.
    serverListWidget->setCurrentRow(serverListWidget->count() - 1);
    // A new server without a password has nothing in the keyring to clear.
    storeServerConfig(*id, profile,
                      profile.password.isEmpty() ? PasswordWrite::Keep : PasswordWrite::Replace,
                      passwordOrigin(*id));
    saveServerList();
    reorderServerList();
    onServerListSelectionChanged();
}

void ConnectDialog::editServer()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row) {
        DialogButtons::information(this, tr("Edit"), tr("No server selected."), m_currentTheme);
        return;
    }
    const QString oldAddress = cleanAddress(row->text());
    const auto oldId = addressToId(oldAddress);
    if (!oldId)
        return;
    // A server without a profile is edited as a default one.
    const ServerConfig oldProfile = m_serverConfigs.value(*oldId, ServerConfig());

    // The editor opens at once; the password field is filled when the
    // keyring answers, which may take an unlock prompt's time.
    ServerConfig shown = oldProfile;
    const bool waitForKeyring = !passwordKnown(*oldId);
    // What the profile holds is not the confirmed password, so the field starts empty, with a
    // note, until the answer comes.
    if (waitForKeyring)
        shown.password.clear();
    ServerEditDialog editor(tr("Edit ") + oldAddress, oldAddress, shown, m_currentTheme, this);
    if (waitForKeyring) {
        editor.setPasswordNote(tr("reading from the keyring..."));
        // The answer may come after the editor, a local variable, is gone. The QPointer turns null
        // then and the callback does nothing; the id is captured by value for the same reason.
        whenPasswordKnown(*oldId, [this, id = *oldId, shownTo = QPointer<ServerEditDialog>(&editor)] {
            if (!shownTo)
                return;
            if (passwordOrigin(id) == PasswordOrigin::Unreadable) {
                shownTo->setPasswordNote(passwordUnreadableNote(m_passwordTrouble.value(id)));
                return;
            }
            shownTo->setPasswordNote(QString());
            shownTo->fillPassword(m_serverConfigs.value(id).password);
        });
    }
    if (editor.exec() != QDialog::Accepted)
        return;
    // What the keyring said while the editor was open.
    const PasswordOrigin oldOrigin = passwordOrigin(*oldId);
    const bool oldPasswordUnknown = !passwordKnown(*oldId);
    ServerConfig profile = editor.getConfig();
    const QString address = editor.fullAddress();

    auto id = addressToId(address);
    if (!id) {
        DialogButtons::warning(this, tr("Invalid format"), tr("Please use the format host:port"), m_currentTheme);
        return;
    }
    // Compares the address texts; idChanged below compares the ids. An edit can change the text
    // and still give the same id, and then the password stays where it is.
    const bool moved = address != oldAddress;
    if (moved) {
        if (QListWidgetItem* existing = findRowByAddress(address)) {
            DialogButtons::information(this, tr("Add Server"),
                                       tr("This server already exists in the list."), m_currentTheme);
            serverListWidget->setCurrentItem(existing);
            return;
        }
    }
    // The TLS choice is made by the check box of this dialog, so the editor's value is replaced by
    // the stored one.
    profile.useSsl = oldProfile.useSsl;

    // The password goes with the profile to a new id; the old entry is
    // removed only once the new one holds what it held.
    const bool idChanged = moved && *id != *oldId;
    // Example: with a password read from the keyring and an id changed from A to B, the write is
    // Replace, which stores the password under B, and oldEntryMoves is true, so A's entry goes
    // afterwards. If only the nickname changes, the choice for an untouched password stands and no
    // entry is moved.
    const bool edited = editor.passwordEdited();
    PasswordWrite passwordWrite = untouchedPasswordWrite(*oldId);
    if (edited || (idChanged && oldOrigin == PasswordOrigin::Keyring))
        passwordWrite = PasswordWrite::Replace;
    // The old entry may also go when its content was never read but the user typed a new password,
    // as that one takes its place. Unknown and not edited, it has to stay, for it holds the only
    // copy.
    const bool oldEntryMoves =
        idChanged && (oldOrigin == PasswordOrigin::Keyring || (oldPasswordUnknown && edited));

    if (moved) {
        // false leaves the keyring entry in place; it is still needed until the password is stored
        // under the new id.
        removeServerConfig(*oldId, false);
        // Moving a built-in server to another address counts as deleting it. If the new address
        // gives the same id, the check after setText takes the mark back.
        if (isDefaultServer(*oldId)) {
            m_deletedDefaultIds.insert(*oldId);
            saveDeletedDefaults();
        }
        row->setText(address);
        if (isDefaultServer(*id) && m_deletedDefaultIds.remove(*id))
            saveDeletedDefaults();
    } else {
        id = oldId;
    }
    // A new id starts without a password of its own, hence None; an unchanged id keeps the origin
    // read after the editor closed. If the keyring does not take the password, stored is false and
    // the old entry survives.
    storeServerConfig(*id, profile, passwordWrite, idChanged ? PasswordOrigin::None : oldOrigin,
                      [this, oldEntryMoves, oldId = *oldId](bool stored) {
                          if (stored && oldEntryMoves)
                              removeKeyringEntry(oldId, this);
                      });
    // The password is neither known nor typed, so there is nothing to write under the new id yet;
    // it has to follow from the old id later.
    if (idChanged && oldPasswordUnknown && !edited)
        movePasswordLater(*oldId, *id);
    saveServerList();
    updateServerDisplayName(*id);
    updateChannelsFromCurrentServer();
    // The row is still the current one and no signal comes, so the form is refilled here.
    onServerListSelectionChanged();
}

void ConnectDialog::deleteServer()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row) {
        DialogButtons::information(this, tr("Delete"), tr("No server selected."), m_currentTheme);
        return;
    }
    const QString address = cleanAddress(row->text());

    QMessageBox box(QMessageBox::Critical, tr("Delete Server"),
                    tr("Are you sure you want to delete server: %1").arg(address),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Return on the open box must not delete anything.
    box.setDefaultButton(QMessageBox::No);
    // The names come before styleDeleteBox, whose sheet addresses the buttons by them.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setObjectName(QStringLiteral("yesButton"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setObjectName(QStringLiteral("noButton"));
    styleDeleteBox(box);
    DialogButtons::style(box, m_currentTheme);
    if (box.exec() != QMessageBox::Yes)
        return;

    // A row whose address has no id has no stored profile to remove; only the row itself goes.
    if (const auto id = addressToId(address)) {
        if (isDefaultServer(*id)) {
            // A deleted built-in keeps its favourite mark and its in-memory
            // profile; only its stored group goes.
            m_deletedDefaultIds.insert(*id);
            saveDeletedDefaults();
            QSettings().remove(ServersGroup + *id);
            removePasswordEntry(*id);
        } else {
            removeServerConfig(*id);
        }
    }
    // takeItem hands the item over, so it is deleted here. A neighbouring row, if there is one,
    // becomes current and its profile fills the form.
    delete serverListWidget->takeItem(serverListWidget->row(row));
    saveServerList();
    saveFavorites();
}

void ConnectDialog::styleDeleteBox(QMessageBox& box) const
{
    const bool dark = m_currentTheme == QLatin1String("dark");
    // The four values are passed to a single arg call, which matches them to %1 to %4 by number.
    box.setStyleSheet(QString::fromLatin1(DeleteBoxSheet)
                          .arg(dark ? QStringLiteral("#2E2E2E") : QStringLiteral("#FFFFFF"),
                               dark ? QStringLiteral("#DDDDDD") : QStringLiteral("#333333"),
                               dark ? QStringLiteral("#5F1E1E") : QStringLiteral("#FFE5E5"),
                               ThemeManager::AccentColor));
}

// ---------------------------------------------------------------------------
// Connect and the result

QString ConnectDialog::server() const
{
    return serverEdit->text().trimmed();
}

// Text that is not a number gives 0, which the range check in onConnectClicked refuses together
// with an empty field.
int ConnectDialog::port() const
{
    return portEdit->text().toInt(nullptr, 10);
}

// The nickname in m_activeConfig comes first; the field answers only while that one is empty.
QString ConnectDialog::nickname() const
{
    return m_activeConfig.nickname.isEmpty() ? nickEdit->text().trimmed() : m_activeConfig.nickname;
}

ServerConfig ConnectDialog::activeServerConfig() const
{
    return m_activeConfig;
}

// Boxes and editors opened later take the theme from the member. The window keeps the size fixed
// in the constructor.
void ConnectDialog::setCurrentTheme(const QString& theme)
{
    m_currentTheme = theme;
    applyTheme();
}

void ConnectDialog::showConnectError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        // The name lets the selectors of ErrorButtonSheet match this button.
        ok->setObjectName(QStringLiteral("connectButton"));
        ok->setStyleSheet(QString::fromLatin1(ErrorButtonSheet).arg(ThemeManager::AccentColor));
    }
    // The cast makes the call pick the overload for a QDialog, not the one for a QMessageBox.
    DialogButtons::style(static_cast<QDialog&>(box));
    box.exec();
}

// Runs on a click, and once more by itself if it had to wait for the keyring. The second run
// starts from the top, so it checks and uses what the form holds by then.
void ConnectDialog::onConnectClicked()
{
    // Reads the flag and clears it in one step, so that it covers just this run: if a check below
    // fails, the next click may wait for the keyring again.
    const bool afterKeyring = std::exchange(m_connectAfterKeyring, false);
    const bool noServer = server().isEmpty();
    const bool noNick = nickname().isEmpty();
    if (noServer || noNick) {
        // Name the field that is empty, and go to it.
        showConnectError(tr("Error"), noServer && noNick ? tr("Server and nickname are required!")
                                      : noServer         ? tr("Server is required!")
                                                         : tr("Nickname is required!"));
        (noServer ? serverEdit : nickEdit)->setFocus();
        return;
    }
    if (port() <= 0 || port() > 65535) {
        showConnectError(tr("Error"), tr("Port must be between 1 and 65535"));
        return;
    }

    const QString id = serverId(serverEdit->text().trimmed(), portEdit->text().toInt(nullptr, 10));
    // The result carries the stored password: Connect waits for that one
    // (asking again if the keyring could not tell before), and only once.
    if (!afterKeyring && m_serverConfigs.contains(id) && !passwordKnown(id)) {
        // The button is disabled while the answer is pending, so a second click cannot queue
        // another attempt. After the answer the run continues even if the password is still
        // unknown.
        setWaitingForKeyring(true);
        whenPasswordKnown(id, [this] {
            m_connectAfterKeyring = true;
            // Not inside the keyring's answer: Connect may show a box.
            QTimer::singleShot(0, this, [this] {
                setWaitingForKeyring(false);
                onConnectClicked();
            });
        });
        return;
    }
    // Tied means the form still shows the selected row. Then the form wins: with "ann" stored and
    // "bob" typed, "bob" is used and stored. If the same address was typed by hand, the stored
    // profile wins, "ann" is used, and the profile is not written.
    const bool tied = !m_currentServerId.isEmpty() && m_currentServerId == id;
    const ServerConfig tiedProfile = tied ? formProfile(m_currentServerId) : ServerConfig();
    const ServerConfig result = withFormGapsFilled(tied ? tiedProfile : m_serverConfigs.value(id, ServerConfig()));
    // Checked on what would be sent, before anything is stored.
    const QString nickProblem = nicknamesProblem(result.nickname, result.altNickname);
    if (!nickProblem.isEmpty()) {
        showConnectError(tr("Invalid nickname"), nickProblem);
        return;
    }

    saveSettings();
    if (tied)
        storeServerConfig(m_currentServerId, tiedProfile, untouchedPasswordWrite(m_currentServerId),
                          passwordOrigin(m_currentServerId));
    // Set before accept, which emits the dialog's signals: a slot connected to them can already
    // read activeServerConfig.
    m_activeConfig = result;
    accept();
}

void ConnectDialog::setWaitingForKeyring(bool waiting)
{
    auto* connectButton = findChild<QPushButton*>(QStringLiteral("connectButton"));
    connectButton->setEnabled(!waiting);
    connectButton->setText(waiting ? tr("Reading the keyring...") : tr("Connect"));
}

// The selected row's profile with the form's nickname, real name, channels
// and TLS choice; the rest stays as stored. Empty fields replace stored values.
ServerConfig ConnectDialog::formProfile(const QString& id) const
{
    ServerConfig profile;
    profile.nickname = nickEdit->text().trimmed();
    profile.realName = realNameEdit->text().trimmed();
    profile.autojoinChannels = parseChannelList(channelsEdit->text().trimmed());
    profile.useSsl = sslCheck->isChecked();
    // The form has no inputs for these four values. They are copied over because the profile is
    // stored as a whole, and defaults would otherwise replace them.
    const auto stored = m_serverConfigs.constFind(id);
    if (stored != m_serverConfigs.constEnd()) {
        profile.altNickname = stored->altNickname;
        profile.authMethod = stored->authMethod;
        profile.password = stored->password;
        profile.encoding = stored->encoding;
    }
    return profile;
}

// The stored profile's own values win; the form fills only what is empty.
ServerConfig ConnectDialog::withFormGapsFilled(ServerConfig result) const
{
    if (result.nickname.isEmpty())
        result.nickname = nickEdit->text().trimmed();
    if (result.realName.isEmpty())
        result.realName = realNameEdit->text().trimmed();
    if (result.autojoinChannels.isEmpty())
        result.autojoinChannels = parseChannelList(channelsEdit->text().trimmed());
    // The form has nothing to offer for the encoding and the authentication method, so the
    // defaults step in.
    if (result.encoding.isEmpty())
        result.encoding = ServerConfig::DefaultEncoding;
    if (result.authMethod.isEmpty())
        result.authMethod = ServerConfig::DefaultAuthMethod;
    // A bool has no empty state, so false counts as a gap: stored false with the box ticked gives
    // true, and stored true stays true even with the box unticked. For a tied profile the value
    // came from the box already, so nothing changes here.
    if (!result.useSsl)
        result.useSsl = sslCheck->isChecked();
    return result;
}

void ConnectDialog::applyTheme()
{
    // Only "glass" lets what is behind the window show through, which takes both the translucent
    // attribute and no filled background. Both are set on every call, so switching back to another
    // theme undoes them.
    const bool glass = m_currentTheme == QLatin1String("glass");
    setAttribute(Qt::WA_TranslucentBackground, glass);
    setAutoFillBackground(!glass);

    const DialogColours colours = dialogColours(m_currentTheme);
    setStyleSheet(dialogSheet(colours, ThemeManager::palette(m_currentTheme)));
    // The delegate paints the rows itself and is given the hover colour directly, so that it
    // matches the sheet after each change of theme.
    m_listDelegate->setHoverColor(QColor(colours.listHover));
}
