#pragma once

// Answers the modal windows and popup menus a test opens, one answer per
// window in the order they show, so that no test ever waits on a person.
//
//   ModalAnswerer answer;
//   answer.chooseFile(path);                  // the next window
//   QTest::mouseClick(dialog->bgImageBtn, Qt::LeftButton);
//   QVERIFY(answer.allAnswered());
//
// A window still up when its deadline passes (the answer left it open, or no
// answer was given for it) is closed by the answerer, and the running test
// fails with the window's class and title. A window that shows when no
// answer is left is closed at once, and fails the test the same way.
// Of answerers alive at the same time, the newest one answers.

#include <QColor>
#include <QDeadlineTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <source_location>

class QWidget;

class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;

    static constexpr int DefaultTimeoutMs = 5000;

    explicit ModalAnswerer(int timeoutMs = DefaultTimeoutMs,
                           std::source_location where = std::source_location::current());
    ~ModalAnswerer() override;

    // Answers the next window with answer.
    ModalAnswerer& then(Answer answer);
    // Answers the next window, which must be a T, with answer.
    template <typename T>
    ModalAnswerer& then(std::function<void(T*)> answer)
    {
        return then([this, answer](QWidget* window) {
            if (T* typed = qobject_cast<T*>(window))
                answer(typed);
            else
                fail(window, QStringLiteral("came instead of a %1").arg(T::staticMetaObject.className()));
        });
    }

    // A message box: its title and text are kept, then button is pressed.
    ModalAnswerer& answerBox(QMessageBox::StandardButton button = QMessageBox::Ok);
    // Fills line edits named by objectName, then accepts or rejects.
    ModalAnswerer& fillDialog(const QList<QPair<QString, QString>>& fields, bool accept = true);
    // Fills the dialog's first line edit (as an input dialog has), then
    // accepts or rejects; its title and the line's text before are kept.
    ModalAnswerer& fillFirstLine(const QString& text, bool accept = true);
    // A file dialog: the directory it opened in is kept, its file name field
    // gets path, then it is accepted.
    ModalAnswerer& chooseFile(const QString& path);
    // A colour dialog: the colour it opened with is kept, then color is accepted.
    ModalAnswerer& chooseColor(const QColor& color);
    // A popup menu: its entries are kept, then the entry is picked as a
    // person does; an empty text or one naming no entry dismisses the menu.
    ModalAnswerer& chooseFromMenu(const QString& text);
    // Rejects the dialog (or closes the window) without changing anything.
    ModalAnswerer& dismiss();

    // Every answer given, and no window closed for want of one.
    bool allAnswered() const { return m_answers.isEmpty() && m_failures.isEmpty(); }
    int pending() const { return int(m_answers.size()); }
    // "Class \"title\"" of every window seen, in order.
    QStringList windows() const { return m_windows; }
    // What the answers kept: titles and texts of boxes and filled lines,
    // menu entries, the colour and directory a dialog opened with.
    QStringList titles() const { return m_titles; }
    QStringList texts() const { return m_texts; }
    QStringList menuEntries() const { return m_menuEntries; }
    QColor initialColor() const { return m_initialColor; }
    QString fileDialogDirectory() const { return m_fileDialogDirectory; }
    QStringList failures() const { return m_failures; }

    // "Class \"title\"" of a window, as failures name it.
    static QString describe(const QWidget* window);
    // The popup menu up, else the modal window up, else null.
    static QWidget* shownWindow();
    // Closes window however it can: reject, close, and hide as a last resort.
    static void closeWindow(QWidget* window);

private:
    void poll();
    void fail(QWidget* window, const QString& what);

    static QList<ModalAnswerer*> s_alive; // oldest first

    QTimer m_timer;
    const int m_timeoutMs;
    const std::source_location m_where;
    QList<Answer> m_answers;
    QPointer<QWidget> m_current; // the window being watched
    QDeadlineTimer m_deadline;    // until m_current may stay up
    QStringList m_windows;
    QStringList m_titles;
    QStringList m_texts;
    QStringList m_menuEntries;
    QColor m_initialColor;
    QString m_fileDialogDirectory;
    QStringList m_failures;
};
