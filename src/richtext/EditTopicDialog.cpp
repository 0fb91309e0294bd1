/*
 * Lets the user edit a channel topic as plain text that carries IRC formatting codes. The toolbar
 * actions end in insertAroundSelection(), which puts a code before and after the selection or a
 * single one at the caret; colours first pass through colorPrompt and are mapped to the nearest
 * IRC colour number. Emoji come from a separate picker and are inserted at the caret. newTopic()
 * returns the edited text. The guard helpers keep digits in the topic from being read as part of a
 * colour code.
 */
#include "EditTopicDialog.h"

#include "DialogButtons.h"
#include "Emoji.h"
#include "EmojiPicker.h"
#include "RichText.h"
#include "ThemeManager.h"
#include "TopicHighlighter.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 24;

QPixmap blankIcon()
{
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawCentred(QPainter& painter, const QString& text)
{
    painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, text);
}

QIcon makeTextIcon(const QString& text, const QColor& color, bool bold, bool italic, bool underline)
{
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    painter.setFont(font);
    painter.setPen(color);
    drawCentred(painter, text);
    // Painting ends before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QIcon makeBackgroundColorIcon()
{
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xFF, 0x99));
    painter.drawRoundedRect(QRectF(2, 2, 20, 20), 4, 4);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    drawCentred(painter, QStringLiteral("A"));
    painter.end();
    return QIcon(pixmap);
}

QIcon makeEmojiIcon()
{
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    QFont font = Emoji::font(painter.font());
    font.setPixelSize(20);
    painter.setFont(font);
    // Built from UCS-4 because this character lies outside the 16-bit range and takes two QChars.
    drawCentred(painter, QString::fromUcs4(U"\U0001F60A"));
    painter.end();
    return QIcon(pixmap);
}


// A colour code reads every digit that follows it, and a foreground number a
// comma and digits too. Text that would be swallowed that way is kept apart
// by the guard.
QString guardedColorCode(const QString& code)
{
    return code + TopicHighlighter::ColourGuard;
}

// Adds the guard only where the following text would be read as part of the code. Colour 4 before
// "5 users" would read as 45, so the digit brings in the guard. Colour 4 before ",1" would read as
// foreground 4 on background 1, so it is guarded too, but only if the code ends in a foreground
// number. A comma without a digit after it needs nothing.
QString guardColorCode(const QString& code, QStringView following, bool endsInForeground)
{
    const bool digitNext = !following.isEmpty() && following.front().isDigit();
    const bool commaDigitNext = endsInForeground && following.size() >= 2 && following[0] == QLatin1Char(',')
        && following[1].isDigit();
    if (digitNext || commaDigitNext)
        return guardedColorCode(code);
    return code;
}

} // namespace

