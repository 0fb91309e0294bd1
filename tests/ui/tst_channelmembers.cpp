// A channel's members, kept for speed in a list with indexes, must hold
// exactly what a plain list does under the same names replies, joins,
// parts and renames: the same entries in the same order, found the same way.

#include "ChannelMembers.h"
#include "IrcName.h"
#include "MemberEntry.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

// The plain list: every change by a walk, a join by a sort.
class PlainMembers
{
public:
    // Both sides are fed through inNamesOrder(), so the starting order is common ground and only
    // what happens afterwards is compared. The flag goes down because that order is not taken to
    // be entryBefore's.
    void namesReply(const QStringList& entries)
    {
        m_list = ChannelMembers::inNamesOrder(entries);
        m_sorted = false;
    }

    QStringList entries() const { return m_list; }

    std::optional<QString> entryOf(const QString& nick) const
    {
        const qsizetype at = firstNamed(nick);
        return at < 0 ? std::nullopt : std::optional<QString>(m_list.at(at));
    }

    void addJoined(const QString& nick)
    {
        // Whole entries are compared here, mode character included: with "@bob" listed, a join of
        // "bob" is no duplicate and adds a second entry.
        if (std::any_of(m_list.cbegin(), m_list.cend(), [&](const QString& e) { return IrcName::equal(e, nick); }))
            return;
        // A list of fewer than two entries is in order as it stands. Both branches put the
        // newcomer after entries that compare equal to it, upper_bound by its definition and the
        // stable sort because the nick was appended last.
        if (m_sorted || m_list.size() < 2) {
            const auto at = std::upper_bound(m_list.begin(), m_list.end(), nick, ChannelMembers::entryBefore);
            m_list.insert(at, nick);
        } else {
            m_list.append(nick);
            std::stable_sort(m_list.begin(), m_list.end(), ChannelMembers::entryBefore);
        }
        m_sorted = true;
    }

    std::optional<QString> take(const QString& nick)
    {
        const qsizetype at = firstNamed(nick);
        if (at < 0)
            return std::nullopt;
        return m_list.takeAt(at);
    }

    std::optional<std::pair<QString, QString>> rename(const QString& oldNick, const QString& newNick)
    {
        // An entry equal to the whole nick wins over an earlier one that matches only without its
        // mode: in "@bob", "bob" a rename of bob changes the second.
        qsizetype at = -1;
        for (qsizetype i = 0; i < m_list.size() && at < 0; ++i) {
            if (IrcName::equal(m_list.at(i), oldNick))
                at = i;
        }
        QString mode;
        if (at < 0) {
            at = firstNamed(oldNick);
            if (at < 0)
                return std::nullopt;
            // Reached only when the bare nick matched but the whole entry did not. One leading
            // character is carried over, so "@bob" renamed to "rob" becomes "@rob".
            mode = m_list.at(at).left(1);
        }
        const QString old = m_list.at(at);
        m_list[at] = mode + newNick;
        // The new name stays in the old one's place, which may break the order; the next join
        // sorts the whole list again.
        m_sorted = false;
        return std::pair{old, m_list.at(at)};
    }

private:
    qsizetype firstNamed(const QString& nick) const
    {
        for (qsizetype i = 0; i < m_list.size(); ++i) {
            if (IrcName::equal(MemberEntry::bareNick(m_list.at(i)), nick))
                return i;
        }
        return -1;
    }

    QStringList m_list;
    // True only while the list is known to be in entryBefore order. take() leaves it alone, since
    // removing an entry keeps the rest in order.
    bool m_sorted = false;
};

} // namespace

// Runs the same random operations on ChannelMembers and PlainMembers and compares the two after
// each one, so the first operation that makes them differ is the one that fails.
class TestChannelMembers : public QObject
{
    Q_OBJECT

private slots:
    void sameAsAPlainList_data();
    void sameAsAPlainList();
};

