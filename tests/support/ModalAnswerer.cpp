/*
 * Watches for modal windows and popups from a 10 ms timer and hands a newly seen one the next
 * queued answer. The chaining methods only append a closure to m_answers; nothing runs until
 * poll() finds a window, so answers are queued before the call that opens it, and the timer needs
 * a running event loop, such as the one inside a dialog's exec(). Problems end in fail(), which
 * records them, closes the window and fails the running test.
 */
#include "ModalAnswerer.h"

#include "Gestures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

constexpr int PollMs = 10;

} // namespace

// Only the last entry acts in poll(), so an older answerer pauses while a newer one lives and
// takes over again afterwards.
QList<ModalAnswerer*> ModalAnswerer::s_alive;

ModalAnswerer::ModalAnswerer(int timeoutMs, std::source_location where)
    : m_timeoutMs(timeoutMs)
    , m_where(where)
{
    s_alive.append(this);
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    m_timer.stop();
    s_alive.removeOne(this);
    QWidget* shown = shownWindow();
    // Only a window this answerer has already seen counts here. The null test is needed because
    // m_current is null too once its window is destroyed, and two nulls would compare equal.
    if (shown && shown == m_current)
        fail(shown, QStringLiteral("was still open when its answerer went"));
}

ModalAnswerer& ModalAnswerer::then(Answer answer)
{
    m_answers.append(std::move(answer));
    return *this;
}

ModalAnswerer& ModalAnswerer::answerBox(QMessageBox::StandardButton button)
{
    return then<QMessageBox>([this, button](QMessageBox* box) {
        m_titles << box->windowTitle();
        m_texts << box->text();
        if (QAbstractButton* pressed = box->button(button))
            pressed->click();
        else
            fail(box, QStringLiteral("has no button %1").arg(int(button)));
    });
}

ModalAnswerer& ModalAnswerer::fillDialog(const QList<QPair<QString, QString>>& fields, bool accept)
{
    return then<QDialog>([this, fields, accept](QDialog* dialog) {
        for (const auto& [name, text] : fields) {
            auto* edit = dialog->findChild<QLineEdit*>(name);
            if (!edit) {
                // A missing field stops before accept(): the fields set so far keep their text,
                // and fail() rejects the dialog.
                fail(dialog, QStringLiteral("has no field %1").arg(name));
                return;
            }
            edit->setText(text);
        }
        accept ? dialog->accept() : dialog->reject();
    });
}

ModalAnswerer& ModalAnswerer::fillFirstLine(const QString& text, bool accept)
{
    return then<QDialog>([this, text, accept](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        if (!edit) {
            fail(dialog, QStringLiteral("has no line to fill"));
            return;
        }
        m_titles << dialog->windowTitle();
        m_texts << edit->text();
        edit->setText(text);
        accept ? dialog->accept() : dialog->reject();
    });
}

// selectFile() leaves the file name field as it is while that field has the
// focus, and accept() then finds no file and keeps the dialog open: the
// field is filled directly instead.
ModalAnswerer& ModalAnswerer::chooseFile(const QString& path)
{
    return then<QFileDialog>([this, path](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            fail(dialog, QStringLiteral("has no file name field"));
            return;
        }
        m_fileDialogDirectory = dialog->directory().absolutePath();
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept() is protected
    });
}

ModalAnswerer& ModalAnswerer::chooseColor(const QColor& color)
{
    return then<QColorDialog>([this, color](QColorDialog* dialog) {
        m_initialColor = dialog->currentColor();
        dialog->setCurrentColor(color);
        dialog->accept();
    });
}

ModalAnswerer& ModalAnswerer::chooseFromMenu(const QString& text)
{
    return then<QMenu>([this, text](QMenu* menu) {
        // Copied first, as picking an entry closes the menu. The leading :: below reaches the free
        // function, since the plain name would find this member.
        m_menuEntries = menuTexts(menu);
        ::chooseFromMenu(menu, text);
    });
}

ModalAnswerer& ModalAnswerer::dismiss()
{
    return then(&ModalAnswerer::closeWindow);
}

QString ModalAnswerer::describe(const QWidget* window)
{
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(window->metaObject()->className()),
                                            window->windowTitle());
}

QWidget* ModalAnswerer::shownWindow()
{
    // A menu opened from a modal dialog leaves both up, and the menu has to be answered before the
    // dialog.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

void ModalAnswerer::closeWindow(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
    if (window->isVisible())
        window->hide();
}

void ModalAnswerer::poll()
{
    if (s_alive.constLast() != this)
        return;
    QWidget* window = shownWindow();
    if (!window) {
        // Forgetting the window lets the same dialog object count as new when it is shown again,
        // and take the next answer.
        m_current = nullptr;
        return;
    }
    if (window == m_current) {
        if (m_deadline.hasExpired())
            fail(window, QStringLiteral("was still open %1 ms after it showed").arg(m_timeoutMs));
        return;
    }
    m_current = window;
    m_deadline.setRemainingTime(m_timeoutMs);
    m_windows << describe(window);
    if (m_answers.isEmpty()) {
        fail(window, QStringLiteral("showed with no answer left for it"));
        return;
    }
    // Answered from a later turn of the loop, so that a window the answer
    // opens in turn is seen by this timer too.
    QMetaObject::invokeMethod(this, [this, guarded = QPointer<QWidget>(window),
                                     next = m_answers.takeFirst()] {
        // The window can go between the tick and this call. Its answer has left the queue by then
        // and is dropped, not passed on to the next window.
        if (guarded)
            next(guarded);
    }, Qt::QueuedConnection);
}

void ModalAnswerer::fail(QWidget* window, const QString& what)
{
    const QString message = QStringLiteral("%1 %2; closed it").arg(describe(window), what);
    m_failures << message;
    m_deadline.setRemainingTime(m_timeoutMs); // at most one failure a deadline for the same window
    // qFail() only records the failure and the test runs on, so the window has to go for a blocked
    // exec() to return. The place reported is where the answerer was constructed.
    closeWindow(window);
    QTest::qFail(qPrintable(message), m_where.file_name(), int(m_where.line()));
}
