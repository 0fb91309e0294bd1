// The user list, following the members a turn of the event loop at a time,
// must end where the same changes made one by one end: built anew after
// many changes or changed item by item after a few, with the same items in
// the same order, and the item the user picked still picked.

#include "UserListUpdater.h"

#include <QListWidget>
#include <QRandomGenerator>
#include <QtTest>

class TestUserListUpdater : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOneByOne_data();
    void sameAsOneByOne();
    void waitsForTheTurnToEnd();
};

namespace {

QStringList texts(const QListWidget& list)
{
    QStringList out;
    for (int row = 0; row < list.count(); ++row)
        out << list.item(row)->text();
    return out;
}

} // namespace

void TestUserListUpdater::sameAsOneByOne_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("changes");
    QTest::newRow("a few changes in a small list") << 10 << 6;
    QTest::newRow("many changes in a big list") << 3000 << 900;
}

void TestUserListUpdater::sameAsOneByOne()
{
    QFETCH(int, size);
    QFETCH(int, changes);
    QRandomGenerator random(5);
    // Few texts, so that an entry is often there twice, or not at all.
    auto anyEntry = [&] { return QStringLiteral("user%1").arg(random.bounded(size / 2 + 3)); };

    QListWidget list;
    UserListUpdater updater(&list);
    QStringList expected;
    for (int i = 0; i < size; ++i)
        expected << anyEntry();
    updater.show(expected);
    list.setCurrentRow(size - 1);
    const QString picked = list.currentItem()->text();

    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < changes; ++i) {
            const QString entry = anyEntry();
            if (random.bounded(2) && entry != picked) {
                updater.removeFirst(entry);
                const qsizetype at = expected.indexOf(entry);
                if (at >= 0)
                    expected.removeAt(at);
            } else {
                updater.append(entry);
                expected.append(entry);
            }
        }
        updater.flush();
        QCOMPARE(texts(list), expected);
        QVERIFY(list.currentItem());
        QCOMPARE(list.currentItem()->text(), picked);
    }
}

void TestUserListUpdater::waitsForTheTurnToEnd()
{
    QListWidget list;
    UserListUpdater updater(&list);
    updater.show({"a", "b"});
    updater.append("c");
    updater.removeFirst("a");
    QCOMPARE(texts(list), (QStringList{"a", "b"}));
    QTRY_COMPARE(texts(list), (QStringList{"b", "c"}));
}

QTEST_MAIN(TestUserListUpdater)
#include "tst_userlistupdater.moc"
