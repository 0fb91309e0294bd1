#pragma once

#include <QCompleter>

// The input line's nickname completer. Return or Enter while its popup is up
// takes the highlighted nick into the line and closes the popup, and nothing
// more: the line is sent only by a Return after that.
class NickCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit NickCompleter(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
