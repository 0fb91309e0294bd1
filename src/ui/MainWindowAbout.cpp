/*
 * Shows the About and Help dialogs. Each show method keeps its dialog on the stack, lets
 * buildFrame set up the window and logo, adds its own content to the returned layout and ends with
 * addButtonRow. The differences between the two frames travel in a DialogLook, while the texts are
 * turned into HTML by description and helpTableHtml. About keeps the white sheet of the frame;
 * Help replaces it with the current theme's just before it opens.
 */
#include "MainWindow.h"

#include "ThemeManager.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <climits>

namespace {

// Both callers fill this by position in braces, so the order of the fields matters: swapping the
// two strings at the end would still compile.
struct DialogLook
{
    QString title;
    QSize size;
    QMargins margins;
    int spacing;
    // Side in pixels of the square the icon is scaled into; the icon keeps its proportions, so one
    // that is not square fills only one side.
    int logoSize;
    // Shown in the logo's place, in fallbackStyle, only when the icon cannot be loaded.
    QString fallbackText;
    QString fallbackStyle;
};

const QString WhiteDialog = QStringLiteral("QDialog { background-color: #FFFFFF; }");

// The frame both dialogs share: title bar with a close button only, a fixed
// size, the logo on top. The button row is added last by addButtonRow.
QVBoxLayout* buildFrame(QDialog& dialog, const DialogLook& look)
{
    // CustomizeWindowHint drops the default title bar buttons, so just the hints named here apply.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(look.title);
    dialog.setFixedSize(look.size);
    dialog.setStyleSheet(WhiteDialog);

    // Giving the dialog to the constructor installs the layout, and widgets added to it become the
    // dialog's children. They are deleted with the dialog when the show method returns.
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(look.margins);
    layout->setSpacing(look.spacing);

    auto* logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap icon(QStringLiteral(":/icons/app_icon"));
    if (!icon.isNull()) {
        logo->setPixmap(icon.scaled(look.logoSize, look.logoSize, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation));
    } else {
        logo->setText(look.fallbackText);
        logo->setStyleSheet(look.fallbackStyle);
    }
    layout->addWidget(logo);

    // The shortcut makes Escape accept the dialog, as OK does. Neither caller looks at the result
    // of exec.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &dialog);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, &dialog, &QDialog::accept);
    return layout;
}

void addButtonRow(QDialog& dialog, QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    // The selectors in the sheet below match this name; changing one without the other leaves the
    // button unstyled.
    ok->setObjectName(QStringLiteral("connectButton"));
    ok->setFixedWidth(88);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);

    if (ok->styleSheet().isEmpty()) {
        // Set on the button itself, these rules outrank the dialog's sheet, so they survive
        // showHelpDialog replacing that sheet afterwards.
        ok->setStyleSheet(QStringLiteral(
            "QPushButton#connectButton {  background-color: %1; color: white; border: none; "
            "border-radius: 6px;  padding: 8px 0px; font-size: 14px; font-weight: 500;}"
            "QPushButton#connectButton:hover { background-color: #0062CC; }"
            "QPushButton#connectButton:pressed { background-color: #0051AA; }")
                              .arg(ThemeManager::AccentColor));
    }
}

// The size goes into the label's own sheet as well: a dialog sheet's QLabel
// rule (the theme's sets 13px) would win over the font alone, and a
// widget's own sheet wins over every sheet it inherits.
QLabel* titleLabel(const QString& text, int points, int weight, const QString& style)
{
    auto* label = new QLabel(text);
    QFont font(QStringLiteral("Comic Sans MS"), points);
    // A weight of 0 keeps the font's normal weight, as for About's version line; the headings pass
    // 700.
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // The size is appended to the caller's style, which must therefore be bare declarations ending
    // in a semicolon: "color: #888888;" with 16 points becomes "color: #888888; font-size: 16pt;".
    label->setStyleSheet(style + QStringLiteral(" font-size: %1pt;").arg(points));
    return label;
}

