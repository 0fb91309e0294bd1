#pragma once

// Locks the private session's login keyring (scripts/test-env), as a desktop
// does after a while, and unlocks it again with its password when asked or
// destroyed, also when the test fails in between. Its unlock prompt can be
// held on screen: a stand-in for the desktop's prompter takes the keyring's
// request and leaves it unanswered until the prompt is dismissed.
//
//   LockedKeyring locked;
//   QVERIFY2(locked.isLocked(), qPrintable(locked.errorString()));
//   QVERIFY(locked.holdPrompt());     // a read now waits on the prompt
//   QTRY_VERIFY(locked.promptShown());
//   locked.dismissPrompt();           // ... and the read ends, still locked
//   QVERIFY(locked.unlock());

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>

class LockedKeyring : public QDBusVirtualObject
{
public:
    LockedKeyring();
    ~LockedKeyring() override;
    LockedKeyring(const LockedKeyring&) = delete;
    LockedKeyring& operator=(const LockedKeyring&) = delete;

    bool isLocked() const;
    QString errorString() const { return m_error; }

    bool holdPrompt();
    bool promptShown() const { return m_promptRequests > 0; }
    void dismissPrompt();
    bool unlock();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString m_collection;
    QString m_error;
    bool m_holding = false;
    int m_promptRequests = 0;
    QList<QDBusMessage> m_held;
};
