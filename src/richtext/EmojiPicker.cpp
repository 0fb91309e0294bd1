/*
 * Builds a popup of emoji buttons under category headings and emits the emoji that is clicked. The
 * constructor sets the window up and calls buildContent, which turns the fixed category table into
 * a grid and picks the style sheets by theme name. A click emits emojiSelected and then closes the
 * dialog. The theme is read once during construction, so an open picker does not follow a later
 * change.
 */
#include "EmojiPicker.h"

#include "Emoji.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// An empty name means no heading: buildContent then starts the buttons without a heading row.
struct EmojiCategory
{
    QString name;
    QStringList emojis;
};

// Takes strings rather than single code points because one emoji may need several, as U+270C with
// U+FE0F does. The views must point at text that lives through the call, which literals do.
QStringList fromCodePoints(std::initializer_list<std::u32string_view> list)
{
    QStringList out;
    for (std::u32string_view emoji : list)
        out << QString::fromUcs4(emoji.data(), qsizetype(emoji.size()));
    return out;
}

// Each category holds 16 emoji, two full rows of kColumns. Those that are text by default, such as
// U+2764, carry U+FE0F so that they show as emoji; an addition of that kind needs it too.
QList<EmojiCategory> emojiCategories()
{
    return {
        {QStringLiteral("Смайлы"),
         fromCodePoints({U"\U0001F600", U"\U0001F603", U"\U0001F604", U"\U0001F601", U"\U0001F605", U"\U0001F602",
                         U"\U0001F923", U"\U0001F60A", U"\U0001F607", U"\U0001F642", U"\U0001F609", U"\U0001F60C",
                         U"\U0001F60D", U"\U0001F970", U"\U0001F618", U"\U0001F617"})},
        {QStringLiteral("Жесты"),
         fromCodePoints({U"\U0001F44D", U"\U0001F44E", U"\U0001F44C", U"\u270C\uFE0F", U"\U0001F91E", U"\U0001F91F",
                         U"\U0001F918", U"\U0001F919", U"\U0001F44B", U"\U0001F91A", U"\U0001F590\uFE0F", U"\u270B",
                         U"\U0001F596", U"\U0001F44F", U"\U0001F64C", U"\U0001F91D"})},
        {QStringLiteral("Сердца"),
         fromCodePoints({U"\u2764\uFE0F", U"\U0001F9E1", U"\U0001F49B", U"\U0001F49A", U"\U0001F499", U"\U0001F49C",
                         U"\U0001F5A4", U"\U0001F90D", U"\U0001F90E", U"\U0001F494", U"\u2763\uFE0F", U"\U0001F495",
                         U"\U0001F49E", U"\U0001F493", U"\U0001F497", U"\U0001F496"})},
        {QStringLiteral("Эмоции"),
         fromCodePoints({U"\U0001F525", U"\u2B50", U"\U0001F31F", U"\u2728", U"\U0001F4AB", U"\U0001F389",
                         U"\U0001F38A", U"\U0001F388", U"\U0001F4AF", U"\u2705", U"\u274C", U"\U0001F4A1",
                         U"\U0001F4A4", U"\U0001F4A2", U"\U0001F4A3", U"\U0001F4A5"})},
        {QStringLiteral("Животные"),
         fromCodePoints({U"\U0001F436", U"\U0001F431", U"\U0001F42D", U"\U0001F439", U"\U0001F430", U"\U0001F98A",
                         U"\U0001F43B", U"\U0001F43C", U"\U0001F428", U"\U0001F42F", U"\U0001F981", U"\U0001F42E",
                         U"\U0001F437", U"\U0001F438", U"\U0001F435", U"\U0001F414"})},
        {QStringLiteral("Еда"),
         fromCodePoints({U"\U0001F34E", U"\U0001F355", U"\U0001F354", U"\U0001F35F", U"\U0001F369", U"\U0001F36A",
                         U"\U0001F382", U"\U0001F370", U"\u2615", U"\U0001F375", U"\U0001F37A", U"\U0001F377",
                         U"\U0001F378", U"\U0001F379", U"\U0001F9C3", U"\U0001F964"})},
    };
}