// The two belong together: the font size in the HTML was chosen by measuring the lines at this
// width, so a label of another width may break them elsewhere.
struct Description
{
    QString html;
    int width; // of the label
};

// One line where the sentence fits, else two of about equal width: the
// label is made as narrow as the evener of its two-line breaks needs. The
// break after "client" would leave a short second line, or with wide fonts
// "client" alone on one. Only when no break lets both lines fit does the
// text get smaller.
Description description(const QFont& labelFont, int width)
{
    const QString sentence =
        QStringLiteral("Velkoro is a free, modern, cross\u2011platform IRC client for macOS, Linux and Windows.");
    // Spaces are the only breaks tried. The hyphen in the sentence is the non-breaking one, so the
    // label does not break there either.
    const QStringList words = sentence.split(QLatin1Char(' '));
    constexpr int FullSize = 15;
    constexpr int SmallestSize = 10;
    constexpr int Slack = 2; // the label's layout may round a pixel up
    int pixels = FullSize;
    int needed = width;
    // Tries 15 pixels down to 10 and stops at the first size that fits. If none does, the loop
    // leaves pixels at 9 and needed at the full width; the qMax below then brings the size back to
    // 10.
    for (; pixels >= SmallestSize; --pixels) {
        QFont font = labelFont;
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        // In About's 360 pixels, a sentence of up to 358 stays on one line.
        if (metrics.horizontalAdvance(sentence) + Slack <= width) {
            needed = width;
            break;
        }
        int widest = INT_MAX;
        // For each break the longer line counts, and the smallest of these wins: breaks giving 300
        // and 200 or 260 and 240 pixels yield 260, so the label becomes 262 wide. Starting at 1
        // and ending before the last index keeps both lines non-empty.
        for (qsizetype split = 1; split < words.size(); ++split) {
            widest = qMin(widest, qMax(metrics.horizontalAdvance(words.mid(0, split).join(QLatin1Char(' '))),
                                       metrics.horizontalAdvance(words.mid(split).join(QLatin1Char(' ')))));
        }
        needed = qMin(width, widest + Slack);
        if (widest + Slack <= width)
            break;
    }
    return {QStringLiteral("<p style=\"color:#555555; font-size:%1px; text-align:center;\">%2</p>")
                .arg(qMax(pixels, SmallestSize))
                .arg(sentence.toHtmlEscaped()),
            needed};
}

// Command and description as plain UTF-8 text, shown in this order. Escaping is left to
// helpTableHtml, so no markup belongs here.
const char* const HelpRows[][2] = {
    {"/join #channel", "Join a channel"},
    {"/part [#channel]", "Leave a channel (or current tab)"},
    {"/msg nick message", "Send a private message"},
    {"/whois nick", "Show information about a user"},
    {"/nick newnick", "Change your nickname"},
    {"/away message", "Set away status (use /back to return)"},
    {"/list", "List channels on the server"},
    {"/topic [#channel]", "Show or change the channel topic"},
    {"/kick nick [reason]", "Kick a user from the channel"},
    {"/me action", "Send an action message"},
    {"/quit [message]", "Disconnect from the server"},
    {"/notice nick message", "Send a notice (like /msg but silent)"},
    {"/ctcp nick command", "Send a CTCP request (e.g., /ctcp nick VERSION)"},
    {"/mode #channel +o nick", "Change channel or user modes"},
    {"/invite nick #channel", "Invite a user to a channel"},
    {"/who #channel", "Show users in a channel"},
    {"/help [command]", "Show help (server\u2011specific)"},
};

