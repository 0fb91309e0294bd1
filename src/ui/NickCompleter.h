#pragma once

#include <QCompleter>

// The input line's nickname completer. Return or Enter on a nick picked in
// its popup takes that nick into the line and closes the popup, and nothing
// more: the line is sent only by a Return after that. With no nick picked
// the popup closes and the line goes out as typed.
class NickCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit NickCompleter(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
