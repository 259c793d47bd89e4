/*
 * Builds a JSON object that is written over and over with nearly the same members, and returns the
 * stored object when no value changed. Calls are matched by position against the member list kept
 * from the previous writing, so a steady order of keys is what makes it pay. While the keys agree,
 * changes go straight into the stored list and object; at the first key that differs a new list is
 * collected, and take() rebuilds the object from it.
 */
#include "tasks/CourseReferee.h"

#include "tasks/TaskEngineContext.h"

namespace studio::course::detail {

// Without caches there is nothing to match against: m_sameKeys starts false and each member is
// collected in m_members.
ObjectWriter::ObjectWriter(CourseCaches *caches, const QString &name)
    : m_last(caches ? &caches->writtenObject(name) : nullptr)
    , m_sameKeys(m_last != nullptr)
{}

namespace {

bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Double: return sameBits(a.toDouble(), b.toDouble());
    case QJsonValue::String: return a.toString() == b.toString();
    case QJsonValue::Array: {
        // Longer arrays that do not share storage count as different even when they are equal; the
        // price is a needless rewrite, not a stale value.
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (taskengine::sharesData(x, y))
            return true;
        // Short arrays of numbers and texts (points, poses, names) compared
        // element by element.
        if (x.size() != y.size() || x.size() > 8)
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            const QJsonValue u = x.at(i);
            const QJsonValue v = y.at(i);
            if (u.isDouble() ? !v.isDouble() || !sameBits(u.toDouble(), v.toDouble())
                             : !u.isString() || !v.isString() || u.toString() != v.toString())
                return false;
        }
        return true;
    }
    case QJsonValue::Object: return taskengine::sharesData(a.toObject(), b.toObject());
    default: return a == b;
    }
}

} // namespace

void ObjectWriter::insert(const QString &key, const QJsonValue &value)
{
    put(key, value, std::nullopt);
}

void ObjectWriter::insert(const QString &key, const QString &value)
{
    // Comparing the stored text directly spares building a QJsonValue for a member that did not
    // change.
    if (m_sameKeys && m_matched < m_last->members.size()) {
        const CourseCaches::WrittenMember &member = m_last->members.at(m_matched);
        if (member.key == key && member.text && *member.text == value) {
            ++m_matched;
            return;
        }
    }
    put(key, QJsonValue(value), value);
}

bool ObjectWriter::keeps(const QString &key, int numbers, double first, double second)
{
    if (!m_sameKeys || m_matched >= m_last->members.size())
        return false;
    const CourseCaches::WrittenMember &member = m_last->members.at(m_matched);
    if (member.numbers != numbers || member.key != key || !sameBits(member.first, first)
        || !sameBits(member.second, second))
        return false;
    // The same numbers make the same JSON value: the member stays.
    ++m_matched;
    return true;
}

void ObjectWriter::insertNumber(const QString &key, double value)
{
    if (!keeps(key, 1, value, 0))
        put(key, QJsonValue(value), std::nullopt, 1, value, 0);
}

void ObjectWriter::insertPoint(const QString &key, double x, double y)
{
    if (!keeps(key, 2, x, y))
        put(key, QJsonArray{x, y}, std::nullopt, 2, x, y);
}

void ObjectWriter::put(const QString &key, const QJsonValue &value, std::optional<QString> text, int numbers,
                       double first, double second)
{
    if (m_sameKeys && m_matched < m_last->members.size() && m_last->members.at(m_matched).key == key) {
        // The key the last call wrote here: write the value only if it changed.
        auto &member = m_last->members[m_matched];
        if (!sameValue(member.value, value)) {
            member.value = value;
            m_last->object.insert(key, value);
        }
        member.text = std::move(text);
        member.numbers = numbers;
        member.first = first;
        member.second = second;
        ++m_matched;
        return;
    }
    // The keys part here, so the matched front is copied and collecting goes on from it. If a, b,
    // c were written last time and a, c come now, c meets b at position 1 and m_members becomes a,
    // c.
    if (m_sameKeys) {
        m_sameKeys = false;
        if (m_last)
            m_members = m_last->members.mid(0, m_matched);
    }
    m_members.append({key, value, std::move(text), numbers, first, second});
}

QJsonObject ObjectWriter::take()
{
    if (m_sameKeys && m_matched == m_last->members.size())
        return m_last->object;
    // With agreeing keys this is reached only when fewer members came than last time: after a, b,
    // c and now a, b, m_matched is 2 and c has to go.
    QJsonObject object;
    const QList<CourseCaches::WrittenMember> &members = m_sameKeys ? m_last->members : m_members;
    for (qsizetype i = 0; i < (m_sameKeys ? m_matched : members.size()); ++i)
        object.insert(members.at(i).key, members.at(i).value);
    if (!m_last)
        return object;
    if (m_sameKeys)
        m_last->members.resize(m_matched);
    else
        m_last->members = std::move(m_members);
    m_last->object = object;
    return object;
}

} // namespace studio::course::detail
