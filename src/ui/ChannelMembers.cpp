#include "ChannelMembers.h"

#include "IrcName.h"
#include "MemberEntry.h"

#include <algorithm>
#include <vector>

namespace {

// Member lists go in QString's order ignoring case, with one change: each
// pair IRC counts as a capital and its small letter ([ and {, \\ and |,
// ] and }, ^ and ~) sorts as one, so that every spelling of a nick stands
// where a search for any of them looks. ASCII is folded here; the rest the
// callers fold as QChar does.
constexpr char16_t orderedAscii(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + (u'a' - u'A'));
    if (c >= u'{' && c <= u'~')
        return char16_t(c - (u'{' - u'['));
    return c;
}

inline char32_t nextOrderedUnit(QStringView text, qsizetype& at)
{
    const char16_t c = text[at++].unicode();
    if (c < 0x80)
        return orderedAscii(c);
    char32_t unit = c;
    if (QChar::isHighSurrogate(c) && at < text.size() && text[at].isLowSurrogate())
        unit = QChar::surrogateToUcs4(c, text[at++].unicode());
    return QChar::toCaseFolded(unit);
}

bool caseInsensitiveLess(QStringView left, QStringView right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        const char16_t x = left.utf16()[i];
        const char16_t y = right.utf16()[j];
        // Nearly every nick is ASCII, and the two mostly share their start.
        if (x == y && !QChar::isSurrogate(x)) {
            ++i;
            ++j;
            continue;
        }
        if (x < 0x80 && y < 0x80) {
            if (orderedAscii(x) != orderedAscii(y))
                return orderedAscii(x) < orderedAscii(y);
            ++i;
            ++j;
            continue;
        }
        const char32_t foldedX = nextOrderedUnit(left, i);
        const char32_t foldedY = nextOrderedUnit(right, j);
        if (foldedX != foldedY)
            return foldedX < foldedY;
    }
    return i == left.size() && j < right.size();
}

// Rank of an entry's mode character in a names reply: owners first, plain users last.
int prefixOrder(const QString& entry)
{
    if (entry.isEmpty())
        return 6;
    const int rank = MemberEntry::modeRank(entry.front());
    return rank < 0 ? 6 : rank + 1;
}

// Of the nick folded, without making the folded text: FNV-1a over its units.
size_t nickHash(QStringView nick)
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : nick) {
        hash ^= IrcName::foldUnit(c.unicode());
        hash *= 1099511628211ull;
    }
    return size_t(hash);
}

// Blocks of the entry order index split beyond this many members.
constexpr size_t BlockLimit = 128;

} // namespace

// The first sixteen units as the order compares them, a byte each and one
// above the unit, so that the end of a short entry (0) sorts first. A unit
// that needs more saturates its byte and leaves the rest 0: heads that
// differ then order as the entries do, and equal heads leave the order to
// the entries.
ChannelMembers::Head ChannelMembers::orderHead(const QString& entry)
{
    const QStringView view(entry);
    quint64 bytes[2] = {0, 0};
    qsizetype at = 0;
    for (int slot = 0; slot < 16 && at < view.size(); ++slot) {
        const char32_t unit = nextOrderedUnit(view, at);
        const int shift = 8 * (7 - slot % 8);
        if (unit >= 0xFF) {
            bytes[slot / 8] |= quint64(0xFF) << shift;
            break;
        }
        bytes[slot / 8] |= (quint64(unit) + 1) << shift;
    }
    return Head{bytes[0], bytes[1]};
}

bool ChannelMembers::entryLess(const Member& a, const Member& b)
{
    if (a.head != b.head)
        return a.head < b.head;
    return caseInsensitiveLess(a.entry, b.entry);
}

bool ChannelMembers::entryLess(const Member& a, const Placed& b)
{
    return a.head != b.head ? a.head < b.head : caseInsensitiveLess(a.entry, b.member->entry);
}

bool ChannelMembers::entryLess(const Placed& a, const Member& b)
{
    return a.head != b.head ? a.head < b.head : caseInsensitiveLess(a.member->entry, b.entry);
}

bool ChannelMembers::entryBefore(const QString& a, const QString& b)
{
    return caseInsensitiveLess(a, b);
}

ChannelMembers::ChannelMembers(const ChannelMembers& other)
{
    *this = other;
}

ChannelMembers& ChannelMembers::operator=(const ChannelMembers& other)
{
    if (this == &other)
        return *this;
    m_order.clear();
    m_byNick.clear();
    m_sorted.clear();
    m_entries.reset();
    m_inEntryOrder = false;
    m_unindexed = other.m_unindexed;
    if (m_unindexed) {
        m_entries = other.m_entries;
        return *this;
    }
    for (const Member& member : other.m_order)
        insert(m_order.end(), member.entry);
    if (other.m_inEntryOrder)
        sortByEntry();
    return *this;
}

