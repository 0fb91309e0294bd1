#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <list>
#include <vector>
#include <optional>
#include <utility>

// The members of one channel, in the order the window keeps them: a names
// reply in its own order (by rank, then by nick), a list that someone
// joined in plain case-insensitive order, and a renamed member where it
// stood. Members are found by their bare nick in IRC's case mapping.
//
// A big channel sees thousands of joins, parts and quits in a burst, and
// each of them finds, adds or removes one member here in logarithmic time
// at most: the members are kept as a list, indexed by nick and, while in
// case-insensitive order, by entry; from the first such event on, a names
// reply being kept as it came until then.
class ChannelMembers
{
public:
    ChannelMembers() = default;
    ChannelMembers(const ChannelMembers& other);
    ChannelMembers& operator=(const ChannelMembers& other);
    ChannelMembers(ChannelMembers&&) = default;
    ChannelMembers& operator=(ChannelMembers&&) = default;

    // The entries of a names reply, in the order the reply is shown.
    static ChannelMembers fromNamesReply(const QStringList& entries);
    // The entries of a names reply in that order: by mode rank, then by
    // bare nick ignoring case, entries alike keeping their order.
    static QStringList inNamesOrder(const QStringList& entries);
    // Whether entry a comes before b in the order of a list someone joined:
    // QString's order ignoring case, IRC's capitals and small letters alike.
    static bool entryBefore(const QString& a, const QString& b);

    qsizetype size() const { return m_unindexed ? m_entries->size() : qsizetype(m_order.size()); }
    bool isEmpty() const { return size() == 0; }
    // Every entry, in order.
    QStringList entries() const;

    // The first entry whose bare nick is nick; nothing when there is none.
    std::optional<QString> entryOf(const QString& nick) const;
    // Someone joined: the nick takes its place in case-insensitive order,
    // unless an entry of that name is there already.
    void addJoined(const QString& nick);
    // Someone left: the first entry whose bare nick is nick goes.
    std::optional<QString> take(const QString& nick);
    // Someone took another nick: their entry, its mode kept, stays where it
    // stood. The old entry and the new one; nothing when nick is no member.
    std::optional<std::pair<QString, QString>> rename(const QString& oldNick, const QString& newNick);

private:
    // The first units of an entry folded, in two numbers that settle most
    // comparisons of entries in case-insensitive order.
    struct Head
    {
        quint64 high = 0;
        quint64 low = 0;
        friend auto operator<=>(const Head&, const Head&) = default;
    };
    struct Member
    {
        QString entry;
        size_t nickHash; // of the bare nick, folded
        Head head;
    };
    using Order = std::list<Member>;
    using Named = QVarLengthArray<Order::iterator, 1>;
    // The members in entry order, in blocks of a few dozen, each with its
    // head: a search reads a few cache lines rather than a member per step.
    struct Placed
    {
        Head head;
        Order::iterator member;
    };
    using Block = std::vector<Placed>;

    static Head orderHead(const QString& entry);
    static bool entryLess(const Member& a, const Member& b);
    static bool entryLess(const Member& a, const Placed& b);
    static bool entryLess(const Placed& a, const Member& b);
    bool inEntryOrder() const { return m_inEntryOrder || m_order.size() < 2; }
    void sortByEntry();
    Order::iterator insert(Order::iterator before, const QString& entry);
    void erase(Order::iterator member);
    // The members whose bare nick is nick, first in order first.
    Named membersNamed(QStringView nick) const;
    bool hasEntry(const QString& entry) const;
    void changed() { m_entries.reset(); }
    // A names reply is kept as it came until the first change or search:
    // most channels see neither before the next reply.
    void index();
    // The entry order index: where a member goes, and leaving it.
    Order::iterator placeInEntryOrder(Order::iterator member);
    void leaveEntryOrder(Order::iterator member);

    Order m_order;
    // By the hash of the folded bare nick; nearly always one member each.
    QHash<size_t, Named> m_byNick;
    // Every member by entry, while the list is in that order.
    std::vector<Block> m_sorted;
    bool m_inEntryOrder = false;
    mutable std::optional<QStringList> m_entries;
    bool m_unindexed = false; // m_entries holds the members, the rest is empty
};