// "glass" is tested first: it has its own panel but light headings and buttons.
QString containerSheet(bool dark, bool glass)
{
    if (glass)
        return QStringLiteral("#emojiContainer { background-color: rgba(255,255,255,0.7); "
                              "border: 1px solid rgba(255,255,255,0.5); border-radius: 12px; padding: 8px; }");
    if (dark)
        return QStringLiteral("#emojiContainer { background-color: rgba(40,40,40,0.95); "
                              "border: 1px solid rgba(255,255,255,0.1); border-radius: 12px; padding: 8px; }");
    // Any theme name other than "glass" and "dark" ends up with this light panel.
    return QStringLiteral("#emojiContainer { background-color: rgba(255,255,255,0.98); "
                          "border: 1px solid rgba(0,0,0,0.1); border-radius: 12px; padding: 8px; }");
}

QString headingSheet(bool dark)
{
    return QStringLiteral("color: %1; font-size: 10px; font-weight: bold; padding: 4px 2px 2px 2px; "
                          "text-transform: uppercase; letter-spacing: 1px;")
        .arg(dark ? QStringLiteral("rgba(255,255,255,0.5)") : QStringLiteral("rgba(0,0,0,0.5)"));
}

QString buttonSheet(bool dark)
{
    // %1 is the text colour, %2 the hover and %3 the pressed background; the three-argument arg
    // fills them in one pass.
    const QString sheet = QStringLiteral(
        "QPushButton { background: transparent; border: none; border-radius: 8px; font-size: 20px; "
        "padding: 0px; color: %1; }QPushButton:hover { background: %2; }QPushButton:pressed { background: %3; }");
    if (dark)
        return sheet.arg(QStringLiteral("white"), QStringLiteral("rgba(255,255,255,0.15)"),
                         QStringLiteral("rgba(255,255,255,0.25)"));
    return sheet.arg(QStringLiteral("black"), QStringLiteral("rgba(0,0,0,0.08)"), QStringLiteral("rgba(0,0,0,0.15)"));
}

// Eight buttons of 36, seven gaps of 4 and two margins of 8 make 288 + 28 + 16 = 332 pixels,
// within the container's 320 to 340. A ninth column would need 372, so change these numbers
// together.
constexpr int kColumns = 8;

} // namespace

EmojiPicker::EmojiPicker(QWidget* parent, const QString& theme)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_theme(theme)
{
    // Lets what lies behind the window show through the panel's alpha colours and around its
    // rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildContent();
}

EmojiPicker::~EmojiPicker() = default;

// Meant to run once, from the constructor after m_theme is set: a widget takes only one layout, so
// a second call could not install its own.
void EmojiPicker::buildContent()
{
    const bool dark = m_theme == QLatin1String("dark");
    const bool glass = m_theme == QLatin1String("glass");

    auto* container = new QWidget(this);
    // The style sheets select the panel by this name; with another name here its background and
    // border would be lost.
    container->setObjectName(QStringLiteral("emojiContainer"));
    container->setStyleSheet(containerSheet(dark, glass));
    container->setMinimumWidth(320);
    container->setMaximumWidth(340);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container);

    auto* grid = new QGridLayout(container);
    grid->setSpacing(4);
    grid->setContentsMargins(8, 8, 8, 8);

    const QString headingStyle = headingSheet(dark);
    const QString buttonStyle = buttonSheet(dark);
    // Counts on through all categories. A heading and two rows of buttons take three grid rows, so
    // headings stand at rows 0, 3, 6 and so on.
    int row = 0;
    for (const EmojiCategory& category : emojiCategories()) {
        if (!category.name.isEmpty()) {
            auto* heading = new QLabel(category.name, container);
            heading->setStyleSheet(headingStyle);
            grid->addWidget(heading, row, 0, 1, kColumns);
            ++row;
        }
        int column = 0;
        for (const QString& emoji : category.emojis) {
            auto* button = new QPushButton(emoji, container);
            // The style sheet set below names a font size but no family, so the emoji family given
            // here stays in force.
            button->setFont(Emoji::font(button->font()));
            button->setFixedSize(36, 36);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolTip(emoji);
            button->setStyleSheet(buttonStyle);
            // emoji is captured by value because the list it comes from is gone once buildContent
            // returns. Emitting before close hands the pick over while the dialog is still open.
            connect(button, &QPushButton::clicked, this, [this, emoji] {
                emit emojiSelected(emoji);
                close();
            });
            grid->addWidget(button, row, column);
            if (++column >= kColumns) {
                column = 0;
                ++row;
            }
        }
        // A full last row has already moved row on. Only a partly filled one, say 10 emoji leaving
        // column at 2, needs this step, or the next heading would land on its buttons.
        if (column > 0)
            ++row;
    }
}
