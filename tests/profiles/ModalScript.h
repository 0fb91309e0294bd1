#pragma once

// Answers the modal windows a test opens, one handler per window in the order
// they appear, so that no test ever waits on a person. Every handler gets the
// active modal widget; a window left open by its handler is closed after the
// deadline, and the test then fails on the recorded miss.

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

class ModalScript : public QObject
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalScript(int timeoutMs = 5000)
        : m_deadline(timeoutMs)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    ModalScript& then(Handler handler)
    {
        m_handlers.append(std::move(handler));
        return *this;
    }

    // Records the box's title and text, then presses the given button.
    ModalScript& answerBox(QMessageBox::StandardButton button = QMessageBox::Ok)
    {
        return then([this, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                m_unexpected << w->metaObject()->className();
                closeWidget(w);
                return;
            }
            m_titles << box->windowTitle();
            m_texts << box->text();
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        });
    }

    // Fills named line edits of a dialog, then accepts or rejects it.
    ModalScript& fillDialog(const QList<QPair<QString, QString>>& fields, bool accept = true)
    {
        return then([fields, accept](QWidget* w) {
            for (const auto& field : fields)
                if (auto* edit = w->findChild<QLineEdit*>(field.first))
                    edit->setText(field.second);
            if (auto* dialog = qobject_cast<QDialog*>(w))
                accept ? dialog->accept() : dialog->reject();
        });
    }

    bool allHandled() const { return m_handlers.isEmpty() && m_unexpected.isEmpty(); }
    int pending() const { return int(m_handlers.size()); }
    QStringList titles() const { return m_titles; }
    QStringList texts() const { return m_texts; }
    QStringList unexpected() const { return m_unexpected; }

private:
    static void closeWidget(QWidget* w)
    {
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }

    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal == m_last || m_handlers.isEmpty()) {
            if (m_deadline.hasExpired()) {
                m_unexpected << modal->metaObject()->className();
                closeWidget(modal);
            }
            return;
        }
        m_last = modal;
        m_handlers.takeFirst()(modal);
    }

    QTimer m_timer;
    QDeadlineTimer m_deadline;
    QList<Handler> m_handlers;
    QPointer<QWidget> m_last;
    QStringList m_titles;
    QStringList m_texts;
    QStringList m_unexpected;
};
