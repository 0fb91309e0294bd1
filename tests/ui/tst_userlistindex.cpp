// The user list index must always name the same item a walk of the list
// would find, whatever else changes the list behind its back.

#include "UserListIndex.h"

#include <QListWidget>
#include <QRandomGenerator>
#include <QtTest>

class TestUserListIndex : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithAWalk_data();
    void agreesWithAWalk();
};

namespace {

QListWidgetItem* walk(QListWidget& list, const QString& text)
{
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text() == text)
            return list.item(row);
    return nullptr;
}

} // namespace

void TestUserListIndex::agreesWithAWalk_data()
{
    QTest::addColumn<QString>("ops");
    // a = append, i = insert at the top, d = delete the found item, t = retext
    // an item, c = clear, r = refill with addItems, s = sort the list
    QTest::newRow("appends and deletes") << QStringLiteral("aaaadadadd");
    QTest::newRow("inserts elsewhere") << QStringLiteral("aaiaidida");
    QTest::newRow("text changes") << QStringLiteral("aataatdtd");
    QTest::newRow("clear and refill") << QStringLiteral("aacaarada");
    QTest::newRow("sorting") << QStringLiteral("aaaasdadsd");
    QTest::newRow("mixed") << QStringLiteral("aiatdcradsaitdad");
}

void TestUserListIndex::agreesWithAWalk()
{
    QFETCH(QString, ops);
    QListWidget list;
    auto* index = new UserListIndex(&list);
    QRandomGenerator random(7);
    // Few distinct texts, so duplicates are common.
    const QStringList texts{"@bob", "bob", "+amy", "amy", "Bob"};
    auto any = [&] { return texts.at(random.bounded(qsizetype(texts.size()))); };

    for (int round = 0; round < 20; ++round) {
        for (QChar op : ops) {
            switch (op.unicode()) {
            case 'a': list.addItem(any()); break;
            case 'i': list.insertItem(0, any()); break;
            case 'd': delete index->firstItem(any()); break;
            case 't':
                if (list.count() > 0)
                    list.item(random.bounded(list.count()))->setText(any());
                break;
            case 'c': list.clear(); break;
            case 'r': list.addItems({any(), any(), any()}); break;
            case 's': list.sortItems(); break;
            }
            for (const QString& text : texts)
                QCOMPARE(index->firstItem(text), walk(list, text));
        }
    }
}

QTEST_MAIN(TestUserListIndex)
#include "tst_userlistindex.moc"
