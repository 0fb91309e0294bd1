#pragma once

#include <QDialog>
#include <QString>

// A frameless popup of emoji buttons. It only announces the pick; the caller
// positions it, connects emojiSelected, sets WA_DeleteOnClose and shows it.
class EmojiPicker : public QDialog
{
    Q_OBJECT

public:
    EmojiPicker(QWidget* parent, const QString& theme);
    ~EmojiPicker() override;

signals:
    void emojiSelected(const QString& emoji);

private:
    void buildContent();

    QString m_theme;
};