void TestChannelMembers::sameAsAPlainList_data()
{
    QTest::addColumn<QStringList>("nicks");
    QTest::addColumn<int>("size"); // members of the first names reply
    QTest::addColumn<QString>("ops");
    // j join, p part, r rename, n a new names reply, c a copy carries on

    // IRC's capitals and small letters, letters beyond ASCII (the Kelvin
    // sign folds to k; two that differ before letters that order the other
    // way), a long shared start, mode characters.
    const QStringList mixed{"bob", "Bob", "BOB", "[x]", "{X}", "a^b", "A~B", "kate", "\u212Aate", "\u00e9mile",
                            "\u00c9mile", "\u0100z", "\u0102a", "an_uncommonly_long_nick_01",
                            "an_uncommonly_long_nick_02", "an_uncommonly_long_nick_1", "\U0001F600x", "zed"};
    QTest::newRow("a few, every change") << mixed << 6 << QStringLiteral("jjpjrjpjjnjjrpcjpjrj");
    QStringList many;
    // 1009 is prime and does not divide 7919, so all 700 numbers differ and come in scrambled
    // order: guser0, Guser856, Guser703. Every third name has the small g.
    for (int i = 0; i < 700; ++i)
        many << QStringLiteral("%1user%2").arg(i % 3 ? QStringLiteral("G") : QStringLiteral("g")).arg(i * 7919 % 1009);
    QTest::newRow("hundreds, joins and parts") << many << 300 << QStringLiteral("jjjppjjpjpjjppjpcjjjpp");
    QTest::newRow("hundreds, with renames") << many << 300 << QStringLiteral("jpjrjjpjrpjjjpnjjprjcj");
}

void TestChannelMembers::sameAsAPlainList()
{
    QFETCH(QStringList, nicks);
    QFETCH(int, size);
    QFETCH(QString, ops);
    // The fixed seed gives the same nicks in every run, so a failure can be repeated.
    QRandomGenerator random(11);
    const QStringList modes{"", "", "", "@", "+", "%", "~", "&"};
    auto anyNick = [&] { return nicks.at(random.bounded(qsizetype(nicks.size()))); };
    // Nicks are drawn with replacement, so a reply can name someone twice, with different modes
    // too.
    auto namesReply = [&] {
        QStringList entries;
        for (int i = 0; i < size; ++i)
            entries << modes.at(random.bounded(qsizetype(modes.size()))) + anyNick();
        return entries;
    };

    PlainMembers plain;
    QStringList first = namesReply();
    plain.namesReply(first);
    ChannelMembers members = ChannelMembers::fromNamesReply(ChannelMembers::inNamesOrder(first));
    QCOMPARE(members.entries(), plain.entries());

    for (int round = 0; round < 40; ++round) {
        for (const QChar op : ops) {
            const QString nick = anyNick();
            switch (op.unicode()) {
            case 'j':
                members.addJoined(nick);
                plain.addJoined(nick);
                break;
            case 'p':
                QCOMPARE(members.take(nick), plain.take(nick));
                break;
            case 'r': {
                // No nick in the pool ends in an underscore, so a renamed entry is out of reach of
                // later parts and renames and stays until the next names reply.
                const QString renamed = anyNick() + QStringLiteral("_");
                QCOMPARE(members.rename(nick, renamed), plain.rename(nick, renamed));
                break;
            }
            case 'n': {
                const QStringList entries = namesReply();
                plain.namesReply(entries);
                members = ChannelMembers::fromNamesReply(ChannelMembers::inNamesOrder(entries));
                break;
            }
            case 'c': {
                // The copy dies at the end of this case, so whatever members holds afterwards must
                // work without it.
                const ChannelMembers copy = members;
                members = copy;
                break;
            }
            }
            QCOMPARE(members.entries(), plain.entries());
            QCOMPARE(members.size(), plain.entries().size());
            // Asks for the nick just used: after a part this finds nothing, or the next entry of
            // that name.
            QCOMPARE(members.entryOf(nick), plain.entryOf(nick));
        }
    }
}

QTEST_MAIN(TestChannelMembers)
#include "tst_channelmembers.moc"