QString helpTableHtml()
{
    QString html = QStringLiteral(
        "<table style=\"border-collapse:collapse; width:100%; font-size:13px; color:#333;\">"
        "<tr style=\"border-bottom:1px solid #ccc;\">"
        "<th style=\"text-align:left; padding:4px 8px; font-weight:bold;\">Command</th>"
        "<th style=\"text-align:left; padding:4px 8px; font-weight:bold;\">Description</th></tr>");
    bool first = true;
    for (const auto& row : HelpRows) {
        // A table column has one width for all its rows, so the unwrapped first command keeps the
        // whole column from getting narrower than "/join #channel".
        const QString commandStyle = first ? QStringLiteral("padding:2px 8px; white-space:nowrap;")
                                           : QStringLiteral("padding:2px 8px;");
        // Escaping keeps a row such as "/msg <nick>" from losing its "<nick>" as an unknown tag.
        // Passing the three strings in one arg call means a "%1" inside a text would not be
        // replaced in turn.
        html += QStringLiteral("<tr><td style=\"%1\">%2</td><td style=\"padding:2px 8px;\">%3</td></tr>")
                    .arg(commandStyle, QString::fromUtf8(row[0]).toHtmlEscaped(),
                         QString::fromUtf8(row[1]).toHtmlEscaped());
        first = false;
    }
    return html + QStringLiteral("</table>");
}

} // namespace

void MainWindow::showAboutDialog()
{
    QDialog dialog(this);
    QVBoxLayout* layout = buildFrame(dialog, {QStringLiteral("About Velkoro"), QSize(420, 460),
                                              QMargins(30, 30, 30, 20), 16, 96,
                                              QStringLiteral("Velkoro"),
                                              QStringLiteral("font-size: 42px; font-weight: bold; color: %1;")
                                                  .arg(ThemeManager::AccentColor)});

    layout->addWidget(titleLabel(QStringLiteral("Velkoro"), 26, 700, QStringLiteral("color: #1d1d1f;")));
    layout->addWidget(titleLabel(QStringLiteral("Version 2.0 Quenmar"), 16, 0,
                                 QStringLiteral("color: #888888;")));

    auto* label = new QLabel;
    const QMargins margins = layout->contentsMargins();
    // The fixed size already gives dialog.width() before the dialog is shown: 420 less margins of
    // 30 on either side leaves 360.
    const Description text = description(label->font(), dialog.width() - margins.left() - margins.right());
    label->setText(text.html);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Word wrap follows this width, so the label breaks where description measured; the centred
    // alignment below then keeps a narrower label in the middle.
    label->setFixedWidth(text.width);
    layout->addWidget(label, 0, Qt::AlignHCenter);

    layout->addStretch();
    layout->addSpacing(6);
    addButtonRow(dialog, layout);
    // exec runs its own event loop, so the engine's signals still reach the window while the
    // dialog is open.
    dialog.exec();
}

void MainWindow::showHelpDialog()
{
    QDialog dialog(this);
    QVBoxLayout* layout = buildFrame(dialog, {QStringLiteral("Help"), QSize(520, 460),
                                              QMargins(25, 25, 25, 20), 12, 48, QStringLiteral("?"),
                                              QStringLiteral("font-size: 36px; color: %1;")
                                                  .arg(ThemeManager::AccentColor)});

    layout->addWidget(titleLabel(QStringLiteral("Basic IRC commands"), 18, 700,
                                 QStringLiteral("color: #1d1d1f; margin-bottom: 8px;")));

    auto* table = new QLabel(helpTableHtml());
    table->setTextFormat(Qt::RichText);
    table->setWordWrap(true);
    // Seventeen rows need more height than the fixed dialog has with most
    // fonts; scrolling keeps the last commands reachable.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The table follows the viewport's width and wraps its text to it. That matters because the
    // horizontal bar is off: anything wider could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(table);
    scroll->viewport()->setAutoFillBackground(false);
    // The style draws its handle lighter than its track on the dialog's
    // ground; the chat views' thin bar shows which part is the handle.
    scroll->setStyleSheet(ThemeManager::scrollBarStyleSheet());
    // Must come after setWidget, which turns the table's background filling on; with it and the
    // viewport's off, the dialog's ground shows through.
    table->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    layout->addStretch();
    addButtonRow(dialog, layout);
    // setStyleSheet replaces the whole sheet, so the white one from buildFrame is gone after this;
    // called before buildFrame, it would itself be overwritten.
    dialog.setStyleSheet(ThemeManager::dialogStyleSheet(currentTheme));
    dialog.exec();
}
