#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

class QTextEdit;
class QToolBar;

// Edits a channel topic as raw IRC text, with a toolbar that inserts the
// formatting codes around the selection or at the caret.
class EditTopicDialog : public QDialog
{
    Q_OBJECT

public:
    // Asks for a colour: (initial, parent, title) -> the chosen colour, or an
    // invalid colour when cancelled. Replaceable so tests need no person.
    using ColorPrompt = std::function<QColor(const QColor&, QWidget*, const QString&)>;

    EditTopicDialog(const QString& channel, const QString& currentTopic, const QString& theme,
                    QWidget* parent = nullptr);
    ~EditTopicDialog() override;

    QString newTopic() const;

    void setColorPrompt(const ColorPrompt& prompt);

public slots:
    void insertIrcFormatting(const QString& code);
    void chooseIrcColor(bool background);
    void openEmojiPicker();

private:
    QToolBar* buildToolBar();
    void applyTheme();
    void insertAroundSelection(const QString& open, const QString& close, bool openEndsInForeground = false);

    QTextEdit* editField = nullptr;
    QString currentTheme;
    ColorPrompt colorPrompt;
};