ChannelMembers ChannelMembers::fromNamesReply(const QStringList& entries)
{
    ChannelMembers members;
    members.m_entries = entries;
    members.m_unindexed = true;
    return members;
}

void ChannelMembers::index()
{
    if (!m_unindexed)
        return;
    m_unindexed = false;
    const QStringList entries = *std::exchange(m_entries, std::nullopt);
    for (const QString& entry : entries)
        insert(m_order.end(), entry);
}

// Each entry's rank and case-folded nick are worked out once, not again in
// every comparison: a big channel's reply is compared some 60,000 times.
// The folded values are those that QString::compare(..., Qt::CaseInsensitive)
// compares, unit by unit.
QStringList ChannelMembers::inNamesOrder(const QStringList& entries)
{
    struct Key
    {
        // The rank, then the first folded units while they are ASCII, one
        // byte each: most comparisons end on this number alone.
        quint64 head;
        qsizetype begin;
        qsizetype length;
        qsizetype entry;
    };
    constexpr int HeadUnits = 7;
    qsizetype units = 0;
    for (const QString& entry : entries)
        units += entry.size();
    std::vector<char32_t> folded;
    folded.reserve(size_t(units));
    std::vector<Key> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QStringView nick = MemberEntry::bareNick(entries.at(i));
        const qsizetype begin = qsizetype(folded.size());
        char16_t previous = 0;
        for (const QChar c : nick) {
            char32_t unit = c.unicode();
            if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous))
                unit = QChar::surrogateToUcs4(previous, char16_t(unit));
            previous = c.unicode();
            if (unit < 0x80) // nearly every nick
                folded.push_back(orderedAscii(char16_t(unit)));
            else
                folded.push_back(QChar::toCaseFolded(unit));
        }
        // Bytes order as the units do: an ASCII unit is itself plus one, the
        // first other unit 0xFF and nothing after it, a nick that ends 0.
        quint64 head = quint64(prefixOrder(entries.at(i)));
        bool ascii = true;
        for (int k = 0; k < HeadUnits; ++k) {
            quint64 byte = 0;
            if (ascii && begin + k < qsizetype(folded.size())) {
                const char32_t unit = folded[size_t(begin + k)];
                ascii = unit < 0x80;
                byte = ascii ? unit + 1 : 0xFF;
            }
            head = (head << 8) | byte;
        }
        keys.push_back({head, begin, qsizetype(folded.size()) - begin, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [&folded](const Key& a, const Key& b) {
        if (a.head != b.head)
            return a.head < b.head;
        const auto first = folded.cbegin();
        return std::lexicographical_compare(first + a.begin, first + a.begin + a.length,
                                            first + b.begin, first + b.begin + b.length);
    });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const Key& key : keys)
        sorted.append(entries.at(key.entry));
    return sorted;
}

QStringList ChannelMembers::entries() const
{
    if (!m_entries) {
        QStringList all;
        all.reserve(size());
        for (const Member& member : m_order)
            all.append(member.entry);
        m_entries = std::move(all);
    }
    return *m_entries;
}

// Into the list and the nick index; the caller keeps the entry order.
ChannelMembers::Order::iterator ChannelMembers::insert(Order::iterator before, const QString& entry)
{
    const Order::iterator member =
        m_order.insert(before, Member{entry, nickHash(MemberEntry::bareNick(entry)), orderHead(entry)});
    m_byNick[member->nickHash].append(member);
    changed();
    return member;
}

void ChannelMembers::erase(Order::iterator member)
{
    const auto named = m_byNick.find(member->nickHash);
    if (named != m_byNick.end()) {
        Named& found = *named;
        found.erase(std::remove(found.begin(), found.end(), member), found.end());
        if (found.isEmpty())
            m_byNick.erase(named);
    }
    if (m_inEntryOrder)
        leaveEntryOrder(member);
    m_order.erase(member);
    changed();
}

ChannelMembers::Order::iterator ChannelMembers::placeInEntryOrder(Order::iterator member)
{
    // The first block whose last member comes after the new one; the last
    // block when none does.
    auto block = std::upper_bound(m_sorted.begin(), m_sorted.end(), *member,
                                  [](const Member& m, const Block& b) { return entryLess(m, b.back()); });
    if (block == m_sorted.end()) {
        if (m_sorted.empty() || m_sorted.back().size() >= BlockLimit)
            m_sorted.emplace_back();
        block = std::prev(m_sorted.end());
    }
    const auto at = std::upper_bound(block->begin(), block->end(), *member,
                                     [](const Member& m, const Placed& b) { return entryLess(m, b); });
    const auto inserted = block->insert(at, Placed{member->head, member});
    // The member after it in entry order, or the end.
    Order::iterator next = m_order.end();
    if (std::next(inserted) != block->end())
        next = std::next(inserted)->member;
    else if (std::next(block) != m_sorted.end())
        next = std::next(block)->front().member;
    if (block->size() > BlockLimit) {
        Block second(block->begin() + qsizetype(block->size() / 2), block->end());
        block->resize(block->size() / 2);
        m_sorted.insert(std::next(block), std::move(second));
    }
    return next;
}

