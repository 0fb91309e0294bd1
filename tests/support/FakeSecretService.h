#pragma once

// A Secret Service of the test's own on its session bus, for a session that
// has no real one (scripts/test-env with VELKORO_NO_KEYRING=1). It holds
// every call unanswered, as a keyring that is slow or waits on its unlock
// prompt does, until the test tells it how to answer: then each call held,
// and every later one, gets that answer.
//
//   FakeSecretService keyring;
//   QVERIFY(keyring.isRegistered());
//   ...                                   // keyring calls wait
//   keyring.answerWith(FakeSecretService::Answer::Refuse);

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>

class FakeSecretService : public QDBusVirtualObject
{
public:
    enum class Answer {
        Hold,    // no answer yet
        Refuse,  // access denied
        NoReply, // the keyring gave up, as a hung one does for the bus
    };

    FakeSecretService();
    ~FakeSecretService() override;

    bool isRegistered() const { return m_registered; }
    int calls() const { return m_calls; }
    void answerWith(Answer answer);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void answer(const QDBusMessage& call) const;

    bool m_registered = false;
    int m_calls = 0;
    Answer m_answer = Answer::Hold;
    QList<QDBusMessage> m_held;
};