EditTopicDialog::EditTopicDialog(const QString& channel, const QString& currentTopic, const QString& theme,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , currentTheme(theme)
    , colorPrompt(&DialogButtons::askColor)
{
    setWindowTitle(tr("Edit Topic for %1").arg(channel));
    setMinimumSize(560, 380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);

    layout->addWidget(buildToolBar());

    editField = new QTextEdit(this);
    // Pasted text loses its rich formatting, as the topic can carry only what is in the characters
    // themselves.
    editField->setAcceptRichText(false);
    new TopicHighlighter(editField->document());
    editField->setPlainText(currentTopic);
    editField->setMinimumHeight(140);
    editField->setStyleSheet(QStringLiteral(
        "QTextEdit { background-color: #FFFFFF; border: 1px solid #ccc; border-radius: 6px; padding: 8px; "
        "font-size: 14px; }QTextEdit:focus { border: 2px solid %1; padding: 7px; }")
                                 .arg(ThemeManager::AccentColor));
    layout->addWidget(editField);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("connectButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    DialogButtons::style(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Return alone starts a new line in the editor, so saving from the keyboard takes Ctrl.
    auto* acceptShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    acceptShortcut->setContext(Qt::WindowShortcut);
    connect(acceptShortcut, &QShortcut::activated, this, &QDialog::accept);

    // Has to run before the white background is appended: it replaces the whole sheet, and calling
    // it again later would drop that extra rule.
    applyTheme();
    // The editor stays white under every theme; buttons and labels follow it.
    setStyleSheet(styleSheet() + QStringLiteral(" QDialog { background-color: #FFFFFF; }"));
}

EditTopicDialog::~EditTopicDialog() = default;

QToolBar* EditTopicDialog::buildToolBar()
{
    auto* toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(kIconSize, kIconSize));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->setStyleSheet(QStringLiteral(
        "QToolBar { border: none; spacing: 2px; background: transparent; }"
        "QToolButton { min-width: 32px; min-height: 32px; margin: 0px; padding: 4px; border-radius: 4px; }"
        "QToolButton:hover { background: rgba(128,128,128,0.15); }"));

    const QColor ink(0x33, 0x33, 0x33);
    struct CodeAction
    {
        QString text;
        QIcon icon;
        QKeySequence::StandardKey key;
        QChar code;
    };
    const CodeAction codeActions[] = {
        {tr("Bold"), makeTextIcon(QStringLiteral("B"), ink, true, false, false), QKeySequence::Bold, IrcBold},
        {tr("Italic"), makeTextIcon(QStringLiteral("I"), ink, false, true, false), QKeySequence::Italic, IrcItalic},
        {tr("Underline"), makeTextIcon(QStringLiteral("U"), ink, false, false, true), QKeySequence::Underline,
         IrcUnderline},
    };
    for (const CodeAction& spec : codeActions) {
        QAction* action = toolBar->addAction(spec.icon, spec.text);
        action->setShortcut(spec.key);
        // The lambda captures this copy, as spec refers to a local array that is gone when an
        // action is triggered.
        const QString code(spec.code);
        connect(action, &QAction::triggered, this, [this, code] { insertIrcFormatting(code); });
    }

    QAction* textColor = toolBar->addAction(
        makeTextIcon(QStringLiteral("A"), QColor(0x00, 0x7A, 0xFF), true, false, false), tr("Text Color"));
    connect(textColor, &QAction::triggered, this, [this] { chooseIrcColor(false); });

    QAction* backgroundColor = toolBar->addAction(makeBackgroundColorIcon(), tr("Background Color"));
    connect(backgroundColor, &QAction::triggered, this, [this] { chooseIrcColor(true); });

    QAction* emoji = toolBar->addAction(makeEmojiIcon(), tr("Emoji"));
    connect(emoji, &QAction::triggered, this, &EditTopicDialog::openEmojiPicker);
    return toolBar;
}

void EditTopicDialog::applyTheme()
{
    // Opaque under every theme, glass included, unlike the server editor.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(true);
    setStyleSheet(ThemeManager::dialogStyleSheet(currentTheme));
}

QString EditTopicDialog::newTopic() const
{
    return editField->toPlainText().trimmed();
}

void EditTopicDialog::setColorPrompt(const ColorPrompt& prompt)
{
    // An empty function brings back the default prompt, so chooseIrcColor() can call colorPrompt
    // without checking it.
    colorPrompt = prompt ? prompt : ColorPrompt(&DialogButtons::askColor);
}

void EditTopicDialog::insertIrcFormatting(const QString& code)
{
    // Bold, italic and underline codes are toggles, so the same code switches the format on and
    // off again.
    insertAroundSelection(code, code);
}

void EditTopicDialog::chooseIrcColor(bool background)
{
    const QString title = background ? tr("Choose Background Color") : tr("Choose Text Color");
    const QColor chosen = colorPrompt(QColor(Qt::white), this, title);
    // An invalid colour means the prompt was cancelled; the topic stays as it is.
    if (!chosen.isValid())
        return;

    const int best = nearestIrcColor(chosen);
    // An IRC colour code takes the background only as a second number, so a foreground must be
    // written with it, and one that contrasts is chosen. For colour 4 the text is "4" as
    // foreground, and the contrast number followed by ",4" as background.
    const QString numbers = background
        ? QString::number(ircContrastForeground(best)) + QLatin1Char(',') + QString::number(best)
        : QString::number(best);
    // The bare colour code at the end switches the colours off. The last argument says whether a
    // following comma and digit could still be taken for a background.
    insertAroundSelection(IrcColor + numbers, QString(IrcColor), !background);
}

void EditTopicDialog::openEmojiPicker()
{
    auto* picker = new EmojiPicker(this, currentTheme);
    // Puts the picker's top-left corner 160 left of and 150 above the dialog's centre. In a 560 by
    // 380 dialog that is 120 right of and 40 below its own corner.
    picker->move(mapToGlobal(QPoint(width() / 2, height() / 2)) - QPoint(160, 150));
    connect(picker, &EmojiPicker::emojiSelected, this, [this](const QString& emoji) {
        // Fetched when an emoji is picked, so it lands where the caret is then; selected text is
        // replaced.
        QTextCursor cursor = editField->textCursor();
        cursor.insertText(emoji);
        editField->setTextCursor(cursor);
    });
    // Closing the picker deletes it, so repeated openings do not pile up hidden children.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->show();
}

// With a selection it is wrapped in open and close; without one only open is
// inserted at the caret. The caret ends after the inserted text.
void EditTopicDialog::insertAroundSelection(const QString& open, const QString& close, bool openEndsInForeground)
{
    // textCursor() returns a copy, so the editor's own caret moves only with setTextCursor() at
    // the end.
    QTextCursor cursor = editField->textCursor();
    const QString text = editField->toPlainText();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const bool isColor = open.startsWith(IrcColor);

    QString opening = open;
    QString closing = cursor.hasSelection() ? close : QString();
    if (isColor && !cursor.hasSelection()) {
        // The coloured text is typed after the code, and may well start
        // with a digit: the guard goes in now, and the caret after it.
        opening = guardedColorCode(open);
    } else if (isColor) {
        // The opening code is checked against the first selected characters, the closing one
        // against the text right after the selection.
        opening = guardColorCode(open, QStringView(text).mid(start), openEndsInForeground);
        closing = guardColorCode(close, QStringView(text).mid(end), false);
    }

    // Groups both insertions into one undo step.
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        // The end goes first, because inserting at start would shift it. setPosition() also drops
        // the selection, which insertText() would otherwise overwrite.
        cursor.setPosition(end);
        cursor.insertText(closing);
        cursor.setPosition(start);
    }
    cursor.insertText(opening);
    cursor.endEditBlock();
    // With "bc" selected in "abcd", start is 1 and end is 3. Two one-character codes put the caret
    // at 3 + 1 + 1 = 5, behind the closing code and before "d". Without a selection closing is
    // empty and the caret follows the opening code and its guard.
    cursor.setPosition(end + int(opening.size() + closing.size()));
    editField->setTextCursor(cursor);
}