void ChannelMembers::leaveEntryOrder(Order::iterator member)
{
    auto block = std::lower_bound(m_sorted.begin(), m_sorted.end(), *member,
                                  [](const Block& b, const Member& m) { return entryLess(b.back(), m); });
    for (; block != m_sorted.end(); ++block) {
        const auto at = std::find_if(block->begin(), block->end(),
                                     [&member](const Placed& p) { return p.member == member; });
        if (at == block->end())
            continue; // the same entry twice, over two blocks
        block->erase(at);
        if (block->empty())
            m_sorted.erase(block);
        return;
    }
}

ChannelMembers::Named ChannelMembers::membersNamed(QStringView nick) const
{
    const auto named = m_byNick.constFind(nickHash(nick));
    if (named == m_byNick.cend())
        return {};
    Named found;
    for (Order::iterator member : *named) {
        if (IrcName::equal(MemberEntry::bareNick(member->entry), nick))
            found.append(member);
    }
    if (found.size() > 1) {
        // The same nick twice is a server's slip; their order is the list's.
        QHash<const Member*, qsizetype> place;
        qsizetype at = 0;
        for (const Member& member : m_order)
            place.insert(&member, at++);
        std::sort(found.begin(), found.end(),
                  [&place](Order::iterator a, Order::iterator b) { return place.value(&*a) < place.value(&*b); });
    }
    return found;
}

bool ChannelMembers::hasEntry(const QString& entry) const
{
    const Named named = membersNamed(MemberEntry::bareNick(entry));
    return std::any_of(named.begin(), named.end(),
                       [&entry](Order::iterator member) { return IrcName::equal(member->entry, entry); });
}

std::optional<QString> ChannelMembers::entryOf(const QString& nick) const
{
    if (m_unindexed) {
        for (const QString& entry : *m_entries) {
            if (IrcName::equal(MemberEntry::bareNick(entry), nick))
                return entry;
        }
        return std::nullopt;
    }
    const Named named = membersNamed(nick);
    if (named.isEmpty())
        return std::nullopt;
    return named.front()->entry;
}

void ChannelMembers::sortByEntry()
{
    m_order.sort([](const Member& a, const Member& b) { return entryLess(a, b); });
    m_sorted.clear();
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        if (m_sorted.empty() || m_sorted.back().size() >= BlockLimit / 2)
            m_sorted.emplace_back();
        m_sorted.back().push_back(Placed{it->head, it});
    }
    m_inEntryOrder = true;
    changed();
}

// The same list as appending the nick and sorting the whole of it, at a
// fraction of the cost once the list is in that order.
void ChannelMembers::addJoined(const QString& nick)
{
    index();
    if (hasEntry(nick))
        return;
    if (!inEntryOrder()) {
        insert(m_order.end(), nick);
        sortByEntry();
        return;
    }
    if (!m_inEntryOrder)
        sortByEntry(); // one member or none
    // Into the list at the end first, then where the index puts it.
    const Order::iterator member = insert(m_order.end(), nick);
    m_order.splice(placeInEntryOrder(member), m_order, member);
}

std::optional<QString> ChannelMembers::take(const QString& nick)
{
    index();
    const Named named = membersNamed(nick);
    if (named.isEmpty())
        return std::nullopt;
    QString entry = named.front()->entry;
    erase(named.front());
    return entry;
}

std::optional<std::pair<QString, QString>> ChannelMembers::rename(const QString& oldNick, const QString& newNick)
{
    index();
    const Named named = membersNamed(oldNick);
    if (named.isEmpty())
        return std::nullopt;
    // The entry spelt as the nick, without mode, comes first; else the
    // first by its bare nick, whose mode it keeps.
    Order::iterator member = named.front();
    QString mode;
    const auto plain = std::find_if(named.begin(), named.end(),
                                    [&oldNick](Order::iterator m) { return IrcName::equal(m->entry, oldNick); });
    if (plain != named.end())
        member = *plain;
    else
        mode = member->entry.left(1);
    const QString oldEntry = member->entry;
    // It stays where it stood: the list is no longer in entry order.
    m_sorted.clear();
    m_inEntryOrder = false;
    const Order::iterator renamed = insert(std::next(member), mode + newNick);
    erase(member);
    return std::pair{oldEntry, renamed->entry};
}
